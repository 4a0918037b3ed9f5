#include "window_picture.h"
#include <gdiplus.h>
#include <memory>
#include <vector>

namespace {

struct DcRelease { void operator()(HDC dc) const { ReleaseDC(nullptr, dc); } };
struct DcDelete { void operator()(HDC dc) const { DeleteDC(dc); } };
struct ObjectDelete { void operator()(HBITMAP object) const { DeleteObject(object); } };
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcRelease>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDelete>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDelete>;

class GdiplusSession
{
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession()
    {
        if (m_ok)
            Gdiplus::GdiplusShutdown(m_token);
    }
    bool Ok() const { return m_ok; }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

bool PngEncoder(CLSID *clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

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
    SelectObject(memory.get(), old);
    return copied ? std::move(bitmap) : nullptr;
}

} // namespace

bool SaveWindowPicture(HWND hwnd, const std::wstring &pngPath)
{
    Bitmap bitmap = CopyFromScreen(hwnd);
    GdiplusSession gdiplus;
    CLSID png;
    if (!bitmap || !gdiplus.Ok() || !PngEncoder(&png))
        return false;
    Gdiplus::Bitmap picture(bitmap.get(), nullptr);
    return picture.Save(pngPath.c_str(), &png, nullptr) == Gdiplus::Ok;
}
