/*
 * Prepares the vault, string file and window settings around each editor test, and turns commands
 * and actions into bytes or text that tests can compare. SetUp and TearDown mirror each other: the
 * base fixture is started first and closed last.
 */
#include "EditorFixture.h"

#include <LexmundTexts.h>

#include "CmdFactory.h"
#include "HexStringFile.h"
#include "Variable.h"

void EditorTest::SetUp()
{
    VaultTest::SetUp();
    // Window sizes kept by earlier runs (the demo's too) would open the dialogs at another size.
    RegDeleteTreeW(HKEY_CURRENT_USER, gszLayoutsKey);
    gvPushDefaultFile(L"Vusk");
}

void EditorTest::TearDown()
{
    gvPopDefaultFile();
    // A queued answer that no window asked for fails the test, so scripts must match the windows
    // that really open.
    EXPECT_TRUE(ui.AllAnswered());
    VaultTest::TearDown();
}

Variable *EditorTest::AddVariable(Action &action, const wchar_t *name, int type, const wchar_t *value)
{
    auto *variable = new Variable;
    variable->mvSetName(name);
    variable->mvSetType(type);
    variable->mvSetValue(value);
    action.mVariables.AddTail(variable);
    return variable;
}

std::unique_ptr<Cmd> EditorTest::NewCmd(int type, Action *owner)
{
    std::unique_ptr<Cmd> cmd(goCreateCmd(type, owner));
    cmd->mvSetVault(Vault());
    return cmd;
}

bool EditorTest::Edit(Cmd &cmd, UiDriver::Script script)
{
    ui.OnDialog(std::move(script));
    return cmd.mbEdit(nullptr);
}

Bytes CmdBytes(Cmd &cmd)
{
    HexStringFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        cmd.Serialize(ar);
        // The archive buffers what it writes, so it has to be closed before the file's content is
        // read.
        ar.Close();
    }
    return FromHex(W(file.moSaveHex()));
}

std::wstring CommandLines(const Action &action)
{
    std::wstring lines;
    for (POSITION pos = action.mCommands.GetHeadPosition(); pos;) {
        Cmd *cmd = action.mCommands.GetNext(pos);
        lines += W(cmd->moGetName()) + L"\t" + W(cmd->moGetText()) + L"\n";
    }
    return lines;
}

std::wstring W(const CString &s)
{
    // Copies by length, so a null character inside the text does not cut it short.
    return std::wstring(static_cast<const wchar_t *>(s), static_cast<size_t>(s.GetLength()));
}
