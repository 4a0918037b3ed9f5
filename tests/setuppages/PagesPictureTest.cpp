// Pictures of the pages under Xvfb (see tests/mfcwin/picture.sh): the file card page with rows,
// the script page, the details page of an ended convert instance, and the conversion settings page
// at set-up (format prompted, 3D PDF) and at launch, and the output file details page.
#include "CConversionSettingsPageDlg.h"
#include "CFileCardPageDlg.h"
#include "CFileDetailsPageDlg.h"
#include "COutputFileDetailsPageDlg.h"
#include "CScriptPageDlg.h"
#include "SetupPagesFixture.h"
#include "dialog_script.h"
#include "window_picture.h"
#include <gtest/gtest.h>

namespace {

// Each test builds its pages as children of the fixture's host window and saves pictures of that
// host. The MFCWIN_PICTURE variable gives the path of the first picture; a run without it skips
// the test.
class PagesPicture : public SetupPagesTest
{
protected:
    // Sizes the host to the page's outer rectangle, so that the saved picture holds the page
    // without a spare border. GetWindowRect gives screen coordinates, hence the subtractions for
    // width and height. The page must already be created.
    void Picture(CDialog &page, const std::wstring &file)
    {
        RECT size;
        page.GetWindowRect(&size);
        Host()->SetWindowPos(nullptr, 20, 20, size.right - size.left, size.bottom - size.top, SWP_NOZORDER);
        page.ShowWindow(SW_SHOW);
        // Twelve rounds of pumping and sleeping 25 ms give about 300 ms in which paint and timer
        // messages can arrive and be dispatched. A single pump would miss whatever is posted after
        // the queue first runs empty.
        for (int i = 0; i < 12; ++i) {
            PumpMessages();
            Sleep(25);
        }
        EXPECT_TRUE(SaveWindowPicture(Host()->m_hWnd, file)) << std::string(file.begin(), file.end());
    }

    // The folder of the first picture's path, where the others go too.
    static std::wstring FolderOf(const std::wstring &first)
    {
        // Keeps the closing backslash, so a bare file name can be appended: C:\pics\a.png gives
        // C:\pics\. A path without a backslash gives an empty folder, since npos + 1 wraps to 0,
        // and the other pictures then go to the current directory.
        return first.substr(0, first.find_last_of(L'\\') + 1);
    }
};

} // namespace

TEST_F(PagesPicture, FileCardScriptAndDetailsPages)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    if (!path)
        GTEST_SKIP() << "no display: run through picture.sh (ctest setuppages_picture)";
    std::wstring first = path;
    std::wstring folder = FolderOf(first);
    Variables({L"Title", L"Number", L"PartNo"});
    CComPtr<IZemTaskSetup> setup = Setup();
    // Rows end with a line feed and their three fields are split by semicolons. The sample has
    // Title twice, and its last row leaves the third field empty.
    setup->WriteSetupValue(CComBSTR(L"FileCardData"), CComVariant(L"Title;8;Released\nNumber;100;PartNo\nTitle;7;\n"));
    {
        // The block destroys the page before the next one is created on the same host, so the
        // pictures don't overlap.
        CFileCardPageDlg card(CComQIPtr<IZemVault5>(mVault), nullptr);
        ASSERT_TRUE(card.Create(IDD_FILE_CARD, Host()));
        card.mlLoadFromTask(setup);
        Picture(card, first);
    }
    {
        CScriptPageDlg script(true, 3);
        // This page is loaded before its window exists, whereas the file card page above is
        // created first and then loaded.
        script.mlLoadFromTask(setup);
        ASSERT_TRUE(script.Create(IDD_SCRIPT_PAGE, Host()));
        Picture(script, folder + L"setup_script_page.png");
    }
    {
        CComPtr<IZemFile> part = AddFile(L"Parts\\bracket.kdxprt", "part");
        // The ids come from the file just added, so that the output list below names a file the
        // vault really holds.
        long fileId = 0, folderId = 0;
        part->FileId(&fileId);
        part->FileFolderId(&folderId);
        setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(1L, VT_I4));
        CComPtr<IZemTaskInstance> instance;
        ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert to PDF"), &instance));
        std::wstring list = L"<sels><sel><doc_id>" + std::to_wstring(fileId) + L"</doc_id><proj_id>" + std::to_wstring(folderId)
            + L"</proj_id><path>" + mRoot + L"\\Parts\\bracket.kdxprt</path><ver>1</ver><conf>Default</conf><extra>"
            + mRoot + L"\\Parts\\bracket.pdf</extra></sel></sels>";
        instance->WriteInstanceValue(CComBSTR(L"__output_list"), CComVariant(list.c_str()));
        // Reported before the page is built, so that the picture is of an ended instance.
        instance->ReportInstanceStatus(8, S_OK, CComBSTR(L"done"), CComVariant(), 0);
        CFileDetailsPageDlg details(CComQIPtr<IZemVault5>(mVault), instance, 1, true);
        ASSERT_TRUE(details.Create(IDD_FILE_DETAILS, Host()));
        Picture(details, folder + L"setup_details_page.png");
    }
}

TEST_F(PagesPicture, ConversionSettingsPageAtSetUpAndLaunch)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    if (!path)
        GTEST_SKIP() << "no display: run through picture.sh (ctest setuppages_picture)";
    std::wstring folder = FolderOf(path);
    Variables({L"Title", L"Number"});
    CComPtr<IZemTaskSetup> setup = Setup();
    {
        CConversionSettingsPageDlg page(CComQIPtr<IZemVault5>(mVault), setup, CConversionSettingsPageDlg::e_setupMode,
                                        nullptr);
        ASSERT_TRUE(page.Create(CConversionSettingsPageDlg::IDD, Host()));
        ASSERT_EQ(S_OK, page.mlLoadFromTask(setup, 0));
        Picture(page, folder + L"setup_conversion_settings_page.png");
        // The 1 is a position in the combo box, not a stored format value. The same page is then
        // pictured again with the new choice.
        DialogScript(page.GetSafeHwnd()).SelectCombo(IDC_CONV_FORMAT, 1);
        Picture(page, folder + L"setup_conversion_settings_3dpdf.png");
    }
    // These values go into the setup before LaunchTask, because the launch page is loaded from the
    // instance and not from the setup.
    setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(1L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"FileFormat"), CComVariant(9L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"OutputPath"), CComVariant(L"<VaultPath>\\Out\\%Title%\\<Filename>"));
    setup->WriteSetupValue(CComBSTR(L"SourceRefs"), CComVariant(6L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"OutputSheets"), CComVariant(3L, VT_I4));
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert to PDF"), &instance));
    CConversionSettingsPageDlg page(CComQIPtr<IZemVault5>(mVault), instance, CConversionSettingsPageDlg::e_launchMode,
                                    nullptr);
    ASSERT_TRUE(page.Create(CConversionSettingsPageDlg::IDD, Host()));
    // The second argument is a set of bit flags: 0 for the set-up page above, 8 | 16 = 24 here and
    // 4 | 8 = 12 for the format page below.
    ASSERT_EQ(S_OK, page.mlLoadFromTask(instance, 8 | 16));
    Picture(page, folder + L"setup_conversion_settings_launch.png");

    // The format asked for, no 3D PDF pane offered: the format row and the source row alone.
    setup->WriteSetupValue(CComBSTR(L"FileFormat"), CComVariant(0L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"AsmThemeAndViewsChecks"), CComVariant(0L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"PartThemeAndViewsChecks"), CComVariant(0L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"PromptOutput"), CComVariant(false));
    // The setup has changed since the first launch, so a second instance is launched for the page
    // that asks for the format.
    CComPtr<IZemTaskInstance> prompted;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert to PDF"), &prompted));
    CConversionSettingsPageDlg formatPage(CComQIPtr<IZemVault5>(mVault), prompted,
                                          CConversionSettingsPageDlg::e_launchMode, nullptr);
    ASSERT_TRUE(formatPage.Create(CConversionSettingsPageDlg::IDD, Host()));
    ASSERT_EQ(S_OK, formatPage.mlLoadFromTask(prompted, 4 | 8));
    Picture(formatPage, folder + L"setup_conversion_settings_launch_format.png");
}

TEST_F(PagesPicture, OutputFileDetailsPage)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    if (!path)
        GTEST_SKIP() << "no display: run through picture.sh (ctest setuppages_picture)";
    Variables({L"Customer", L"Project"});
    CComPtr<IZemTaskSetup> setup = Setup();
    // The %Customer% in the path names one of the two variables created above; Project is there
    // without being used in the path.
    setup->WriteSetupValue(CComBSTR(L"OutputPath2"), CComVariant(L"<VaultPath>\\Released\\%Customer%\\<Filename>"));
    setup->WriteSetupValue(CComBSTR(L"RefToSource"), CComVariant(true));
    COutputFileDetailsPageDlg page(CComQIPtr<IZemVault5>(mVault), setup, 1, nullptr);
    ASSERT_TRUE(page.Create(IDD_OUTPUT_FILE_DETAILS, Host()));
    page.mlLoadFromTask(setup);
    Picture(page, FolderOf(path) + L"setup_output_file_details_page.png");
}
