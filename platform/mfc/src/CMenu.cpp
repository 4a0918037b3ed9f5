// CMenu: menus and popup menus.
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {
using TempMenus = afx_details::CTempHandleMap<CMenu, HMENU, CMenu, &CMenu::m_hMenu>;
}

CMenu *CMenu::FromHandle(HMENU hMenu)
{
    return TempMenus::FromHandle(hMenu);
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // A null handle from a failed LoadMenuW ends up here and makes LoadMenu return FALSE.
    if (!hMenu || m_hMenu)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU hMenu = m_hMenu;
    m_hMenu = nullptr;
    return hMenu;
}

BOOL CMenu::DestroyMenu()
{
    // The member is cleared before the call, so a second DestroyMenu returns FALSE instead of
    // using the old handle.
    return m_hMenu && ::DestroyMenu(Detach());
}

BOOL CMenu::LoadMenu(LPCWSTR lpszResourceName)
{
    return Attach(::LoadMenuW(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    return LoadMenu(MAKEINTRESOURCEW(nIDResource));
}

int CMenu::GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const
{
    // The first call only measures, without the NUL: "&Open" gives 5, so the second call is told
    // 6. An item that is not found gives an empty string and 0.
    int nLen = ::GetMenuStringW(m_hMenu, nIDItem, nullptr, 0, nFlags);
    ::GetMenuStringW(m_hMenu, nIDItem, rString.GetBufferSetLength(nLen), nLen + 1, nFlags);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect)
{
    // With TPM_RETURNCMD in nFlags the result is the chosen command's identifier, not a success
    // flag, and 0 means nothing was chosen.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd->GetSafeHwnd(), lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd *pWnd, LPTPMPARAMS lptpm)
{
    return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, pWnd->GetSafeHwnd(), lptpm);
}
