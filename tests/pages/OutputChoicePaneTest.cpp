// The configuration and sheet panes: the radio groups and allow-change boxes as task value bits.
#include "PageFixture.h"
#include <CConfsTemplateDlg.h>
#include <CSheetsTemplateDlg.h>

namespace
{
// Creates either pane on its own, without the surrounding task pages, and compares its controls
// with the numbers stored in the task.
class OutputChoicePaneTest : public PageTest
{
protected:
    // Works for both panes because they share the same calls. The mode is 0 for the
    // administrator's setup and 1 for the pane shown at launch.
    template <class Pane>
    std::unique_ptr<Pane> open(long format, BYTE mode = 0)
    {
        auto pane = std::make_unique<Pane>(mode, Host());
        EXPECT_TRUE(pane->Create(Pane::IDD, Host()));
        // Windows counts a control as visible only while its parent is visible too, so the pane
        // has to be shown before a test can ask about its controls.
        pane->ShowWindow(SW_SHOW);
        // The format is set before the load, so the stored values meet a pane that already knows
        // which controls its format has.
        pane->mvSetFormat(format);
        pane->mvLoadFromTask(mSetup);
        return pane;
    }
};
} // namespace

TEST_F(OutputChoicePaneTest, ANewTaskShowsAllWithOneFileEachAndSavesTheDefaults)
{
    auto sheets = open<CSheetsTemplateDlg>(0);
    auto confs = open<CConfsTemplateDlg>(0);
    // Puts the matching controls of both panes side by side, so that one loop can check the same
    // starting state on each.
    const struct
    {
        CWnd *pane;
        int all, perFile, allow1, allow2, nameEdit;
    } panes[] = {
        {confs.get(), IDC_CONFS_ALL, IDC_CONFS_PER_FILE, IDC_CONFS_ALLOW, IDC_CONFS_MULTI_ALLOW, IDC_CONFS_NAMED_EDIT},
        {sheets.get(), IDC_SHEETS_ALL, IDC_SHEETS_PER_FILE, IDC_SHEETS_ALLOW, IDC_SHEETS_MULTI_ALLOW,
         IDC_SHEETS_NAMED_EDIT},
    };
    for (const auto &p : panes)
    {
        DialogScript d(p.pane->m_hWnd);
        for (int id : {p.all, p.perFile, p.allow1, p.allow2})
            EXPECT_TRUE(d.IsChecked(id)) << id;
        EXPECT_EQ(L"Default", d.Text(p.nameEdit));
        EXPECT_FALSE(d.IsEnabled(p.nameEdit));
    }
    EXPECT_FALSE(DialogScript(sheets->m_hWnd).IsChecked(IDC_SHEETS_PAPER_SPACE));
    sheets->mvSaveToTask(mSetup);
    confs->mvSaveToTask(mSetup);
    // In the first number 1 lets the user change the choice and 2 means all, which gives 3. In the
    // second, 1 again leaves the choice open and 4 means one file each, which gives 5.
    EXPECT_TRUE(IsVariant(Stored(L"OutputConfs"), VT_I4, 3L));
    EXPECT_TRUE(IsVariant(Stored(L"FileConfs"), VT_I4, 5L));
    EXPECT_TRUE(IsVariant(Stored(L"OutputSheets"), VT_I4, 3L));
    EXPECT_TRUE(IsVariant(Stored(L"FileSheets"), VT_I4, 5L));
    // The name is stored only with the named choice, so the "Default" seen in the disabled field
    // must not reach the task.
    EXPECT_EQ(VT_EMPTY, Stored(L"NamedConf").vt);
    EXPECT_EQ(VT_EMPTY, Stored(L"NamedSheet").vt);
}

// What a user chooses on the sheets pane, and the bits saved for it.
TEST_F(OutputChoicePaneTest, SheetChoicesAreSavedAsTheirBits)
{
    // In the file value 1 leaves the choice open, 2 is one file, 4 is one file each and 8 is paper
    // space; the first row gives 2 + 8 = 10. The named row comes last because it clears the first
    // allow box, and each row loads what the one before it saved.
    const struct
    {
        const char *what;
        long format;
        int choice, file;
        bool paperSpace, allow2;
        // The format set after the choices are made. It decides what is saved: paper space checked
        // for DWG is dropped for format 5, which leaves 3, and format 3 has no multi group, so its
        // row saves 5 despite the one-file radio.
        long laterFormat;
        long outputSheets, fileSheets;
    } cases[] = {
        {"DWG in one file, paper space", 9, IDC_SHEETS_ALL, IDC_SHEETS_ONE_FILE, true, false, 9, 3, 10},
        {"paper space left by DWG for PDF", 9, IDC_SHEETS_ALL, IDC_SHEETS_ONE_FILE, true, true, 5, 3, 3},
        {"last active sheet", 8, IDC_SHEETS_LAST, IDC_SHEETS_ONE_FILE, true, true, 8, 5, 5},
        {"format without the multi group", 0, IDC_SHEETS_ALL, IDC_SHEETS_ONE_FILE, false, true, 3, 3, 5},
        {"named sheet", 10, IDC_SHEETS_NAMED, IDC_SHEETS_PER_FILE, false, false, 10, 8, 4},
    };
    for (const auto &c : cases)
    {
        auto pane = open<CSheetsTemplateDlg>(c.format);
        DialogScript d(pane->m_hWnd);
        d.ChooseRadio(c.file);
        d.Check(IDC_SHEETS_PAPER_SPACE, c.paperSpace);
        d.Check(IDC_SHEETS_MULTI_ALLOW, c.allow2);
        // Chosen after the file radio, because the last active sheet disables that group. One
        // sheet cannot be split, so its row saves 5, one file each, although one file was picked.
        d.ChooseRadio(c.choice);
        if (c.choice == IDC_SHEETS_NAMED)
        {
            EXPECT_TRUE(d.IsEnabled(IDC_SHEETS_NAMED_EDIT));
            d.SetText(IDC_SHEETS_NAMED_EDIT, L"Sheet*");
            d.Check(IDC_SHEETS_ALLOW, false);
        }
        EXPECT_EQ(c.choice != IDC_SHEETS_LAST, d.IsEnabled(IDC_SHEETS_PER_FILE)) << c.what;
        pane->mvSetFormat(c.laterFormat);
        bool multiShown = c.laterFormat != 3;
        EXPECT_EQ(multiShown, d.IsVisible(IDC_SHEETS_ONE_FILE)) << c.what;
        // With the last active sheet the box stays hidden whatever the format.
        EXPECT_EQ((c.laterFormat == 8 || c.laterFormat == 9) && c.choice != IDC_SHEETS_LAST,
                  d.IsVisible(IDC_SHEETS_PAPER_SPACE))
            << c.what;
        pane->mvSaveToTask(mSetup);
        EXPECT_TRUE(IsVariant(Stored(L"OutputSheets"), VT_I4, c.outputSheets)) << c.what;
        EXPECT_TRUE(IsVariant(Stored(L"FileSheets"), VT_I4, c.fileSheets)) << c.what;
    }
    EXPECT_TRUE(IsVariant(Stored(L"NamedSheet"), VT_BSTR, L"Sheet*"));
}

// The stored values arrive as text and as a 16-bit integer, and both must be read as numbers.
// FileConfs is 3, so one file is chosen and the user may change it. Saving writes both back as
// 32-bit integers with the same values.
TEST_F(OutputChoicePaneTest, StoredValuesOfAnyIntegerTypeAreShownAndSavedBack)
{
    Store(L"OutputConfs", L"8"); // read as 8: named, the user may not change it
    Store(L"NamedConf", L"Cfg*");
    Store(L"FileConfs", short(3));
    auto pane = open<CConfsTemplateDlg>(10);
    DialogScript d(pane->m_hWnd);
    EXPECT_TRUE(d.IsChecked(IDC_CONFS_NAMED));
    EXPECT_EQ(L"Cfg*", d.Text(IDC_CONFS_NAMED_EDIT));
    EXPECT_TRUE(d.IsEnabled(IDC_CONFS_NAMED_EDIT));
    EXPECT_FALSE(d.IsChecked(IDC_CONFS_ALLOW));
    EXPECT_TRUE(d.IsChecked(IDC_CONFS_ONE_FILE));
    EXPECT_TRUE(d.IsChecked(IDC_CONFS_MULTI_ALLOW));
    pane->mvSaveToTask(mSetup);
    EXPECT_TRUE(IsVariant(Stored(L"OutputConfs"), VT_I4, 8L));
    EXPECT_TRUE(IsVariant(Stored(L"NamedConf"), VT_BSTR, L"Cfg*"));
    EXPECT_TRUE(IsVariant(Stored(L"FileConfs"), VT_I4, 3L));
}

// At launch a choice the administrator did not leave open is hidden and the pane shrinks.
TEST_F(OutputChoicePaneTest, LaunchShowsOnlyTheChoicesLeftOpen)
{
    // An odd number leaves the choice open and an even one closes it: 3 and 2 both mean all
    // sheets, but only 3 offers the group at launch. The same goes for 5 and 4 in the second
    // value.
    const struct
    {
        long outputSheets, fileSheets;
        bool firstOffered, multiOffered, shrinks;
    } cases[] = {
        {3, 5, true, true, false},
        {2, 5, false, true, true},
        {3, 4, true, false, true},
        {2, 4, false, false, false}, // nothing left to show: the pane keeps its size
    };
    for (const auto &c : cases)
    {
        Store(L"OutputSheets", c.outputSheets);
        Store(L"FileSheets", c.fileSheets);
        // The setup pane shows both groups and gives the full height against which the launch pane
        // is measured.
        auto setupPane = open<CSheetsTemplateDlg>(9);
        auto pane = open<CSheetsTemplateDlg>(9, 1);
        DialogScript d(pane->m_hWnd);
        EXPECT_EQ(c.firstOffered, pane->mbUserMayChangeSheets()) << c.outputSheets << c.fileSheets;
        EXPECT_EQ(c.multiOffered, pane->mbUserMayChangeMulti()) << c.outputSheets << c.fileSheets;
        EXPECT_EQ(c.firstOffered, d.IsVisible(IDC_SHEETS_ALL));
        EXPECT_EQ(c.multiOffered, d.IsVisible(IDC_SHEETS_ONE_FILE));
        // The allow boxes are for the administrator, so they are hidden at launch even when their
        // group is offered.
        EXPECT_FALSE(d.IsVisible(IDC_SHEETS_ALLOW));
        EXPECT_FALSE(d.IsVisible(IDC_SHEETS_MULTI_ALLOW));
        CRect full, shown;
        setupPane->GetWindowRect(&full);
        pane->GetWindowRect(&shown);
        EXPECT_EQ(c.shrinks, shown.Height() < full.Height()) << c.outputSheets << c.fileSheets;
        EXPECT_EQ(c.multiOffered, d.IsVisible(IDC_SHEETS_PAPER_SPACE));
        if (c.multiOffered && !c.firstOffered)
        {
            CRect group1, group2;
            pane->GetDlgItem(IDC_SHEETS_GROUP)->GetWindowRect(&group1);
            pane->GetDlgItem(IDC_SHEETS_MULTI_GROUP)->GetWindowRect(&group2);
            // With the first group gone, the second moves up into its place and leaves no gap at
            // the top.
            EXPECT_EQ(group1.top, group2.top);
        }
        if (c.multiOffered)
        {
            // The paper-space box moves with its group and stays inside the pane.
            CRect box, group2;
            pane->GetDlgItem(IDC_SHEETS_PAPER_SPACE)->GetWindowRect(&box);
            pane->GetDlgItem(IDC_SHEETS_MULTI_GROUP)->GetWindowRect(&group2);
            EXPECT_LT(group2.top, box.top) << c.outputSheets << c.fileSheets;
            EXPECT_LT(box.bottom, group2.bottom) << c.outputSheets << c.fileSheets;
            EXPECT_LE(box.bottom, shown.bottom) << c.outputSheets << c.fileSheets;
        }
    }
}
