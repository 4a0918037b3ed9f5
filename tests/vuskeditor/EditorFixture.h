// The action editor's tests: a fresh vault, the add-in's string file, a UI driver that answers
// every window, and the stream bytes of what the editors wrote.
#pragma once

#include <memory>
#include <string>

#include "Action.h"
#include "Cmd.h"
#include "Variable.h"
#include "StreamBytes.h"
#include "VaultFixture.h"
#include "ui_driver.h"

// Where the dialogs keep their window sizes, one key per dialog.
constexpr wchar_t gszLayoutsKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Lexmund\\Layouts";

class EditorTest : public VaultTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    IZemVault5 *Vault() const { return mVault; }
    // A run-time variable (kind 116) or a variable of another kind of the action.
    static Variable *AddVariable(Action &action, const wchar_t *name, int type = 116, const wchar_t *value = L"");
    // A new command of the type on the action, holding the vault.
    std::unique_ptr<Cmd> NewCmd(int type, Action *owner);
    // Opens the command's editor and runs the script in it; the edit's result.
    bool Edit(Cmd &cmd, UiDriver::Script script);

    UiDriver ui;
};

// The command's record as the action stream holds it.
Bytes CmdBytes(Cmd &cmd);
// The text of an action's commands, one line per command: type name, tab, one-line text.
std::wstring CommandLines(const Action &action);
std::wstring W(const CString &s);
