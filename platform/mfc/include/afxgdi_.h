// GDI objects and device contexts: CGdiObject, CFont, CBrush, CPen, CDC, CPaintDC, CClientDC,
// CWindowDC. Objects that wrap a handle they created delete it; FromHandle gives temporary ones.
#pragma once

#include "afxtypes_.h"

// Wraps GDI handles and device contexts in objects that forward their calls to Win32. CGdiObject
// holds one handle; its subclasses create a font, brush, pen or bitmap, and the inline creators
// pass the new handle to Attach. CDC draws through m_hDC, and its typed SelectObject overloads go
// through SelectGdiObject, which takes a plain handle and a function that wraps a handle in the
// right class. A tool must stay alive while it is selected, so put the previous one back before
// the new one is destroyed.
class CDC;
class CWnd;

class CGdiObject : public CObject
{
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() : m_hObject(nullptr) {}
    // Deletes whatever handle is still held. To let a handle outlive the object, call Detach
    // first; a wrapper that only borrows one must have m_hObject cleared before it goes, as
    // afx_details::CTempHandleMap does.
    ~CGdiObject() override { DeleteObject(); }

    static CGdiObject *FromHandle(HGDIOBJ hObject);
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    HGDIOBJ GetSafeHandle() const
    {
        const CGdiObject *self = this;
        // A member function's this may be assumed non-null, so the compiler could drop the test
        // below. The empty asm claims to change self, which forces the test to stay.
        asm("" : "+r"(self));  // callable through a null pointer, as in MFC
        return self ? self->m_hObject : nullptr;
    }
    // Reads the member directly, so unlike GetSafeHandle it needs a real object.
    operator HGDIOBJ() const { return m_hObject; }
    BOOL DeleteObject();
    int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectW(m_hObject, nCount, lpObject); }
    // Stores the shared stock handle straight into m_hObject without Attach, so call it on an
    // object that holds nothing. The destructor's DeleteObject does no harm to a stock object.
    BOOL CreateStockObject(int nIndex) { return (m_hObject = ::GetStockObject(nIndex)) != nullptr; }

    HGDIOBJ m_hObject;
};

class CFont : public CGdiObject
{
    DECLARE_DYNAMIC(CFont)
public:
    static CFont *FromHandle(HFONT hFont);
    // The cast is unchecked: it relies on a CFont holding nothing but a font handle.
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }

    BOOL CreateFontIndirect(const LOGFONTW *lpLogFont) { return Attach(::CreateFontIndirectW(lpLogFont)); }
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename);
    // Height in tenths of a point, converted with the DC's (or the screen's) resolution.
    BOOL CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC *pDC = nullptr);
    // The height comes in lfHeight: 90 means 9 points, which is 12 pixels at 96 dots per inch (90
    // * 96 / 720).
    BOOL CreatePointFontIndirect(const LOGFONTW *lpLogFont, CDC *pDC = nullptr);
    int GetLogFont(LOGFONTW *pLogFont) { return GetObject(sizeof(LOGFONTW), pLogFont); }
};

class CBrush : public CGdiObject
{
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // A constructor can't return the result of the creation; test GetSafeHandle for null to learn
    // of a failure.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    static CBrush *FromHandle(HBRUSH hBrush);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
    // nIndex is a COLOR_ constant, not a COLORREF. The brush is one the system keeps, not one made
    // for this object.
    BOOL CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }
};

class CPen : public CGdiObject
{
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    static CPen *FromHandle(HPEN hPen);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    // Dashed and dotted styles need a width of 1 or less; GDI draws a wider pen of those styles
    // solid.
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
};

class CBitmap : public CGdiObject
{
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap *FromHandle(HBITMAP hBitmap);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    BOOL LoadBitmap(UINT nIDResource);
    // Pass the target window's DC rather than a new memory DC. A memory DC starts with a
    // monochrome bitmap, so a bitmap compatible with it would be monochrome too.
    BOOL CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight);
};

class CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)
public:
    CDC() : m_hDC(nullptr), m_hAttribDC(nullptr) {}
    ~CDC() override;

    static CDC *FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    HDC GetSafeHdc() const
    {
        const CDC *self = this;
        asm("" : "+r"(self));  // callable through a null pointer, as in MFC
        return self ? self->m_hDC : nullptr;
    }
    operator HDC() const { return m_hDC; }
    // A null pDC is allowed: GetSafeHdc turns it into a null HDC, for which Win32 makes a memory
    // DC compatible with the screen.
    BOOL CreateCompatibleDC(CDC *pDC) { return Attach(::CreateCompatibleDC(pDC->GetSafeHdc())); }
    BOOL DeleteDC();

    // Drawing tools
    CGdiObject *SelectObject(CGdiObject *pObject);
    // Returns the font selected before, for selecting back later. The downcast holds because
    // FontFromHandle wraps that handle as a CFont; the other overloads pair class and function the
    // same way.
    CFont *SelectObject(CFont *pFont) { return static_cast<CFont *>(SelectGdiObject(pFont->GetSafeHandle(), &FontFromHandle)); }
    CBrush *SelectObject(CBrush *pBrush) { return static_cast<CBrush *>(SelectGdiObject(pBrush->GetSafeHandle(), &BrushFromHandle)); }
    CPen *SelectObject(CPen *pPen) { return static_cast<CPen *>(SelectGdiObject(pPen->GetSafeHandle(), &PenFromHandle)); }
    CBitmap *SelectObject(CBitmap *pBitmap) { return static_cast<CBitmap *>(SelectGdiObject(pBitmap->GetSafeHandle(), &BitmapFromHandle)); }
    CGdiObject *SelectStockObject(int nIndex);
    CFont *GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    // Takes the level SaveDC returned, or a negative number relative to now: -1 undoes the latest
    // SaveDC.
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

    // Colours and modes
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }

    // Text
    BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount) { return ::TextOutW(m_hDC, x, y, lpszString, nCount); }
    BOOL TextOut(int x, int y, const CString &str) { return TextOut(x, y, str, str.GetLength()); }
    int DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) { return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat); }
    // With DT_CALCRECT in nFormat nothing is drawn; lpRect is resized to fit the text instead.
    int DrawText(const CString &str, LPRECT lpRect, UINT nFormat) { return DrawText(str, str.GetLength(), lpRect, nFormat); }
    CSize GetTextExtent(LPCWSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString &str) const { return GetTextExtent(str, str.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRICW lpMetrics) const { return ::GetTextMetricsW(m_hDC, lpMetrics); }

    // Shapes and pictures
    void FillRect(LPCRECT lpRect, CBrush *pBrush) { ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->GetSafeHandle())); }
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FrameRect(LPCRECT lpRect, CBrush *pBrush) { ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->GetSafeHandle())); }
    // Drawn with XOR, so a second call with the same rectangle erases it.
    void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
    // The right and bottom edges are excluded: with 0, 0, 10, 10 the shape covers pixels 0 to 9
    // each way.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    CPoint MoveTo(int x, int y);
    // Draws up to but not including the end point, which becomes the new current position.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC *pSrcDC, int xSrc, int ySrc, DWORD dwRop) { return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC->GetSafeHdc(), xSrc, ySrc, dwRop); }

    HDC m_hDC;
    // The inline queries above, such as GetDeviceCaps and GetTextColor, read m_hDC and not this
    // handle.
    HDC m_hAttribDC;

private:
    CGdiObject *SelectGdiObject(HGDIOBJ hObject, CGdiObject *(*fromHandle)(HGDIOBJ));
    // These adapters give the typed FromHandle functions the one signature SelectGdiObject
    // accepts; their own parameter and return types differ.
    static CGdiObject *FontFromHandle(HGDIOBJ h) { return CFont::FromHandle(static_cast<HFONT>(h)); }
    static CGdiObject *BrushFromHandle(HGDIOBJ h) { return CBrush::FromHandle(static_cast<HBRUSH>(h)); }
    static CGdiObject *PenFromHandle(HGDIOBJ h) { return CPen::FromHandle(static_cast<HPEN>(h)); }
    static CGdiObject *BitmapFromHandle(HGDIOBJ h) { return CBitmap::FromHandle(static_cast<HBITMAP>(h)); }
};

// BeginPaint and EndPaint around a WM_PAINT handler.
class CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd *pWnd);
    ~CPaintDC() override;
    // Its rcPaint is the area that needs redrawing. EndPaint needs the structure BeginPaint
    // filled, so leave it unchanged while painting.
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

// The client area's DC for the object's lifetime.
class CClientDC : public CDC
{
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd *pWnd);
    ~CClientDC() override;

protected:
    // Releasing a window's DC takes the window handle as well as the DC.
    HWND m_hWnd;
};

// The whole window's DC, frame included.
class CWindowDC : public CDC
{
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd *pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};
