// The conversion settings page: its format rows, what each format shows, the values it loads and
// saves at set-up and at launch, and what it offers the user at launch.
#include "CConversionSettingsPageDlg.h"
#include "CAdvancedConvOpDlg.h"
#include "FakeTaskObject.h"
#include "SetupPagesFixture.h"
#include "dialog_script.h"
#include "ui_driver.h"
#include <algorithm>
#include <PagesResource.h>
#include <VaultErrorTexts.h>
#include <ZemErrorCodes.h>
#include <gtest/gtest.h>

using testing::_;
using testing::Invoke;
using testing::Return;

namespace {

using Page = CConversionSettingsPageDlg;

// Fixture for the page tests, which open a real page window on a fake vault's task and then read
// its controls through DialogScript. A test stores values in mSetup first, then opens the page on
// mSetup for set-up or on an instance from Launch() for launch. Results are checked in the
// controls or in the values that mlSaveToTask writes back.
class ConversionSettingsPageTest : public SetupPagesTest
{
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        // The task made without a name is the one Launch() starts as "Convert to PDF", so what
        // Store() writes here reaches the launched instance. Tests that need a fresh task per case
        // call Setup() with a name instead.
        mSetup = Setup();
    }

    void Store(const wchar_t *name, const CComVariant &value)
    {
        // A fatal assertion leaves only this helper, not the test that called it, so a failed
        // write is reported and the test runs on. The ASSERT form needs a void function, which is
        // why the helpers below that return something use EXPECT.
        ASSERT_EQ(S_OK, mSetup->WriteSetupValue(CComBSTR(name), value));
    }

    // The page as the hooks make it: created, loaded, then shown by the vault.
    std::unique_ptr<Page> Open(IUnknown *task, BYTE mode, unsigned long kinds = 0, CWnd *parent = nullptr)
    {
        auto page = std::make_unique<Page>(CComQIPtr<IZemVault5>(mVault), task, mode, parent);
        EXPECT_TRUE(page->Create(Page::IDD, Host()));
        EXPECT_EQ(S_OK, page->mlLoadFromTask(task, kinds));
        // IsWindowVisible is true only when the window and its ancestors are all shown, so the
        // visibility checks on panes need the page itself visible first.
        page->ShowWindow(SW_SHOW);
        return page;
    }

    std::unique_ptr<Page> OpenSetup() { return Open(mSetup, Page::e_setupMode); }

    // A launch of the task with the values stored so far.
    CComPtr<IZemTaskInstance> Launch()
    {
        CComPtr<IZemTaskInstance> instance;
        // The instance carries the values stored before this call, so a test must finish its
        // Store() calls first. Later changes go through WriteInstanceValue on the instance.
        EXPECT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert to PDF"), &instance));
        return instance;
    }

    CComVariant InstanceValue(IZemTaskInstance *instance, const wchar_t *name)
    {
        // The variant starts as VT_EMPTY, so after a failed read the caller's comparison with a
        // string fails too, and the name streamed below tells which value was missing.
        CComVariant value;
        EXPECT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(name), &value)) << name;
        return value;
    }

    // Returns the format code kept in each row's lParam together with its text, in display order.
    // Code and row index agree only at set-up: the launch list has no prompt row, so there code 1
    // sits at row 0.
    static std::vector<std::pair<long, std::wstring>> Rows(HWND combo)
    {
        std::vector<std::pair<long, std::wstring>> rows;
        int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[128] = L"";
            // The initializers follow the member order mask, iItem, pszText, cchTextMax. The text
            // and lParam flags are both needed, as the control fills in only what the mask asks
            // for.
            COMBOBOXEXITEMW item = {CBEIF_TEXT | CBEIF_LPARAM, i, text, 128};
            SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            rows.emplace_back(static_cast<long>(item.lParam), text);
        }
        return rows;
    }

    static std::vector<std::wstring> TabTexts(HWND tabs)
    {
        std::vector<std::wstring> texts;
        int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = L"";
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            // The length counts the terminating null, so a caption longer than 63 characters would
            // come back cut.
            item.cchTextMax = 64;
            SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }

    // The tabs of the tab area that shows, empty when none does.
    static std::vector<std::wstring> ShownTabs(const DialogScript &d)
    {
        // The page has two tab controls, one for Configurations and Sheets and one for the 3D PDF
        // tabs Assembly and Part. They take the same place, so having both visible is an error
        // that is checked here on each call.
        EXPECT_FALSE(d.IsVisible(IDC_CONV_TABS) && d.IsVisible(IDC_CONV_PDF_TABS));
        if (d.IsVisible(IDC_CONV_TABS))
            return TabTexts(d.Item(IDC_CONV_TABS));
        if (d.IsVisible(IDC_CONV_PDF_TABS))
            return TabTexts(d.Item(IDC_CONV_PDF_TABS));
        return {};
    }

    // The pane (a child of the page) that holds the control.
    static HWND PaneOf(const DialogScript &d, int id)
    {
        // Goes through the page's direct children and asks each for the control. GetDlgItem does
        // not search deeper, so the id must belong to an immediate child of the pane. With no
        // match the result is nullptr, for which IsWindowVisible returns FALSE.
        for (HWND child = GetWindow(d.Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgItem(child, id))
                return child;
        return nullptr;
    }

    static int Top(const DialogScript &d, int id)
    {
        // GetWindowRect gives screen coordinates, so a single result means little. Callers compare
        // two controls of the same page, either for equality or by their distance.
        RECT rect;
        GetWindowRect(d.Item(id), &rect);
        return rect.top;
    }

    CComPtr<IZemTaskSetup> mSetup;
};

// The sum is 13. In the launch cases a tab with this value is offered to the user, while a tab
// with 4 alone stays closed.
constexpr long kPdfViewsAndTheme = 1 | 4 | 8; // theme and views may change, 3D views

} // namespace

// Checks the rows of both modes with their codes. A format's code is what gets saved, so changing
// a number here would change the meaning of values already stored in tasks.
TEST_F(ConversionSettingsPageTest, SetUpListsEveryFormatAndLaunchAllButThePrompt)
{
    auto setup = OpenSetup();
    std::vector<std::pair<long, std::wstring>> expected = {
        {0, L"<Prompt the user>"},
        {1, L"3D PDF - MBD (*.pdf)"},
        {2, L"3D XML (*.3dxml)"},
        {3, L"ACIS (*.sat)"},
        {4, L"Adobe Illustrator (*.ai)"},
        {5, L"Adobe PDF (*.pdf)"},
        {6, L"Adobe Photoshop (*.psd)"},
        {7, L"Brevik Graphics (*.cgr)"},
        {8, L"DXF Format (*.dxf)"},
        {9, L"DWG Format (*.dwg)"},
        {10, L"Pictova (*.pvprt; *.pvasm; *.pvdrw)"},
        {11, L"HCG-File (*.hcg)"},
        {12, L"HOOPS HSF (*.hsf)"},
        {13, L"IGES (*.igs)"},
        {14, L"JPEG (*.jpg)"},
        {15, L"Microsoft XAML (*.xaml)"},
        {16, L"Parasolid (*.x_t)"},
        {17, L"Parasolid Binary (*.x_b)"},
        {18, L"STEP (*.step)"},
        {19, L"STL (*.stl)"},
        {20, L"TIF (*.tif)"},
        {21, L"VDAFS (*.vda)"},
        {22, L"VRML (*.wrl)"},
    };
    DialogScript d(setup->GetSafeHwnd());
    EXPECT_EQ(expected, Rows(d.Item(IDC_CONV_FORMAT)));

    // Rows show the shell's icon of their extension; 3D PDF its own workflow icon, not the PDF file's.
    auto image = [&](int row) {
        // Only the mask and the row index are set. The other members start at zero, so the -1
        // expected for the prompt row must come from the control and is not a leftover.
        COMBOBOXEXITEMW item = {CBEIF_IMAGE | CBEIF_SELECTEDIMAGE, row};
        SendMessageW(d.Item(IDC_CONV_FORMAT), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.iImage, item.iSelectedImage) << row;
        return item.iImage;
    };
    EXPECT_EQ(-1, image(0));
    EXPECT_GE(image(1), 0);
    EXPECT_GE(image(5), 0);
    EXPECT_NE(image(5), image(1));

    auto launch = Open(Launch(), Page::e_launchMode);
    // Without the prompt row the launch list starts with code 1. The codes stay the same while the
    // indexes move down by one, so DWG has code 9 but row 8.
    expected.erase(expected.begin());
    EXPECT_EQ(expected, Rows(DialogScript(launch->GetSafeHwnd()).Item(IDC_CONV_FORMAT)));

    // Starts at a value that is no format code, so the 0 expected below proves that the call wrote
    // it.
    long code = -1;
    CString text;
    ASSERT_TRUE(setup->mbGetSelectedFormat(code, text));
    EXPECT_EQ(0, code);
    EXPECT_EQ(CString(L"<Prompt the user>"), text);
    // This page never gets a window, so it has no combo box to read and the query must answer
    // false instead of touching a missing control.
    Page unopened(CComQIPtr<IZemVault5>(mVault), mSetup, Page::e_setupMode, nullptr);
    EXPECT_FALSE(unopened.mbGetSelectedFormat(code, text));
}

// Nothing is stored in the task, so this pins down the defaults of the page: the prompt row, the
// first tab, latest references, and the source references choice left open to the user.
TEST_F(ConversionSettingsPageTest, ANewTaskPromptsForTheFormatWithTheConfigurationsTab)
{
    auto page = OpenSetup();
    DialogScript d(page->GetSafeHwnd());
    EXPECT_EQ(0, d.ComboSelection(IDC_CONV_FORMAT));
    EXPECT_EQ((std::vector<std::wstring>{L"Configurations", L"Sheets"}), ShownTabs(d));
    EXPECT_EQ(0, TabCtrl_GetCurSel(d.Item(IDC_CONV_TABS)));
    EXPECT_TRUE(IsWindowVisible(PaneOf(d, IDC_CONFS_ALL)));
    EXPECT_FALSE(IsWindowVisible(PaneOf(d, IDC_SHEETS_ALL)));
    EXPECT_TRUE(d.IsChecked(IDC_CONV_LATEST));
    EXPECT_FALSE(d.IsChecked(IDC_CONV_AS_BUILT));
    EXPECT_TRUE(d.IsChecked(IDC_CONV_SOURCE_ALLOW));
    EXPECT_TRUE(d.IsVisible(IDC_CONV_SOURCE_ALLOW));
    EXPECT_FALSE(d.IsEnabled(IDC_CONV_OPTIONS));
    // With the format still prompted for at set-up, the label, edit field, menu button and example
    // line disappear together. The layout check that follows relies on it.
    for (int id : {IDC_CONV_PATH_LABEL, IDC_CONV_PATH, IDC_CONV_PATH_MENU, IDC_CONV_EXAMPLE})
        EXPECT_FALSE(d.IsVisible(id)) << id;
    // The collapsed path row takes no room: the tab area follows the format row.
    EXPECT_LT(Top(d, IDC_CONV_TABS) - Top(d, IDC_CONV_OPTIONS), Top(d, IDC_CONV_PATH_LABEL) - Top(d, IDC_CONV_FORMAT_LABEL));
}

TEST_F(ConversionSettingsPageTest, EachFormatShowsItsTabAreaAndOptionsButton)
{
    auto page = OpenSetup();
    DialogScript d(page->GetSafeHwnd());
    const std::vector<std::wstring> confsSheets = {L"Configurations", L"Sheets"}, pdf = {L"Assembly", L"Part"};
    // Walks all 23 rows in one open page, so the switches into and out of the 3D PDF row are
    // tested as well as the rows themselves. At set-up the row number is also the format code.
    for (int row = 0; row < 23; ++row) {
        d.SelectCombo(IDC_CONV_FORMAT, row);
        // These are the thirteen formats with an options dialog: seven single rows up to 13, the
        // five from 16 to 20, and 22. The save order test lists the same thirteen codes, so the
        // two must change together.
        bool options = row == 3 || row == 5 || row == 6 || row == 8 || row == 9 || row == 10 || row == 13
            || (row >= 16 && row <= 20) || row == 22;
        EXPECT_EQ(row == 1 ? pdf : confsSheets, ShownTabs(d)) << row;
        EXPECT_EQ(options, d.IsEnabled(IDC_CONV_OPTIONS)) << row;
        EXPECT_EQ(row == 1, IsWindowVisible(PaneOf(d, IDC_ASM_3D_VIEWS)) != FALSE) << row;
        EXPECT_EQ(row != 1, IsWindowVisible(PaneOf(d, IDC_CONFS_ALL)) != FALSE) << row;
        // Holds for row 1 as well: choosing 3D PDF selects the Assembly tab, so the Part pane
        // waits behind it.
        EXPECT_FALSE(IsWindowVisible(PaneOf(d, IDC_PART_3D_VIEWS))) << row;
        // Both tab areas must start at the same height for each format, or the page would jump
        // when the user switches to or from 3D PDF.
        EXPECT_EQ(Top(d, IDC_CONV_TABS), Top(d, IDC_CONV_PDF_TABS)) << row;
    }
}

TEST_F(ConversionSettingsPageTest, TheOptionsButtonOpensTheSelectedFormatsOptions)
{
    auto page = OpenSetup();
    DialogScript d(page->GetSafeHwnd());
    d.SelectCombo(IDC_CONV_FORMAT, 9);
    UiDriver ui;
    // The answer has to be registered before the click, because the dialog opens while the click
    // is being handled. The caption carries the format's name without its file pattern, so "DWG
    // Format (*.dwg)" becomes "DWG Format".
    ui.OnDialog([](DialogScript &options) {
        EXPECT_EQ(L"Advanced Scripting Options (DWG Format)", options.Caption());
        options.Click(IDCANCEL);
    });
    d.Click(IDC_CONV_OPTIONS);
    EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(ConversionSettingsPageTest, AStoredFormatSelectsItsRowAndSavesAsItsCode)
{
    // Text must match a whole row, pattern included, but in any case: "adobe PDF (*.PDF)" finds
    // row 5, while "Adobe PDF" finds none. Numbers count whatever their variant type, here long,
    // short, byte and double. A boolean, an unmatched text or an unknown code such as 77 falls
    // back to the prompt in row 0.
    const struct { CComVariant stored; int row; } cases[] = {
        {CComVariant(L"adobe PDF (*.PDF)"), 5},
        {CComVariant(9L, VT_I4), 9},
        {CComVariant(short(18)), 18},
        {CComVariant(BYTE(10)), 10},
        {CComVariant(13.0), 13},
        {CComVariant(true), 0},
        {CComVariant(L"Adobe PDF"), 0},
        {CComVariant(77L, VT_I4), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        Store(L"FileFormat", c.stored);
        auto page = OpenSetup();
        EXPECT_EQ(c.row, DialogScript(page->GetSafeHwnd()).ComboSelection(IDC_CONV_FORMAT)) << c.row;
        ASSERT_EQ(S_OK, page->mlSaveToTask(mSetup));
        // Whatever type was loaded, the save writes a VT_I4 code. A task that stored the row's
        // text therefore holds a number after its first save, and one with an unknown value holds
        // 0.
        EXPECT_EQ(CComVariant(long(c.row), VT_I4), Value(mSetup, L"FileFormat")) << c.row;
    }
}

TEST_F(ConversionSettingsPageTest, SourceReferencesLoadAndSaveAsTheirBits)
{
    // The value is a set of bits: 1 for as built, 2 for latest, 4 for letting the user choose. "5"
    // is 1 | 4, so as built with the choice open. With nothing stored the page acts as for 6,
    // which is 2 | 4. The stored values are strings, so the load must convert them.
    const struct { const wchar_t *stored; bool asBuilt, allow; long saved; } cases[] = {
        {nullptr, false, true, 6}, {L"1", true, false, 1}, {L"2", false, false, 2},
        {L"5", true, true, 5},     {L"6", false, true, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        // Each case gets its own task. In a shared one the case without a stored value would find
        // what an earlier save had written.
        CComPtr<IZemTaskSetup> setup = Setup(std::wstring(L"Task ") + (c.stored ? c.stored : L"none"));
        if (c.stored) {
            ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(L"SourceRefs"), CComVariant(c.stored)));
        }
        auto page = Open(setup, Page::e_setupMode);
        DialogScript d(page->GetSafeHwnd());
        EXPECT_EQ(c.asBuilt, d.IsChecked(IDC_CONV_AS_BUILT)) << c.saved;
        EXPECT_EQ(!c.asBuilt, d.IsChecked(IDC_CONV_LATEST)) << c.saved;
        EXPECT_EQ(c.allow, d.IsChecked(IDC_CONV_SOURCE_ALLOW)) << c.saved;
        ASSERT_EQ(S_OK, page->mlSaveToTask(setup));
        EXPECT_EQ(CComVariant(c.saved, VT_I4), Value(setup, L"SourceRefs"));
    }
    auto page = OpenSetup();
    DialogScript d(page->GetSafeHwnd());
    // The page starts from the default 6. Choosing as built swaps bit 2 for bit 1, and clearing
    // the check box drops bit 4, which leaves 1.
    d.ChooseRadio(IDC_CONV_AS_BUILT);
    d.Check(IDC_CONV_SOURCE_ALLOW, false);
    ASSERT_EQ(S_OK, page->mlSaveToTask(mSetup));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(mSetup, L"SourceRefs"));
}

// Every save writes the options of all thirteen option formats, each format's as its own host's
// windowless save writes them, in a fixed order, then the page's own values and the panes'.
TEST_F(ConversionSettingsPageTest, EverySaveWritesTheOptionsOfAllOptionFormatsInOrder)
{
    std::vector<std::wstring> written;
    // Makes a task answer each read with S_FALSE and log the name of each write. The log is the
    // one vector above, shared by all recorded tasks, so it has to be cleared before each save.
    auto recorder = [&](StrictTaskObject &task) {
        EXPECT_CALL(task, ReadSetupValue(_, _)).WillRepeatedly(Return(S_FALSE));
        EXPECT_CALL(task, WriteSetupValue(_, _)).WillRepeatedly(Invoke([&](BSTR name, VARIANT) {
            written.push_back(name);
            return S_OK;
        }));
    };
    std::vector<std::wstring> expected;
    // The formats are saved in this order, not by code: 5 comes first and 8 last. A new format
    // with options needs its code here, at the place where the page's save writes it.
    for (long format : {5, 10, 22, 3, 16, 17, 13, 18, 19, 20, 6, 9, 8}) {
        StrictTaskObject task(FakeTaskObject::e_answersSetup);
        recorder(task);
        written.clear();
        // Takes the expected names from the options dialog itself instead of a fixed list, so a
        // change to one format's option names needs no edit here. Only the order of the formats
        // and the page's own names are fixed.
        CAdvancedConvOpDlg(task.mpUnknown(), format, CString(), CComQIPtr<IZemVault5>(mVault), nullptr, 0)
            .mvSaveWithoutWindow();
        EXPECT_FALSE(written.empty()) << format;
        expected.insert(expected.end(), written.begin(), written.end());
    }
    expected.insert(expected.end(), {L"FileFormat", L"SourceRefs", L"OutputSheets", L"FileSheets", L"OutputConfs",
                                     L"FileConfs", L"Asm3DPDFThemePath", L"AsmThemeAndViewsChecks", L"AsmPrimaryViews",
                                     L"Part3DPDFThemePath", L"PartThemeAndViewsChecks", L"PartPrimaryViews"});
    for (BYTE mode : {Page::e_setupMode, Page::e_launchMode}) {
        auto page = Open(mode ? static_cast<IUnknown *>(Launch()) : mSetup.p, mode);
        // The recording task answers as a set-up task in both rounds, though the second page was
        // opened for launch. The extra launch values must therefore depend on the page's mode and
        // not on the kind of task it saves to.
        StrictTaskObject task(FakeTaskObject::e_answersSetup);
        recorder(task);
        written.clear();
        ASSERT_EQ(S_OK, page->mlSaveToTask(task.mpUnknown()));
        std::vector<std::wstring> launchExtras = {L"OutputPath", L"UsedVariables"};
        std::vector<std::wstring> want = expected;
        // The last ten names belong to the panes: four for sheets and configurations, three for
        // Assembly and three for Part. Inserting ten from the end puts the launch values right
        // after SourceRefs. A new pane value changes this number.
        if (mode)
            want.insert(want.end() - 10, launchExtras.begin(), launchExtras.end());
        EXPECT_EQ(want, written) << int(mode);
    }
}

TEST_F(ConversionSettingsPageTest, AFailingWriteEndsTheSaveWithItsResult)
{
    auto page = OpenSetup();
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    std::vector<std::wstring> written;
    EXPECT_CALL(task, ReadSetupValue(_, _)).WillRepeatedly(Return(S_FALSE));
    EXPECT_CALL(task, WriteSetupValue(_, _)).WillRepeatedly(Invoke([&](BSTR name, VARIANT) {
        written.push_back(name);
        // FileFormat is the first value written after the format options, so the failure hits in
        // the middle of the save. That it is also the last name logged shows that nothing more was
        // tried after the error.
        return written.back() == L"FileFormat" ? E_ACCESSDENIED : S_OK;
    }));
    EXPECT_EQ(E_ACCESSDENIED, page->mlSaveToTask(task.mpUnknown()));
    EXPECT_EQ(L"FileFormat", written.back());
    // A task that offers neither interface cannot be loaded at all: the page tells the user in a
    // message box and returns E_POINTER. The answer is registered before the load, as the box
    // appears during the call.
    StrictTaskObject neither(FakeTaskObject::e_answersNone);
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(E_POINTER, page->mlLoadFromTask(neither.mpUnknown(), 0));
    EXPECT_TRUE(ui.AllAnswered());
}

// A load that fails part way tells why and leaves the page laid out for the format it read.
TEST_F(ConversionSettingsPageTest, AFailedLoadIsShownAndLeavesAConsistentPage)
{
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    EXPECT_CALL(task, ReadSetupValue(_, _)).WillRepeatedly(Invoke([](BSTR name, VARIANT *value) {
        // Only the format can be read, and its code 1 is 3D PDF. The load thus fails after it has
        // learnt the format, and the page must still show the Assembly and Part tabs and a
        // disabled options button.
        if (wcscmp(name, L"FileFormat") != 0)
            return E_ACCESSDENIED;
        V_VT(value) = VT_I4;
        V_I4(value) = 1;
        return S_OK;
    }));
    // Open() expects the load to succeed, so this test goes through the same steps of create, load
    // and show by hand.
    auto page = std::make_unique<Page>(CComQIPtr<IZemVault5>(mVault), task.mpUnknown(), Page::e_setupMode, nullptr);
    ASSERT_TRUE(page->Create(Page::IDD, Host()));
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(E_ACCESSDENIED, page->mlLoadFromTask(task.mpUnknown(), 0));
    page->ShowWindow(SW_SHOW);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(static_cast<const wchar_t *>(goGetErrorMessage(E_ACCESSDENIED)), ui.MessageBoxes()[0].text);
    DialogScript d(page->GetSafeHwnd());
    // Compares the code held by the selected row and not the row's index, so the check does not
    // depend on which rows the list has.
    EXPECT_EQ(1, Rows(d.Item(IDC_CONV_FORMAT))[d.ComboSelection(IDC_CONV_FORMAT)].first);
    EXPECT_EQ((std::vector<std::wstring>{L"Assembly", L"Part"}), ShownTabs(d));
    EXPECT_FALSE(d.IsEnabled(IDC_CONV_OPTIONS));
    EXPECT_FALSE(IsWindowVisible(PaneOf(d, IDC_CONFS_ALL)));
    // Locals are destroyed in reverse order, which would end ui and the dialog script before the
    // page. Resetting it here closes the page while they and the mock task still exist.
    page.reset();
}

// A vault that cannot tell its root shows why in the example line, as other failures do.
TEST_F(ConversionSettingsPageTest, AVaultWithoutItsRootShowsWhyInTheExampleLine)
{
    Store(L"FileFormat", CComVariant(5L, VT_I4));
    auto page = Open(Launch(), Page::e_launchMode);
    DialogScript d(page->GetSafeHwnd());
    // The failure is set up only after the page has opened, so the load itself succeeds. Changing
    // the path then makes the page build its example again and meet the error, whose text replaces
    // the whole line, without the "Example: " prefix.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"QueryRootPath"), E_ZEM_NOT_LOGGED_IN, 2));
    d.SetText(IDC_CONV_PATH, L"<Path>\\<Filename>");
    EXPECT_EQ(std::wstring(goGetErrorMessage(E_ZEM_NOT_LOGGED_IN)), d.Text(IDC_CONV_EXAMPLE));
}

// UsedVariables is a comma-separated list built anew at each launch save from the two path
// patterns together. Names match in any case, appear once, and take the vault's spelling and
// order.
TEST_F(ConversionSettingsPageTest, ALaunchSaveListsTheUsedVariablesInVaultOrderEachTime)
{
    Variables({L"Title", L"Number", L"PartNo", L"Rev"});
    // Here %title% and %Title% count as one variable and PartNo occurs in both patterns. The
    // vault's order Title, Number, PartNo, Rev then gives "Title,PartNo,Rev", with Number left out
    // because neither pattern uses it.
    Store(L"OutputPath", CComVariant(L"C:\\Out\\%PartNo%\\%title%_%Title%"));
    Store(L"OutputPath2", CComVariant(L"%Rev%\\%PartNo%"));
    CComPtr<IZemTaskInstance> instance = Launch();
    auto page = Open(instance, Page::e_launchMode);
    DialogScript d(page->GetSafeHwnd());
    EXPECT_EQ(L"C:\\Out\\%PartNo%\\%title%_%Title%", d.Text(IDC_CONV_PATH));
    ASSERT_EQ(S_OK, page->mlSaveToTask(instance));
    EXPECT_EQ(CComVariant(L"C:\\Out\\%PartNo%\\%title%_%Title%"), InstanceValue(instance, L"OutputPath"));
    EXPECT_EQ(CComVariant(L"Title,PartNo,Rev"), InstanceValue(instance, L"UsedVariables"));

    // A name no longer in either pattern goes.
    d.SetText(IDC_CONV_PATH, L"C:\\Out\\%Number%");
    // Written straight to the instance, past the open page. The list is expected to lose Rev and
    // PartNo, so the save has to read this second pattern again and not rely on what it loaded.
    instance->WriteInstanceValue(CComBSTR(L"OutputPath2"), CComVariant(L""));
    ASSERT_EQ(S_OK, page->mlSaveToTask(instance));
    EXPECT_EQ(CComVariant(L"Number"), InstanceValue(instance, L"UsedVariables"));
    d.SetText(IDC_CONV_PATH, L"C:\\Out");
    ASSERT_EQ(S_OK, page->mlSaveToTask(instance));
    // With no variable left an empty string is still written. Skipping the write would leave
    // "Number" from the save before.
    EXPECT_EQ(CComVariant(L""), InstanceValue(instance, L"UsedVariables"));
}

TEST_F(ConversionSettingsPageTest, ALaunchOffersOnlyWhatTheAdministratorLeftOpen)
{
    // In these values 2 alone, or 4 alone for the multi-file ones, keeps the choice closed to the
    // user, and adding bit 1 opens it. So 3 offers the choice of configurations or sheets, and 5
    // opens the multi-file setting.
    const long confsOffered = 2 | 1, confsMulti = 4 | 1, sheetsOffered = 2 | 1, sheetsMulti = 4 | 1;
    // Each case opens at most a few settings and states which rows and tabs are left, and whether
    // the launch must ask at all. A visible tab does not imply a prompt: "multi-sheet alone" shows
    // Sheets for format 5 yet needs none, and the same setting shows no tab for DWG, format 9.
    const struct {
        const wchar_t *name;
        long format;
        bool promptOutput;
        long sourceRefs, outputConfs, fileConfs, outputSheets, fileSheets, asmChecks, partChecks;
        // Bits for the kinds of files being converted: 4 brings up the Assembly tab and 8 the Part
        // tab, if the administrator left them open. 16 brings up neither, so 8 | 16 shows Part
        // alone.
        unsigned long kinds;
        bool formatRow, pathRow, sourceRow;
        std::vector<std::wstring> tabs;
        bool prompt;
    } cases[] = {
        {L"format prompted", 0, false, 2, 2, 4, 2, 4, 0, 0, 8, true, false, false, {}, true},
        {L"nothing open", 5, false, 2, 2, 4, 2, 4, 0, 0, 8, false, false, false, {}, false},
        {L"output path open", 5, true, 2, 2, 4, 2, 4, 0, 0, 8, false, true, false, {}, true},
        {L"source open", 9, false, 6, 2, 4, 2, 4, 0, 0, 8, false, false, true, {}, true},
        {L"configurations open", 9, false, 2, confsOffered, 4, 2, 4, 0, 0, 8, false, false, false,
         {L"Configurations"}, true},
        {L"sheets open", 9, false, 2, 2, 4, sheetsOffered, 4, 0, 0, 8, false, false, false, {L"Sheets"}, true},
        {L"multi-sheet alone", 5, false, 2, 2, 4, 2, sheetsMulti, 0, 0, 8, false, false, false, {L"Sheets"}, false},
        {L"multi-sheet for DWG", 9, false, 2, 2, 4, 2, sheetsMulti, 0, 0, 8, false, false, false, {}, false},
        {L"multi-configuration for the viewer", 10, false, 2, 2, confsMulti, 2, sheetsMulti, 0, 0, 8, false, false,
         false, {L"Configurations", L"Sheets"}, false},
        {L"3D PDF both, parts", 1, false, 2, 2, 4, 2, 4, kPdfViewsAndTheme, kPdfViewsAndTheme, 8 | 16, false, false,
         false, {L"Part"}, true},
        {L"3D PDF both, assembly", 1, false, 2, 2, 4, 2, 4, kPdfViewsAndTheme, kPdfViewsAndTheme, 4, false, false,
         false, {L"Assembly"}, true},
        {L"3D PDF both, both", 1, false, 2, 2, 4, 2, 4, kPdfViewsAndTheme, kPdfViewsAndTheme, 4 | 8, false, false,
         false, {L"Assembly", L"Part"}, true},
        {L"3D PDF both, drawings", 1, false, 2, 2, 4, 2, 4, kPdfViewsAndTheme, kPdfViewsAndTheme, 16, false, false,
         false, {}, false},
        {L"3D PDF assembly only, parts", 1, false, 2, 2, 4, 2, 4, kPdfViewsAndTheme, 4, 8, false, false, false, {},
         false},
        {L"3D PDF part only, both", 1, false, 2, 2, 4, 2, 4, 4, kPdfViewsAndTheme, 4 | 8, false, false, false,
         {L"Part"}, true},
        {L"3D PDF none", 1, false, 2, 2, 4, 2, 4, 4, 4, 4 | 8, false, false, false, {}, false},
    };
    for (const auto &c : cases) {
        CComPtr<IZemTaskSetup> setup = Setup(c.name);
        auto store = [&](const wchar_t *name, const CComVariant &value) {
            ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(name), value));
        };
        store(L"FileFormat", CComVariant(c.format, VT_I4));
        store(L"PromptOutput", CComVariant(c.promptOutput));
        store(L"SourceRefs", CComVariant(c.sourceRefs, VT_I4));
        store(L"OutputConfs", CComVariant(c.outputConfs, VT_I4));
        store(L"FileConfs", CComVariant(c.fileConfs, VT_I4));
        store(L"OutputSheets", CComVariant(c.outputSheets, VT_I4));
        store(L"FileSheets", CComVariant(c.fileSheets, VT_I4));
        store(L"AsmThemeAndViewsChecks", CComVariant(c.asmChecks, VT_I4));
        store(L"PartThemeAndViewsChecks", CComVariant(c.partChecks, VT_I4));
        CComPtr<IZemTaskInstance> instance;
        // The task is launched by the case's name, so names in the table must be unique or cases
        // would share stored values.
        ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(c.name), &instance));
        auto page = Open(instance, Page::e_launchMode, c.kinds);
        DialogScript d(page->GetSafeHwnd());
        EXPECT_EQ(c.prompt, page->mbNeedsLaunchPrompt()) << c.name;
        EXPECT_EQ(c.formatRow, d.IsVisible(IDC_CONV_FORMAT)) << c.name;
        EXPECT_EQ(c.pathRow, d.IsVisible(IDC_CONV_PATH)) << c.name;
        EXPECT_EQ(c.sourceRow, d.IsVisible(IDC_CONV_AS_BUILT)) << c.name;
        // The check box that decides whether the user may choose belongs to set-up, so it is
        // hidden in each case, even where the source row itself is offered.
        EXPECT_FALSE(d.IsVisible(IDC_CONV_SOURCE_ALLOW)) << c.name;
        EXPECT_EQ(c.tabs, ShownTabs(d)) << c.name;
        EXPECT_EQ(Top(d, IDC_CONV_TABS), Top(d, IDC_CONV_PDF_TABS)) << c.name;
        // A pane shows only under its own tab: none where no tab area is left, after the vault showed the page.
        bool assemblyTab = std::find(c.tabs.begin(), c.tabs.end(), L"Assembly") != c.tabs.end();
        if (!assemblyTab) {
            EXPECT_FALSE(IsWindowVisible(PaneOf(d, IDC_ASM_3D_VIEWS))) << c.name;
        }
        if (c.tabs.empty()) {
            for (int id : {IDC_CONFS_ALL, IDC_SHEETS_ALL, IDC_ASM_3D_VIEWS, IDC_PART_3D_VIEWS})
                EXPECT_FALSE(IsWindowVisible(PaneOf(d, id))) << c.name << " " << id;
        }
        // The stored prompt has no row at launch, so the page selects the first real one, code 1.
        // No tabs follow in this case although that is 3D PDF, because neither of its panes was
        // left open.
        if (c.format == 0) {
            EXPECT_EQ(1, Rows(d.Item(IDC_CONV_FORMAT))[d.ComboSelection(IDC_CONV_FORMAT)].first);
        }
        if (c.tabs == std::vector<std::wstring>{L"Part"}) {
            // The part pane shows, also after the vault hid and showed the page again.
            for (int shown = 0; shown < 2; ++shown) {
                EXPECT_TRUE(IsWindowVisible(PaneOf(d, IDC_PART_3D_VIEWS))) << c.name;
                EXPECT_FALSE(IsWindowVisible(PaneOf(d, IDC_ASM_3D_VIEWS))) << c.name;
                // Showing the page again must not bring up the Assembly pane. The second pass
                // checks this after a full hide and show.
                page->ShowWindow(SW_HIDE);
                page->ShowWindow(SW_SHOW);
            }
        }
    }
}

TEST_F(ConversionSettingsPageTest, LeavingA3DPdfPaneWithoutViewsAsksFirst)
{
    Store(L"FileFormat", CComVariant(1L, VT_I4));
    // Zero leaves the Assembly pane with no view chosen, which is what triggers the question. The
    // Part pane keeps its defaults and can be left freely.
    Store(L"AsmThemeAndViewsChecks", CComVariant(0L, VT_I4));
    auto page = OpenSetup();
    DialogScript d(page->GetSafeHwnd());
    HWND tabs = d.Item(IDC_CONV_PDF_TABS);
    // Sends real mouse messages to the middle of the tab. Selecting it with TCM_SETCURSEL would
    // send no change notifications, so the page could neither ask nor hold the user back.
    auto clickTab = [&](int tab) {
        RECT rect;
        TabCtrl_GetItemRect(tabs, tab, &rect);
        LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(tabs, WM_LBUTTONUP, 0, at);
        PumpMessages();
    };
    UiDriver ui;
    ui.OnMessageBox(IDNO);
    clickTab(1);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"KADRIX VORN Administration", ui.MessageBoxes()[0].caption);
    EXPECT_EQ(L"Are you sure you don't want to specify view(s) to publish at this time?", ui.MessageBoxes()[0].text);
    EXPECT_EQ(UINT(MB_ICONQUESTION), ui.MessageBoxes()[0].icon);
    EXPECT_EQ(UINT(MB_YESNO), ui.MessageBoxes()[0].buttons);
    EXPECT_EQ(0, TabCtrl_GetCurSel(tabs));
    EXPECT_TRUE(IsWindowVisible(PaneOf(d, IDC_ASM_3D_VIEWS)));

    // The host's query asks the same; Yes leaves the pane.
    ui.OnMessageBox(IDNO);
    // The reply is 1 when the user must stay on the pane and 0 when it may be left.
    EXPECT_EQ(1, page->SendMessage(Page::e_queryLeavePdfTab));
    ui.OnMessageBox(IDYES);
    clickTab(1);
    EXPECT_EQ(1, TabCtrl_GetCurSel(tabs));
    EXPECT_TRUE(IsWindowVisible(PaneOf(d, IDC_PART_3D_VIEWS)));
    EXPECT_FALSE(IsWindowVisible(PaneOf(d, IDC_ASM_3D_VIEWS)));
    // The part pane has views: no question.
    EXPECT_EQ(0, page->SendMessage(Page::e_queryLeavePdfTab));
    // Two clicks on the tab and one query from the host asked. The last query, made on the Part
    // pane, added no box.
    EXPECT_EQ(3u, ui.MessageBoxes().size());
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(1, page->SendMessage(Page::e_getFormatIndex));
}

TEST_F(ConversionSettingsPageTest, ALaunchFormatChangeTellsTheParentAndShowsTheExample)
{
    Store(L"FileFormat", CComVariant(0L, VT_I4));
    Store(L"OutputPath", CComVariant(L"<VaultPath>\\Out\\<Filename>"));
    CComPtr<IZemTaskInstance> instance = Launch();
    // The window procedure below must be a lambda without captures to convert to a WNDPROC, so it
    // reaches the counter and the old procedure through statics. Their initializers run only once
    // per process, hence the separate assignments that reset them when the test is repeated.
    static int told = 0;
    told = 0;
    WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Host()->GetSafeHwnd(), GWLP_WNDPROC));
    static WNDPROC host = original;
    host = original;
    // The host's procedure is replaced before the page opens, because the page already reports its
    // format while loading. Each message is still passed on, so the host goes on working as usual.
    SetWindowLongPtrW(Host()->GetSafeHwnd(), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
                          if (message == Page::e_formatChanged && w == 0 && l == 0)
                              ++told;
                          return CallWindowProcW(host, hwnd, message, w, l);
                      }));
    auto page = Open(instance, Page::e_launchMode, 8, Host());
    DialogScript d(page->GetSafeHwnd());
    // Counts the report made on opening. The stored prompt turned into the first launch row, 3D
    // PDF, so the example below ends in .pdf.
    EXPECT_EQ(1, told);
    EXPECT_EQ(L"Example: " + mRoot + L"\\Out\\Part.pdf", d.Text(IDC_CONV_EXAMPLE));
    // Row 8 is DWG only because the launch list lacks the prompt row. At set-up the same index
    // would select DXF.
    d.SelectCombo(IDC_CONV_FORMAT, 8); // DWG
    EXPECT_EQ(2, told);
    EXPECT_EQ(L"Example: " + mRoot + L"\\Out\\Part.dwg", d.Text(IDC_CONV_EXAMPLE));
    // A typed vault root becomes the token.
    d.SetText(IDC_CONV_PATH, mRoot + L"\\Out");
    EXPECT_EQ(L"<VaultPath>\\Out", d.Text(IDC_CONV_PATH));
    // Puts the old procedure back while the host window still exists, so later tests and the
    // closing of this page find it without the counter.
    SetWindowLongPtrW(Host()->GetSafeHwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
}
