// The 3D PDF panes: theme path, views and the allow-change boxes as task values.
#include "PageFixture.h"
#include "ui_driver.h"
#include <CAsmTemplateDlg.h>
#include <CPartTemplateDlg.h>
#include <VaultErrorTexts.h>
#include <ZemErrorCodes.h>

namespace
{
// The view buttons have consecutive ids that start at the top view, and the tests count on from
// there.
const int kFront = IDC_ASM_VIEW_TOP + 1, kIsometric = IDC_ASM_VIEW_TOP + 4, kDimetric = IDC_ASM_VIEW_TOP + 5;

class ThemeAndViewsPaneTest : public PageTest
{
protected:
    // Creates, shows and loads a pane in that order, since loading writes into controls that exist
    // only after Create. Launch mode 0 is the administrator's set-up and 1 the start of a task.
    // EXPECT is used because gtest's ASSERT macros cannot leave a function that returns a value.
    template <class Pane = CAsmTemplateDlg>
    std::unique_ptr<Pane> open(BYTE launchMode = 0)
    {
        auto pane = std::make_unique<Pane>(mVault, launchMode, Host());
        EXPECT_TRUE(pane->Create(Pane::IDD, Host()));
        pane->ShowWindow(SW_SHOW);
        pane->mvLoadFromTask(mSetup);
        return pane;
    }
};
} // namespace

// The three ticked boxes are saved as 13 = 1 + 4 + 8: theme box, 3D views and views box. The 2 for
// primary views is missing, which is also why the view buttons are disabled.
TEST_F(ThemeAndViewsPaneTest, ANewTaskShowsTheInitialChecksAndSavesThem)
{
    auto part = open<CPartTemplateDlg>();
    DialogScript d(part->m_hWnd);
    for (int id : {IDC_PART_THEME_CHECK, IDC_PART_3D_VIEWS, IDC_PART_VIEWS_CHECK})
        EXPECT_TRUE(d.IsChecked(id)) << id;
    EXPECT_FALSE(d.IsChecked(IDC_PART_PRIMARY_VIEWS));
    for (int id = IDC_PART_VIEW_TOP; id <= IDC_PART_VIEW_BACK; ++id)
        EXPECT_FALSE(d.IsEnabled(id)) << id;
    // False in set-up mode although both allow-change boxes are ticked; the launch test expects
    // true from a pane opened with mode 1.
    EXPECT_FALSE(part->mbUserMayChange());
    part->mvSaveToTask(mSetup);
    EXPECT_TRUE(IsVariant(Stored(L"Part3DPDFThemePath"), VT_BSTR, L"theme.xml"));
    EXPECT_TRUE(IsVariant(Stored(L"PartThemeAndViewsChecks"), VT_I4, 13L));
    EXPECT_TRUE(IsVariant(Stored(L"PartPrimaryViews"), VT_I4, 0L));
    // The part pane writes under its own value names and leaves the assembly's untouched.
    EXPECT_EQ(VT_EMPTY, Stored(L"Asm3DPDFThemePath").vt);
}

// Saving trims trailing spaces, adds a backslash only where one is missing and appends theme.xml,
// so "C:\Themes" and "C:\Themes\" are stored alike and an empty field gives the bare file name.
// Loading takes theme.xml off again and keeps the backslash; a path with another file name, such
// as D:\look.xml, is shown whole.
TEST_F(ThemeAndViewsPaneTest, ThemePathIsStoredAsTheFileInTheFolderAndShownAsTheFolder)
{
    const struct
    {
        const wchar_t *typed, *stored;
    } cases[] = {
        {L"", L"theme.xml"},
        {L"C:\\Themes", L"C:\\Themes\\theme.xml"},
        {L"C:\\Themes\\", L"C:\\Themes\\theme.xml"},
        {L"<VaultPath>\\Themes  ", L"<VaultPath>\\Themes\\theme.xml"},
    };
    for (const auto &c : cases)
    {
        auto pane = open();
        DialogScript(pane->m_hWnd).SetText(IDC_ASM_THEME_PATH, c.typed);
        pane->mvSaveToTask(mSetup);
        EXPECT_TRUE(IsVariant(Stored(L"Asm3DPDFThemePath"), VT_BSTR, c.stored)) << c.typed;
    }
    const struct
    {
        const wchar_t *stored, *shown;
    } loads[] = {{L"<VaultPath>\\Themes\\theme.xml", L"<VaultPath>\\Themes\\"}, {L"D:\\look.xml", L"D:\\look.xml"}};
    for (const auto &l : loads)
    {
        Store(L"Asm3DPDFThemePath", l.stored);
        auto pane = open();
        EXPECT_EQ(l.shown, DialogScript(pane->m_hWnd).Text(IDC_ASM_THEME_PATH));
    }
}

TEST_F(ThemeAndViewsPaneTest, PrimaryViewsKeepTheirButtonsOnlyWhileTicked)
{
    const struct
    {
        long checks;
        unsigned long views;
    } cases[] = {{2, 276}, {0, 0}};
    // Stored once for both rows, because neither saves its pane. In the second row the 276 is
    // still in the task, but the box is not ticked and the pane reports 0.
    Store(L"AsmPrimaryViews", 276L); // front, top, isometric
    for (const auto &c : cases)
    {
        Store(L"AsmThemeAndViewsChecks", c.checks);
        auto pane = open();
        DialogScript d(pane->m_hWnd);
        EXPECT_EQ(c.checks == 2, d.IsChecked(IDC_ASM_PRIMARY_VIEWS));
        EXPECT_FALSE(d.IsChecked(IDC_ASM_3D_VIEWS));
        EXPECT_FALSE(d.IsChecked(IDC_ASM_THEME_CHECK));
        EXPECT_EQ(c.checks == 2, d.IsEnabled(kFront));
        EXPECT_EQ(c.views, pane->mlSelectedViews());
    }
    Store(L"AsmThemeAndViewsChecks", 2L);
    auto pane = open();
    DialogScript d(pane->m_hWnd);
    d.Click(kDimetric);
    d.Click(kFront);
    // A click toggles its button: front was down and takes 4 away, dimetric was up and adds 512,
    // so 276 becomes 784.
    EXPECT_EQ(276u - 4 + 512, pane->mlSelectedViews());
    // Unticking the box releases the view buttons as well as disabling them. Ticking it again
    // enables them with none pressed, so the save below stores 2 for the boxes and 0 for the
    // views.
    d.Click(IDC_ASM_PRIMARY_VIEWS);
    EXPECT_FALSE(d.IsEnabled(kIsometric));
    d.Click(IDC_ASM_PRIMARY_VIEWS);
    EXPECT_TRUE(d.IsEnabled(kIsometric));
    EXPECT_EQ(0u, pane->mlSelectedViews());
    pane->mvSaveToTask(mSetup);
    EXPECT_TRUE(IsVariant(Stored(L"AsmThemeAndViewsChecks"), VT_I4, 2L));
    EXPECT_TRUE(IsVariant(Stored(L"AsmPrimaryViews"), VT_I4, 0L));
}

// With primary views ticked, at least one button must be down, even if 3D views is ticked too: the
// second row has both boxes and no button and counts as none. Without primary views, the 3D views
// box alone decides.
TEST_F(ThemeAndViewsPaneTest, NoViewsChosenWhenThePdfWouldGetNone)
{
    const struct
    {
        bool views3D, primary;
        int view;
        bool none;
    } cases[] = {{true, false, 0, false}, {true, true, 0, true}, {false, false, 0, true}, {false, true, kFront, false}};
    for (const auto &c : cases)
    {
        auto pane = open();
        DialogScript d(pane->m_hWnd);
        d.Check(IDC_ASM_3D_VIEWS, c.views3D);
        // Ticked before the view is clicked, because the view buttons are disabled until then.
        d.Check(IDC_ASM_PRIMARY_VIEWS, c.primary);
        if (c.view)
            d.Click(c.view);
        EXPECT_EQ(c.none, pane->mbNoViewsChosen()) << c.views3D << c.primary;
    }
}

// At launch only what the administrator left open is shown.
TEST_F(ThemeAndViewsPaneTest, LaunchShowsTheThemeTheViewsOrBoth)
{
    const struct
    {
        long checks;
        bool theme, views;
    } cases[] = {{9, true, true}, {1, true, false}, {8, false, true}};
    for (const auto &c : cases)
    {
        Store(L"AsmThemeAndViewsChecks", c.checks);
        // Opened in set-up mode from the same stored value, to give the normal position of the
        // views. Both panes sit in the same host, so their screen coordinates can be compared.
        auto setupPane = open();
        auto pane = open(1);
        DialogScript d(pane->m_hWnd);
        EXPECT_TRUE(pane->mbUserMayChange());
        EXPECT_FALSE(d.IsVisible(IDC_ASM_THEME_CHECK));
        EXPECT_FALSE(d.IsVisible(IDC_ASM_VIEWS_CHECK));
        EXPECT_EQ(c.theme, d.IsVisible(IDC_ASM_THEME_PATH)) << c.checks;
        EXPECT_EQ(c.views, d.IsVisible(IDC_ASM_3D_VIEWS)) << c.checks;
        RECT before, after;
        GetWindowRect(setupPane->GetDlgItem(IDC_ASM_3D_VIEWS)->m_hWnd, &before);
        GetWindowRect(pane->GetDlgItem(IDC_ASM_3D_VIEWS)->m_hWnd, &after);
        // With 8 the theme is hidden and the views move up, so the tops differ. With 9 or 1 the
        // theme keeps its place and the tops are equal, even though 1 hides the views.
        EXPECT_EQ(c.theme, after.top == before.top) << c.checks; // moved up into the theme's place
    }
}

TEST_F(ThemeAndViewsPaneTest, TypedRootBecomesTheTokenAndTheMenuInsertsIt)
{
    auto pane = open();
    DialogScript d(pane->m_hWnd);
    std::wstring lowerRoot = mRoot;
    // Lowered in place, to show that the root is recognised without regard to case. The example
    // line still gives the root as the vault spells it.
    CharLowerW(lowerRoot.data());
    d.SetText(IDC_ASM_THEME_PATH, lowerRoot + L"\\Themes");
    EXPECT_EQ(L"<VaultPath>\\Themes", d.Text(IDC_ASM_THEME_PATH));
    EXPECT_EQ(L"Example: " + mRoot + L"\\Themes", d.Text(IDC_ASM_EXAMPLE));
    d.SetText(IDC_ASM_THEME_PATH, L"\\Themes");
    // Puts the caret at the start, where the menu is to insert the token, so "\Themes" becomes
    // "<VaultPath>\Themes".
    SendMessageW(d.Item(IDC_ASM_THEME_PATH), EM_SETSEL, 0, 0);
    UiDriver ui;
    ui.OnMenu(1);
    d.Click(IDC_ASM_THEME_MENU);
    EXPECT_EQ(L"<VaultPath>\\Themes", d.Text(IDC_ASM_THEME_PATH));
    // Answer 0 stands for a menu closed without a choice, which must leave the text alone.
    ui.OnMenu(0);
    d.Click(IDC_ASM_THEME_MENU);
    EXPECT_EQ(L"<VaultPath>\\Themes", d.Text(IDC_ASM_THEME_PATH));
    EXPECT_TRUE(ui.AllAnswered());
}

// A vault that cannot tell its root shows why in the example line; the field keeps what was typed.
TEST_F(ThemeAndViewsPaneTest, AVaultFailureShowsInTheExampleLine)
{
    auto pane = open();
    DialogScript d(pane->m_hWnd);
    // Set after the pane has loaded, so the failure meets the typing below and not the opening.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"QueryRootPath"), E_ZEM_NOT_LOGGED_IN, 2));
    d.SetText(IDC_ASM_THEME_PATH, L"C:\\Themes");
    EXPECT_EQ(L"C:\\Themes", d.Text(IDC_ASM_THEME_PATH));
    EXPECT_EQ(std::wstring(goGetErrorMessage(E_ZEM_NOT_LOGGED_IN)), d.Text(IDC_ASM_EXAMPLE));
}

// Each change of a view button's image frees the image it replaces.
TEST_F(ThemeAndViewsPaneTest, AViewButtonFreesTheImageItReplaces)
{
    // 2 ticks primary views, which enables the buttons; a disabled one would ignore the click.
    Store(L"AsmThemeAndViewsChecks", 2L);
    auto pane = open();
    DialogScript d(pane->m_hWnd);
    // Asks the button for its current image at each call, so the handles before and after the
    // click can be compared.
    auto image = [&] { return reinterpret_cast<HGDIOBJ>(SendMessageW(d.Item(kFront), BM_GETIMAGE, IMAGE_BITMAP, 0)); };
    HGDIOBJ first = image();
    if (!first)
        GTEST_SKIP() << "the workflow-icon library has no view images";
    d.Click(kFront);
    EXPECT_NE(first, image());
    // GetObjectType returns 0 for a handle that is no longer a GDI object, which shows that the
    // first image was deleted and not just replaced.
    EXPECT_EQ(0u, GetObjectType(first));
}
