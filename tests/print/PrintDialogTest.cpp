// The print dialog of a launch, driven by control id against the stand-in vault: an assembly with
// two parts, a text file it references and a drawing of it.
#include "PrintFixture.h"
#include "PrintUIDlg.h"
#include "FileRefItemImp.h"
#include "ui_driver.h"
#include "window_picture.h"
#include "CFilesDlg.h"
#include "CMarginsDlg.h"
#include "CPaperSizeDlg.h"
#include "CPrinterDlg.h"
#include "FakeTaskObject.h"
#include "VaultErrorTexts.h"
#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

// One row of the file list as the control shows it, so that a whole list can be compared in one
// EXPECT_EQ instead of cell by cell.
struct ListRow
{
    std::wstring name;
    int box;     // 0 none, 1 clear, 2 checked
    int indent;
};

// Goes from the tab control to the tree list inside it and from there to the child with control id
// 1. If the container is not there the result is null, so a test that depends on the list asserts
// on it first.
HWND FileList(const DialogScript &d)
{
    HWND container = FindWindowExW(d.Item(IDC_FILE_TABS), nullptr, L"XRefTreeListCtrl", nullptr);
    return GetDlgItem(container, 1);
}

// Reads the rows from the control itself, in display order and with children after their parent,
// so a test sees what the user sees and can use the position in the vector as the row number for
// ClickBox.
std::vector<ListRow> Rows(HWND list)
{
    std::vector<ListRow> rows;
    int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i) {
        wchar_t text[260] = L"";
        LVITEMW item = {LVIF_TEXT | LVIF_INDENT | LVIF_STATE};
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = 260;
        item.stateMask = LVIS_STATEIMAGEMASK;
        ListView_GetItem(list, &item);
        // The list view keeps the state image number in bits 12 to 15 of the state: 0x2000 shifted
        // down by 12 gives 2, a checked box, and 0x1000 gives 1, a clear one.
        rows.push_back({text, static_cast<int>((item.state & LVIS_STATEIMAGEMASK) >> 12), item.iIndent});
    }
    return rows;
}

// What a click on a row's box does.
void ClickBox(HWND list, int row)
{
    // A checked box (2) becomes clear (1) and any other state becomes checked. A row without a box
    // (0) would thus be given one, so callers pass rows that have a box. Setting the state makes
    // the list notify its parent, which is how the dialog learns of the change.
    UINT box = (ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 2;
    ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(box), LVIS_STATEIMAGEMASK);
}

// Returns the entries in the order of the combo, so a comparison also checks the sorting. If the
// combo does not answer CB_GETCOUNT properly the count is CB_ERR, -1, and the result is empty.
std::vector<std::wstring> ComboTexts(const DialogScript &d, int id)
{
    std::vector<std::wstring> texts;
    int count = static_cast<int>(SendMessageW(d.Item(id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        texts.push_back(d.ComboText(id, i));
    return texts;
}

// EXPECT_EQ on two vectors of rows needs this. It has to stay in the namespace of ListRow, since
// the vector comparison finds it by its argument type.
bool operator==(const ListRow &a, const ListRow &b)
{
    return a.name == b.name && a.box == b.box && a.indent == b.indent;
}

// Google Test finds this by the argument type and uses it to show the rows of a failed comparison;
// otherwise it would print raw bytes. Each wide character is cut to a char, which is enough for
// the plain file names used here.
void PrintTo(const ListRow &row, std::ostream *os)
{
    *os << std::string(row.name.begin(), row.name.end()) << " box " << row.box << " indent " << row.indent;
}

} // namespace

// Puts a small set of files into the vault for each test. A test first calls Setup with the stored
// print values, then queues its answers on a UiDriver, and then calls Run. The order matters: the
// launch takes its values from the set-up, and the dialog is modal, so Run does not return until a
// queued handler has closed it.
class PrintDialogTest : public PrintTest
{
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        mPartA = Add(L"Parts\\a.kdxprt");
        mPartB = Add(L"Parts\\b.kdxprt");
        mNotes = Add(L"Parts\\notes.txt");
        // The files a file references must exist before it, because Add takes their ids. The order
        // given here, a, b, notes, is also the order of the rows under the assembly.
        mTop = Add(L"Assemblies\\top.kdxasm", {mPartA, mPartB, mNotes});
        // The reference goes from the drawing to the assembly, yet the dialog lists the drawing
        // beneath the assembly, as the last of its rows.
        mDrawing = Add(L"Drawings\\top.kdxdrw", {mTop});
    }

    void TearDown() override
    {
        // The fixture owns the array, whichever one the dialog left in mItems. Tests that free it
        // themselves set the pointer to null where nothing replaces it afterwards, so that it is
        // not destroyed twice here.
        if (mItems)
            SafeArrayDestroy(mItems);
        PrintTest::TearDown();
    }

    // Runs the dialog for a launch of the task on the assembly.
    bool Run(bool show)
    {
        // Overwrites mInstance and mItems. The smart pointer releases the instance before, but the
        // array is a plain pointer, so a test that runs the dialog more than once destroys the old
        // array first.
        mInstance = Launch();
        mItems = Items({mTop});
        ZemCmd cmd = {};
        cmd.mlCmdKind = VaultCmd_TaskLaunch;
        cmd.mpoVault = mVault;
        cmd.mpoExtra = mInstance;
        // The array goes in by address because an accepted dialog replaces the launched items with
        // the checked files. The result is true when the dialog was accepted and false when it was
        // cancelled or, unseen, failed its checks.
        return gbRunPrintDialog(mVault, &cmd, &mItems, show);
    }

    // The file ids of the items as they stand after the dialog, in item order, for tests that care
    // about which files are printed and not about the rest of each record.
    std::vector<long> ItemFiles()
    {
        std::vector<long> files;
        for (const ItemRecord &r : ReadItems(mItems))
            files.push_back(r.file);
        return files;
    }

    VaultFileIds mPartA, mPartB, mNotes, mTop, mDrawing;
    // The instance of the latest launch. The dialog writes the user's choices to it, and the tests
    // read them back from it with Value.
    CComPtr<IZemTaskInstance> mInstance;
    SAFEARRAY *mItems = nullptr;
};

// Takes the dialog from stored values through changes of nearly every control to OK, then checks
// both results: the values on the instance and the new item array.
TEST_F(PrintDialogTest, WritesWhatTheUserChoseAndReplacesTheItemsWithTheCheckedFiles)
{
    Setup({{L"__printer_prseltype", CComVariant(1L, VT_I4)},
           {L"__printer_prnamelist", CComVariant(L"B\r\n\r\nA\r\n")},
           {L"__printer_prname", CComVariant(L"c")},
           {L"__printer_scalefit", CComVariant(false)},
           {L"__printer_scalevalue", CComVariant(75L, VT_I4)}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_EQ(L"Print", d.Caption());
        EXPECT_EQ(L"Print", d.Text(IDOK));
        HWND list = FileList(d);
        ASSERT_NE(nullptr, list);
        // The text file has no box; the drawing starts checked (auto-selection 1), the parts not.
        std::vector<ListRow> expected = {{L"top.kdxasm", 2, 0}, {L"a.kdxprt", 1, 1}, {L"b.kdxprt", 1, 1},
                                         {L"notes.txt", 0, 1}, {L"top.kdxdrw", 2, 1}};
        EXPECT_EQ(expected, Rows(list));
        // The stored list B, empty line, A comes out sorted and without the empty entry. The
        // stored printer c is not in that list, so it is added, and it is the selected one at
        // index 2.
        EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"c"}), ComboTexts(d, IDC_PRINTER_COMBO));
        EXPECT_EQ(2, d.ComboSelection(IDC_PRINTER_COMBO));
        EXPECT_EQ(9, d.ComboSelection(IDC_PAPER_COMBO)); // A4
        EXPECT_EQ(L"75", d.Text(IDC_SCALE));
        EXPECT_TRUE(d.IsEnabled(IDC_SCALE));
        EXPECT_TRUE(d.IsChecked(IDC_REF_AS_BUILT));
        // The total is the number of checked files times the copies: two files, one copy.
        EXPECT_EQ(L"Total: 2", d.Text(IDC_TOTAL));

        d.SelectCombo(IDC_PRINTER_COMBO, 0);
        d.SelectCombo(IDC_PAPER_COMBO, 8); // A3
        d.SetText(IDC_SCALE, L"1200");
        d.ChooseRadio(IDC_LANDSCAPE);
        d.SetText(IDC_COPIES, L"3");
        // Two checked files times three copies. Checking part a next makes it three times three,
        // 9.
        EXPECT_EQ(L"Total: 6", d.Text(IDC_TOTAL));
        ClickBox(list, 1);
        EXPECT_EQ(L"Total: 9", d.Text(IDC_TOTAL));
        // The latest versions: the rows come again and keep their marks.
        d.ChooseRadio(IDC_REF_LATEST);
        // Row 1 is part a, checked by the click above, and row 2 is part b, left clear. A rebuild
        // that applied the auto-selection again would lose the mark on part a.
        EXPECT_EQ(2, Rows(list)[1].box);
        EXPECT_EQ(1, Rows(list)[2].box);
        d.SetText(IDC_COPIES, L"");
        // An empty copies field counts as zero copies and does not keep the last number. It is
        // filled again before OK, which refuses zero copies.
        EXPECT_EQ(L"Total: 0", d.Text(IDC_TOTAL));
        d.SetText(IDC_COPIES, L"3");
        d.Click(IDOK);
    });
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(mInstance, L"__printer_refversiontype"));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(mInstance, L"__printer_deforientation"));
    EXPECT_EQ(CComVariant(L"A"), Value(mInstance, L"__printer_prname"));
    // The paper at combo position 8 is stored as 9, while position 0 is stored as 0 in the test of
    // the printer by paper size. The stored size is therefore not simply the combo position.
    EXPECT_EQ(CComVariant(9L, VT_I4), Value(mInstance, L"__printer_defpapsize"));
    EXPECT_EQ(CComVariant(3L, VT_I4), Value(mInstance, L"__printer_copycount"));
    EXPECT_EQ(CComVariant(1200L, VT_I4), Value(mInstance, L"__printer_scalevalue"));
    // The margins tab was there (types 1 by default) and nothing custom was chosen on it.
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, L"__printer_margintype"));
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, L"__printer_headertype"));
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, L"__printer_footertype"));

    std::vector<ItemRecord> items = ReadItems(mItems);
    // Must stop the test on a mismatch, because the loop below indexes the three expected files by
    // the number of items found.
    ASSERT_EQ(3u, items.size());
    // The items come in row order: the assembly, the part checked by hand, the drawing. Part b was
    // left clear and the text file has no box, so neither is among them.
    const VaultFileIds *expected[] = {&mTop, &mPartA, &mDrawing};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i]->file, items[i].file);
        EXPECT_EQ(expected[i]->folder, items[i].folder);
        EXPECT_EQ(expected[i]->path, items[i].path);
        EXPECT_EQ(L"", items[i].configuration);
        EXPECT_EQ(1, items[i].kind);
        EXPECT_EQ(1, items[i].version);
        EXPECT_TRUE(items[i].otherBytesZero);
    }
}

// The auto-selection is a set of two bits: 1 checks the drawing, 2 checks the parts, and 3 is
// both. The launched assembly is printed in each case, and the text file in none.
TEST_F(PrintDialogTest, AutoSelectionChecksReferencesByKindWhenAcceptedUnseen)
{
    const struct { long autoSelect; std::vector<const VaultFileIds *> printed; } cases[] = {
        {0, {&mTop}},
        {1, {&mTop, &mDrawing}},
        {2, {&mTop, &mPartA, &mPartB}},
        {3, {&mTop, &mPartA, &mPartB, &mDrawing}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.autoSelect);
        Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)},
               {L"__printer_autoselectrefstype", CComVariant(c.autoSelect, VT_I4)},
               {L"__printer_margintype", CComVariant(7L, VT_I4)}});
        // Run is about to overwrite the pointer, so the array of the case before is freed here. On
        // the first pass there is none yet.
        if (mItems)
            SafeArrayDestroy(mItems);
        mItems = nullptr;
        // With show false no dialog handler is queued, since no window is expected: the dialog
        // accepts its starting values by itself.
        EXPECT_TRUE(Run(false));
        std::vector<long> expected;
        for (const VaultFileIds *f : c.printed)
            expected.push_back(f->file);
        EXPECT_EQ(expected, ItemFiles());
        // The set-up stores no copy count, so the value written is the dialog's own default of 1.
        EXPECT_EQ(CComVariant(1L, VT_I4), Value(mInstance, L"__printer_copycount"));
        // Unseen, the margins tab is not made: its values stay as the launch copied them.
        EXPECT_EQ(CComVariant(7L, VT_I4), Value(mInstance, L"__printer_margintype"));
    }
}

// A launch accepted unseen whose values cannot be written is cancelled, not reported as printed.
TEST_F(PrintDialogTest, UnseenDialogThatFailsItsChecksCancelsTheLaunch)
{
    // No printer values at all are stored, which is what makes the check on OK fail.
    Setup();
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(Run(false));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"No printer selected.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Print", ui.MessageBoxes()[0].caption);
    // A cancelled launch must leave the array alone, not replace it with the checked rows. With
    // the default auto-selection those would be two, the assembly and the drawing.
    EXPECT_EQ(1u, ReadItems(mItems).size()); // the launch's own item stays
}

// A stored name that is missing from the list is added (c). One that differs just in case counts
// as the same printer, so a selects the existing A and adds nothing. An empty name adds no blank
// entry, and the first printer is selected.
TEST_F(PrintDialogTest, PrinterListIsSortedAndHoldsTheStoredPrinter)
{
    const struct { const wchar_t *name; std::vector<std::wstring> entries; int selected; } cases[] = {
        {L"c", {L"A", L"B", L"c"}, 2},
        {L"a", {L"A", L"B"}, 0},
        {L"", {L"A", L"B"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        // The selection type is stored as the text "1" here and as a number in other tests. The
        // dialog has to read both as the same type.
        Setup({{L"__printer_prseltype", CComVariant(L"1")},
               {L"__printer_prnamelist", CComVariant(L"B\r\n\r\nA\r\n")},
               {L"__printer_prname", CComVariant(c.name)}});
        UiDriver ui;
        ui.OnDialog([&](DialogScript &d) {
            EXPECT_EQ(c.entries, ComboTexts(d, IDC_PRINTER_COMBO));
            EXPECT_EQ(c.selected, d.ComboSelection(IDC_PRINTER_COMBO));
            EXPECT_TRUE(d.IsEnabled(IDC_PRINTER_COMBO));
            d.Click(IDCANCEL);
        });
        // The array of the case before. Run assigns a new one, so the pointer needs no reset here.
        if (mItems)
            SafeArrayDestroy(mItems);
        EXPECT_FALSE(Run(true));
    }
}

// With selection type 2 the printer follows from the paper: the combo is disabled and holds a
// single entry, the printer stored for the chosen paper size.
TEST_F(PrintDialogTest, PrinterByPaperSizeFollowsThePaperAndIsNotWritten)
{
    Setup({{L"__printer_prseltype", CComVariant(2L, VT_I4)},
           {L"__printer_prname", CComVariant(L"kept")},
           {L"__printer_papsize_A4", CComVariant(L"Printer A4")},
           {L"__printer_papsize_A3", CComVariant(L"Printer A3")}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_FALSE(d.IsEnabled(IDC_PRINTER_COMBO));
        // No paper size is stored, so the dialog starts on A4 and shows the printer stored for it.
        EXPECT_EQ((std::vector<std::wstring>{L"Printer A4"}), ComboTexts(d, IDC_PRINTER_COMBO));
        d.SelectCombo(IDC_PAPER_COMBO, 8);
        EXPECT_EQ((std::vector<std::wstring>{L"Printer A3"}), ComboTexts(d, IDC_PRINTER_COMBO));
        EXPECT_EQ(0, d.ComboSelection(IDC_PRINTER_COMBO));
        d.SelectCombo(IDC_PAPER_COMBO, 0);
        // No printer is stored for this paper. The combo then holds one empty entry, so the A3
        // printer is not left showing, and OK still goes through.
        EXPECT_EQ((std::vector<std::wstring>{L""}), ComboTexts(d, IDC_PRINTER_COMBO));
        d.Click(IDOK);
    });
    ASSERT_TRUE(Run(true));
    // The printer shown was derived from the paper, so it must not replace the stored name; the
    // paper size itself is written.
    EXPECT_EQ(CComVariant(L"kept"), Value(mInstance, L"__printer_prname"));
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, L"__printer_defpapsize"));
}

TEST_F(PrintDialogTest, ChecksKeepTheDialogOpenAndARetryStillWritesTheVersionChoice)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        HWND list = FileList(d);
        // Rows 0 and 4, the assembly and the drawing, are the two that start checked. Clearing
        // both leaves nothing to print, so the first OK is refused.
        ClickBox(list, 0);
        ClickBox(list, 4);
        EXPECT_EQ(L"Total: 0", d.Text(IDC_TOTAL));
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        ClickBox(list, 0);
        // A file is checked again, so the second OK gets past the file check and is refused for
        // the copies.
        d.SetText(IDC_COPIES, L"0");
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        // After two refused clicks the instance still reads 0, as built. The change to the latest
        // versions made next must reach it with the third click.
        EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, L"__printer_refversiontype"));
        d.ChooseRadio(IDC_REF_LATEST);
        d.SetText(IDC_COPIES, L"2");
        d.Click(IDOK);
    });
    // The answers are queued in the order in which the windows appear: the dialog first, then the
    // two boxes that its refused clicks raise while its handler is still running.
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    ASSERT_TRUE(Run(true));
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Please select at least one file.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Enter number of copies to print.", ui.MessageBoxes()[1].text);
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(mInstance, L"__printer_refversiontype"));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(mInstance, L"__printer_copycount"));
    EXPECT_EQ((std::vector<long>{mTop.file}), ItemFiles());
}

TEST_F(PrintDialogTest, SizeGripSizesFromTheCornerAndTheDialogHasAMinimumSize)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        HWND grip = d.Item(IDC_SIZE_GRIP);
        ASSERT_NE(nullptr, grip);
        // This answer to the hit test makes Windows size the dialog from its bottom right corner
        // when the grip is dragged.
        EXPECT_EQ(HTBOTTOMRIGHT, SendMessageW(grip, WM_NCHITTEST, 0, 0));
        MINMAXINFO info = {};
        SendMessageW(d.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(500, info.ptMinTrackSize.x);
        EXPECT_EQ(540, info.ptMinTrackSize.y);
        // Larger than the minimum in both directions, so the limit does not interfere with the new
        // size.
        SetWindowPos(d.Window(), nullptr, 0, 0, 800, 700, SWP_NOMOVE | SWP_NOZORDER);
        RECT client, gripRect;
        GetClientRect(d.Window(), &client);
        GetWindowRect(grip, &gripRect);
        // The rectangle is in screen coordinates. It is passed as two points, its corners, and
        // turned into client coordinates of the dialog, so that it can be compared with the client
        // area.
        MapWindowPoints(nullptr, d.Window(), reinterpret_cast<POINT *>(&gripRect), 2);
        EXPECT_EQ(client.right, gripRect.right);
        EXPECT_EQ(client.bottom, gripRect.bottom);
        d.Click(IDCANCEL);
    });
    EXPECT_FALSE(Run(true));
}

// A section stored with type 1 is the user's to choose, and one stored with type 2 is fixed by the
// set-up. On OK a section of the user's is written as 0 if left alone and as 2 if made custom; a
// fixed one keeps its stored type.
TEST_F(PrintDialogTest, MarginsTabWritesOnlyWhatTheUserChose)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)},
           {L"__printer_margintype", CComVariant(1L, VT_I4)},
           {L"__printer_headertype", CComVariant(2L, VT_I4)},
           {L"__printer_footertype", CComVariant(1L, VT_I4)},
           {L"__printer_margintop", CComVariant(10.0f)},
           {L"__printer_marginbottom", CComVariant(12.0f)},
           {L"__printer_marginleft", CComVariant(0.0f)},
           {L"__printer_marginright", CComVariant(5.0f)},
           {L"__printer_footercenter", CComVariant(L"page")}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        // #32770 is the window class of dialogs, so this finds the margins page as a child dialog.
        // It gets its own DialogScript because its controls belong to the page, not to the print
        // dialog.
        HWND tab = FindWindowExW(d.Window(), nullptr, L"#32770", nullptr);
        ASSERT_NE(nullptr, tab);
        DialogScript margins(tab);
        EXPECT_EQ(L"10", margins.Text(IDC_MARGIN_TOP));
        EXPECT_EQ(L"12", margins.Text(IDC_MARGIN_BOTTOM));
        EXPECT_EQ(L"0", margins.Text(IDC_MARGIN_LEFT));
        EXPECT_EQ(L"5", margins.Text(IDC_MARGIN_RIGHT));
        // The margins are shown but cannot be edited until the user picks custom ones. The footer
        // fields are opened in the same way by the check box below.
        EXPECT_FALSE(margins.IsEnabled(IDC_MARGIN_TOP));
        EXPECT_FALSE(margins.IsVisible(IDC_HEADER_BOX)); // the header is fixed by the set-up
        EXPECT_EQ(L"page", margins.Text(IDC_FOOTER_CENTER));
        margins.Check(IDC_USE_CUSTOM_FOOTER);
        EXPECT_TRUE(margins.IsEnabled(IDC_FOOTER_LEFT));
        margins.SetText(IDC_FOOTER_LEFT, L"left");
        d.Click(IDOK);
    });
    ASSERT_TRUE(Run(true));
    // The user left the margins alone, so the type goes from 1 to 0, and the margin below keeps
    // its stored float. A margin that was written would come back as an integer, as in the test of
    // the failed write.
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, L"__printer_margintype"));
    EXPECT_EQ(CComVariant(10.0f), Value(mInstance, L"__printer_margintop"));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(mInstance, L"__printer_headertype"));
    EXPECT_EQ(CComVariant(2L, VT_I4), Value(mInstance, L"__printer_footertype"));
    EXPECT_EQ(CComVariant(L"left"), Value(mInstance, L"__printer_footerleft"));
    EXPECT_EQ(CComVariant(L"page"), Value(mInstance, L"__printer_footercenter"));
    // The set-up stored no right footer and the user typed none, so it reads as an empty text
    // beside the other two.
    EXPECT_EQ(CComVariant(L""), Value(mInstance, L"__printer_footerright"));
}

// A failed write of the tab keeps the dialog open on the tab, with the vault's message.
TEST_F(PrintDialogTest, FailedWriteOfTheMarginsTabKeepsTheDialogOnTheTab)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        DialogScript margins(FindWindowExW(d.Window(), nullptr, L"#32770", nullptr));
        margins.ChooseRadio(IDC_FIXED_MARGINS);
        margins.SetText(IDC_MARGIN_TOP, L"15");
        // Armed inside the handler, when the dialog is already open, and for one call. The first
        // OK therefore meets the failure on the tab's write, and the second goes through.
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"WriteInstanceValue"), E_ACCESSDENIED, 1));
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        // Index 1 is the margins tab. The dialog opens on the files, so it has to switch tabs for
        // the user to see where the write failed.
        EXPECT_EQ(1, static_cast<int>(SendMessageW(d.Item(IDC_FILE_TABS), TCM_GETCURSEL, 0, 0)));
        EXPECT_TRUE(IsWindowVisible(margins.Window()));
        d.Click(IDOK);
    });
    ui.OnMessageBox(IDOK);
    ASSERT_TRUE(Run(true));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    // The same OK that failed before now writes the margin, and the typed text 15 arrives as an
    // integer.
    EXPECT_EQ(CComVariant(15L, VT_I4), Value(mInstance, L"__printer_margintop"));
}

// A failed write of a section's type is told and keeps the dialog on the tab, as a failed margin
// does: the print must not go on with values the user declined.
TEST_F(PrintDialogTest, FailedTypeWriteOfTheMarginsTabKeepsTheDialogOnTheTab)
{
    const wchar_t *const types[] = {L"__printer_margintype", L"__printer_headertype", L"__printer_footertype"};
    for (const wchar_t *failing : types) {
        SCOPED_TRACE(failing);
        // Each pass works on a task named after its failing value, so the set-ups of the three
        // passes stay apart.
        mTaskName = failing;
        // Only the failing section is the user's to choose: its type is the one write of the tab.
        std::vector<std::pair<const wchar_t *, CComVariant>> values = {{L"__printer_prseltype", CComVariant(0L, VT_I4)}};
        // For the header, for example, this gives margins 2, header 1 and footer 2. The header
        // type is then the first write of OK and the one that meets the armed failure.
        for (const wchar_t *type : types)
            values.emplace_back(type, CComVariant(type == failing ? 1L : 2L, VT_I4));
        Setup(values);
        UiDriver ui;
        ui.OnDialog([&](DialogScript &d) {
            HWND margins = FindWindowExW(d.Window(), nullptr, L"#32770", nullptr);
            ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"WriteInstanceValue"), E_ACCESSDENIED, 1));
            d.Click(IDOK);
            EXPECT_TRUE(d.IsOpen());
            EXPECT_EQ(1, static_cast<int>(SendMessageW(d.Item(IDC_FILE_TABS), TCM_GETCURSEL, 0, 0)));
            EXPECT_TRUE(IsWindowVisible(margins));
            d.Click(IDOK);
        });
        ui.OnMessageBox(IDOK);
        ASSERT_TRUE(Run(true));
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        // The second OK wrote the type. It is 0 because nothing custom was chosen in that section.
        EXPECT_EQ(CComVariant(0L, VT_I4), Value(mInstance, failing));
        SafeArrayDestroy(mItems);
        mItems = nullptr;
    }
}

// A write that throws inside the exchange (the instance is gone) is told as a failed write: the
// dialog stays open, whether the margins tab or the dialog itself was writing.
TEST_F(PrintDialogTest, AWriteThatThrowsIsToldAndKeepsTheDialogOpen)
{
    using testing::_;
    // With type 1 the margins tab has values to write, so its write throws. With type 2 all three
    // sections are fixed, the tab has nothing to write, and the dialog's own write throws.
    for (long type : {1L, 2L}) {
        SCOPED_TRACE(type);
        StrictTaskObject instance(FakeTaskObject::e_answersInstance);
        // The general answer, value not there, comes first on purpose: Google Mock tries the
        // newest expectation first, so the named values below take precedence over it.
        EXPECT_CALL(instance, ReadInstanceValue(_, _)).WillRepeatedly(testing::Return(S_FALSE));
        EXPECT_CALL(instance, ReadInstanceValue(BstrIs(L"__printer_prseltype"), _))
            .WillRepeatedly(AnswerValue(CComVariant(0L, VT_I4)));
        for (const wchar_t *name : {L"__printer_margintype", L"__printer_headertype", L"__printer_footertype"})
            EXPECT_CALL(instance, ReadInstanceValue(BstrIs(name), _)).WillRepeatedly(AnswerValue(CComVariant(type, VT_I4)));
        mItems = Items({mTop});
        ZemCmd cmd = {};
        cmd.mpoVault = mVault;
        cmd.mpoExtra = instance.mpUnknown();
        UiDriver ui;
        ui.OnDialog([&](DialogScript &d) {
            // The instance fails from here on, after the dialog has read its values while opening.
            // If it failed earlier, the opening would be tested and not the write.
            instance.mvFailQueries(RPC_E_DISCONNECTED);
            d.Click(IDOK);
            EXPECT_TRUE(d.IsOpen());
            // The instance does not come back, so OK could not succeed on a second try. Cancelling
            // ends the modal loop, and the run answers false.
            d.Click(IDCANCEL);
        });
        ui.OnMessageBox(IDOK);
        EXPECT_FALSE(gbRunPrintDialog(mVault, &cmd, &mItems, true));
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        EXPECT_EQ(std::wstring(goGetErrorMessage(RPC_E_DISCONNECTED)), ui.MessageBoxes()[0].text);
        SafeArrayDestroy(mItems);
        mItems = nullptr;
    }
}

// Two files that reference each other: each row appears once, and no row is its own descendant.
TEST_F(PrintDialogTest, RowsThatReferenceEachOtherDoNotNestEndlessly)
{
    // Neither file can name the other before both exist. The first is added without references,
    // the second with a reference to the first, and the reference back is added afterwards.
    VaultFileIds first = Add(L"Assemblies\\first.kdxasm");
    VaultFileIds second = Add(L"Assemblies\\second.kdxasm", {first});
    CComPtr<IZemFile> file;
    mVault->LookUpFileByPath(CComBSTR(first.path.c_str()), nullptr, &file);
    // The file is checked out for the change of its references and checked in again once they are
    // committed.
    ASSERT_EQ(S_OK, file->CheckOutFile(first.folder, 0, 0));
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchReferenceAdder, &utility));
    CComQIPtr<IZemBatchReferenceAdder> adder(utility);
    SAFEARRAY *pairs = SafeArrayCreateVectorEx(VT_RECORD, 0, 1, gpGetVaultRecordInfo(__uuidof(VaultIdPairRecord)));
    VaultIdPairRecord *data = nullptr;
    SafeArrayAccessData(pairs, reinterpret_cast<void **>(&data));
    data[0] = {second.file, second.folder};
    SafeArrayUnaccessData(pairs);
    ASSERT_EQ(S_OK, adder->AddReferencesToFile(first.file, &pairs));
    // The adder takes the array by address but leaves it to the caller, who destroys it here.
    SafeArrayDestroy(pairs);
    VARIANT_BOOL work = VARIANT_FALSE;
    // The order is add, prepare, commit: the references are collected first and reach the file
    // with the commit.
    ASSERT_EQ(S_OK, adder->PrepareReferences(0, &work));
    ASSERT_EQ(S_OK, adder->CommitReferences(&work));
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"cycle"), 0, 0));

    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}});
    mInstance = Launch();
    mItems = Items({first, second});
    ZemCmd cmd = {};
    cmd.mpoVault = mVault;
    cmd.mpoExtra = mInstance;
    // The dialog is built here directly, not through gbRunPrintDialog, so that the handler can
    // call its item callbacks while it is open.
    PrintUIDlg dialog(mVault, &cmd, &mItems, true, nullptr);
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_EQ(2u, Rows(FileList(d)).size());
        CComPtr<IUnknown> top;
        ASSERT_EQ(S_OK, dialog.BuildItemList(0, &top));
        CComPtr<IFileRefItem> row, child, grandchild;
        ASSERT_EQ(S_OK, dialog.GetNextItem(0, top, &row));
        CComPtr<IFileRefItem> none;
        // Both files were launched, but one of them is the single top row; the other appears as
        // its child.
        EXPECT_EQ(S_FALSE, dialog.GetNextItem(0, top, &none));
        CComPtr<IUnknown> children, grandchildren;
        ASSERT_EQ(S_OK, row->StartChildWalk(0, 0, &children));
        ASSERT_EQ(S_OK, row->NextChildItem(0, 0, children, &child));
        ASSERT_EQ(S_OK, child->StartChildWalk(0, 0, &grandchildren));
        // This is where the cycle is cut: the child references the top row's file, yet it offers
        // no child of its own.
        EXPECT_EQ(S_FALSE, child->NextChildItem(0, 0, grandchildren, &grandchild));
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

// A part that two launched assemblies reference is one row shown under both: checking it under
// one checks it under the other.
TEST_F(PrintDialogTest, ARowUnderTwoParentsIsOneRow)
{
    VaultFileIds second = Add(L"Assemblies\\second.kdxasm", {mPartA});
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}, {L"__printer_autoselectrefstype", CComVariant(0L, VT_I4)}});
    mInstance = Launch();
    mItems = Items({mTop, second});
    ZemCmd cmd = {};
    cmd.mpoVault = mVault;
    cmd.mpoExtra = mInstance;
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        HWND list = FileList(d);
        std::vector<ListRow> rows = Rows(list);
        // Five rows under the first assembly, itself included, then the second assembly at index 5
        // and its part at index 6.
        ASSERT_EQ(7u, rows.size());
        EXPECT_EQ(L"a.kdxprt", rows[1].name);
        EXPECT_EQ(L"a.kdxprt", rows[6].name);
        EXPECT_EQ(1, rows[6].box);
        ClickBox(list, 1);
        EXPECT_EQ(2, Rows(list)[6].box);
        // The two assemblies and the part, which is counted once although it is shown twice. The
        // items below hold it once too, at its first place.
        EXPECT_EQ(L"Total: 3", d.Text(IDC_TOTAL));
        d.Click(IDOK);
    });
    ASSERT_TRUE(gbRunPrintDialog(mVault, &cmd, &mItems, true));
    EXPECT_EQ((std::vector<long>{mTop.file, mPartA.file, second.file}), ItemFiles());
}

// A listing that fails when the version changes is shown; the rows of the build before stay.
TEST_F(PrintDialogTest, AFailedListingKeepsTheRowsBefore)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}});
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        HWND list = FileList(d);
        ClickBox(list, 1);
        // Armed after the dialog has built its first list, so the failure hits the listing that
        // the change of version starts.
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CreateListEx"), E_ACCESSDENIED, 1));
        d.ChooseRadio(IDC_REF_LATEST);
        std::vector<ListRow> rows = Rows(list);
        ASSERT_EQ(5u, rows.size());
        EXPECT_EQ(2, rows[1].box);
        d.Click(IDOK);
    });
    ui.OnMessageBox(IDOK);
    ASSERT_TRUE(Run(true));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    // Position 0 means that the message starts with this line. What follows it is left open by the
    // test.
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Failed to read information about selected files.\n"));
    EXPECT_EQ((std::vector<long>{mTop.file, mPartA.file, mDrawing.file}), ItemFiles());
}

// A first listing that fails is told; the dialog stays open without rows, and a later listing
// fills it.
TEST_F(PrintDialogTest, AFailedFirstListingLeavesTheDialogOpenWithoutRows)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}});
    // Armed before the dialog is made, so its very first listing fails.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CreateListEx"), E_ACCESSDENIED, 1));
    UiDriver ui;
    ui.OnMessageBox(IDOK); // the listing's, while the dialog opens
    ui.OnDialog([&](DialogScript &d) {
        HWND list = FileList(d);
        ASSERT_NE(nullptr, list);
        EXPECT_TRUE(Rows(list).empty());
        // Without rows nothing is checked, so OK is refused with the message about selecting a
        // file, the second of the two boxes.
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        d.ChooseRadio(IDC_REF_LATEST);
        EXPECT_EQ(5u, Rows(list).size());
        d.Click(IDOK);
    });
    ui.OnMessageBox(IDOK);
    ASSERT_TRUE(Run(true));
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Failed to read information about selected files.\n"));
    EXPECT_EQ(L"Please select at least one file.", ui.MessageBoxes()[1].text);
    // The auto-selection is applied by the first listing that succeeds, so the assembly and the
    // drawing are checked as in an undisturbed start.
    EXPECT_EQ((std::vector<long>{mTop.file, mDrawing.file}), ItemFiles());
}

TEST_F(PrintDialogTest, AnInstanceWithoutPrintValuesOpensWithTheDefaultsAndAsksForAPrinter)
{
    // With no stored values the dialog falls back on its own: no printers, A4, portrait, as built,
    // one copy, and the scale disabled. OK cannot succeed because there is no printer.
    Setup();
    UiDriver ui;
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_FALSE(d.IsEnabled(IDC_PRINTER_COMBO));
        EXPECT_TRUE(ComboTexts(d, IDC_PRINTER_COMBO).empty());
        EXPECT_EQ(L"A4", d.ComboText(IDC_PAPER_COMBO, d.ComboSelection(IDC_PAPER_COMBO)));
        EXPECT_FALSE(d.IsEnabled(IDC_SCALE));
        EXPECT_TRUE(d.IsChecked(IDC_PORTRAIT));
        EXPECT_TRUE(d.IsVisible(IDC_REF_AS_BUILT));
        EXPECT_TRUE(d.IsChecked(IDC_REF_AS_BUILT));
        EXPECT_EQ(2, static_cast<int>(SendMessageW(d.Item(IDC_FILE_TABS), TCM_GETITEMCOUNT, 0, 0)));
        EXPECT_EQ(L"1", d.Text(IDC_COPIES));
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        d.Click(IDCANCEL);
    });
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(Run(true));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"No printer selected.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONASTERISK), ui.MessageBoxes()[0].icon);
}

// A folder of the launch: its files start checked; files elsewhere follow the auto-selection.
TEST_F(PrintDialogTest, FilesOfALaunchedFolderStartChecked)
{
    Setup({{L"__printer_prseltype", CComVariant(0L, VT_I4)}, {L"__printer_autoselectrefstype", CComVariant(0L, VT_I4)}});
    mInstance = Launch();
    mItems = Items({mTop, mPartA});
    ZemCmdEntry *data = nullptr;
    SafeArrayAccessData(mItems, reinterpret_cast<void **>(&data));
    // The entry is overwritten as a whole below, which would lose the path string it owns.
    SysFreeString(data[1].mbsPath);
    data[1] = ZemCmdEntry{};
    data[1].mlObjectID = mPartA.folder;
    // Kind 2 marks a folder, with the folder's id as the object id; file items carry kind 1.
    data[1].mlKind = 2;
    SafeArrayUnaccessData(mItems);
    ZemCmd cmd = {};
    cmd.mpoVault = mVault;
    cmd.mpoExtra = mInstance;
    ASSERT_TRUE(gbRunPrintDialog(mVault, &cmd, &mItems, false));
    // An auto-selection of 0 would leave both parts clear, so it is the launched folder that
    // checks them. The notes are in that folder as well but have no box, and the drawing lies in
    // another folder.
    EXPECT_EQ((std::vector<long>{mTop.file, mPartA.file, mPartB.file}), ItemFiles());
}

// A row that cannot be printed keeps its flag clear whatever the control asks.
TEST(FileRefItemImp, UnsupportedRowIgnoresCheckChangesAndAnswersItsStatus)
{
    RefPtr<FileInfo> row(new FileInfo);
    row->mbPrint = false;
    row->mlState = FileInfo::e_unsupported;
    row->msStatusText = L"Unsupported File Format";
    CComPtr<IFileRefItem> item;
    // Attach takes over the reference that mpMake returns without adding one, so the item is
    // released once at the end.
    item.Attach(FileRefItemImp::mpMake(row, nullptr));
    // The code has its high bit clear, so SUCCEEDED would take it for success. The test therefore
    // compares the exact value and then checks that the flag did not change.
    EXPECT_EQ(0x40201, item->SetCheckState(0, 0, 0, FileRefItemImp::PrintColumn, 1));
    EXPECT_FALSE(row->mbPrint);
    // Both start at -1 so that the zeros checked below must have been written by the call.
    long state = -1, enabled = -1, kind = 0, value = 0;
    EXPECT_EQ(S_OK, item->GetCheckState(0, 0, FileRefItemImp::PrintColumn, &state, &enabled));
    EXPECT_EQ(0, state);
    EXPECT_EQ(0, enabled);
    CComBSTR text;
    EXPECT_EQ(S_OK, item->GetStatusMessage(0, &kind, &value, &text));
    EXPECT_EQ(36, kind);
    EXPECT_EQ(2, value);
    EXPECT_STREQ(L"Unsupported File Format", text);
    CComQIPtr<IFileRefItemIcon> icon(item);
    VARIANT none;
    VariantInit(&none);
    EXPECT_EQ(E_NOTIMPL, icon->GetIcon(&none));
}

// Pictures of the four set-up pages and of the print dialog with its files, for a person to look
// at. Only under a real display: picture.sh sets MFCWIN_PICTURE to the dialog's picture; the pages'
// pictures go beside it.
class PrintPicture : public PrintDialogTest
{
protected:
    // Shows one page in the host window and saves the host's picture. The page is created before
    // it is loaded, because loading fills its controls, and the host is then sized to the page.
    // The window is destroyed at the end so that the next page has the host to itself.
    template <class Page>
    void PicturePage(Page &page, IZemTaskSetup *setup, const std::wstring &file)
    {
        ASSERT_TRUE(page.Create(page.IDD, Host()));
        page.mlLoadFromTask(setup);
        RECT size;
        page.GetWindowRect(&size);
        Host()->SetWindowPos(nullptr, 20, 20, size.right - size.left, size.bottom - size.top, SWP_NOZORDER);
        page.ShowWindow(SW_SHOW);
        // Gives the windows time to paint before the picture is taken.
        LetWindowsDraw(300);
        EXPECT_TRUE(SaveWindowPicture(Host()->m_hWnd, file)) << std::string(file.begin(), file.end());
        page.DestroyWindow();
    }
};

TEST_F(PrintPicture, PagesAndTheDialogWithItsFiles)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    if (!path)
        GTEST_SKIP() << "no display: run through picture.sh (ctest print_picture)";
    std::wstring dialogPicture = path;
    // Keeps the last backslash: C:\\out\\dialog.png gives C:\\out\\. Without a backslash the
    // search returns npos, adding 1 wraps to 0, and the folder is empty, so the pages' pictures go
    // to the current directory.
    std::wstring folder = dialogPicture.substr(0, dialogPicture.find_last_of(L'\\') + 1);
    // Serves the pages, which load from it directly, and then the dialog, whose launch takes its
    // values from it. Auto-selection 3 checks the parts and the drawing, so the picture shows a
    // filled list.
    CComPtr<IZemTaskSetup> setup = Setup({{L"__printer_prseltype", CComVariant(1L, VT_I4)},
                                          {L"__printer_prnamelist", CComVariant(L"Office\r\nPlotter")},
                                          {L"__printer_prname", CComVariant(L"Office")},
                                          {L"__printer_papsize_A3", CComVariant(L"Plotter")},
                                          {L"__printer_autoselectrefstype", CComVariant(3L, VT_I4)}});
    {
        CPrinterDlg printer;
        PicturePage(printer, setup, folder + L"print_printer_page.png");
    }
    {
        CPaperSizeDlg paper;
        PicturePage(paper, setup, folder + L"print_paper_size_page.png");
    }
    {
        CMarginsDlg margins;
        PicturePage(margins, setup, folder + L"print_margins_page.png");
    }
    {
        // Unlike the other three pages, this one takes the vault and the set-up already when it is
        // made.
        CFilesDlg files(mVault, setup);
        PicturePage(files, setup, folder + L"print_files_page.png");
    }
    UiDriver ui;
    // Set inside the handler and checked after the run, so a dialog that never opened fails the
    // test too.
    bool saved = false;
    ui.OnDialog([&](DialogScript &d) {
        d.SetText(IDC_COPIES, L"2");
        LetWindowsDraw(500);
        saved = SaveWindowPicture(d.Window(), dialogPicture);
        d.Click(IDCANCEL);
    });
    // The handler cancels once the picture is taken, so the result is false as a matter of course
    // and is not checked.
    Run(true);
    EXPECT_TRUE(saved);
}
