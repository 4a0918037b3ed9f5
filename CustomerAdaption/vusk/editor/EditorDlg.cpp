/*
 * Holds what the editor dialogs share: layout set-up, the smallest window size, and helpers that
 * place, enable and read controls. A derived OnInitDialog sets up the layout, remembers the size,
 * and posts a first WM_SIZE for its OnSize to arrange the controls.
 */
#include "EditorDlg.h"

BEGIN_MESSAGE_MAP(CEditorDlg, CDialog)
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CEditorDlg::CEditorDlg(UINT nIDTemplate, CWnd *pParent, Action *pOwner, IZemVault5 *pVault)
    : CDialog(nIDTemplate, pParent), mpOwner(pOwner), mpVault(pVault), mszMinimum(0, 0)
{
}

void CEditorDlg::mvRememberMinimumSize()
{
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    mszMinimum = CSize(rcWindow.Width(), rcWindow.Height());
}

void CEditorDlg::OnGetMinMaxInfo(MINMAXINFO *pInfo)
{
    CDialog::OnGetMinMaxInfo(pInfo);
    // Until mvRememberMinimumSize has run, mszMinimum is 0 by 0 and the default limits stay.
    if (mszMinimum.cx > 0 && mszMinimum.cy > 0) {
        pInfo->ptMinTrackSize.x = mszMinimum.cx;
        pInfo->ptMinTrackSize.y = mszMinimum.cy;
    }
}

void CEditorDlg::mvInitLayout(LPCWSTR pszLayoutKey, int nFlags)
{
    mbInitStrWnd(this, pszLayoutKey, nFlags, L"", L"", L"");
}

void CEditorDlg::mvCreateSizeGrip(CScrollBar &grip)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    // The alignment style puts the grip in the lower right corner of the rectangle given, hence
    // the whole client area.
    grip.CreateEx(0, L"SCROLLBAR", nullptr,
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEBOX | SBS_SIZEBOXBOTTOMRIGHTALIGN, rcClient, this,
                  IDC_SIZE_GRIP);
    mvFixCtrl(IDC_SIZE_GRIP, e_anchorRight | e_anchorBottom);
}

int CEditorDlg::miMessage(const CString &sText, const CString &sCaption, UINT nType)
{
    return ::MessageBoxW(GetSafeHwnd(), sText, sCaption, nType);
}

CString CEditorDlg::moItemText(int nId) const
{
    CString sText;
    GetDlgItemText(nId, sText);
    return sText;
}

void CEditorDlg::mvEnable(int nId, BOOL bEnable)
{
    if (CWnd *pCtrl = GetDlgItem(nId))
        pCtrl->EnableWindow(bEnable);
}

// Without stretching, a control 75 wide and an iRight of 390 give a left edge of 315; with
// stretching the left edge stays. When iTop and iBottom are both negative, the vertical position
// stays.
void CEditorDlg::mvPlaceCtrl(int nId, int iRight, bool bStretch, int iTop, int iBottom)
{
    RECT rc = moGetCtrlPos(nId);
    int iWidth = rc.right - rc.left, iHeight = rc.bottom - rc.top;
    if (!bStretch)
        rc.left = iRight - iWidth;
    rc.right = iRight;
    if (iTop >= 0) {
        rc.top = iTop;
        rc.bottom = iBottom >= 0 ? iBottom : iTop + iHeight;
    } else if (iBottom >= 0) {
        if (!bStretch)
            rc.top = iBottom - iHeight;
        rc.bottom = iBottom;
    }
    mvSetCtrlPos(nId, rc, FALSE);
}

void CEditorDlg::mvPostLayout()
{
    CRect rcClient;
    GetClientRect(&rcClient);
    // Posted and not sent, so that it is handled after OnInitDialog has returned.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rcClient.Width(), rcClient.Height()));
}
