// The set-card-variables command against the stand-in vault: value types, its exact messages,
// OK to All, the folders of a menu command, and the errors dialog.
#include <gtest/gtest.h>

#include <VaultErrorTexts.h>

#include "Action.h"
#include "CDisplayErrorsDlg.h"
#include "CmdSetCardVar.h"
#include "VaultCommandFixture.h"
#include "res/RunDialogs.h"
#include "ui_driver.h"

namespace
{
// Takes the wording from the product's own lookup, so the expected messages follow the text of the
// code and are not repeated here.
std::wstring errorText(HRESULT hr)
{
    return static_cast<const wchar_t *>(goGetErrorMessage(hr));
}

// Gives the vault one variable of each value type that can be updated without a check-out, plus
// Locked, which cannot, and one file, a.txt. The action is named Stamp because its name heads the
// messages.
class CardVariablesTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        f.mAction.mvSetName(L"Stamp");
        long id = 0;
        const struct
        {
            const wchar_t *name;
            long type;
        } variables[] = {{L"Text", CardVar_Text}, {L"Qty", CardVar_Integer}, {L"Weight", CardVar_Float},
                         {L"Done", CardVar_YesNo}, {L"When", CardVar_Date}};
        for (const auto &v : variables)
            ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(v.name), v.type, CardVarFlag_UpdateWithoutCheckOut, &id));
        // Flags of 0 leave out the update-without-check-out right, so setting Locked on a file
        // that is not checked out is refused.
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Locked"), CardVar_Text, 0, &id));
        AddFile(L"Proj\\a.txt", "a");
    }
    // Builds the expected text of a box shown during a run: the action's name on the first line,
    // then the message.
    std::wstring Action(const std::wstring &text) { return L"Action: Stamp\r\n" + text; }
};
} // namespace

// The same error is shown with and without a run. Only the run knows the action, so the second box
// lacks the "Action:" line and is otherwise equal.
TEST(CardVariableBoxes, ErrorShowsTheTextTheVaultsTextAndTheCode)
{
    const std::wstring lines = L"Unexpected error.\r\n[" + errorText(E_INVALIDARG) + L"]\r\n[0x80070057]";
    RunFixture f;
    f.mAction.mvSetName(L"Stamp");
    UiDriver ui;
    // Answers are queued before the calls because a message box blocks until it is closed.
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    CmdSetCardVar::mvShowError(nullptr, E_INVALIDARG, L"Unexpected error.", &f.mRun);
    CmdSetCardVar::mvShowError(nullptr, E_INVALIDARG, L"Unexpected error.");
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Action: Stamp\r\n" + lines, ui.MessageBoxes()[0].text);
    EXPECT_EQ(lines, ui.MessageBoxes()[1].text);
    EXPECT_EQ(UINT(MB_ICONHAND), ui.MessageBoxes()[0].icon);
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
}

// Each error is followed by a blank line, the last one too, so two errors give "first", a gap,
// "second" and a trailing gap. The checks run inside the script, while the dialog is open.
TEST(CardVariableBoxes, ErrorsDialogListsEveryError)
{
    CStringList errors;
    errors.AddTail(L"first");
    errors.AddTail(L"second");
    UiDriver ui;
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Dispatch Errors", d.Caption());
        EXPECT_EQ(L"Stamp", d.Text(IDC_ERRORS_ACTION));
        EXPECT_EQ(L"Set Variables", d.Text(IDC_ERRORS_COMMAND));
        EXPECT_EQ(L"Weight", d.Text(IDC_ERRORS_VARIABLE));
        EXPECT_EQ(L"first\r\n\r\nsecond\r\n\r\n", d.Text(IDC_ERRORS_TEXT));
        EXPECT_EQ(L"Kadrix Enterprise VORN Dispatch module has encountered errors. Please review the information below.",
                  d.Text(IDC_ERRORS_HEADING));
        d.Click(IDOK);
    });
    EXPECT_EQ(IDOK, CDisplayErrorsDlg(nullptr, errors, L"Stamp", L"Weight").DoModal());
}

// The command holds its value as text and converts it to the variable's type. The first value also
// contains a vault placeholder, which must be replaced before it is stored.
TEST_F(CardVariablesTest, ValuesAreConvertedToTheVariablesType)
{
    UiDriver ui;
    const std::wstring file = Path(L"Proj\\a.txt");
    Run({CardRec(1, file, L"", L"%NameOfCurrentVault% text", L"Text", CardVar_Text),
         CardRec(1, file, L"", L"42", L"Qty", CardVar_Integer),
         CardRec(1, file, L"", L"16777217", L"Weight", CardVar_Float),
         CardRec(1, file, L"", L"true", L"Done", CardVar_YesNo)});
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(mName + L" text", std::wstring(CardValue(L"Proj\\a.txt", L"Text").bstrVal));
    // ChangeType converts the value read back, so the test does not depend on the variant type in
    // which the vault returns it.
    CComVariant qty = CardValue(L"Proj\\a.txt", L"Qty");
    ASSERT_EQ(S_OK, qty.ChangeType(VT_I4));
    EXPECT_EQ(42, qty.lVal);
    // Doubles keep their digits: single precision would make it 16777216.
    CComVariant weight = CardValue(L"Proj\\a.txt", L"Weight");
    ASSERT_EQ(S_OK, weight.ChangeType(VT_BSTR));
    EXPECT_STREQ(L"16777217", weight.bstrVal);
    // The text "true" has to arrive as 1. A VARIANT_TRUE would convert to -1 and fail here.
    CComVariant done = CardValue(L"Proj\\a.txt", L"Done");
    ASSERT_EQ(S_OK, done.ChangeType(VT_I4));
    EXPECT_EQ(1, done.lVal);
}

// Five separate commands fail for five reasons: text that is no integer, an unknown variable, a
// variable whose type differs from the command's, a missing file and a missing folder. Each shows
// its own message box, and the run goes on to the next command.
TEST_F(CardVariablesTest, ProblemsWithTheVariableOrTheTargetSaySo)
{
    UiDriver ui;
    for (int i = 0; i < 5; i++)
        ui.OnMessageBox(IDOK);
    const std::wstring file = Path(L"Proj\\a.txt");
    // The first argument selects the target: 1 takes the file path and 2 the folder path. The
    // third command calls Qty a text variable although the vault has it as an integer, which is
    // the changed type reported below.
    Run({CardRec(1, file, L"", L"abc", L"Qty", CardVar_Integer), CardRec(1, file, L"", L"x", L"Gone", CardVar_Text),
         CardRec(1, file, L"", L"x", L"Qty", CardVar_Text), CardRec(1, Path(L"none.txt"), L"", L"x", L"Text", CardVar_Text),
         CardRec(2, L"", Path(L"NoFolder"), L"x", L"Text", CardVar_Text)});
    ASSERT_EQ(5u, ui.MessageBoxes().size());
    EXPECT_EQ(Action(L"Error, could not set variable Qty, type mismatch.\r\n[" + errorText(DISP_E_TYPEMISMATCH) +
                     L"]\r\n[0x80020005]"),
              ui.MessageBoxes()[0].text);
    EXPECT_EQ(Action(L"Error, variable Gone was not found in vault."), ui.MessageBoxes()[1].text);
    EXPECT_EQ(Action(L"Error, variable Qty's type has changed since this command was configured."),
              ui.MessageBoxes()[2].text);
    EXPECT_EQ(Action(L"Error, file " + Path(L"none.txt") + L" doesn't exist."), ui.MessageBoxes()[3].text);
    EXPECT_EQ(Action(L"Error, folder " + Path(L"NoFolder") + L" doesn't exist."), ui.MessageBoxes()[4].text);
    // Two of the commands aimed at Qty on this file, and neither may leave a value behind.
    EXPECT_EQ(VT_EMPTY, CardValue(L"Proj\\a.txt", L"Qty").vt);
}

// A lookup that fails with an error is not the same as a target that does not exist: the box must
// show the vault's error and not "doesn't exist".
TEST_F(CardVariablesTest, AFailedLookUpOfTheTargetShowsTheVaultsError)
{
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    Folder(L"Proj");
    const std::wstring lines = L"Unexpected error.\r\n[" + errorText(E_ACCESSDENIED) + L"]\r\n[0x80070005]";
    // The failure is armed for a single call, right before the run, so that no lookup of the
    // fixture uses it up.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"LookUpFileByPath"), E_ACCESSDENIED, 1));
    Run({CardRec(1, Path(L"Proj\\a.txt"), L"", L"x", L"Text", CardVar_Text)});
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"LookUpFolderByPath"), E_ACCESSDENIED, 1));
    Run({CardRec(2, L"", Path(L"Proj"), L"x", L"Text", CardVar_Text)});
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(Action(lines), ui.MessageBoxes()[0].text);
    EXPECT_EQ(Action(lines), ui.MessageBoxes()[1].text);
}

// Locked needs a check-out and neither file has one, so each file would raise a box. OK to All on
// the first box silences the rest of that run, while plain OK silences only the current one.
TEST_F(CardVariablesTest, FilesNotCheckedOutAreListedUntilOkToAll)
{
    AddFile(L"Proj\\b.txt", "b");
    Select(L"Proj\\a.txt");
    Select(L"Proj\\b.txt");
    // The box of the maker's message-box library: OK and OK to All.
    std::vector<std::wstring> seen;
    auto answer = [&](int button) {
        // The returned script runs later, when the box opens, so it holds its own copy of button
        // but refers to the shared list seen.
        return [&seen, button](DialogScript &d) {
            // Caption, message and both button labels are joined into one string, so a single
            // comparison covers the whole box.
            seen.push_back(d.Caption() + L"|" + d.Text(0xFFFF) + L"|" + d.Text(1) + L"|" + d.Text(CmdSetCardVar::e_OkToAllId));
            d.Click(button);
        };
    };
    UiDriver ui;
    ui.OnDialog(answer(CmdSetCardVar::e_OkToAllId));
    // Commands 4 and 5 enclose the loop over the selected documents, so the card command runs once
    // for a.txt and once for b.txt.
    Run({CmdRec(4, L""), CardRec(0, L"", L"", L"x", L"Locked", CardVar_Text), CmdRec(5, L"")});
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(L"Dispatch|" +
                  Action(L"Cannot set card variables for file a.txt, you must check out the file before this command "
                         L"will run.") +
                  L"|OK|OK to All",
              seen[0]);
    EXPECT_TRUE(ui.AllAnswered());

    // A new run asks again, and OK asks for the next file too.
    ui.OnDialog(answer(1));
    ui.OnDialog(answer(1));
    Run({CmdRec(4, L""), CardRec(0, L"", L"", L"x", L"Locked", CardVar_Text), CmdRec(5, L"")});
    // One box from the first run and two from the second make three, so the choice of OK to All
    // was not carried over.
    EXPECT_EQ(3u, seen.size());
    EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(CardVariablesTest, MenuFoldersGetTheValueAndFilesFoundInThemDoNot)
{
    CComPtr<IZemFolder> proj = Folder(L"Proj");
    long projId = 0;
    proj->FolderId(&projId);
    Select(L"Proj\\a.txt");
    // The flag that belongs to the selected file is set to false, which marks it as found in a
    // menu folder and not picked itself. The command then has to pass it over and write to the
    // folder whose id is added next.
    f.mFlags.SetAt(f.mFlags.GetHeadPosition(), false);
    f.mMenuFolderIds.AddTail(projId);
    UiDriver ui;
    Run({CardRec(0, L"", L"", L"folder value", L"Text", CardVar_Text)});
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(VT_EMPTY, CardValue(L"Proj\\a.txt", L"Text").vt);
    // A folder's value is read by the variable's id, so the name has to be resolved through the
    // variable manager first.
    long variable = 0;
    CComPtr<IZemVariableManager> manager;
    CComPtr<IZemVariable> text;
    mVault->QueryInterface(&manager);
    manager->FindVariable(CComVariant(L"Text"), &text);
    text->VariableId(&variable);
    CComVariant value;
    ASSERT_EQ(S_OK, proj->FolderVariableValue(variable, &value));
    EXPECT_STREQ(L"folder value", value.bstrVal);
}

// Several problems of one command are listed in the errors dialog, with the action and the variable.
TEST_F(CardVariablesTest, SeveralProblemsOfACommandAreListedInTheErrorsDialog)
{
    // Write permission is denied to the logged-in user on both folders, so one command meets two
    // problems.
    long me = 0;
    mVault->QueryLoggedInUserId(&me);
    for (const wchar_t *name : {L"Locked1", L"Locked2"}) {
        CComPtr<IZemFolder> folder = Folder(name);
        long id = 0;
        folder->FolderId(&id);
        ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(id, me, ZemPerm_Write));
        f.mMenuFolderIds.AddTail(id);
    }
    const std::wstring denied = errorText(E_ZEM_PERMISSION_DENIED);
    UiDriver ui;
    // One dialog collects both errors in the order in which the folder ids were added. A message
    // box for either of them would fail the last check.
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_EQ(L"Dispatch Errors", d.Caption());
        EXPECT_EQ(L"Stamp", d.Text(IDC_ERRORS_ACTION));
        EXPECT_EQ(L"Text", d.Text(IDC_ERRORS_VARIABLE));
        EXPECT_EQ(L"Error setting variable for folder Locked1. " + denied + L"\r\n\r\nError setting variable for folder Locked2. " +
                      denied + L"\r\n\r\n",
                  d.Text(IDC_ERRORS_TEXT));
        d.Click(IDOK);
    });
    Run({CardRec(0, L"", L"", L"x", L"Text", CardVar_Text)});
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_TRUE(ui.MessageBoxes().empty());
}
