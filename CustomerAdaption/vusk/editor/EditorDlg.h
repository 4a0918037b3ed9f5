// The base of the action editor's dialogs: a dialog from a template with the maker's layout and
// text base, the action it works for (borrowed) and a counted reference to the vault.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <atlbase.h>
#include <Lexmund.h>

#include "ZemVault.h"
#include "editor.h"

class Action;

class CEditorDlg : public CDialog, public StrWnd
{
public:
    CEditorDlg(UINT nIDTemplate, CWnd *pParent, Action *pOwner = nullptr, IZemVault5 *pVault = nullptr);

protected:
    // Binds the layout and text base under the class's layout key.
    void mvInitLayout(LPCWSTR pszLayoutKey, int nFlags);
    // The size box in the lower right corner, anchored to it.
    void mvCreateSizeGrip(CScrollBar &grip);
    // A message box owned by this dialog.
    int miMessage(const CString &sText, const CString &sCaption, UINT nType);

    // Puts a control's right edge at iRight, keeping its width or, stretched, its left edge; a top
    // or a bottom other than -1 places it vertically the same way.
    void mvPlaceCtrl(int nId, int iRight, bool bStretch, int iTop = -1, int iBottom = -1);
    void mvRedrawAll() { RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); }
    // Posts WM_SIZE with the client size, so that the layout runs again.
    void mvPostLayout();

    // The window's size now is the smallest the user can make it.
    void mvRememberMinimumSize();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO *pInfo);
    DECLARE_MESSAGE_MAP()

    CString moItemText(int nId) const;
    void mvEnable(int nId, BOOL bEnable);
    bool mbChecked(int nId) const { return IsDlgButtonChecked(nId) == BST_CHECKED; }
    void mvCheck(int nId, bool bChecked) { CheckDlgButton(nId, bChecked ? BST_CHECKED : BST_UNCHECKED); }

    Action *mpOwner;
    ATL::CComPtr<IZemVault5> mpVault;
    // No limit while empty.
    CSize mszMinimum;
};
