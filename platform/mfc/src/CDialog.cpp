// CDialog: dialogs from templates, modal and modeless.
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_MESSAGE(WM_SETFONT, &CDialog::HandleSetFont)
END_MESSAGE_MAP()

CDialog::CDialog()
    : m_lpszTemplateName(nullptr), m_hDialogTemplate(nullptr), m_lpDialogTemplate(nullptr),
      m_lpDialogInit(nullptr), m_pParentWnd(nullptr), m_hWndTop(nullptr), m_nIDHelp(0)
{
}

CDialog::CDialog(LPCWSTR lpszTemplateName, CWnd *pParentWnd) : CDialog()
{
    m_lpszTemplateName = lpszTemplateName;
    m_pParentWnd = pParentWnd;
    // A template given by number doubles as the help ID; for one given by name m_nIDHelp stays 0.
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd) : CDialog(MAKEINTRESOURCEW(nIDTemplate), pParentWnd)
{
}

// Returning 0 leaves a message to the dialog manager's default handling. For WM_INITDIALOG the
// result decides the focus: nonzero lets the system set it to the default control, 0 keeps what
// OnInitDialog chose.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return 0;
    CDialog *pDlg = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
    return pDlg ? pDlg->OnInitDialog() : 1;
}

// The dialog window is attached to this object by the creation hook, before its first message.
BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd, HINSTANCE hInst)
{
    if (!hInst)
        hInst = AfxGetResourceHandle();
    // The common controls a template may hold are registered first, as MFC does.
    static const BOOL bCommonControls = [] {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_DATE_CLASSES};
        return ::InitCommonControlsEx(&init);
    }();
    (void)bCommonControls;
    // The hook has to be set directly before the creation call, since it ties the next window
    // created to this object.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamW(hInst, lpDialogTemplate, pParentWnd->GetSafeHwnd(), AfxDlgProc, 0);
    // When no window was hooked, no destruction message will follow, so the final cleanup is
    // called here. An override of PostNcDestroy may delete the object, and the return below
    // therefore reads only a local variable.
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    return hWnd != nullptr;
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd *pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    // A help ID that was set earlier is kept.
    if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0)
        m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hResource = ::FindResourceW(hInst, lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    // A template that cannot be found throws here, whereas DoModal answers the same case with -1.
    if (!hResource)
        AfxThrowResourceException();
    HGLOBAL hTemplate = ::LoadResource(hInst, hResource);
    auto lpTemplate = static_cast<LPCDLGTEMPLATE>(::LockResource(hTemplate));
    return lpTemplate && CreateDlgIndirect(lpTemplate, pParentWnd, hInst);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd)
{
    return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd, void *lpDialogInit)
{
    m_lpDialogInit = lpDialogInit;
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, nullptr);
}

BOOL CDialog::CreateIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd)
{
    auto lpTemplate = static_cast<LPCDLGTEMPLATE>(::GlobalLock(hDialogTemplate));
    // The template is read while the window is being created, so it needs to stay locked only for
    // this call.
    BOOL bResult = lpTemplate && CreateIndirect(lpTemplate, pParentWnd);
    ::GlobalUnlock(hDialogTemplate);
    return bResult;
}

// Only records its arguments and creates nothing. DoModal reads the template later, so its memory
// must stay valid until then.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd, void *lpDialogInit)
{
    m_lpDialogTemplate = lpDialogTemplate;
    m_pParentWnd = pParentWnd;
    m_lpDialogInit = lpDialogInit;
    return TRUE;
}

BOOL CDialog::InitModalIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd)
{
    m_hDialogTemplate = hDialogTemplate;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

// Yields the window that will own the dialog. The second result, kept in m_hWndTop, is a window
// that PostModal enables again.
HWND CDialog::PreModal()
{
    return CWnd::GetSafeOwner_(m_pParentWnd->GetSafeHwnd(), &m_hWndTop);
}

void CDialog::PostModal()
{
    AfxUnhookWindowCreate();
    Detach();
    if (::IsWindow(m_hWndTop))
        ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
    AfxUnlockTempMaps();
}

// The owner is disabled while the dialog's own loop runs, and enabled again before the dialog is
// destroyed, so that the activation goes back to it.
INT_PTR CDialog::DoModal()
{
    HINSTANCE hInst = AfxGetResourceHandle();
    LPCDLGTEMPLATE lpDialogTemplate = m_lpDialogTemplate;
    HGLOBAL hDialogTemplate = m_hDialogTemplate;
    bool bGlobalTemplate = hDialogTemplate != nullptr;
    // A template name takes precedence over a handle, and a handle over a plain pointer. Resource
    // memory needs no unlocking, so the flag is cleared for it.
    if (m_lpszTemplateName) {
        HRSRC hResource = ::FindResourceW(hInst, m_lpszTemplateName, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
        hDialogTemplate = hResource ? ::LoadResource(hInst, hResource) : nullptr;
        bGlobalTemplate = false;
    }
    if (hDialogTemplate)
        lpDialogTemplate = static_cast<LPCDLGTEMPLATE>(bGlobalTemplate ? ::GlobalLock(hDialogTemplate) : ::LockResource(hDialogTemplate));
    if (!lpDialogTemplate)
        return -1;

    HWND hWndParent = PreModal();
    BOOL bEnableParent = FALSE;
    // An owner that was already disabled is left out, so that a nested dialog does not enable it
    // on closing while an outer one still needs it disabled.
    if (hWndParent && hWndParent != ::GetDesktopWindow() && ::IsWindowEnabled(hWndParent)) {
        ::EnableWindow(hWndParent, FALSE);
        bEnableParent = TRUE;
    }
    // The result to return if creation fails and no EndDialog supplies another.
    m_nModalResult = -1;
    m_nFlags |= WF_CONTINUEMODAL;
    if (CreateDlgIndirect(lpDialogTemplate, CWnd::FromHandle(hWndParent), hInst)) {
        // The flag was set before creation. If OnInitDialog already ended the dialog it is clear
        // by now, and the loop is skipped.
        if (m_nFlags & WF_CONTINUEMODAL) {
            DWORD dwFlags = MLF_SHOWONIDLE;
            if (GetStyle() & DS_NOIDLEMSG)
                dwFlags |= MLF_NOIDLEMSG;
            RunModalLoop(dwFlags);
        }
        // Only hides the window: position, size, order and activation stay as they are.
        if (m_hWnd)
            SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    m_nFlags &= ~WF_CONTINUEMODAL;
    if (bEnableParent)
        ::EnableWindow(hWndParent, TRUE);
    // Hands the activation over explicitly while the dialog still exists; by now the owner can
    // accept it again.
    if (hWndParent && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndParent);
    DestroyWindow();
    PostModal();
    if (bGlobalTemplate)
        ::GlobalUnlock(hDialogTemplate);
    return m_nModalResult;
}

// Ends the modal loop with the result but does not destroy the window. DoModal does that once the
// loop has returned.
void CDialog::EndDialog(int nResult)
{
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL))
        EndModalLoop(nResult);
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::GotoDlgCtrl(CWnd *pWndCtrl)
{
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->GetSafeHwnd()), 1);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    // TRUE asks the system to focus the default control. An override that sets the focus itself
    // returns FALSE.
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;  // the exchange failed: the dialog stays open
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// A modal dialog that shows itself hidden, stays where it was put and was not moved by
// OnInitDialog is centred over its (disabled) owner, as MFC does.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // The position is noted before any initialisation code runs, so that a move made by it can be
    // seen afterwards.
    CRect rectOld;
    GetWindowRect(&rectOld);
    DWORD dwOldStyle = GetStyle();
    PreInitDialog();
    // The default handling reaches AfxDlgProc and so OnInitDialog; its result has to be returned
    // because it governs the focus.
    LRESULT lResult = Default();
    CRect rect;
    GetWindowRect(&rect);
    CWnd *pOwner = GetWindow(GW_OWNER);
    // Only the top left corners are compared, so a dialog that was merely resized is still
    // centred. A dialog without an owner passes the owner test too.
    if (!(dwOldStyle & WS_VISIBLE) && !(GetStyle() & (WS_VISIBLE | WS_CHILD)) &&
        rect.TopLeft() == rectOld.TopLeft() && !(pOwner && pOwner->IsWindowEnabled()) &&
        !(GetStyle() & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)))
        CenterWindow();
    return lResult;
}

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM)
{
    OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    return Default();
}

// Keyboard and mouse input of the dialog and its controls goes through the dialog manager (tab,
// arrows, return, escape); Escape in a multi-line edit still cancels the dialog.
BOOL CDialog::PreTranslateMessage(MSG *pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // The style bit alone does not prove an edit control, because other window classes give the
    // same bit another meaning. The class name is compared below for that reason.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_CANCEL) &&
        (::GetWindowLongW(pMsg->hwnd, GWL_STYLE) & ES_MULTILINE)) {
        wchar_t className[16] = L"";
        ::GetClassNameW(pMsg->hwnd, className, ARRAYSIZE(className));
        HWND hItem = ::GetDlgItem(m_hWnd, IDCANCEL);
        // A disabled Cancel button blocks the key; a dialog without such a button can still be
        // cancelled.
        if (lstrcmpiW(className, L"Edit") == 0 && (!hItem || ::IsWindowEnabled(hItem))) {
            SendMessage(WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
    }
    // Other messages are left to normal dispatch and do not reach the dialog manager from here.
    bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                 (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
    return input && ::IsDialogMessageW(m_hWnd, pMsg);
}
