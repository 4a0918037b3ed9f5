/*
 * Scales sizes by the screen resolution, which is read when the shared instance is made; 96 stays
 * in force without a screen context.
 */
#include "CDPIHelper.h"

namespace {

CDPIHelper *s_instance;

} // namespace

CDPIHelper::CDPIHelper() : m_nDpiX(96), m_nDpiY(96)
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    m_nDpiX = GetDeviceCaps(screen, LOGPIXELSX);
    m_nDpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
}

CDPIHelper *CDPIHelper::get()
{
    if (!s_instance)
        s_instance = new CDPIHelper;
    return s_instance;
}

void CDPIHelper::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

int CDPIHelper::getDesiredBitmapImageSize(int eUseType, int nSize) const
{
    return scaleX(nSize > 0 ? nSize : giImageUseBaseSize(eUseType));
}

int CDPIHelper::getZELQLogFontHeight(int nPoints) const
{
    // At 96 dots per inch, 9 points give -12 and 10 points -13.
    return -MulDiv(nPoints, m_nDpiY, 72);
}
