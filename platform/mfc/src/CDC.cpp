// Device contexts.
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {
using TempDCs = afx_details::CTempHandleMap<CDC, HDC, CDC, &CDC::m_hDC>;
}

// Deletes whatever is still attached. Classes whose DC must be released another way therefore
// detach it in their own destructors, which run before this one.
CDC::~CDC()
{
    DeleteDC();
}

CDC *CDC::FromHandle(HDC hDC)
{
    CDC *pDC = TempDCs::FromHandle(hDC);
    // The temporary map is set up with m_hDC alone, so the attribute handle is filled in here;
    // GetTextExtent relies on it.
    if (pDC)
        pDC->m_hAttribDC = hDC;
    return pDC;
}

BOOL CDC::Attach(HDC hDC)
{
    // Refuses a null handle and refuses to replace one already held. If BeginPaint or GetDC fails,
    // the object simply stays empty.
    if (!hDC || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return hDC;
}

BOOL CDC::DeleteDC()
{
    // Detach clears both members before the system call, so the object is empty even if the
    // deletion fails.
    return m_hDC && ::DeleteDC(Detach());
}

CGdiObject *CDC::SelectGdiObject(HGDIOBJ hObject, CGdiObject *(*fromHandle)(HGDIOBJ))
{
    HGDIOBJ hOld = ::SelectObject(m_hDC, hObject);
    // Returns the object selected before, which the caller needs in order to select it back; null
    // means the selection failed.
    return hOld ? fromHandle(hOld) : nullptr;
}

CGdiObject *CDC::SelectObject(CGdiObject *pObject)
{
    return SelectGdiObject(pObject->GetSafeHandle(), &CGdiObject::FromHandle);
}

CGdiObject *CDC::SelectStockObject(int nIndex)
{
    return SelectGdiObject(::GetStockObject(nIndex), &CGdiObject::FromHandle);
}

CSize CDC::GetTextExtent(LPCWSTR lpszString, int nCount) const
{
    SIZE size = {};
    ::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // An opaque text output without text paints the rectangle in the background colour, so no
    // brush is needed. The old colour is put back afterwards.
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Turns a size into edges: x 10 and cx 5 give left 10 and right 15.
    CRect rect(x, y, x + cx, y + cy);
    FillSolidRect(&rect, clr);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT point = {};
    ::MoveToEx(m_hDC, x, y, &point);
    return point;
}

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already ended the use of the DC; detaching keeps ~CDC from deleting it.
    Detach();
}

CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd *pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
