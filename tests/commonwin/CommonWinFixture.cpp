/*
 * Gives the common-controls tests solid icons, a way to read back a drawn colour, a host window,
 * temporary files and registry keys. Colours are checked by drawing into a memory bitmap and
 * reading one pixel, so no visible window is needed. HostWnd and ClassesKey tie a window and a
 * registry key to the life of a C++ object.
 */
#include "CommonWinFixture.h"

#include <commctrl.h>

namespace {

// Draws on white into a 32-bit DIB and reads the centre pixel.
template <class Draw>
COLORREF centreColour(int size, Draw draw)
{
    BITMAPINFO info = {};
    // The negative height makes the rows run from top to bottom.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB};
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw(dc);
    COLORREF colour = GetPixel(dc, size / 2, size / 2);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return colour;
}

} // namespace

COLORREF gcIconColour(HICON icon, int size)
{
    if (!icon)
        return CLR_INVALID;
    return centreColour(size, [&](HDC dc) { DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL); });
}

COLORREF gcImageColour(HIMAGELIST list, int index)
{
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    // The image width serves for both sides of the canvas, so the images are taken to be square.
    return centreColour(cx, [&](HDC dc) { ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL); });
}

HICON ghSolidIcon(COLORREF colour, int size)
{
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB};
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A COLORREF keeps red in the lowest byte, a 32-bit DIB keeps blue there. RGB(255, 0, 0) is
    // 0x000000FF and becomes 0xFFFF0000, with full alpha on top.
    DWORD pixel = 0xFF000000 | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    for (int i = 0; i < size * size; ++i)
        static_cast<DWORD *>(bits)[i] = pixel;
    // Without initial bits the mask's contents are undefined; the black fill sets them to 0, which
    // means opaque.
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO icon = {TRUE, 0, 0, mask, bitmap};
    HICON result = CreateIconIndirect(&icon);
    // CreateIconIndirect copies both bitmaps, so they are freed here. The caller owns the icon and
    // ends it with DestroyIcon.
    DeleteObject(bitmap);
    DeleteObject(mask);
    return result;
}

void gvPumpMessages(DWORD milliseconds)
{
    DWORD end = GetTickCount() + milliseconds;
    // The signed difference survives the wrap of the tick count: an end of 5 seen from 0xFFFFFFFB
    // still leaves 10 ms.
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until input arrives or 10 ms pass, which avoids a busy loop.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::wstring gsTempFile(const wchar_t *name)
{
    // Made once, on the first call; the process id keeps test programs running side by side apart.
    static std::wstring folder = [] {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"commonwin-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }();
    return folder + name;
}

HostWnd::HostWnd()
{
    CreateEx(0, L"STATIC", L"Host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400), nullptr, 0);
}

HostWnd::~HostWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL HostWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult)
{
    // Noted before MFC handles the message, so notifications reflected to a control are recorded
    // too.
    notifications.push_back(reinterpret_cast<NMHDR *>(lParam)->code);
    return CWnd::OnNotify(wParam, lParam, pResult);
}

ClassesKey::ClassesKey(const std::wstring &key, const std::wstring &value) : m_key(key)
{
    RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), 0);
}

ClassesKey::~ClassesKey()
{
    // Removes the named key with its subkeys, but not parents that were created along with it.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, m_key.c_str());
}
