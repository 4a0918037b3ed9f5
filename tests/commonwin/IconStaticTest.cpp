#include "CommonWinFixture.h"

#include <IconStatic.h>

#include <gtest/gtest.h>

namespace {

const COLORREF kBanner = RGB(0xF1, 0xF5, 0xFB);
const int kWidth = 200, kHeight = 40;

// What the banner paints, read back from a memory bitmap (WM_PRINTCLIENT).
class Painted
{
public:
    explicit Painted(IconStatic &banner)
    {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB};
        void *bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        banner.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_dc), PRF_CLIENT);
    }
    ~Painted()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

} // namespace

TEST(IconStatic, PaintsItsIconAtTheBottomOfTheBand)
{
    HostWnd host;
    IconStatic banner;
    ASSERT_TRUE(banner.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &host, 200));
    EXPECT_EQ(2, giOsStyleGeneration()); // Wine reports a Windows after 5.x
    HICON red = ghSolidIcon(RGB(255, 0, 0)), blue = ghSolidIcon(RGB(0, 0, 255));
    const struct
    {
        HICON icon;
        int textOffset;
        int top;        // the icon rectangle's top
        COLORREF centre; // at the icon's centre
    } cases[] = {
        {red, -1, kHeight - 16, RGB(255, 0, 0)},
        {blue, -1, kHeight - 16, RGB(0, 0, 255)}, // set again: the new image replaces the old
        {red, 4, kHeight - 12, RGB(255, 0, 0)},   // the offset shortens the band
        {nullptr, -1, kHeight - 16, kBanner},    // no icon: the band alone
    };
    for (const auto &c : cases) {
        banner.mvSetIcon(L"Options", c.icon, 16, 16, c.textOffset, 22, nullptr);
        Painted painted(banner);
        EXPECT_EQ(kBanner, painted.at(kWidth - 1, 0)) << c.textOffset;
        EXPECT_EQ(c.centre, painted.at(8, c.top + 8)) << c.textOffset;
        EXPECT_EQ(kBanner, painted.at(8, c.top - 1)) << c.textOffset; // above the icon
        RECT expected = {0, c.top, 16, kHeight};
        EXPECT_TRUE(EqualRect(&expected, &banner.mrIconRect)) << c.textOffset;
        // The caption is clipped at its x: nothing between the icon and it.
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(kBanner, painted.at(19, y)) << y;
    }
    DestroyIcon(red);
    DestroyIcon(blue);
}
