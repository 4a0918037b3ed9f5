/*
 * Turns vector drawings, looked up by name or by number, into GDI icons and bitmaps. A loader
 * picks a size and a drawing, render() paints it on a transparent 32-bit canvas, and iconOf() or
 * bitmapOf() converts the canvas to a handle that the caller must destroy. Named images take their
 * size from a size class and the screen's DPI, numbered ones from the caller's cx and cy. A
 * missing drawing gives a null handle.
 */
#include <windows.h>
#include <gdiplus.h>
#include <functional>
#include <memory>
#include <string>
#include "IconArt.h"
#include "ImageUseType.h"
#include "Trellicon.h"

using namespace Gdiplus;

namespace {

// GDI+ starts on the first image and stays for the life of the process (it may not be started or
// shut down inside DllMain).
bool gdiplusStarted()
{
    // Runs once, even when threads race for the first image; a failed start is remembered and not
    // tried again.
    static bool started = [] {
        GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return GdiplusStartup(&token, &input, nullptr) == Ok;
    }();
    return started;
}

int sizeOfClass(int nSizeClass)
{
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // A base size of 16 at 144 DPI gives 16 * 144 / 96 = 24 pixels.
    return MulDiv(giImageUseBaseSize(nSizeClass), dpi, 96);
}

using Drawing = std::function<bool(Graphics &)>;

// The image drawn at that size, or null when there is no drawing.
std::unique_ptr<Bitmap> render(const Drawing &draw, int cx, int cy)
{
    if (!gdiplusStarted() || cx <= 0 || cy <= 0)
        return nullptr;
    std::unique_ptr<Bitmap> bitmap(new Bitmap(cx, cy, PixelFormat32bppARGB));
    Graphics g(bitmap.get());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    g.Clear(Color(0, 0, 0, 0));
    // A 24-pixel canvas gets a factor of 1.5, so a drawing's coordinates stay within 0 to 16;
    // unequal cx and cy stretch it.
    g.ScaleTransform(cx / 16.0f, cy / 16.0f);
    if (!draw(g))
        return nullptr;
    return bitmap;
}

HICON iconOf(const Drawing &draw, int cx, int cy)
{
    std::unique_ptr<Bitmap> bitmap = render(draw, cx, cy);
    HICON icon = nullptr;
    if (bitmap)
        bitmap->GetHICON(&icon);
    return icon;
}

// Button images have no transparency: they are drawn on the button's face colour.
HBITMAP bitmapOf(const Drawing &draw, int cx, int cy)
{
    std::unique_ptr<Bitmap> bitmap = render(draw, cx, cy);
    HBITMAP handle = nullptr;
    if (bitmap) {
        Color face;
        face.SetFromCOLORREF(GetSysColor(COLOR_BTNFACE));
        bitmap->GetHBITMAP(face, &handle);
    }
    return handle;
}

Drawing named(LPCWSTR pszName)
{
    // Holds the pointer, not the text: the drawing must be used up before the caller's string
    // goes.
    return [pszName](Graphics &g) { return trellicon::gbDrawIcon(pszName, g); };
}

bool isPngId(int nId)
{
    // Splits the numbers between the loaders, 400 and 950 included: one given to the wrong loader
    // yields null.
    return nId >= 400 && nId <= 950;
}

HANDLE imageById(int nId, int nImageType, int cx, int cy)
{
    int list = sizeOfClass(e_vornImageUseList);
    // Each side falls back by itself, so cx = 32 with cy = 0 keeps the 32.
    cx = cx > 0 ? cx : list;
    cy = cy > 0 ? cy : list;
    Drawing draw = [nId](Graphics &g) { return trellicon::gbDrawIconById(nId, g); };
    if (nImageType == IMAGE_ICON)
        return iconOf(draw, cx, cy);
    if (nImageType == IMAGE_BITMAP)
        return bitmapOf(draw, cx, cy);
    return nullptr;
}

} // namespace

HBITMAP ghLoadWFPNGImageAsPerDPI(LPCWSTR pszName, int nSizeClass)
{
    int size = sizeOfClass(nSizeClass);
    return bitmapOf(named(pszName), size, size);
}

HICON ghLoadWFPngImageIconAsPerDPI(LPCWSTR pszName, int nSizeClass)
{
    int size = sizeOfClass(nSizeClass);
    return iconOf(named(pszName), size, size);
}

HANDLE ghLoadWfIconImpl(int nId, int nImageType, UINT, int cx, int cy)
{
    return isPngId(nId) ? nullptr : imageById(nId, nImageType, cx, cy);
}

HICON ghLoadWfPNGImageIconImpl(int nId, UINT, int cx, int cy)
{
    return isPngId(nId) ? static_cast<HICON>(imageById(nId, IMAGE_ICON, cx, cy)) : nullptr;
}

HANDLE ghLoadWfPNGImageImpl(int nId, UINT, int cx, int cy)
{
    return isPngId(nId) ? imageById(nId, IMAGE_BITMAP, cx, cy) : nullptr;
}
