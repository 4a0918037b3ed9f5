/*
 * Draws a dialog's size grip in one of three ways and makes it act as the sizing corner.
 * mvChooseDrawing needs the window to exist: it loads the theme library, measures the gripper and
 * sets m_bClassic. OnPaint then tries the theme and falls back to dots, or draws ridges when
 * m_bClassic is set. The theme functions are looked up at run time, so the control works without
 * the library too.
 */
#include "SizeGrip.h"
#include <uxtheme.h>

BEGIN_MESSAGE_MAP(SizeGrip, CStatic)
    ON_WM_PAINT()
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

namespace {

using OpenThemeDataFn = HTHEME(WINAPI *)(HWND, LPCWSTR);
using CloseThemeDataFn = HRESULT(WINAPI *)(HTHEME);
using GetThemePartSizeFn = HRESULT(WINAPI *)(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE *);
using DrawThemeBackgroundFn = HRESULT(WINAPI *)(HTHEME, HDC, int, int, LPCRECT, LPCRECT);

constexpr int GripperPart = 3;

template <class Fn>
Fn ThemeFunction(HMODULE module, const char *name)
{
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

// Despite its name, m_hTheme is the library's module handle; theme handles are opened and closed
// within each call.
SizeGrip::~SizeGrip()
{
    if (m_hTheme)
        FreeLibrary(m_hTheme);
}

bool SizeGrip::mbLoadTheme(bool bMeasure)
{
    // Loaded once and kept, so that the destructor's single FreeLibrary balances it.
    if (!m_hTheme)
        m_hTheme = LoadLibraryW(L"UxTheme.dll");
    if (!m_hTheme)
        return false;
    if (!bMeasure)
        return true;
    auto open = ThemeFunction<OpenThemeDataFn>(m_hTheme, "OpenThemeData");
    auto close = ThemeFunction<CloseThemeDataFn>(m_hTheme, "CloseThemeData");
    auto partSize = ThemeFunction<GetThemePartSizeFn>(m_hTheme, "GetThemePartSize");
    if (!open || !close || !partSize) {
        FreeLibrary(m_hTheme);
        // Cleared so that the destructor does not free the library a second time and OnPaint does
        // not try the theme.
        m_hTheme = nullptr;
        return false;
    }
    HTHEME theme = open(m_hWnd, L"STATUS");
    // No theme is in use, which is no failure: the size stays 14 by 14 and OnPaint ends up with
    // the dots.
    if (!theme)
        return true;
    HDC dc = ::GetDC(m_hWnd);
    SIZE size = {};
    HRESULT hr = partSize(theme, dc, GripperPart, 0, nullptr, TS_TRUE, &size);
    ::ReleaseDC(m_hWnd, dc);
    close(theme);
    if (FAILED(hr))
        return true;
    m_nWidth = size.cx + 1;
    m_nHeight = size.cy;
    CRect window;
    GetWindowRect(&window);
    // The window only grows, and its bottom-right corner stays put: with a right edge at 200 and a
    // needed width of 17, the left edge becomes 183.
    if (window.Width() < m_nWidth || window.Height() < m_nHeight) {
        CWnd *parent = GetParent();
        // MoveWindow takes a child's position in the parent's client coordinates, not in screen
        // coordinates.
        parent->ScreenToClient(&window);
        window.left = window.right - m_nWidth;
        window.top = window.bottom - m_nHeight;
        MoveWindow(&window);
        CRect client;
        parent->GetClientRect(&client);
        // The parent's size has not changed; the message gives its size handler a chance to lay
        // out again around the larger grip.
        parent->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
        parent->InvalidateRect(&window);
        parent->UpdateWindow();
    }
    return true;
}

void SizeGrip::mvChooseDrawing()
{
    if (mbLoadTheme(true)) {
        m_bClassic = false;
        return;
    }
    OSVERSIONINFOW version = {sizeof version};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&version);
#pragma GCC diagnostic pop
    // Without the theme library, versions up to 5.0 (Windows 2000) get ridges and later ones get
    // dots.
    m_bClassic = version.dwMajorVersion < 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion == 0);
}

bool SizeGrip::mbDrawThemed(HDC dc, const RECT &client)
{
    auto open = ThemeFunction<OpenThemeDataFn>(m_hTheme, "OpenThemeData");
    auto close = ThemeFunction<CloseThemeDataFn>(m_hTheme, "CloseThemeData");
    auto draw = ThemeFunction<DrawThemeBackgroundFn>(m_hTheme, "DrawThemeBackground");
    if (!open || !close || !draw)
        return false;
    HTHEME theme = open(m_hWnd, L"STATUS");
    if (!theme)
        return false;
    RECT grip = {client.right - m_nWidth, client.bottom - m_nHeight, client.right, client.bottom};
    HRESULT hr = draw(theme, dc, GripperPart, 0, &grip, &client);
    close(theme);
    return SUCCEEDED(hr);
}

void SizeGrip::mvDrawDot(HDC dc, int x, int y, COLORREF shadow, COLORREF highlight)
{
    for (POINT p : {POINT{x, y}, POINT{x, y + 1}, POINT{x + 1, y}, POINT{x + 1, y + 1}})
        SetPixel(dc, p.x, p.y, shadow);
    for (POINT p : {POINT{x + 1, y + 2}, POINT{x + 2, y + 1}, POINT{x + 2, y + 2}})
        SetPixel(dc, p.x, p.y, highlight);
}

void SizeGrip::mvDrawRidges(HDC dc, const RECT &client)
{
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DHILIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
    HGDIOBJ previous = SelectObject(dc, highlight);
    // Three bands of a highlight line (1, 5, 9) and two shadow lines; 4 and 8 are left out and
    // form the gaps.
    for (int d : {1, 2, 3, 5, 6, 7, 9, 10, 11}) {
        SelectObject(dc, (d % 4 == 1) ? highlight : shadow);
        MoveToEx(dc, client.left + d, client.bottom - 2, nullptr);
        LineTo(dc, client.right - 1, client.top + d - 1);
    }
    // The pens can be deleted only once neither is selected in the device context.
    SelectObject(dc, previous);
    DeleteObject(highlight);
    DeleteObject(shadow);
}

void SizeGrip::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // A theme that fails to draw falls through to the dots.
    if (!m_bClassic && m_hTheme && mbDrawThemed(dc, client)) {
        ::EndPaint(m_hWnd, &paint);
        return;
    }
    if (!m_bClassic) {
        COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
        if (shadow == RGB(0xAC, 0xA8, 0x99))
            shadow = RGB(0xB8, 0xB5, 0xA1);
        COLORREF highlight = GetSysColor(COLOR_3DHILIGHT);
        int w = client.right, h = client.bottom;
        // Six dots in a triangle, four pixels apart: one in the top row, two in the middle, three
        // at the bottom.
        for (POINT p : {POINT{w - 5, h - 13}, POINT{w - 5, h - 9}, POINT{w - 9, h - 9}, POINT{w - 5, h - 5},
                        POINT{w - 9, h - 5}, POINT{w - 13, h - 5}})
            mvDrawDot(dc, p.x, p.y, shadow, highlight);
    } else {
        mvDrawRidges(dc, client);
    }
    ::EndPaint(m_hWnd, &paint);
}

LRESULT SizeGrip::OnNcHitTest(CPoint)
{
    return HTBOTTOMRIGHT;
}
