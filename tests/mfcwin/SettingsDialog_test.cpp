// The settings dialog driven end to end by control id, as a person would use it.
#include "SettingsDlg.h"
#include "ui_driver.h"
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <fstream>

using Events = std::vector<std::wstring>;

// The script is registered first because DoModal does not return until the dialog ends. It checks
// what OnInitDialog put on screen, enters new values and presses OK, and the members are compared
// after the window has gone.
TEST(SettingsDialog, ShowsTheMembersAndTakesBackWhatWasEntered)
{
    UiDriver ui;
    CSettingsDlg dlg;
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Output Settings", d.Caption());
        EXPECT_EQ(L"Report", d.Text(IDC_NAME));
        EXPECT_EQ(L"3", d.Text(IDC_COUNT));
        EXPECT_EQ(L"1.5", d.Text(IDC_RATIO));
        EXPECT_TRUE(d.IsChecked(IDC_ENABLED));
        // m_mode is a zero-based position in the radio group: its default 1 is the second button,
        // IDC_MODE_B.
        EXPECT_FALSE(d.IsChecked(IDC_MODE_A));
        EXPECT_TRUE(d.IsChecked(IDC_MODE_B));
        EXPECT_EQ(0, d.ComboSelection(IDC_FORMAT));
        EXPECT_EQ(L"STEP", d.ComboText(IDC_FORMAT, 2));
        EXPECT_EQ(0, d.ComboSelection(IDC_PRINTER));
        EXPECT_EQ(L"Plotter", d.ComboText(IDC_PRINTER, 1));
        EXPECT_EQ(3, d.ListRowCount(IDC_FILES));
        EXPECT_EQ(L"frame.asm", d.ListCell(IDC_FILES, 1, 0));
        EXPECT_EQ(L"20 KB", d.ListCell(IDC_FILES, 1, 1));
        EXPECT_EQ(-1, d.ListSelection(IDC_FILES));

        d.SetText(IDC_NAME, L"Drawing");
        // The blanks around the number are accepted on the way back: m_count ends as 42.
        d.SetText(IDC_COUNT, L" 42 ");
        d.SetText(IDC_RATIO, L"0.25");
        d.Check(IDC_ENABLED, false);
        d.ChooseRadio(IDC_MODE_C);
        d.SelectCombo(IDC_FORMAT, 2);
        // The handler logs the item's lParam, 500 plus the row, so row 1 gives 501; list row 2
        // gives 102 in the same way, from 100 plus the row.
        d.SelectCombo(IDC_PRINTER, 1);
        d.SelectListRow(IDC_FILES, 2);
        EXPECT_EQ(2, d.ListSelection(IDC_FILES));
        d.Click(IDOK);
    });

    ASSERT_EQ(IDOK, dlg.DoModal());

    EXPECT_EQ(CString(L"Drawing"), dlg.m_name);
    EXPECT_EQ(42, dlg.m_count);
    EXPECT_EQ(0.25, dlg.m_ratio);
    EXPECT_EQ(0, dlg.m_enabled);
    EXPECT_EQ(2, dlg.m_mode);
    EXPECT_EQ(2, dlg.m_format);
    EXPECT_EQ(2, dlg.m_selectedRow);
    // Nothing that OnInitDialog's data exchange set up reached the handlers.
    EXPECT_EQ((Events{L"name changed", L"mode 1007", L"format STEP", L"printer Plotter 501", L"row 2 data 102"}), dlg.m_events);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    // The C++ object outlives its window, which is why the members can still be read here.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

// Cancel ends the dialog without UpdateData, so the 7 stays in the edit control and m_count keeps
// its default 3.
TEST(SettingsDialog, CancelLeavesTheMembers)
{
    UiDriver ui;
    CSettingsDlg dlg;
    ui.OnDialog([](DialogScript &d) {
        d.SetText(IDC_COUNT, L"7");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(3, dlg.m_count);
}

// The owner is disabled while the dialog runs and enabled again afterwards.
TEST(SettingsDialog, DisablesItsOwnerWhileItRuns)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    UiDriver ui;
    // FromHandle wraps the handle without owning it, so the test destroys the window itself at the
    // end.
    CSettingsDlg dlg(CWnd::FromHandle(owner));
    // Both start at the opposite of what is expected, so a script that never ran would fail the
    // checks.
    HWND ownerSeen = nullptr;
    BOOL ownerEnabled = TRUE;
    ui.OnDialog([&](DialogScript &d) {
        ownerSeen = GetWindow(d.Window(), GW_OWNER);
        ownerEnabled = IsWindowEnabled(owner);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(owner, ownerSeen);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// The data exchange shows its own message for "abc" and makes UpdateData return FALSE, so OnOK
// returns before EndDialog. The second OK finds 5 and closes the dialog, hence one box in all.
TEST(SettingsDialog, IntegerThatDoesNotParseKeepsTheDialogOpenWithTheFocusInTheField)
{
    UiDriver ui;
    CSettingsDlg dlg;
    ui.OnDialog([&](DialogScript &d) {
        d.SetText(IDC_COUNT, L"abc");
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        EXPECT_EQ(IDC_COUNT, d.FocusId());
        // Start values that differ from the expected 0 and 3 show that EM_GETSEL wrote both; all
        // three characters of "abc" are selected, ready to be overtyped.
        DWORD start = 1, end = 0;
        SendMessageW(d.Item(IDC_COUNT), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(0u, start);
        EXPECT_EQ(3u, end);
        d.SetText(IDC_COUNT, L"5");
        d.Click(IDOK);
    });
    ui.OnMessageBox(IDOK);

    EXPECT_EQ(IDOK, dlg.DoModal());

    ASSERT_EQ(1u, ui.MessageBoxes().size());
    const MessageBoxSeen &box = ui.MessageBoxes()[0];
    EXPECT_EQ(L"Please enter an integer.", box.text);
    EXPECT_EQ(L"mfcwin_tests", box.caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), box.icon);
    EXPECT_EQ(static_cast<UINT>(MB_OK), box.buttons);
    EXPECT_EQ(5, dlg.m_count);
}

TEST(SettingsDialog, MessageBoxesOfTheOkHandlerAreAnswered)
{
    UiDriver ui;
    CSettingsDlg dlg;
    dlg.m_name = L"";
    ui.OnDialog([&](DialogScript &d) {
        d.Click(IDOK);  // no name
        EXPECT_EQ(IDC_NAME, d.FocusId());
        d.SetText(IDC_NAME, L"Sheet");
        d.SetText(IDC_COUNT, L"150");
        d.Click(IDOK);  // answered No: stays open
        EXPECT_TRUE(d.IsOpen());
        d.Click(IDOK);  // answered Yes
    });
    // Answers are given in the order the boxes appear: the missing name, then the copies question
    // twice, because 150 is above 100 on both later OK clicks.
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDNO);
    ui.OnMessageBox(IDYES);

    EXPECT_EQ(IDOK, dlg.DoModal());

    ASSERT_EQ(3u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Please enter a name.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK), ui.MessageBoxes()[0].buttons);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), ui.MessageBoxes()[0].icon);
    EXPECT_EQ(L"Print more than 100 copies?", ui.MessageBoxes()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), ui.MessageBoxes()[1].buttons);
    // OnOK passes only the button flags; AfxMessageBox adds the question icon for MB_YESNO and the
    // exclamation icon for MB_OK.
    EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION), ui.MessageBoxes()[1].icon);
    EXPECT_EQ(IDYES, ui.MessageBoxes()[2].answer);
    EXPECT_EQ(150, dlg.m_count);
}

TEST(SettingsDialog, TooLongNameShowsTheLimit)
{
    UiDriver ui;
    CSettingsDlg dlg;
    ui.OnDialog([&](DialogScript &d) {
        // The limit set on load keeps typing short; a text set directly is not limited.
        EXPECT_EQ(20, SendMessageW(d.Item(IDC_NAME), EM_GETLIMITTEXT, 0, 0));
        // These 23 characters exceed the limit of 20, so DDV_MaxChars rejects them when OK runs
        // the exchange.
        d.SetText(IDC_NAME, L"A name that is too long");
        d.Click(IDOK);
        EXPECT_EQ(IDC_NAME, d.FocusId());
        d.Click(IDCANCEL);
    });
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Please enter no more than 20 characters.", ui.MessageBoxes()[0].text);
}

TEST(SettingsDialog, PopupMenuIsAnsweredWithACommand)
{
    struct Case { UINT command; const wchar_t *name; };
    // Command 0 is what TrackPopupMenu returns when the menu is dismissed, and then the name keeps
    // its default.
    const Case cases[] = {{201, L"%File name%"}, {203, L"%Time%"}, {0, L"Report"}};
    for (const Case &c : cases) {
        UiDriver ui;
        CSettingsDlg dlg;
        std::wstring name;
        ui.OnDialog([&](DialogScript &d) {
            d.Click(IDC_INSERT);
            name = d.Text(IDC_NAME);
            d.Click(IDCANCEL);
        });
        ui.OnMenu(c.command);
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        EXPECT_EQ(c.name, name) << "command " << c.command;
    }
}

TEST(SettingsDialog, FileDialogIsAnsweredWithAPath)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"mfcwin_actions.acn";
    // The temporary stream closes the file at the end of the statement; the file must exist
    // because the dialog is opened with OFN_FILEMUSTEXIST.
    std::ofstream(path.c_str()) << "x";

    UiDriver ui;
    CSettingsDlg dlg;
    std::wstring name;
    ui.OnDialog([&](DialogScript &d) {
        d.Click(IDC_BROWSE);
        name = d.Text(IDC_NAME);
        d.Click(IDCANCEL);
    });
    ui.OnFileDialog(path);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(0, lstrcmpiW(path.c_str(), name.c_str())) << "got " << testing::PrintToString(name);
    DeleteFileW(path.c_str());
}

// A window nobody expected fails the test and is dismissed; the test goes on.
TEST(SettingsDialog, UnexpectedMessageBoxFailsTheTest)
{
    UiDriver ui;
    CSettingsDlg dlg;
    dlg.m_name = L"";
    ui.OnDialog([&](DialogScript &d) {
        // The macro expects exactly one non-fatal failure containing this text and keeps it from
        // failing the test. OnOK leaves the dialog open after the box, so Cancel is still needed.
        EXPECT_NONFATAL_FAILURE(d.Click(IDOK), "a message box \"");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
}
