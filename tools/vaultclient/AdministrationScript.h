// A person at the dispatch add-in's administration dialog, as a script: the client opens the dialog
// through its menu command (100) and fills in the dialogs that appear, one step per dialog, by
// caption and control id.
#pragma once
#include "ClientOutput.h"
#include "VaultClient.h"
#include <string>
#include <vector>

struct ScriptOperation
{
    enum Kind { SetText, Check, ChooseText, RemoveRow, Click } kind;
    int controlId;
    std::wstring text;
};

struct ScriptStep
{
    std::wstring caption;  // the dialog this step expects
    std::vector<ScriptOperation> operations;
};

// Sends the administration command with the script answering the dialogs; a dialog the script
// does not expect is cancelled. S_OK when every step ran.
HRESULT RunAdministrationScript(VaultClient &client, const std::vector<ScriptStep> &steps, const ClientOutput &out);

// The demo's scripts: the action "Greet the user" (a label and a message box, on the explorer
// menu) replaces one of that name and is saved; afterwards it is removed again.
std::vector<ScriptStep> DemoAdministrationSteps();
std::vector<ScriptStep> DemoRemovalSteps();
extern const wchar_t gszDemoAdministeredAction[];
