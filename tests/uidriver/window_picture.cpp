/*
 * Takes a window's picture from the screen: its rectangle is copied into a GDI bitmap, which GDI+
 * then wraps and saves as PNG. Smart pointers own the DCs and the bitmap, so an early return
 * releases what was made. The copy holds only what is already painted, so the thread that owns the
 * window has to dispatch its messages beforehand.
 */
#include "window_picture.h"
#include <GdiplusSession.h>
#include <memory>

namespace {

struct DcRelease { void operator()(HDC dc) const { ReleaseDC(nullptr, dc); } };
struct DcDelete { void operator()(HDC dc) const { DeleteDC(dc); } };
struct ObjectDelete { void operator()(HBITMAP object) const { DeleteObject(object); } };
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcRelease>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDelete>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDelete>;

// The window's rectangle copied from the screen into a bitmap that no DC holds any more (GDI+
// cannot take a bitmap that is selected into a DC).
Bitmap CopyFromScreen(HWND hwnd)
{
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return nullptr;
    int width = r.right - r.left, height = r.bottom - r.top;
    ScreenDc screen(GetDC(nullptr));
    MemoryDc memory(CreateCompatibleDC(screen.get()));
    Bitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!screen || !memory || !bitmap)
        return nullptr;
    HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    BOOL copied = BitBlt(memory.get(), 0, 0, width, height, screen.get(), r.left, r.top, SRCCOPY);
    // Needed after a failed copy too: the bitmap is destroyed before the DC, and DeleteObject
    // fails on one still selected.
    SelectObject(memory.get(), old);
    return copied ? std::move(bitmap) : nullptr;
}

} // namespace

bool SaveWindowPicture(HWND hwnd, const std::wstring &pngPath)
{
    Bitmap bitmap = CopyFromScreen(hwnd);
    GdiplusSession gdiplus;
    CLSID png;
    if (!bitmap || !gdiplus.Ok() || !GdiplusSession::FindEncoder(L"image/png", &png))
        return false;
    Gdiplus::Bitmap picture(bitmap.get(), nullptr);
    return picture.Save(pngPath.c_str(), &png, nullptr) == Gdiplus::Ok;
}

void LetWindowsDraw(int milliseconds)
{
    // Whole steps of 25 ms: 110 gives four rounds, and less than 25 dispatches nothing.
    for (int i = 0; i < milliseconds / 25; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(25);
    }
}
