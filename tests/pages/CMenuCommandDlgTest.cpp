// The menu command page on a task set-up object of the stand-in vault.
#include "PageFixture.h"
#include "ui_driver.h"
#include <CMenuCommandDlg.h>
#include <SafeArr.h>
#include <VaultRecords.h>

namespace
{
class MenuCommandDlgTest : public PageTest
{
protected:
    // Creates the page on the host window, shows it and loads it from mSetup, so a second call
    // sees what was stored in between. EXPECT is used because ASSERT needs a function that returns
    // void.
    std::unique_ptr<CMenuCommandDlg> open(unsigned long taskType)
    {
        auto page = std::make_unique<CMenuCommandDlg>(taskType, Host());
        EXPECT_TRUE(page->Create(CMenuCommandDlg::IDD, Host()));
        page->ShowWindow(SW_SHOW);
        EXPECT_EQ(S_OK, page->mlLoadFromTask(mSetup));
        return page;
    }
};
} // namespace

TEST_F(MenuCommandDlgTest, ANewTaskShowsTheDefaultsOfItsType)
{
    const struct
    {
        unsigned long type;
        bool display;
        const wchar_t *menu, *status;
    } cases[] = {
        {1, true, L"Convert Files", L"Converts KADRIX files from one format to another"},
        {2, true, L"Print Files", L"Prints selected documents with KADRIX"},
        {3, false, L"Execute Script", L"Executes script on selected documents"},
    };
    for (const auto &c : cases)
    {
        auto page = open(c.type);
        DialogScript d(page->m_hWnd);
        EXPECT_EQ(c.display, d.IsChecked(IDC_MENU_DISPLAY)) << c.type;
        EXPECT_EQ(c.menu, d.Text(IDC_MENU_MENU_TEXT)) << c.type;
        EXPECT_EQ(c.status, d.Text(IDC_MENU_STATUS_TEXT)) << c.type;
        EXPECT_EQ(c.display, d.IsEnabled(IDC_MENU_MENU_TEXT)) << c.type;
        EXPECT_EQ(c.display, d.IsEnabled(IDC_MENU_STATUS_TEXT)) << c.type;
        // One click inverts the check box, and both edits must follow: types 1 and 2 go from
        // enabled to disabled, type 3 the other way.
        d.Click(IDC_MENU_DISPLAY);
        EXPECT_EQ(!c.display, d.IsEnabled(IDC_MENU_MENU_TEXT)) << c.type;
        EXPECT_EQ(!c.display, d.IsEnabled(IDC_MENU_STATUS_TEXT)) << c.type;
    }
}

TEST_F(MenuCommandDlgTest, SavesTheDisplayFlagAndReadsBackTheStoredCommand)
{
    auto page = open(3);
    DialogScript d(page->m_hWnd);
    // Type 3 starts unchecked, so this click turns the display on and the saved flag is true.
    d.Click(IDC_MENU_DISPLAY);
    d.SetText(IDC_MENU_MENU_TEXT, L"Make PDF");
    d.SetText(IDC_MENU_STATUS_TEXT, L"Makes a PDF");
    EXPECT_EQ(S_OK, page->mlSaveToTask(mSetup));
    EXPECT_TRUE(IsVariant(Stored(L"__menucmd_display"), VT_BOOL, _variant_t(true)));
    EXPECT_EQ(1, page->miGetDisplayFlag());
    EXPECT_EQ(CString(L"Make PDF"), page->moGetMenuText());
    EXPECT_EQ(CString(L"Makes a PDF"), page->moGetStatusText());

    // What the add-in then stores; a null status text leaves the page's own text.
    SafeArr<TaskMenuCommandRecord> commands(1);
    // The id equals the task type 3 that is opened again below.
    commands[0].mlCmdID = 3;
    commands[0].mbsMenuText = SysAllocString(L"Stored menu");
    commands[0].mlFlags = 16385;
    {
        // The block destroys the wrapper before the page is opened again. Clearing the slot at its
        // end leaves the wrapper without the array that the vault now holds.
        SafeArrOut<TaskMenuCommandRecord> out(commands);
        SAFEARRAY **slot = out;
        ASSERT_EQ(S_OK, mSetup->StoreMenuCommands(*slot)); // the vault takes the array over
        *slot = nullptr;
    }
    auto reopened = open(3);
    DialogScript r(reopened->m_hWnd);
    EXPECT_TRUE(r.IsChecked(IDC_MENU_DISPLAY));
    EXPECT_EQ(L"Stored menu", r.Text(IDC_MENU_MENU_TEXT));
    EXPECT_EQ(L"", r.Text(IDC_MENU_STATUS_TEXT));
}

// A refused save returns 1 after a message and stores nothing. A text of blanks counts as missing
// and 256 characters are too many, but with the display off even an empty text is saved.
TEST_F(MenuCommandDlgTest, RefusesAMissingOrTooLongMenuTextOnlyWhileDisplayed)
{
    const struct
    {
        bool display;
        std::wstring menu;
        HRESULT result;
        const wchar_t *message;
    } cases[] = {
        {true, L"   ", 1, L"Please enter menu command."},
        {true, std::wstring(256, L'm'), 1, nullptr},
        {false, L"", S_OK, nullptr},
    };
    // The cases share mSetup, so the one that stores the flag has to come last; before it the
    // variable must still be VT_EMPTY.
    for (const auto &c : cases)
    {
        auto page = open(1);
        DialogScript d(page->m_hWnd);
        d.Check(IDC_MENU_DISPLAY, c.display);
        d.SetText(IDC_MENU_MENU_TEXT, c.menu);
        UiDriver ui;
        // An answer is queued for the refused cases alone; the accepted one must save without a
        // message.
        if (c.result == 1)
            ui.OnMessageBox(IDOK);
        EXPECT_EQ(c.result, page->mlSaveToTask(mSetup));
        EXPECT_TRUE(ui.AllAnswered());
        if (c.message)
        {
            EXPECT_EQ(c.message, ui.MessageBoxes().at(0).text);
        }
        if (c.result == 1)
            EXPECT_EQ(VT_EMPTY, Stored(L"__menucmd_display").vt);
        else
            EXPECT_TRUE(IsVariant(Stored(L"__menucmd_display"), VT_BOOL, _variant_t(false)));
    }
}
