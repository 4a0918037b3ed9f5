// A person at the add-ins' dialogs, as a script: one step per dialog that appears, by caption and
// control id. The dispatch add-in's administration dialog is opened through its menu command (100).
#pragma once
#include "ClientOutput.h"
#include "VaultClient.h"
#include <functional>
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

// Does what opens the dialogs (its result is returned when it fails) with the script answering
// them; a dialog the script does not expect is cancelled. S_OK when every step ran.
HRESULT RunDialogSteps(const std::vector<ScriptStep> &steps, const ClientOutput &out, const std::function<HRESULT()> &open);
// The same with the administration command.
HRESULT RunAdministrationScript(VaultClient &client, const std::vector<ScriptStep> &steps, const ClientOutput &out);
ScriptOperation ScriptOp(ScriptOperation::Kind kind, int id, std::wstring text = std::wstring());

// The demo's scripts: the action "Greet the user" (a label and a message box, on the explorer
// menu) replaces one of that name and is saved; afterwards it is removed again.
std::vector<ScriptStep> DemoAdministrationSteps();
std::vector<ScriptStep> DemoRemovalSteps();
extern const wchar_t gszDemoAdministeredAction[];
