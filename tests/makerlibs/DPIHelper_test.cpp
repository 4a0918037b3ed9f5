/*
 * Checks CDPIHelper against the resolution read from the screen itself, so the expected numbers
 * follow the display the test runs on.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include "CDPIHelper.h"

namespace {

TEST(CDPIHelper, ScalesByTheScreensResolution)
{
    HDC screen = GetDC(nullptr);
    int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    CDPIHelper *helper = CDPIHelper::get();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper, CDPIHelper::get());
    EXPECT_EQ(dpiX, helper->getDPIX());
    EXPECT_EQ(dpiY, helper->getDPIY());
    EXPECT_EQ(MulDiv(10, dpiX, 96), helper->scaleX(10));
    EXPECT_EQ(MulDiv(35, dpiY, 96), helper->scaleY(35));
    // A point is 1/72 inch, and a negative height asks GDI for character height instead of cell
    // height: 8 pt at 96 DPI gives -11.
    EXPECT_EQ(-MulDiv(8, dpiY, 72), helper->getZELQLogFontHeight(8));

    // Size 0 lets the type pick the base, a given size wins (type 3 with 24), and the unknown type
    // 99 gets 16. At 144 DPI a base of 16 becomes 24.
    struct Case
    {
        int useType;
        int size;
        int base;
    } cases[] = {{0, 0, 12}, {2, 0, 16}, {3, 0, 16}, {4, 0, 32}, {5, 0, 48}, {3, 24, 24}, {99, 0, 16}};
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.base, dpiX, 96), helper->getDesiredBitmapImageSize(c.useType, c.size)) << c.useType;
    EXPECT_EQ(helper->getDesiredBitmapImageSize(4, 0), helper->getDesiredBitmapImageSz(4));

    CDPIHelper::deleteInstance();
    CDPIHelper::deleteInstance(); // releasing twice is harmless
    // After the deletion get() has to build a working helper again.
    EXPECT_EQ(MulDiv(10, dpiX, 96), CDPIHelper::get()->scaleX(10));
}

} // namespace
