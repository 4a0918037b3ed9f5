// The DWG and DXF options in their host: the sheet-metal section, the entity check, the map file
// field with its insert menu and shortcut.
#include "PageFixture.h"
#include "ui_driver.h"
#include <CAdvancedConvOpDlg.h>
#include <CConvOpDWG_DXFDlg.h>
#include <functional>

namespace
{
// Runs the DWG and DXF page inside its host, with a script in the part of the user. A test chooses
// its starting state by storing options before it opens the dialog.
class DwgDxfOptionsTest : public PageTest
{
protected:
    using Script = std::function<void(DialogScript &host, DialogScript &options)>;

    // The format comes last so that it can default to 9. The script must close the host before it
    // ends, since DoModal returns only then.
    INT_PTR runHost(Script script, unsigned long format = 9)
    {
        CAdvancedConvOpDlg host(mSetup, format, L"DWG (*.dwg)", mVault, nullptr, 1);
        ui.OnDialog([&](DialogScript &d) {
            DialogScript options(FindWindowExW(d.Window(), nullptr, MAKEINTATOM(32770), nullptr));
            script(d, options);
        });
        return host.DoModal();
    }

    // What the dialog's message loop does with a key press, and with the characters it makes.
    static void pressV(HWND target)
    {
        // The last number is the key message's lParam: a repeat count of 1 in the low word and the
        // scan code 0x2F above it.
        MSG msg = {target, WM_KEYDOWN, 'V', 0x002F0001};
        // MFC gets the key first, as in its own message loop. If the page takes it as its
        // shortcut, the key is not translated, so no character is made and none can end up in a
        // field.
        if (!AfxPreTranslateMessage(&msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // TranslateMessage only posts the character to the queue. It is fetched here so that the
        // text is in the field when this function returns; the filter leaves other messages
        // waiting.
        while (PeekMessageW(&msg, target, WM_CHAR, WM_CHAR, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    UiDriver ui;
};

// The boxes that count as entities for the check on OK. Merging coplanar faces is not among them,
// since it changes how entities are exported and selects none.
const int kEntities[] = {IDC_DXF_GEOMETRY,         IDC_DXF_HIDDEN_EDGES,  IDC_DXF_BEND_LINES,  IDC_DXF_SKETCHES,
                         IDC_DXF_LIBRARY_FEATURES, IDC_DXF_FORMING_TOOLS, IDC_DXF_BOUNDING_BOX};
} // namespace

// Reads the mask from its parts: geometry adds 1, hidden edges 2, bend lines and sketches together
// 12, library features and forming tools together 96, the bounding box 2048. The coplanar flag
// works in reverse: 16 is set when it is off, so turning it on takes 2175 down to 2159.
TEST(SheetMetalOptions, BitsFollowTheEntitiesAndTheGeometry)
{
    const struct
    {
        // Inputs as the options store them, where any non-zero number counts as set: 5 and 7 give
        // 1 + 2 + 16 = 19. Without geometry, the hidden edges, library features and forming tools
        // drop out, which leaves 4 + 8 + 16 + 2048 = 2076.
        int geometry, hidden, bend, sketches, library, forming, box, coplanar;
        int mask;
    } cases[] = {
        {1, 1, 1, 1, 1, 1, 1, 0, 2175}, {1, 1, 1, 1, 1, 1, 1, 1, 2159}, {0, 1, 1, 1, 1, 1, 1, 0, 2076},
        {1, 0, 0, 0, 0, 0, 0, 1, 1},    {0, 0, 0, 0, 0, 0, 1, 1, 2048}, {5, 7, 0, 0, 0, 0, 0, 0, 19},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.mask, giSheetMetalOptions(c.geometry, c.hidden, c.bend, c.sketches, c.library, c.forming, c.box,
                                              c.coplanar))
            << "row " << &c - cases;
}

TEST_F(DwgDxfOptionsTest, WindowlessSaveWritesTheNineteenOptions)
{
    // Turns the merge on against its initial value, so the computed mask must lack 16 and come out
    // as 2159, as in the second row of the table above.
    Store(L"SheetMetalMergeCoplanar", 1L);
    Store(L"SheetMetalOptions", 7L); // always computed anew
    CAdvancedConvOpDlg(mSetup, 8, L"", mVault, nullptr, 0).mvSaveWithoutWindow();
    const struct
    {
        const wchar_t *name;
        // The constructor fixes the variant's type from its argument: a long gives VT_I4, a bool
        // VT_BOOL, a text VT_BSTR. The comparison below therefore checks the stored type along
        // with the value.
        _variant_t value;
    } written[] = {
        {L"Dxf_Version", 3L},           {L"Dxf_Font", 0L},
        {L"Dxf_Line_Style", 0L},        {L"Dxf_Enable_Endpoint_Merging", false},
        {L"Dxf_End_Point_Merging", L""}, {L"Dxf_High_Quality", false},
        {L"Dxf_Splines_Export", 0L},    {L"EnableMapFile", 0L},
        {L"MapFilePath", L""},          {L"SheetMetalGeometry", 1L},
        {L"SheetMetalHiddenEdges", 1L}, {L"SheetMetalBendLines", 1L},
        {L"SheetMetalSketches", 1L},    {L"SheetMetalLibraryFeatures", 1L},
        {L"SheetMetalFormingTools", 1L}, {L"SheetMetalBoundingBox", 1L},
        {L"SheetMetalMergeCoplanar", 1L}, {L"SheetMetalExportAs", 0L},
        {L"SheetMetalOptions", 2159L},
    };
    for (const auto &w : written)
        EXPECT_TRUE(IsVariant(Stored(w.name), w.value.vt, w.value)) << w.name;
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A text option holds at most 256 characters, and a stored value of another type is read as text.
TEST_F(DwgDxfOptionsTest, TextOptionsAreReadAsTextAndCutToTheirLength)
{
    // The token and its backslash take 12 characters, so the path is 312 long. Cut to 256, it
    // keeps the token and 244 of the 300 letters.
    std::wstring longPath = L"<VaultPath>\\" + std::wstring(300, L'm');
    Store(L"MapFilePath", longPath.c_str());
    Store(L"Dxf_End_Point_Merging", 12L);
    CAdvancedConvOpDlg(mSetup, 9, L"", mVault, nullptr, 0).mvSaveWithoutWindow();
    EXPECT_TRUE(IsVariant(Stored(L"MapFilePath"), VT_BSTR, longPath.substr(0, 256).c_str()));
    EXPECT_TRUE(IsVariant(Stored(L"Dxf_End_Point_Merging"), VT_BSTR, L"12"));
}

// Showing and storing are separate: -1 selects item 3, and 12, which no item has, selects none,
// yet both are written back unchanged by OK. Only a choice made in the list replaces the stored
// number.
TEST_F(DwgDxfOptionsTest, AnIndexOfMinusOneShowsTheDefaultItemButIsKept)
{
    const struct
    {
        long stored;
        int shown;
    } cases[] = {{-1, 3}, {12, CB_ERR}, {5, 5}};
    for (const auto &c : cases)
    {
        Store(L"Dxf_Version", c.stored);
        runHost([&](DialogScript &host, DialogScript &o) {
            EXPECT_EQ(c.shown, o.ComboSelection(IDC_OPT_VERSION)) << c.stored;
            host.Click(IDOK);
        });
        EXPECT_TRUE(IsVariant(Stored(L"Dxf_Version"), VT_I4, c.stored));
    }
    // The last row left 5 in the store. This session picks another item, so the 8 found afterwards
    // can only come from that choice.
    runHost([&](DialogScript &host, DialogScript &o) {
        EXPECT_EQ(L"R12", o.ComboText(IDC_OPT_VERSION, 0));
        EXPECT_EQ(L"R2018", o.ComboText(IDC_OPT_VERSION, 8));
        o.SelectCombo(IDC_OPT_VERSION, 8);
        o.SelectCombo(IDC_DXF_LINE_STYLE, 1);
        host.Click(IDOK);
    });
    EXPECT_TRUE(IsVariant(Stored(L"Dxf_Version"), VT_I4, 8L));
    EXPECT_TRUE(IsVariant(Stored(L"Dxf_Line_Style"), VT_I4, 1L));
}

// OK needs a checked entity that is enabled; boxes of the closed section count.
TEST_F(DwgDxfOptionsTest, OkIsRefusedWithoutAnEnabledEntity)
{
    // Hidden edges alone are refused because that box is disabled while geometry is cleared, so
    // its check mark does not count. The bounding box depends on nothing and is enough by itself.
    const struct
    {
        std::vector<int> checked;
        bool accepted;
    } cases[] = {{{}, false}, {{IDC_DXF_HIDDEN_EDGES}, false}, {{IDC_DXF_BOUNDING_BOX}, true}};
    for (const auto &c : cases)
    {
        runHost([&](DialogScript &host, DialogScript &o) {
            EXPECT_FALSE(o.IsVisible(IDC_DXF_GEOMETRY)); // the section opens closed
            // Sets each entity box explicitly, since a new task starts with all of them on.
            for (int id : kEntities)
                o.Check(id, std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end());
            if (!c.accepted)
                ui.OnMessageBox(IDOK);
            host.Click(IDOK);
            EXPECT_EQ(!c.accepted, host.IsOpen());
            if (host.IsOpen())
                host.Click(IDCANCEL);
        });
        // The refused rows run first, so the option must still be empty after them. It gets its
        // integer only from the last row, whose OK goes through.
        EXPECT_EQ(c.accepted ? VT_I4 : VT_EMPTY, Stored(L"SheetMetalOptions").vt);
    }
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Please select at least one entity to proceed with conversion.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"KADRIX VORN Administration", ui.MessageBoxes()[0].caption);
    EXPECT_EQ(UINT(MB_ICONEXCLAMATION), ui.MessageBoxes()[0].icon);
    // The bounding box gives 2048, and 16 is added because coplanar faces are not merged.
    EXPECT_TRUE(IsVariant(Stored(L"SheetMetalOptions"), VT_I4, 2064L)); // bounding box, no coplanar merge
}

TEST_F(DwgDxfOptionsTest, MapFileFieldTurnsATypedRootIntoTheTokenAndInsertsIt)
{
    // The root is typed in upper case to show that the comparison ignores case. The example line
    // must still show the root in its own spelling, because it is built from the token and not
    // from the typed text.
    std::wstring upperRoot = mRoot;
    CharUpperW(upperRoot.data());
    runHost([&](DialogScript &host, DialogScript &o) {
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_MAP_FILE));
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_MAP_FILE_MENU));
        o.Click(IDC_DXF_ENABLE_MAP_FILE);
        EXPECT_TRUE(o.IsEnabled(IDC_DXF_MAP_FILE_MENU));
        o.SetText(IDC_DXF_MAP_FILE, upperRoot + L"\\Maps\\layers.map");
        EXPECT_EQ(L"<VaultPath>\\Maps\\layers.map", o.Text(IDC_DXF_MAP_FILE));
        EXPECT_EQ(L"Example: " + mRoot + L"\\Maps\\layers.map", o.Text(IDC_DXF_MAP_FILE_EXAMPLE));
        // The root is replaced only at the start of the path. Here it stands further in, so the
        // text must stay exactly as typed.
        o.SetText(IDC_DXF_MAP_FILE, L"D:\\Copy of " + mRoot);
        EXPECT_EQ(L"D:\\Copy of " + mRoot, o.Text(IDC_DXF_MAP_FILE));
        o.SetText(IDC_DXF_MAP_FILE, L"\\layers.map");
        // The menu inserts at the selection, so the caret is put in front of the backslash for the
        // token to land there.
        SendMessageW(o.Item(IDC_DXF_MAP_FILE), EM_SETSEL, 0, 0);
        // Queued before the click, because the menu opens inside the click and needs its answer at
        // once.
        ui.OnMenu(1);
        o.Click(IDC_DXF_MAP_FILE_MENU);
        EXPECT_EQ(L"<VaultPath>\\layers.map", o.Text(IDC_DXF_MAP_FILE));
        host.Click(IDOK);
    });
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_TRUE(IsVariant(Stored(L"EnableMapFile"), VT_I4, 1L));
    EXPECT_TRUE(IsVariant(Stored(L"MapFilePath"), VT_BSTR, L"<VaultPath>\\layers.map"));
}

// "V" opens the insert menu only outside text fields and only while the map file is on; anywhere
// else the key types as usual.
TEST_F(DwgDxfOptionsTest, InsertShortcutActsOnlyOutsideTextFields)
{
    // The first round has the map file on and expects one menu, the second has it off and expects
    // none. Both end with Cancel, so the merging box checked in one round is not stored for the
    // next.
    for (long enabled : {1L, 0L})
    {
        Store(L"EnableMapFile", enabled);
        runHost([&](DialogScript &host, DialogScript &o) {
            if (enabled)
                ui.OnMenu(0);
            // The key goes to a check box, which is no text field, so here the shortcut may act.
            pressV(o.Item(IDC_DXF_ENABLE_MERGING)); // a menu nobody expects fails the test
            EXPECT_TRUE(ui.AllAnswered());
            // Enables the distance field, which depends on this box. A key pressed there must be
            // typed as a letter in both rounds, whether the map file is on or off.
            o.Check(IDC_DXF_ENABLE_MERGING);
            pressV(o.Item(IDC_DXF_MERGING_DISTANCE));
            EXPECT_EQ(L"v", o.Text(IDC_DXF_MERGING_DISTANCE)) << enabled;
            host.Click(IDCANCEL);
        });
        EXPECT_TRUE(ui.AllAnswered());
    }
}

// The stored values all differ from the defaults, so each control has to change visibly on Reset
// All. The checks before the click confirm that the dialog really started from the stored state.
TEST_F(DwgDxfOptionsTest, ResetAllShowsTheDefaultsInEveryControl)
{
    Store(L"EnableMapFile", 1L);
    Store(L"MapFilePath", L"<VaultPath>\\x.map");
    Store(L"Dxf_Enable_Endpoint_Merging", true);
    Store(L"SheetMetalGeometry", 0L);
    Store(L"Dxf_Font", 1L);
    runHost([&](DialogScript &host, DialogScript &o) {
        EXPECT_TRUE(o.IsEnabled(IDC_DXF_MAP_FILE));
        EXPECT_TRUE(o.IsEnabled(IDC_DXF_MERGING_DISTANCE));
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_HIDDEN_EDGES));
        EXPECT_EQ(1, o.ComboSelection(IDC_DXF_FONT));
        host.Click(IDC_HOST_RESET_ALL);
        EXPECT_EQ(L"", o.Text(IDC_DXF_MAP_FILE));
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_MAP_FILE));
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_MAP_FILE_MENU));
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_MERGING_DISTANCE));
        EXPECT_FALSE(o.IsEnabled(IDC_DXF_HIGH_QUALITY));
        // Resetting geometry to on must also enable the boxes that depend on it; setting its check
        // mark alone would leave them disabled.
        for (int id : {IDC_DXF_HIDDEN_EDGES, IDC_DXF_LIBRARY_FEATURES, IDC_DXF_FORMING_TOOLS})
            EXPECT_TRUE(o.IsEnabled(id)) << id;
        EXPECT_EQ(3, o.ComboSelection(IDC_OPT_VERSION));
        EXPECT_EQ(0, o.ComboSelection(IDC_DXF_FONT));
        host.Click(IDCANCEL);
    });
    // The reset touched only the dialog, so after Cancel the font stored at the start is still
    // there.
    EXPECT_TRUE(IsVariant(Stored(L"Dxf_Font"), VT_I4, 1L));
}

// The section opens on a click on its banner's icon and closes on the other banner's icon; the
// host grows and shrinks with it.
TEST_F(DwgDxfOptionsTest, BannerIconsOpenAndCloseTheSheetMetalSection)
{
    runHost([&](DialogScript &host, DialogScript &o) {
        // Clicks the icon of a banner as the page sees it. The click notification carries no
        // position, so the real mouse pointer is first moved onto the icon, where the handler can
        // find it.
        auto clickIcon = [&](int banner) {
            HWND control = o.Item(banner);
            // Carries out any painting still due before the icon's rectangle is read.
            UpdateWindow(control);
            // The permanent map gives the C++ object the page has attached to this window. The
            // cast holds only as long as the banners are bound to IconStatic members.
            auto *icons = static_cast<IconStatic *>(CWnd::FromHandlePermanent(control));
            POINT inside = {icons->mrIconRect.left + 1, icons->mrIconRect.bottom - 2};
            ClientToScreen(control, &inside);
            SetCursorPos(inside.x, inside.y);
            SendMessageW(o.Window(), WM_COMMAND, MAKEWPARAM(banner, STN_CLICKED), reinterpret_cast<LPARAM>(control));
        };
        RECT closed, open;
        GetWindowRect(host.Window(), &closed);
        EXPECT_TRUE(o.IsVisible(IDC_DXF_COLLAPSED_BANNER));
        clickIcon(IDC_DXF_COLLAPSED_BANNER);
        EXPECT_TRUE(o.IsVisible(IDC_DXF_GEOMETRY));
        EXPECT_TRUE(o.IsVisible(IDC_DXF_EXPANDED_BANNER));
        EXPECT_FALSE(o.IsVisible(IDC_DXF_COLLAPSED_BANNER));
        GetWindowRect(host.Window(), &open);
        EXPECT_GT(open.bottom - open.top, closed.bottom - closed.top);
        clickIcon(IDC_DXF_EXPANDED_BANNER);
        EXPECT_FALSE(o.IsVisible(IDC_DXF_GEOMETRY));
        // Measures the host again after closing, reusing the same variable. The height must match
        // the first one exactly, so opening and closing may not leave any growth behind.
        GetWindowRect(host.Window(), &open);
        EXPECT_EQ(closed.bottom - closed.top, open.bottom - open.top);
        host.Click(IDCANCEL);
    });
}
