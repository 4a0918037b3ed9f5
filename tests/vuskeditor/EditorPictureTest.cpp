// Pictures of the editor's 27 dialogs as an administrator sees them. Only under a real display
// (picture.sh sets MFCWIN_PICTURE to the first picture's path; the others go beside it).
#include "ActionStore.h"
#include "CmdSetVar.h"
#include "EditorFixture.h"
#include "editor.h"
#include "editor/AddCondDlg.h"
#include "editor/AdministrateActionsDlg.h"
#include "editor/EditActionDlg.h"
#include "editor/LockCondDlg.h"
#include "editor/SelectCmdDlg.h"
#include "editor/StateCondDlg.h"
#include "window_picture.h"

// Opens the editor's dialogs one after another, saves a picture of each and cancels it. Shoot
// makes the script that does this; Picture runs it for a dialog object, while command editors are
// opened through the command. The folder must be set before the first dialog opens, because the
// script builds its file path from it.
class DialogPicture : public EditorTest
{
protected:
    // A script that lets the dialog paint itself, copies it from the screen and cancels it.
    UiDriver::Script Shoot(const std::wstring &name)
    {
        // The name is captured by value because the script runs after Shoot has returned.
        return [this, name](DialogScript &d) {
            // Twenty rounds of 25 ms give the window about half a second to paint. Messages are
            // dispatched here because the dialog's own loop does not run while the script does.
            for (int i = 0; i < 20; ++i) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&msg);
                Sleep(25);
            }
            std::wstring path = folder + name + L".png";
            EXPECT_TRUE(SaveWindowPicture(d.Window(), path)) << testing::PrintToString(path);
            d.Click(IDCANCEL);
        };
    }
    template <class Dialog> void Picture(Dialog &dlg, const std::wstring &name)
    {
        ui.OnDialog(Shoot(name));
        dlg.DoModal();
    }

    std::wstring folder;
};

TEST_F(DialogPicture, EveryDialogOfTheEditor)
{
    const wchar_t *first = _wgetenv(L"MFCWIN_PICTURE");
    if (!first)
        GTEST_SKIP() << "no display: run through picture.sh (ctest vuskeditor_pictures)";
    std::wstring path(first);
    // Keeps the trailing backslash, so a file name can be appended directly. Without any
    // backslash, rfind gives npos, adding 1 wraps to 0, and the folder is empty: the pictures go
    // to the current directory.
    folder = path.substr(0, path.rfind(L'\\') + 1);
    long id = 0;
    mAdmin->CreateUser(CComBSTR(L"Ann"), &id);
    mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &id);

    ActionRec rec;
    rec.name = L"Check in drawings";
    rec.description = L"Checks in the drawings of the selected parts";
    // Sets the menu trigger; without it the action dialog would leave the menu text field empty.
    rec.flags = 1;
    rec.menu = L"Drawings\\Check in";
    rec.commands = Count({CmdRec(2, L"Top"), CmdRec(17, L"%PathToSelectedFile%", Str(L"%PathToSelectedFile%"))});
    rec.variables = Count({VarRec(L"Answer", 116, L"", L""), VarRec(L"Greeting", 100, L"Hello", L"")});
    ActionList actions;
    // The list holds plain pointers, so the action is released from its unique_ptr here and the
    // list is cleaned up by the call at the end.
    actions.AddTail(LoadAction(rec.Encode(), 3302).release());
    Action &action = *actions.GetHead();

    CAdministrateActionsDlg admin(&actions, Vault(), nullptr);
    Picture(admin, L"AdministrateActions");
    CEditActionDlg edit(&action, Vault(), nullptr);
    Picture(edit, L"EditAction");
    CSelectCmdDlg select(nullptr);
    Picture(select, L"SelectCmd");
    CStateCondDlg state(L"", 0, true, Vault(), nullptr);
    Picture(state, L"StateCond");
    CLockCondDlg lock(L"", 1, true, nullptr);
    Picture(lock, L"LockCond");
    CAddCondDlg add(L"", true, nullptr);
    Picture(add, L"AddCond");
    // Built directly and given its vault by hand, since it does not go through NewCmd as the
    // commands in the table do.
    CmdSetVar setVar(&action);
    setVar.mvSetVault(Vault());
    ui.OnDialog(Shoot(L"SetVariables"));
    setVar.mbEdit(nullptr);

    const struct
    {
        int type;
        const wchar_t *name;
    } editors[] = {
        {1, L"EditBox"},     {2, L"Label"},      {3, L"OKMsgBox"},    {6, L"ComboBox"},     {7, L"YesNoBox"},
        {8, L"Jump"},        {9, L"Registry"},   {10, L"Wait"},       {11, L"DeleteFile"},  {12, L"Shell"},
        {13, L"GenerateFile"}, {14, L"CreateFolder"}, {15, L"MoveFolder"}, {16, L"MoveFile"}, {17, L"LockFile"},
        {18, L"UnlockFile"}, {19, L"CopyFile"},  {23, L"GetFile"},    {24, L"SendMsg"},     {25, L"SetCardVariables"},
    };
    for (const auto &e : editors) {
        // A new command per editor on the same action, so the action's two variables are there for
        // all of them.
        std::unique_ptr<Cmd> cmd = NewCmd(e.type, &action);
        Edit(*cmd, Shoot(e.name));
    }
    gvDeleteActions(actions);
}
