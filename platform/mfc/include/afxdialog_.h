// CDialog: a dialog box from a template, modal with its own message loop (the owner disabled
// while it runs) or modeless (a page inside another window). Templates come from the current
// resource module (AfxGetResourceHandle), that is from the DLL whose module state is current.
#pragma once

#include "afxwnd_.h"

class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
public:
    // Constructors
    CDialog();
    explicit CDialog(LPCWSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);

    // Modeless
    virtual BOOL Create(LPCWSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
    virtual BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
    virtual BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd = nullptr,
                                void *lpDialogInit = nullptr);
    virtual BOOL CreateIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd = nullptr);

    // Modal
    BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd = nullptr,
                           void *lpDialogInit = nullptr);
    BOOL InitModalIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd = nullptr);
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    // Operations
    void GotoDlgCtrl(CWnd *pWndCtrl);
    void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void SetDefID(UINT nID) { ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0); }
    DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
    void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

    // Overridables
    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont *pFont) { (void)pFont; }
    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    virtual void PreInitDialog() {}
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT HandleSetFont(WPARAM wParam, LPARAM lParam);

    BOOL CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd, HINSTANCE hInst);
    HWND PreModal();
    void PostModal();

    DECLARE_MESSAGE_MAP()

public:
    LPCWSTR m_lpszTemplateName;      // a name or MAKEINTRESOURCE(id)
    HGLOBAL m_hDialogTemplate;       // indirect (m_lpDialogTemplate == NULL)
    LPCDLGTEMPLATE m_lpDialogTemplate;
    void *m_lpDialogInit;
    CWnd *m_pParentWnd;
    HWND m_hWndTop;                  // the top-level window disabled while the dialog runs
    UINT m_nIDHelp;
};

// The dialog procedure of every MFC dialog: WM_INITDIALOG calls OnInitDialog, everything else goes
// through the window's message map.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
