// Pictures of the client's task set-up window under Xvfb (see tests/mfcwin/picture.sh): the window
// with each of a print and a convert task's pages shown in turn, and a convert task's launch window.
#include "TaskWindowsFixture.h"
#include "window_picture.h"
#include <cwctype>
#include <gtest/gtest.h>

namespace {

class TaskWindowsPicture : public TaskWindowsTest
{
protected:
    // The folder of the pictures; empty without a display.
    static std::wstring PictureFolder()
    {
        const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
        std::wstring first = path ? path : L"";
        return first.substr(0, first.find_last_of(L'\\') + 1);
    }

    // The set-up window of the task with each page shown, one picture per page named after the
    // task kind and the page's caption ("client_setup_print_margins.png"); the set-up is cancelled.
    void PictureEachPage(const std::wstring &task, const std::wstring &kind, size_t pages)
    {
        std::wstring folder = PictureFolder();
        std::vector<std::wstring> taken;
        ASSERT_EQ(S_OK, Client()->SetUpTask(task, [&](TaskPagesWindow &window) {
            ShowWindow(window.Window(), SW_SHOW);
            for (const std::wstring &caption : window.Captions()) {
                window.ShowPage(caption);
                LetWindowsDraw(300);
                std::wstring file = folder + L"client_setup_" + kind + L"_" + FileName(caption) + L".png";
                EXPECT_TRUE(SaveWindowPicture(window.Window(), file)) << std::string(file.begin(), file.end());
                taken.push_back(caption);
            }
            return std::wstring(L"Cancel");
        }));
        EXPECT_EQ(pages, taken.size());
    }

    // "Paper Size, Scale and Orientation" gives "paper_size_scale_and_orientation".
    static std::wstring FileName(const std::wstring &caption)
    {
        std::wstring name;
        for (wchar_t c : caption)
            if (iswalnum(c))
                name += static_cast<wchar_t>(towlower(c));
            else if (!name.empty() && name.back() != L'_')
                name += L'_';
        return name;
    }
};

} // namespace

TEST_F(TaskWindowsPicture, ThePrintTasksSetUpWindowWithEachPage)
{
    if (PictureFolder().empty())
        GTEST_SKIP() << "no display: run through picture.sh (ctest vaultclient_picture)";
    // Printers by name, so that the picture shows the same on any machine.
    NewTask(L"Print", {
        {L"__type", CComVariant(2L, VT_I4)},
        {L"__printer_prseltype", CComVariant(1L, VT_I4)},
        {L"__printer_prnamelist", CComVariant(L"Office\r\nPlotter")},
        {L"__printer_prname", CComVariant(L"Office")},
        {L"__printer_margintype", CComVariant(2L, VT_I4)},
        {L"__printer_margintop", CComVariant(10.0f)},
        {L"__printer_headertype", CComVariant(2L, VT_I4)},
        {L"__printer_headercenter", CComVariant(L"Housing")},
    });
    PictureEachPage(L"Print", L"print", 5);
}

TEST_F(TaskWindowsPicture, TheConvertTasksSetUpWindowWithEachPage)
{
    if (PictureFolder().empty())
        GTEST_SKIP() << "no display: run through picture.sh (ctest vaultclient_picture)";
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &id));
    NewTask(L"Convert", {
        {L"__type", CComVariant(1L, VT_I4)},
        {L"FileFormat", CComVariant(5L, VT_I4)},
        {L"FileCardData", CComVariant(L"Title;8;Released\n")},
        {L"OutputPath", CComVariant(L"<VaultPath>\\PDF\\<Filename>_<Configuration>")},
    });
    PictureEachPage(L"Convert", L"convert", 4);

    // Its launch window on a part, with the launch page that offers the output path.
    AddFile(L"Parts\\housing.kdxprt", "KRDX document 1\ntype part\nconfiguration \"Default\"\n");
    std::wstring file = PictureFolder() + L"client_launch_convert.png", instance;
    EXPECT_EQ(E_ABORT, Client()->LaunchTask(L"Convert", {mRoot + L"\\Parts\\housing.kdxprt"}, instance, [&](TaskPagesWindow &window) {
        ShowWindow(window.Window(), SW_SHOW);
        LetWindowsDraw(300);
        EXPECT_TRUE(SaveWindowPicture(window.Window(), file)) << std::string(file.begin(), file.end());
        return std::wstring(L"Cancel");
    }));
}
