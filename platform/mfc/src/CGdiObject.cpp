// GDI objects: fonts, brushes, pens and bitmaps.
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

namespace {
// One map type per wrapper class, all storing the handle in the m_hObject member they inherit from
// CGdiObject.
template <class T>
using TempObjects = afx_details::CTempHandleMap<T, HGDIOBJ, CGdiObject, &CGdiObject::m_hObject>;
}

CGdiObject *CGdiObject::FromHandle(HGDIOBJ hObject) { return TempObjects<CGdiObject>::FromHandle(hObject); }
CFont *CFont::FromHandle(HFONT hFont) { return TempObjects<CFont>::FromHandle(hFont); }
CBrush *CBrush::FromHandle(HBRUSH hBrush) { return TempObjects<CBrush>::FromHandle(hBrush); }
CPen *CPen::FromHandle(HPEN hPen) { return TempObjects<CPen>::FromHandle(hPen); }
CBitmap *CBitmap::FromHandle(HBITMAP hBitmap) { return TempObjects<CBitmap>::FromHandle(hBitmap); }

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // Refusing null lets the creating methods below pass a system result straight in: a failed
    // creation becomes FALSE. The object must be empty beforehand.
    if (!hObject || m_hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    // Ownership passes to the caller; the GDI object itself lives on.
    HGDIOBJ hObject = m_hObject;
    m_hObject = nullptr;
    return hObject;
}

BOOL CGdiObject::DeleteObject()
{
    // Detach runs before the system call, so the object ends up empty even if the deletion fails.
    // An empty object gives FALSE.
    return m_hObject && ::DeleteObject(Detach());
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename)
{
    return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality,
                                nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC *pDC)
{
    LOGFONTW logFont = {};
    logFont.lfCharSet = DEFAULT_CHARSET;
    // Tenths of a point, so 120 asks for 12 points; CreatePointFontIndirect converts it.
    logFont.lfHeight = nPointSize;
    lstrcpynW(logFont.lfFaceName, lpszFaceName, LF_FACESIZE);
    return CreatePointFontIndirect(&logFont, pDC);
}

// lfHeight in tenths of a point becomes the negative height in logical units of the DC.
BOOL CFont::CreatePointFontIndirect(const LOGFONTW *lpLogFont, CDC *pDC)
{
    // The attribute DC is preferred because it answers queries about the device. Without a pDC the
    // screen's DC is borrowed and has to be released below.
    HDC hDC = pDC ? pDC->m_hAttribDC ? pDC->m_hAttribDC : pDC->m_hDC : ::GetDC(nullptr);
    LOGFONTW logFont = *lpLogFont;
    // An inch has 72 points, or 720 tenths. At 96 pixels per inch a height of 120 gives 96 * 120 /
    // 720 = 16 pixels, and in MM_TEXT mode a final lfHeight of -16.
    POINT pt = {0, ::MulDiv(::GetDeviceCaps(hDC, LOGPIXELSY), logFont.lfHeight, 720)};
    ::DPtoLP(hDC, &pt, 1);
    // Subtracting the converted origin removes any window or viewport offset, leaving a pure
    // distance.
    POINT ptOrg = {0, 0};
    ::DPtoLP(hDC, &ptOrg, 1);
    // A negative height selects by character height, a positive one by cell height. abs covers
    // mapping modes whose y axis points up.
    logFont.lfHeight = -abs(pt.y - ptOrg.y);
    if (!pDC)
        ::ReleaseDC(nullptr, hDC);
    return CreateFontIndirect(&logFont);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource)));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC *pDC, int nWidth, int nHeight)
{
    // The bitmap takes the colour format of pDC. A new memory DC holds a monochrome bitmap, so
    // pass a window or screen DC to get colour.
    return Attach(::CreateCompatibleBitmap(pDC->GetSafeHdc(), nWidth, nHeight));
}
