// The client's task windows with the task add-in itself loaded in process: its set-up pages in the
// set-up dialog filled in by control id, OK, a refused page, and the details view of an instance.
#include "MessageBoxAnswerer.h"
#include "TaskWindowsFixture.h"
#include <gtest/gtest.h>

namespace {
// Control ids on the add-in's pages: the first two belong to "Menu Command", the last to "Script".
constexpr int kMenuDisplay = 419, kMenuText = 416, kScriptEditor = 201;
} // namespace

TEST_F(TaskWindowsTest, AMacroTaskIsSetUpThroughItsPagesAndItsMenuCommandStored)
{
    auto client = Client();
    // The callback works on the open window, and the text it returns names the button that ends
    // the set-up.
    ASSERT_EQ(S_OK, client->SetUpTask(L"Macro", [](TaskPagesWindow &window) {
        EXPECT_EQ((std::vector<std::wstring>{L"Menu Command", L"Script"}), window.Captions());
        HWND menu = window.Page(L"Menu Command");
        // BM_SETCHECK sets the box without sending the page a click notification, unlike a user's
        // click.
        SendDlgItemMessageW(menu, kMenuDisplay, BM_SETCHECK, BST_CHECKED, 0);
        SetDlgItemTextW(menu, kMenuText, L"Run my macro");
        EXPECT_TRUE(window.ShowPage(L"Script"));
        SetDlgItemTextW(window.Page(L"Script"), kScriptEditor, L"Sub main\r\nEnd Sub");
        return std::wstring(L"OK");
    }));
    EXPECT_TRUE(Said(L"Set-up pages: Menu Command, Script"));
    CComPtr<IZemTaskSetup> setup;
    // The test wrote no values itself, so what is read below came from the client's set-up.
    ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Macro"), VARIANT_FALSE, &setup));
    EXPECT_EQ(CComVariant(L"Sub main\r\nEnd Sub"), Value(setup, L"__script"));
    EXPECT_EQ(CComVariant(3L, VT_I4), Value(setup, L"__type"));
    SAFEARRAY *commands = nullptr;
    ASSERT_EQ(S_OK, setup->ReadMenuCommands(&commands));
    TaskMenuCommandRecord *records = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(commands, reinterpret_cast<void **>(&records)));
    ASSERT_EQ(1u, commands->rgsabound[0].cElements);
    EXPECT_EQ(3, records[0].mlCmdID);
    EXPECT_STREQ(L"Run my macro", records[0].mbsMenuText);
    // The records point into the array's own data, so they are read before this. The array must be
    // unlocked first, as SafeArrayDestroy refuses a locked one.
    SafeArrayUnaccessData(commands);
    SafeArrayDestroy(commands);

    // Cancel stores nothing.
    ASSERT_EQ(S_OK, client->SetUpTask(L"Macro", [](TaskPagesWindow &window) {
        SetDlgItemTextW(window.Page(L"Script"), kScriptEditor, L"' discarded");
        return std::wstring(L"Cancel");
    }));
    // Cancel also returns S_OK, so the last line said and the unchanged script are what tell it
    // from OK.
    EXPECT_EQ(L"The set-up of \"Macro\" was left with \"Cancel\"", mLines.back());
    EXPECT_EQ(CComVariant(L"Sub main\r\nEnd Sub"), Value(setup, L"__script"));
}

// The four pages are the print ones; "Menu Command" comes before them, which makes five captions.
TEST_F(TaskWindowsTest, APrintTaskShowsItsFourPagesAndARefusedPageKeepsTheDialogOpen)
{
    CComPtr<IZemTaskSetup> setup;
    ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Print"), VARIANT_TRUE, &setup));
    // Stored before the client opens the set-up, so that it finds a task of type 2, the print
    // type.
    ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(2L, VT_I4)));
    auto client = Client();
    ClientOutput boxes([this](const std::wstring &line) { mLines.push_back(line); });
    // The answerer reports through its own output, but into the same mLines as the client.
    MessageBoxAnswerer answerer(boxes);
    // S_FALSE stands for a set-up whose OK was refused, where both OK and Cancel otherwise give
    // S_OK.
    ASSERT_EQ(S_FALSE, client->SetUpTask(L"Print", [&](TaskPagesWindow &window) {
        EXPECT_EQ((std::vector<std::wstring>{L"Menu Command", L"Printer", L"Paper Size, Scale and Orientation",
                                             L"Margins", L"Files"}),
                  window.Captions());
        HWND menu = window.Page(L"Menu Command");
        SendDlgItemMessageW(menu, kMenuDisplay, BM_SETCHECK, BST_CHECKED, 0);
        // A command that is displayed but has no text is what the page refuses.
        SetDlgItemTextW(menu, kMenuText, L"");
        // OK is pressed with another page in front, so the refusal must come from a page that is
        // not showing.
        window.ShowPage(L"Files");
        return std::wstring(L"OK");
    }));
    EXPECT_TRUE(Said(L"The set-up of \"Print\" stays open on its page \"Menu Command\""));
    CComVariant value;
    // One refused page keeps the others from being stored too: this value, absent before the
    // set-up, is still absent.
    EXPECT_EQ(S_FALSE, setup->ReadSetupValue(CComBSTR(L"__printer_showprintdlg"), &value));

    // Without a callback the pages are accepted as they open, so the empty menu text of the
    // refused attempt has not carried over, and the print values are now written.
    ASSERT_EQ(S_OK, client->SetUpTask(L"Print"));
    EXPECT_EQ(S_OK, setup->ReadSetupValue(CComBSTR(L"__printer_showprintdlg"), &value));
}

TEST_F(TaskWindowsTest, TheDetailsViewShowsTheInstancesFiles)
{
    AddFile(L"Parts\\gear.kdxprt", "gear");
    auto client = Client();
    std::wstring id;
    // Makes the instance directly, with no set-up or launch window, and fills in the id that the
    // details view is opened by.
    ASSERT_EQ(S_OK, client->PrepareTask(L"Macro", {{L"__type", CComVariant(3L, VT_I4)}}, {mRoot + L"\\Parts\\gear.kdxprt"}, id));
    ASSERT_EQ(S_OK, client->ShowTaskDetails(id));
    EXPECT_TRUE(Said(L"Details of instance " + id + L": Selected Files"));
    // The file's row is the last line said: its name comes first, and its folder, without the
    // name, last.
    EXPECT_EQ(L"  gear.kdxprt | 1/1 | " + mRoot + L"\\Parts", mLines.back());
}
