/*
 * Paints an icon and a caption along the bottom of a static control. mvSetIcon stores the content
 * and invalidates; the later WM_PAINT, or a WM_PRINTCLIENT request, runs mvPaint, which works out
 * the layout from the stored fields and the current client size. Painting also refreshes
 * mrIconRect, so that rectangle stays empty until the first paint.
 */
#include "IconStatic.h"

BEGIN_MESSAGE_MAP(IconStatic, CStatic)
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &IconStatic::OnPrintClient)
END_MESSAGE_MAP()

int giOsStyleGeneration()
{
    static int generation = [] {
        OSVERSIONINFOW version = {sizeof version};
        return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                       version.dwMajorVersion == 5
                   ? 1
                   : 2;
    }();
    return generation;
}

IconStatic::~IconStatic()
{
    m_imageList.DeleteImageList();
}

void IconStatic::mvSetIcon(const CString &caption, HICON hIcon, int iconWidth, int iconHeight, int textOffset,
                           int textX, CFont *pFont)
{
    m_caption = caption;
    m_pFont = pFont;
    m_textOffset = textOffset;
    m_textX = textX;
    // Create needs a CImageList without a handle, so the previous list goes first.
    m_imageList.DeleteImageList();
    m_imageList.Create(iconWidth, iconHeight, ILC_COLOR32 | ILC_MASK, 1, 0);
    // The list keeps its own copy of the image, so the caller still owns hIcon.
    m_noIcon = !hIcon || m_imageList.Add(hIcon) < 0;
    m_iconWidth = iconWidth;
    m_iconHeight = iconHeight;
    if (CWnd *parent = GetParent()) {
        RECT rect;
        GetWindowRect(&rect);
        parent->ScreenToClient(&rect);
        parent->InvalidateRect(&rect, TRUE);
    }
    Invalidate();
}

void IconStatic::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    mvPaint(dc);
    ::EndPaint(m_hWnd, &paint);
}

LRESULT IconStatic::OnPrintClient(WPARAM wParam, LPARAM)
{
    mvPaint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void IconStatic::mvPaint(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    // With an icon height of 48 and an offset of 16 the band is 32: in a client area 60 high the
    // icon starts at 28 and its last 16 rows fall below the edge.
    int band = m_textOffset >= 0 ? m_iconHeight - m_textOffset : m_iconHeight;
    int iconTop = client.bottom - band;

    COLORREF background = giOsStyleGeneration() == 1 ? GetSysColor(COLOR_BTNFACE) : RGB(0xF1, 0xF5, 0xFB);
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &client, brush);
    DeleteObject(brush);

    mrIconRect = {0, iconTop, m_iconWidth, client.bottom};
    if (!m_noIcon)
        ImageList_Draw(m_imageList.GetSafeHandle(), 0, dc, 0, iconTop, ILD_NORMAL);

    HGDIOBJ firstFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    UINT oldAlign = SetTextAlign(dc, TA_BOTTOM);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, m_caption, m_caption.GetLength(), &extent);
    int textX = m_textX >= 0 ? m_textX : m_iconWidth + 2;
    if (m_pFont)
        SelectObject(dc, static_cast<HFONT>(*m_pFont));
    // TA_BOTTOM makes y the text's lower edge. A band of 32 and a text height of 16 lift it 8
    // pixels; text taller than the band sits on the client's bottom edge.
    int half = (band - extent.cy) / 2;
    int bottom = half >= 0 ? client.bottom - half : client.bottom;
    RECT clip = client;
    clip.left = textX;
    ExtTextOutW(dc, textX, bottom, ETO_CLIPPED, &clip, m_caption, m_caption.GetLength(), nullptr);
    SetBkMode(dc, oldMode);
    SetTextAlign(dc, oldAlign);
    SelectObject(dc, firstFont);
}
