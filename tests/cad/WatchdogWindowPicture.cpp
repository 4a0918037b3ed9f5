// A picture of a window the driver's dialog watchdog must answer: the application's blocking
// error dialog, titled as its message boxes are, over its main window. Taken only under
// picture.sh (Xvfb and Wine's X11 driver), which sets MFCWIN_PICTURE to the file to write.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "BlockingDialog.h"
#include "window_picture.h"

namespace {

const wchar_t kTitle[] = L"Kadrix Error";
std::wstring g_path;
bool g_saved = false;

void CALLBACK PictureThenEnter(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowW(nullptr, kTitle);
    if (dialog == nullptr)
        return;
    KillTimer(nullptr, timer);
    g_saved = SaveWindowPicture(dialog, g_path);
    PostMessageW(dialog, WM_KEYDOWN, VK_RETURN, 0);
}

TEST(WatchdogWindowPicture, ShowsTheBlockingDialog)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    if (path == nullptr)
        GTEST_SKIP() << "pictures are taken under picture.sh";
    g_path = path;
    UINT_PTR timer = SetTimer(nullptr, 0, 500, PictureThenEnter);
    EXPECT_EQ(krdx::DialogAnswer::Enter, krdx::ShowBlockingDialog(kTitle, L"KADRIX 2025"));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_saved);
}

} // namespace
