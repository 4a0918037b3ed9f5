// A picture of the settings dialog as the user sees it. Only under a real display (see
// picture.sh, which sets MFCWIN_PICTURE to the file to write); under the null driver there is
// nothing on the screen to copy.
#include "SettingsDlg.h"
#include "ui_driver.h"
#include "window_picture.h"
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <set>

namespace {

// The number of different colours of the picture: a dialog with its controls drawn has many, an
// empty capture one.
size_t ColoursIn(const std::wstring &path)
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    std::set<Gdiplus::ARGB> colours;
    {
        Gdiplus::Bitmap picture(path.c_str());
        for (UINT y = 0; y < picture.GetHeight(); y += 2)
            for (UINT x = 0; x < picture.GetWidth(); x += 2) {
                Gdiplus::Color c;
                picture.GetPixel(x, y, &c);
                colours.insert(c.GetValue());
            }
    }
    Gdiplus::GdiplusShutdown(token);
    return colours.size();
}

} // namespace

TEST(DialogPicture, ShowsTheDialogWithItsControls)
{
    const wchar_t *path = _wgetenv(L"MFCWIN_PICTURE");
    if (!path)
        GTEST_SKIP() << "no display: run through picture.sh (ctest mfcwin_picture)";
    UiDriver ui;
    CSettingsDlg dlg;
    bool saved = false;
    ui.OnDialog([&](DialogScript &d) {
        d.SelectListRow(IDC_FILES, 1);
        // Let the dialog paint itself before the screen is copied.
        for (int i = 0; i < 20; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            Sleep(25);
        }
        saved = SaveWindowPicture(d.Window(), path);
        d.Click(IDCANCEL);
    });
    dlg.DoModal();
    ASSERT_TRUE(saved);
    EXPECT_GT(ColoursIn(path), 8u);
}
