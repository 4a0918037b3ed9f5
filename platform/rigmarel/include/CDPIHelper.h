// CDPIHelper: distances, image sizes and font heights scaled for the screen's resolution.
// One process-wide instance; the resolution is read when it is made.
#pragma once

#include <windows.h>
#include "ImageUseType.h"
#include "RigmarelApi.h"

class RIGMAREL_API CDPIHelper
{
public:
    static CDPIHelper *get();
    static void deleteInstance();

    // The size of an image of that use in pixels; a size above 0 is taken instead of the use's own
    // size at 96 dots per inch.
    int getDesiredBitmapImageSize(int eUseType, int nSize) const;
    // The LOGFONT height of a font of that many points (negative: a character height).
    int getZELQLogFontHeight(int nPoints) const;

    // Inline accessors.
    int getDPIX() const { return m_nDpiX; }
    int getDPIY() const { return m_nDpiY; }
    int scaleX(int x) const { return MulDiv(x, m_nDpiX, 96); }
    int scaleY(int y) const { return MulDiv(y, m_nDpiY, 96); }
    int getDesiredBitmapImageSz(int eUseType) const { return getDesiredBitmapImageSize(eUseType, 0); }

private:
    CDPIHelper();

    int m_nDpiX;
    int m_nDpiY;
};
