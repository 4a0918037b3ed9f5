// Pictures of every page, pane and dialog in its main states, for a person to look at. Only under a
// real display (picture.sh sets MFCWIN_PICTURE to the first file; the others go beside it).
#include "PageFixture.h"
#include "ui_driver.h"
#include "window_picture.h"
#include <CAdvancedConvOpDlg.h>
#include <CAsmTemplateDlg.h>
#include <CConfsTemplateDlg.h>
#include <CConvOpDWG_DXFDlg.h>
#include <CMenuCommandDlg.h>
#include <CPartTemplateDlg.h>
#include <CSelectionDlg.h>
#include <CSheetsTemplateDlg.h>

namespace
{
// Takes the pictures with two helpers: panePicture for a pane created inside the host window,
// hostPicture for the modal options dialog. Apart from the skip without a display, a run checks
// mainly that the pictures could be saved.
class DialogPicture : public PageTest
{
protected:
    void SetUp() override
    {
        // Read before the base set-up, so that a skipped run opens neither vault nor window.
        const wchar_t *first = _wgetenv(L"MFCWIN_PICTURE");
        if (!first)
            GTEST_SKIP() << "no display: run through picture.sh (ctest pages_picture)";
        mFirst = first;
        // Keeps the folder with its closing backslash: "C:\out\a.png" gives "C:\out\". Without a
        // backslash rfind returns npos, adding 1 wraps to 0, and the folder is empty.
        mFolder = mFirst.substr(0, mFirst.rfind(L'\\') + 1);
        PageTest::SetUp();
    }

    void TearDown() override
    {
        // gtest calls TearDown even after a skip in SetUp. An empty mFirst means the base was not
        // set up, so there is nothing to undo.
        if (!mFirst.empty())
            PageTest::TearDown();
    }

    // Lets the window paint itself, then copies it from the screen.
    void picture(HWND window, const std::wstring &name)
    {
        // Twenty rounds of 25 ms give the window about half a second. Messages have to be
        // dispatched here because no other loop runs while the picture is prepared, and without
        // them the controls would not paint.
        for (int i = 0; i < 20; ++i)
        {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(25);
        }
        // An empty name stands for the first file, whose full path came from the environment;
        // other names go into the same folder.
        std::wstring path = name.empty() ? mFirst : mFolder + name;
        EXPECT_TRUE(SaveWindowPicture(window, path)) << name;
    }

    // The extra arguments go to the pane's constructor ahead of the host window. prepare runs
    // after Create, when the controls it fills exist. A failed Create leaves just this helper, so
    // the test goes on to the next picture.
    template <class Pane, class... Args>
    void panePicture(const std::wstring &name, std::function<void(Pane &)> prepare, Args... args)
    {
        Pane pane(args..., Host());
        ASSERT_TRUE(pane.Create(Pane::IDD, Host()));
        pane.ShowWindow(SW_SHOW);
        prepare(pane);
        picture(pane.m_hWnd, name);
        pane.DestroyWindow();
    }

    void hostPicture(unsigned long format, const wchar_t *displayName, const std::wstring &name,
                     std::function<void(DialogScript &options)> prepare = nullptr)
    {
        UiDriver ui;
        CAdvancedConvOpDlg host(mSetup, format, displayName, mVault, nullptr, 1);
        // DoModal returns only after the dialog closes, so the handler that takes the picture is
        // registered beforehand. It ends with a click on IDCANCEL, without which DoModal would
        // keep waiting.
        ui.OnDialog([&](DialogScript &d) {
            // The options form a dialog of their own inside the host dialog. 32770 is the class
            // atom Windows gives to dialog windows, so this finds the first child dialog.
            DialogScript options(FindWindowExW(d.Window(), nullptr, MAKEINTATOM(32770), nullptr));
            if (prepare)
                prepare(options);
            picture(d.Window(), name);
            d.Click(IDCANCEL);
        });
        host.DoModal();
    }

    std::wstring mFirst, mFolder;
};
} // namespace

// Values stored for one picture stay in the task for those after it: OutputSheets remains 2 when
// FileSheets is added. Reordering the blocks can therefore change what the pictures show.
TEST_F(DialogPicture, EveryPageInItsMainStates)
{
    AddFile(L"Parts\\bracket.kdxprt", "bracket");
    AddFile(L"Drawings\\frame.kdxdrw", "frame");
    {
        UiDriver ui;
        CSelectionDlg dlg(mVault, L"Convert to PDF", nullptr);
        ui.OnDialog([&](DialogScript &d) {
            SAFEARRAY *paths = SafeArrayCreateVector(VT_BSTR, 0, 2);
            LONG i = 0;
            // For strings SafeArrayPutElement takes the BSTR itself, not its address, and stores a
            // copy, so the temporary may end with the statement.
            SafeArrayPutElement(paths, &i, CComBSTR((mRoot + L"\\Parts\\bracket.kdxprt").c_str()).m_str);
            i = 1;
            SafeArrayPutElement(paths, &i, CComBSTR((mRoot + L"\\Drawings\\frame.kdxdrw").c_str()).m_str);
            // The answers are set before the two clicks that ask for files and a folder.
            mTesting->SetBrowseAnswers(CComBSTR((mRoot + L"\\Parts").c_str()), paths);
            SafeArrayDestroy(paths);
            d.Click(IDC_SEL_ADD_FILES);
            d.Click(IDC_SEL_ADD_FOLDER);
            d.SelectListRow(IDC_SEL_LIST, 1);
            picture(d.Window(), L"");
            d.Click(IDCANCEL);
        });
        dlg.DoModal();
    }
    panePicture<CMenuCommandDlg>(L"pages_menu_command.png", [&](CMenuCommandDlg &page) { page.mlLoadFromTask(mSetup); },
                                 1ul);
    panePicture<CConfsTemplateDlg>(L"pages_configurations.png", [&](CConfsTemplateDlg &pane) {
        pane.mvSetFormat(10);
        pane.mvLoadFromTask(mSetup);
    }, BYTE(0));
    panePicture<CSheetsTemplateDlg>(L"pages_sheets_dwg.png", [&](CSheetsTemplateDlg &pane) {
        pane.mvSetFormat(9);
        pane.mvLoadFromTask(mSetup);
    }, BYTE(0));
    Store(L"OutputSheets", 2L);
    panePicture<CSheetsTemplateDlg>(L"pages_sheets_launch.png", [&](CSheetsTemplateDlg &pane) {
        pane.mvSetFormat(5);
        pane.mvLoadFromTask(mSetup);
    }, BYTE(1));
    Store(L"FileSheets", 5L);
    panePicture<CSheetsTemplateDlg>(L"pages_sheets_launch_dwg.png", [&](CSheetsTemplateDlg &pane) {
        pane.mvSetFormat(9);
        pane.mvLoadFromTask(mSetup);
    }, BYTE(1));
    // 11 is 1 + 2 + 8: the theme box, the primary views and the views box. The view buttons need
    // the 2, since they stay disabled without it.
    Store(L"AsmThemeAndViewsChecks", 11L);
    Store(L"AsmPrimaryViews", 276L);
    Store(L"Asm3DPDFThemePath", L"<VaultPath>\\Themes\\theme.xml");
    panePicture<CAsmTemplateDlg>(L"pages_3dpdf_assembly.png", [&](CAsmTemplateDlg &pane) { pane.mvLoadFromTask(mSetup); },
                                 static_cast<IZemVault5 *>(mVault), BYTE(0));
    // 8 alone opens the views but not the theme, so the launch pane is pictured with the theme
    // part hidden.
    Store(L"PartThemeAndViewsChecks", 8L);
    panePicture<CPartTemplateDlg>(L"pages_3dpdf_part_launch.png", [&](CPartTemplateDlg &pane) { pane.mvLoadFromTask(mSetup); },
                                  static_cast<IZemVault5 *>(mVault), BYTE(1));

    hostPicture(19, L"STL (*.stl)", L"pages_options_stl.png", [](DialogScript &o) { o.ChooseRadio(IDC_STL_CUSTOM); });
    hostPicture(3, L"ACIS (*.sat)", L"pages_options_acis.png");
    hostPicture(18, L"STEP (*.step; *.stp)", L"pages_options_step.png");
    hostPicture(13, L"IGES (*.igs; *.iges)", L"pages_options_iges.png");
    hostPicture(16, L"Parasolid (*.x_t)", L"pages_options_parasolid.png");
    hostPicture(5, L"Adobe PDF (*.pdf)", L"pages_options_pdf.png");
    hostPicture(20, L"TIF (*.tif)", L"pages_options_tif.png");
    hostPicture(22, L"VRML (*.wrl)", L"pages_options_vrml.png");
    hostPicture(10, L"Pictova (*.pvprt; *.pvasm; *.pvdrw)", L"pages_options_pictova.png");
    hostPicture(9, L"DWG (*.dwg)", L"pages_options_dwg_closed.png");
    hostPicture(8, L"DXF (*.dxf)", L"pages_options_dxf_open.png", [](DialogScript &o) {
        o.Click(IDC_DXF_ENABLE_MAP_FILE);
        // FromHandlePermanent returns only objects that MFC already holds for a window, never a
        // temporary CWnd, so the cast gets the real dialog object. It relies on format 8 showing a
        // CConvOpDWG_DXFDlg.
        auto *dialog = static_cast<CConvOpDWG_DXFDlg *>(CWnd::FromHandlePermanent(o.Window()));
        dialog->mvShowSheetMetalGroup(true, false);
    });
}
