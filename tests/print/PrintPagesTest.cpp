// The set-up pages of a print task, created as the set-up hook creates them, loaded from a task
// set-up object, changed by control id and saved.
#include "CFilesDlg.h"
#include "CMarginsDlg.h"
#include "CPaperSizeDlg.h"
#include "CPrinterDlg.h"
#include "PaperSizeRow.h"
#include "PrintSetupPages.h"
#include <winspool.h>
#include <set>
#include "FakeTaskObject.h"
#include "PrintFixture.h"
#include "dialog_script.h"
#include "ui_driver.h"
#include <gtest/gtest.h>

using testing::_;
using testing::InSequence;
using testing::Return;

namespace {

// The types are compared first because VarCmp converts between numeric types and would find the
// long 2 equal to the float 2.0. A save that changed a value's type would then go unnoticed.
MATCHER_P(VariantIs, expected, "")
{
    CComVariant actual(arg), wanted(expected);
    return V_VT(&actual) == V_VT(&wanted) && VarCmp(&actual, &wanted, 0, 0) == VARCMP_EQ;
}

// Expects the writes of a save, in this order, each answered S_OK.
void ExpectWrites(StrictTaskObject &task, const std::vector<std::pair<const wchar_t *, CComVariant>> &writes)
{
    // Expectations made while this object lives must be met in the order of their creation.
    // WillOnce also makes a repeated write of the same value fail.
    InSequence order;
    for (const auto &[name, value] : writes)
        EXPECT_CALL(task, WriteSetupValue(BstrIs(name), VariantIs(value))).WillOnce(Return(S_OK));
}

// A click at the centre of a cell of the list, as the mouse gives it.
void ClickCell(HWND list, int row, int column)
{
    // A row that is scrolled out of view has its cell outside the client area, where the click
    // would miss it; row 10 of the printer list may be such a row.
    SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
    // The bounds of sub-item 0 are the whole row's: its label is the cell.
    RECT cell = {column == 0 ? LVIR_LABEL : LVIR_BOUNDS, column};
    // The rectangle is input as well as output: left names the wanted part and top the sub-item,
    // and the message overwrites both with the bounds.
    SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    PumpPending(); // the editor takes the focus by a posted command
}

// Sends the characters straight to the control, so the result depends neither on the keyboard
// layout nor on which window has the focus.
void Type(HWND edit, const wchar_t *text)
{
    for (const wchar_t *c = text; *c; ++c)
        SendMessageW(edit, WM_CHAR, *c, 1);
}

// The first call has no buffer and only learns the size needed; the extra byte keeps the vector
// from being empty. The names point into that buffer and are copied into the set before it goes.
// Without printers, or when the second call fails, the set is empty.
std::set<std::wstring> InstalledPrinters()
{
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    std::set<std::wstring> names;
    if (needed && EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed,
                                &needed, &count))
        for (DWORD i = 0; i < count; ++i)
            names.insert(reinterpret_cast<PRINTER_INFO_4W *>(buffer.data())[i].pPrinterName);
    return names;
}

// UpdateWindow sends WM_PAINT at once instead of leaving it to the queue, so the page's drawing
// code runs inside the test, before the checks that follow.
void Paint(CWnd &page)
{
    page.ShowWindow(SW_SHOW);
    page.Invalidate();
    page.UpdateWindow();
}

} // namespace

class PrintPagesTest : public PrintTest
{
};

TEST_F(PrintPagesTest, PaperSizePageShowsStoredValuesConvertedAndItsDefaults)
{
    // The paper column holds the combo's index, and the save writes that index plus one: text "9"
    // selects index 8 and is saved as 9. A stored 1 ends on the default, index 9, and is saved as
    // 10. The number 65536 reads as false here, while the launch hook takes the same number for
    // true in "__printer_showprintdlg".
    const struct {
        const char *what;
        std::vector<std::pair<const wchar_t *, CComVariant>> stored;
        bool drawingInfo;
        int paper;
        bool scaleToFit;
        const wchar_t *scale;
    } cases[] = {
        {"nothing stored", {}, true, 9, true, L"100"},
        {"a size the combo does not list", {{L"__printer_defpapsize", CComVariant(1L, VT_I4)}}, true, 9, true, L"100"},
        {"scale stored as text",
         {{L"__printer_scalefit", CComVariant(false)}, {L"__printer_scalevalue", CComVariant(L"75")}}, true, 9, false,
         L"75"},
        {"a truth value as a number with clear low bits", {{L"__printer_usedrwnfo", CComVariant(65536L, VT_I4)}}, false,
         9, true, L"100"},
        {"a truth value as text", {{L"__printer_usedrwnfo", CComVariant(L"False")}}, false, 9, true, L"100"},
        {"A3 as text", {{L"__printer_defpapsize", CComVariant(L"9")}}, true, 8, true, L"100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mTaskName = CString(c.what).GetString();
        CComPtr<IZemTaskSetup> setup = Setup(c.stored);
        CPaperSizeDlg page;
        ASSERT_TRUE(page.Create(CPaperSizeDlg::IDD, Host()));
        EXPECT_EQ(S_FALSE, page.mlLoadFromTask(setup)); // the last value is not stored
        Paint(page);
        DialogScript d(page.m_hWnd);
        EXPECT_EQ(c.drawingInfo, d.IsChecked(IDC_USE_DRAWING_INFO));
        EXPECT_EQ(c.paper, d.ComboSelection(IDC_PAPER_SIZE));
        // No case stores these three settings, so the checks show their defaults.
        EXPECT_TRUE(d.IsChecked(IDC_ALLOW_SIZE_CHANGE));
        EXPECT_TRUE(d.IsChecked(IDC_LANDSCAPE));
        EXPECT_TRUE(d.IsChecked(IDC_ALLOW_ORIENTATION_CHANGE));
        EXPECT_EQ(c.scaleToFit, d.IsChecked(IDC_SCALE_TO_FIT));
        EXPECT_EQ(c.scale, d.Text(IDC_SCALE));
        // The fixed scale and the right to change it can be edited only while scaling to fit is
        // off.
        EXPECT_EQ(!c.scaleToFit, d.IsEnabled(IDC_SCALE));
        EXPECT_EQ(!c.scaleToFit, d.IsEnabled(IDC_ALLOW_SCALE_CHANGE));
        // UpdateData(TRUE) copies the controls into the page's members and validates them. It
        // comes before mlSaveToTask in each of these tests, since a save without it could not know
        // what was typed.
        ASSERT_TRUE(page.UpdateData(TRUE));
        ASSERT_EQ(S_OK, page.mlSaveToTask(setup));
        EXPECT_EQ(CComVariant(static_cast<long>(c.paper + 1), VT_I4), Value(setup, L"__printer_defpapsize"));
        page.DestroyWindow();
    }
}

// The page is not loaded from a task here, so the boxes that the test leaves alone are saved with
// the page's initial values, both true.
TEST_F(PrintPagesTest, PaperSizePageSavesWhatTheUserChoseInItsOrder)
{
    CPaperSizeDlg page;
    ASSERT_TRUE(page.Create(CPaperSizeDlg::IDD, Host()));
    DialogScript d(page.m_hWnd);
    d.Check(IDC_USE_DRAWING_INFO, false);
    d.SelectCombo(IDC_PAPER_SIZE, 5); // A0
    d.ChooseRadio(IDC_PORTRAIT);
    d.ChooseRadio(IDC_SCALE_VALUE);
    // Choosing the fixed scale enables its field at once, without a save or a reload.
    EXPECT_TRUE(d.IsEnabled(IDC_SCALE));
    d.SetText(IDC_SCALE, L"1500");
    d.Check(IDC_ALLOW_SCALE_CHANGE, false);
    ASSERT_TRUE(page.UpdateData(TRUE));
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    // Combo index 5 is saved as 6 and portrait as 0. The scale goes out as a long, not as the text
    // typed.
    ExpectWrites(task, {{L"__printer_usedrwnfo", CComVariant(false)},
                        {L"__printer_defpapsize", CComVariant(6L, VT_I4)},
                        {L"__printer_usersizechange", CComVariant(true)},
                        {L"__printer_deforientation", CComVariant(0L, VT_I4)},
                        {L"__printer_userorientchange", CComVariant(true)},
                        {L"__printer_scalefit", CComVariant(false)},
                        {L"__printer_scalevalue", CComVariant(1500L, VT_I4)},
                        {L"__printer_userscalechange", CComVariant(false)}});
    EXPECT_EQ(S_OK, page.mlSaveToTask(&task));
    EXPECT_EQ(E_POINTER, page.mlSaveToTask(nullptr));
    page.DestroyWindow();
}

TEST_F(PrintPagesTest, PaperSizePageRefusesAScaleThatIsNoNumber)
{
    CPaperSizeDlg page;
    ASSERT_TRUE(page.Create(CPaperSizeDlg::IDD, Host()));
    DialogScript(page.m_hWnd).SetText(IDC_SCALE, L"");
    // The message box is modal and holds up UpdateData until it is closed, so its answer has to be
    // arranged beforehand.
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(page.UpdateData(TRUE));
    EXPECT_EQ(1u, ui.MessageBoxes().size());
    page.DestroyWindow();
}

TEST_F(PrintPagesTest, MarginsPageLoadsTypesAndEnablesTheFixedValues)
{
    // The types share one scheme: 2 is the fixed choice and 1 the prompt, which is also the
    // default. 0 leaves the margins to the printer, or the header out. Types stored as text are
    // read like numbers.
    const struct {
        const char *what;
        std::vector<std::pair<const wchar_t *, CComVariant>> stored;
        int marginRadio, headerRadio;
        bool marginsEnabled;
    } cases[] = {
        {"nothing stored", {}, IDC_PROMPT_MARGINS, IDC_PROMPT_HEADER, false},
        {"types as text", {{L"__printer_margintype", CComVariant(L"2")}, {L"__printer_headertype", CComVariant(L"0")}},
         IDC_FIXED_MARGINS, IDC_NO_HEADER, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mTaskName = CString(c.what).GetString();
        CComPtr<IZemTaskSetup> setup = Setup(c.stored);
        CMarginsDlg page;
        ASSERT_TRUE(page.Create(CMarginsDlg::IDD, Host()));
        // Neither case stores every value of the page, so the load answers S_FALSE and the missing
        // ones keep their defaults, such as the footer's prompt and the margin "0" below.
        EXPECT_EQ(S_FALSE, page.mlLoadFromTask(setup));
        DialogScript d(page.m_hWnd);
        EXPECT_TRUE(d.IsChecked(c.marginRadio));
        EXPECT_TRUE(d.IsChecked(c.headerRadio));
        EXPECT_TRUE(d.IsChecked(IDC_PROMPT_FOOTER));
        EXPECT_EQ(c.marginsEnabled, d.IsEnabled(IDC_MARGIN_TOP));
        EXPECT_EQ(L"0", d.Text(IDC_MARGIN_TOP));
        page.DestroyWindow();
    }
}

TEST_F(PrintPagesTest, MarginsPageSavesMarginsAsFloatsAndSectionsAsTyped)
{
    CMarginsDlg page;
    ASSERT_TRUE(page.Create(CMarginsDlg::IDD, Host()));
    DialogScript d(page.m_hWnd);
    d.ChooseRadio(IDC_FIXED_MARGINS);
    EXPECT_TRUE(d.IsEnabled(IDC_MARGIN_LEFT));
    // The four numbers cover a whole, a broken, a zero and a negative margin. Each has an exact
    // float form, so the comparison with the written value needs no tolerance.
    d.SetText(IDC_MARGIN_TOP, L"10");
    d.SetText(IDC_MARGIN_BOTTOM, L"12.5");
    d.SetText(IDC_MARGIN_LEFT, L"0");
    d.SetText(IDC_MARGIN_RIGHT, L"-3");
    d.ChooseRadio(IDC_FIXED_HEADER);
    d.SetText(IDC_HEADER_LEFT, L"line 1\r\nline 2");
    d.ChooseRadio(IDC_PROMPT_FOOTER);
    EXPECT_FALSE(d.IsEnabled(IDC_FOOTER_LEFT));
    ASSERT_TRUE(page.UpdateData(TRUE));
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    // The three types come first, then the margins, then the six texts. Header and footer texts
    // are written even when they are empty or their type is not the fixed one, so the number of
    // writes does not depend on the choices.
    ExpectWrites(task, {{L"__printer_margintype", CComVariant(2L, VT_I4)},
                        {L"__printer_headertype", CComVariant(2L, VT_I4)},
                        {L"__printer_footertype", CComVariant(1L, VT_I4)},
                        {L"__printer_margintop", CComVariant(10.0f)},
                        {L"__printer_marginbottom", CComVariant(12.5f)},
                        {L"__printer_marginleft", CComVariant(0.0f)},
                        {L"__printer_marginright", CComVariant(-3.0f)},
                        {L"__printer_headerleft", CComVariant(L"line 1\r\nline 2")},
                        {L"__printer_headercenter", CComVariant(L"")},
                        {L"__printer_headerright", CComVariant(L"")},
                        {L"__printer_footerleft", CComVariant(L"")},
                        {L"__printer_footercenter", CComVariant(L"")},
                        {L"__printer_footerright", CComVariant(L"")}});
    EXPECT_EQ(S_OK, page.mlSaveToTask(&task));

    // The page can be changed and checked again after a save; this text is no number, so the
    // transfer fails with a message box.
    d.SetText(IDC_MARGIN_TOP, L"ten");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(page.UpdateData(TRUE));
    page.DestroyWindow();
}

TEST_F(PrintPagesTest, FilesPageOfANewTaskSavesItsDefaults)
{
    // The page is loaded from a real set-up object but saved to a strict mock, which lets the test
    // check the order and types of the writes.
    CComPtr<IZemTaskSetup> setup = Setup();
    CFilesDlg page(mVault, setup);
    ASSERT_TRUE(page.Create(CFilesDlg::IDD, Host()));
    EXPECT_EQ(S_FALSE, page.mlLoadFromTask(setup));
    DialogScript d(page.m_hWnd);
    EXPECT_TRUE(d.IsChecked(IDC_SHOW_PRINT_DIALOG));
    EXPECT_TRUE(d.IsChecked(IDC_AUTOSELECT_DRAWINGS));
    EXPECT_TRUE(d.IsChecked(IDC_VERSION_PROMPT));
    // The default log folder is built from the task's name, so it differs from task to task.
    EXPECT_EQ(L"\\Logs\\" + mTaskName, d.Text(IDC_LOG_FOLDER));
    ASSERT_TRUE(page.UpdateData(TRUE));
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    // Selecting drawings is kind 1 and prompting for the version kind 2. The script is not among
    // these writes: its own dialog stores it.
    ExpectWrites(task, {{L"__printer_showprintdlg", CComVariant(true)},
                        {L"__printer_autoselectrefstype", CComVariant(1L, VT_I4)},
                        {L"__printer_refversiontype", CComVariant(2L, VT_I4)},
                        {L"ErrorLogPath", CComVariant((L"\\Logs\\" + mTaskName).c_str())}});
    EXPECT_EQ(S_OK, page.mlSaveToTask(&task));
    page.DestroyWindow();
}

TEST_F(PrintPagesTest, FilesPageReadsKindsStoredAsTextAndAnEmptyFolder)
{
    // Kind 3 selects all references and version kind 0 takes the version as built. All four values
    // of the page are stored, hence S_OK from the load where other tests get S_FALSE.
    CComPtr<IZemTaskSetup> setup = Setup({{L"__printer_autoselectrefstype", CComVariant(L"3")},
                                          {L"__printer_refversiontype", CComVariant(0L, VT_I4)},
                                          {L"__printer_showprintdlg", CComVariant(false)},
                                          {L"ErrorLogPath", CComVariant(L"")}});
    CFilesDlg page(mVault, setup);
    ASSERT_TRUE(page.Create(CFilesDlg::IDD, Host()));
    EXPECT_EQ(S_OK, page.mlLoadFromTask(setup));
    DialogScript d(page.m_hWnd);
    EXPECT_FALSE(d.IsChecked(IDC_SHOW_PRINT_DIALOG));
    EXPECT_TRUE(d.IsChecked(IDC_AUTOSELECT_ALL));
    EXPECT_TRUE(d.IsChecked(IDC_VERSION_AS_BUILT));
    // A folder stored as empty stays empty; the default made from the task's name is for a value
    // that is missing.
    EXPECT_EQ(L"", d.Text(IDC_LOG_FOLDER));
    page.DestroyWindow();
}

// Browsing changes the folder field only: a box the user changed before stays as it is.
TEST_F(PrintPagesTest, FilesPageBrowsesAFolderBelowTheVaultRoot)
{
    Folder(L"Logs\\Printing");
    CComPtr<IZemTaskSetup> setup = Setup();
    CFilesDlg page(mVault, setup);
    ASSERT_TRUE(page.Create(CFilesDlg::IDD, Host()));
    page.mlLoadFromTask(setup);
    DialogScript d(page.m_hWnd);
    d.Check(IDC_SHOW_PRINT_DIALOG, false);
    // The vault root is cut from the browsed path and a backslash closes the rest: the root itself
    // becomes "\", and Logs\Printing below it becomes "\Logs\Printing\".
    const struct { std::wstring folder; const wchar_t *shown; } cases[] = {
        {mRoot, L"\\"},
        {mRoot + L"\\Logs\\Printing", L"\\Logs\\Printing\\"},
    };
    for (const auto &c : cases) {
        // The answer has to be in place before the click, since the click opens the browse call
        // that uses it.
        ASSERT_EQ(S_OK, mTesting->SetBrowseAnswers(CComBSTR(c.folder.c_str()), nullptr));
        d.Click(IDC_BROWSE_LOG_FOLDER);
        EXPECT_EQ(c.shown, d.Text(IDC_LOG_FOLDER));
        EXPECT_FALSE(d.IsChecked(IDC_SHOW_PRINT_DIALOG));
    }
    ASSERT_TRUE(page.UpdateData(TRUE));
    ASSERT_EQ(S_OK, page.mlSaveToTask(setup));
    // The folder of the last case is still in the field, so that is the one saved.
    EXPECT_EQ(CComVariant(L"\\Logs\\Printing\\"), Value(setup, L"ErrorLogPath"));
    EXPECT_EQ(CComVariant(false), Value(setup, L"__printer_showprintdlg"));
    page.DestroyWindow();
}

// The fourteen values are the selection type, the fixed printer's name, the list of printers, and
// one printer for each of the eleven paper rows.
TEST_F(PrintPagesTest, PrinterPageOfANewTaskSavesFourteenValues)
{
    CComPtr<IZemTaskSetup> setup = Setup();
    CPrinterDlg page;
    ASSERT_TRUE(page.Create(CPrinterDlg::IDD, Host()));
    EXPECT_EQ(S_FALSE, page.mlLoadFromTask(setup));
    DialogScript d(page.m_hWnd);
    EXPECT_TRUE(d.IsChecked(IDC_FIXED_PRINTER));
    // Each way of choosing a printer has its own control, and only that of the checked way is
    // enabled.
    EXPECT_TRUE(d.IsEnabled(IDC_PRINTER_NAME));
    EXPECT_FALSE(d.IsEnabled(IDC_PRINTER_LIST));
    EXPECT_FALSE(d.IsEnabled(IDC_PAPER_PRINTERS));
    EXPECT_EQ(L"", d.Text(IDC_PRINTER_NAME));
    const wchar_t *sizes[] = {L"A", L"B", L"C", L"D", L"E", L"A0", L"A1", L"A2", L"A3", L"A4", L"Default"};
    ASSERT_EQ(11, d.ListRowCount(IDC_PAPER_PRINTERS));
    for (int row = 0; row < 11; ++row) {
        EXPECT_EQ(sizes[row], d.ListCell(IDC_PAPER_PRINTERS, row, 0));
        EXPECT_EQ(L"", d.ListCell(IDC_PAPER_PRINTERS, row, 1));
    }
    std::set<std::wstring> offered;
    // Both sides are sets, so the order in which the combo offers the printers does not matter.
    for (int i = 0; i < static_cast<int>(SendMessageW(d.Item(IDC_PRINTER_NAME), CB_GETCOUNT, 0, 0)); ++i)
        offered.insert(d.ComboText(IDC_PRINTER_NAME, i));
    EXPECT_EQ(InstalledPrinters(), offered);

    ASSERT_TRUE(page.UpdateData(TRUE));
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    std::vector<std::pair<const wchar_t *, CComVariant>> writes = {
        {L"__printer_prseltype", CComVariant(0L, VT_I4)},
        {L"__printer_prname", CComVariant(L"")},
        {L"__printer_prnamelist", CComVariant(L"")}};
    // The names follow the order of the rows above, and the last row, "Default", is stored under
    // the suffix DEF. Changing the order of either breaks the expected sequence.
    for (const wchar_t *name : {L"__printer_papsize_A", L"__printer_papsize_B", L"__printer_papsize_C",
                                L"__printer_papsize_D", L"__printer_papsize_E", L"__printer_papsize_A0",
                                L"__printer_papsize_A1", L"__printer_papsize_A2", L"__printer_papsize_A3",
                                L"__printer_papsize_A4", L"__printer_papsize_DEF"})
        writes.push_back({name, CComVariant(L"")});
    ExpectWrites(task, writes);
    EXPECT_EQ(S_OK, page.mlSaveToTask(&task));
    page.DestroyWindow();
}

TEST_F(PrintPagesTest, PrinterCellsAreTypedInPlace)
{
    // The selection type is stored as text to show that it is read like the number 2; the save
    // below writes it back as a long.
    CComPtr<IZemTaskSetup> setup = Setup({{L"__printer_prseltype", CComVariant(L"2")},
                                          {L"__printer_papsize_B", CComVariant(L"Plotter")}});
    CPrinterDlg page;
    ASSERT_TRUE(page.Create(CPrinterDlg::IDD, Host()));
    // The page must be visible here: the clicks and the focus of the cell editor work on windows
    // that are shown.
    page.ShowWindow(SW_SHOW);
    page.mlLoadFromTask(setup);
    DialogScript d(page.m_hWnd);
    EXPECT_TRUE(d.IsEnabled(IDC_PAPER_PRINTERS));
    EXPECT_FALSE(d.IsEnabled(IDC_PRINTER_NAME));
    EXPECT_FALSE(d.IsEnabled(IDC_PRINTER_LIST));
    HWND list = d.Item(IDC_PAPER_PRINTERS);
    EXPECT_EQ(L"Plotter", d.ListCell(IDC_PAPER_PRINTERS, 1, 1));

    ClickCell(list, 0, 0); // the paper size's own cell is not edited
    EXPECT_EQ(nullptr, GetDlgItem(list, CPrinterDlg::EditorId));
    ClickCell(list, 0, 1);
    HWND editor = GetDlgItem(list, CPrinterDlg::EditorId);
    ASSERT_NE(nullptr, editor);
    Type(editor, L"Laser A");
    // Handed over after the pause in typing, while the editor stays open.
    EXPECT_TRUE(PumpUntil([&] { return d.ListCell(IDC_PAPER_PRINTERS, 0, 1) == L"Laser A"; }));
    EXPECT_TRUE(IsWindow(editor));
    // The down key closes the editor of row A and opens one on the row below, so the old handle
    // must not be used after the pump; the editor is looked up again.
    SendMessageW(editor, WM_KEYDOWN, VK_DOWN, 1);
    PumpPending(); // the click on the row below is posted
    editor = GetDlgItem(list, CPrinterDlg::EditorId);
    ASSERT_NE(nullptr, editor); // now over row B
    Type(editor, L"Wrong");
    // Escape comes right after the typing, before the pause that would hand the text over, so row
    // B keeps "Plotter".
    SendMessageW(editor, WM_KEYDOWN, VK_ESCAPE, 1);
    PumpPending();
    EXPECT_EQ(L"Plotter", d.ListCell(IDC_PAPER_PRINTERS, 1, 1));
    ClickCell(list, 10, 1);
    editor = GetDlgItem(list, CPrinterDlg::EditorId);
    ASSERT_NE(nullptr, editor);
    Type(editor, L"Any");
    SendMessageW(editor, WM_KEYDOWN, VK_DOWN, 1); // the last row: only closes
    PumpPending();
    EXPECT_EQ(nullptr, GetDlgItem(list, CPrinterDlg::EditorId));
    EXPECT_EQ(L"Any", d.ListCell(IDC_PAPER_PRINTERS, 10, 1));

    // The cells reach the set-up object only through this save; "Laser A" went into its row by the
    // pause and "Any" by the down key.
    ASSERT_TRUE(page.UpdateData(TRUE));
    ASSERT_EQ(S_OK, page.mlSaveToTask(setup));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(setup, L"__printer_prseltype"));
    EXPECT_EQ(CComVariant(L"Laser A"), Value(setup, L"__printer_papsize_A"));
    EXPECT_EQ(CComVariant(L"Plotter"), Value(setup, L"__printer_papsize_B"));
    EXPECT_EQ(CComVariant(L"Any"), Value(setup, L"__printer_papsize_DEF"));
    page.DestroyWindow();
}

// The four pages as the set-up hooks host them: filled from the set-up object, changed and saved.
TEST_F(PrintPagesTest, FourPagesAreFilledChangedAndSaved)
{
    // Each stored number selects something other than its page's default: 1 prompts for the
    // printer, 0 takes the printer's margins, and paper size 8 is combo index 7.
    CComPtr<IZemTaskSetup> setup = Setup({{L"__printer_prseltype", CComVariant(1L, VT_I4)},
                                          {L"__printer_prnamelist", CComVariant(L"One\r\nTwo")},
                                          {L"__printer_margintype", CComVariant(0L, VT_I4)},
                                          {L"__printer_defpapsize", CComVariant(8L, VT_I4)}});
    PrintSetupPages pages;
    ASSERT_TRUE(pages.mbCreate(Host(), mVault, setup));
    // The order is fixed: printer, paper size, margins, files. The indexes below rely on it.
    std::vector<PrintSetupPages::Page> shown = pages.moPages();
    ASSERT_EQ(4u, shown.size());
    EXPECT_EQ(CString(L"Paper Size, Scale and Orientation"), shown[1].sCaption);
    DialogScript printer(shown[0].pDialog->m_hWnd), paper(shown[1].pDialog->m_hWnd),
        margins(shown[2].pDialog->m_hWnd), files(shown[3].pDialog->m_hWnd);
    EXPECT_TRUE(printer.IsChecked(IDC_PROMPT_PRINTER));
    EXPECT_EQ(L"One\r\nTwo", printer.Text(IDC_PRINTER_LIST));
    EXPECT_EQ(7, paper.ComboSelection(IDC_PAPER_SIZE));
    EXPECT_TRUE(margins.IsChecked(IDC_PRINTER_MARGINS));
    // The empty line between the two names has to survive the save; the list is stored as typed.
    printer.SetText(IDC_PRINTER_LIST, L"One\r\n\r\nThree");
    paper.ChooseRadio(IDC_PORTRAIT);
    margins.ChooseRadio(IDC_FIXED_FOOTER);
    margins.SetText(IDC_FOOTER_RIGHT, L"page");
    files.ChooseRadio(IDC_AUTOSELECT_ALL);
    CString refused;
    // No UpdateData is needed before this call: the test goes straight from the changed controls
    // to mlSave, which takes their contents itself.
    ASSERT_EQ(S_OK, pages.mlSave(setup, refused));
    EXPECT_EQ(CComVariant(L"One\r\n\r\nThree"), Value(setup, L"__printer_prnamelist"));
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(setup, L"__printer_deforientation"));
    // The paper size was not touched, so it must come back as it was loaded: 8 to index 7 and back
    // to 8.
    EXPECT_EQ(CComVariant(8L, VT_I4), Value(setup, L"__printer_defpapsize"));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(setup, L"__printer_footertype"));
    EXPECT_EQ(CComVariant(L"page"), Value(setup, L"__printer_footerright"));
    EXPECT_EQ(CComVariant(3L, VT_I4), Value(setup, L"__printer_autoselectrefstype"));

    // A page that refuses a value names itself; a failing save is answered, not hidden.
    margins.SetText(IDC_MARGIN_TOP, L"x");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(S_FALSE, pages.mlSave(setup, refused));
    EXPECT_EQ(CString(L"Margins"), refused);
    // The margin has to be valid again, or the save would stop at the check with S_FALSE and not
    // reach the write that is made to fail.
    margins.SetText(IDC_MARGIN_TOP, L"1");
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"WriteSetupValue"), E_ACCESSDENIED, 1));
    EXPECT_EQ(E_ACCESSDENIED, pages.mlSave(setup, refused));
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"WriteSetupValue"), 0, 0));
}

// The file printers that the set-up installs in the prefix: chosen as the fixed printer and per
// paper size as an administrator would.
TEST_F(PrintPagesTest, InstalledPrintersAreChosenAsFixedAndPerPaperSize)
{
    const wchar_t office[] = L"Kadrix Office File Printer", plotter[] = L"Kadrix File Plotter";
    std::set<std::wstring> installed = InstalledPrinters();
    // The printers belong to the machine and not to the test, so without them the test is skipped
    // instead of failing.
    if (!installed.count(office) || !installed.count(plotter))
        GTEST_SKIP() << "the set-up's file printers are not installed in this prefix (./run test installs them)";
    CComPtr<IZemTaskSetup> setup = Setup();
    CPrinterDlg page;
    ASSERT_TRUE(page.Create(CPrinterDlg::IDD, Host()));
    page.ShowWindow(SW_SHOW);
    page.mlLoadFromTask(setup);
    DialogScript d(page.m_hWnd);
    // Starting at -1 searches the whole list, and the exact search keeps a longer name with the
    // same beginning from matching.
    int officeEntry = static_cast<int>(SendMessageW(d.Item(IDC_PRINTER_NAME), CB_FINDSTRINGEXACT, -1,
                                                    reinterpret_cast<LPARAM>(office)));
    ASSERT_NE(CB_ERR, officeEntry);
    // The fixed printer is chosen first and the selection by paper size after it. This disables
    // the name field, but the save still writes the name along with type 2.
    d.SelectCombo(IDC_PRINTER_NAME, officeEntry);
    d.ChooseRadio(IDC_PRINTER_BY_PAPER);
    HWND list = d.Item(IDC_PAPER_PRINTERS);
    for (int row : {0, 7}) { // A and A2
        ClickCell(list, row, 1);
        HWND editor = GetDlgItem(list, CPrinterDlg::EditorId);
        ASSERT_NE(nullptr, editor);
        Type(editor, plotter);
        // Return hands the text over at once, so the loop can go to the next cell without waiting
        // for the pause in typing.
        SendMessageW(editor, WM_CHAR, VK_RETURN, 1);
    }
    ASSERT_TRUE(page.UpdateData(TRUE));
    ASSERT_EQ(S_OK, page.mlSaveToTask(setup));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(setup, L"__printer_prseltype"));
    EXPECT_EQ(CComVariant(office), Value(setup, L"__printer_prname"));
    EXPECT_EQ(CComVariant(plotter), Value(setup, L"__printer_papsize_A"));
    EXPECT_EQ(CComVariant(plotter), Value(setup, L"__printer_papsize_A2"));
    // A row that was not edited is saved as an empty text, not left out.
    EXPECT_EQ(CComVariant(L""), Value(setup, L"__printer_papsize_A4"));
    page.DestroyWindow();
}

// The script dialog of the files page writes into the set-up object at once on OK, nothing on Cancel.
TEST_F(PrintPagesTest, FilesPageAdvancedScriptingSavesOnlyOnOk)
{
    CComPtr<IZemTaskSetup> setup = Setup();
    CFilesDlg page(mVault, setup);
    ASSERT_TRUE(page.Create(CFilesDlg::IDD, Host()));
    page.mlLoadFromTask(setup);
    UiDriver ui;
    // Cancel is tried first, while the object holds no script yet; after an OK the missing value
    // could no longer prove that Cancel writes nothing. Each answer is registered before its click
    // because the dialog is modal.
    ui.OnDialog([](DialogScript &d) { d.Click(IDCANCEL); });
    DialogScript(page.m_hWnd).Click(IDC_ADVANCED_SCRIPTING);
    CComVariant script;
    EXPECT_EQ(S_FALSE, setup->ReadSetupValue(CComBSTR(L"__script"), &script));
    ui.OnDialog([](DialogScript &d) { d.Click(IDOK); });
    DialogScript(page.m_hWnd).Click(IDC_ADVANCED_SCRIPTING);
    EXPECT_TRUE(ui.AllAnswered());
    // The page itself is not saved in this test, so the script can only have come from the
    // dialog's OK.
    script = Value(setup, L"__script");
    ASSERT_EQ(VT_BSTR, V_VT(&script));
    EXPECT_NE(0u, SysStringLen(V_BSTR(&script)));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(setup, L"__type"));
    // Only the type is checked, so the test does not depend on the number that the dialog writes.
    CComVariant version = Value(setup, L"__kx_version");
    EXPECT_EQ(VT_I4, V_VT(&version));
    page.DestroyWindow();
}

// A row's text goes into the list's buffer cut to its size; a buffer of no characters gets nothing.
TEST(PaperSizeRow, CopiesItsCellTextsWithinTheBuffer)
{
    PaperSizeRow row(nullptr, 9, L"A3");
    row.mvSetPrinter(L"Plotter");
    // The size counts the terminator: 4 leaves room for "Plo" and the closing zero. Column 2 does
    // not exist and gives an empty text.
    const struct { int column; int size; const wchar_t *text; } cases[] = {
        {0, 16, L"A3"}, {1, 16, L"Plotter"}, {1, 4, L"Plo"}, {2, 16, L""}, {1, 0, L"#"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        wchar_t buffer[16];
        // The filler shows whether the buffer was touched: with size 0 the first character must
        // still be "#". The zero at the end bounds the string should a call write no terminator.
        wmemset(buffer, L'#', 16);
        buffer[15] = L'\0';
        row.mvGetText(c.column, buffer, c.size);
        // With size 0 there is no terminated text to read, so only the first character is
        // compared.
        EXPECT_EQ(std::wstring(c.text), c.size ? std::wstring(buffer) : std::wstring(buffer, 1));
    }
    EXPECT_EQ(0, row.miGetImage(0));
    EXPECT_EQ(-1, row.miGetImage(1));
}
