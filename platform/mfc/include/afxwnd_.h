// CWnd: the MFC object of a window. Permanent objects (created or subclassed through MFC) are in
// the thread's handle map and receive the window's messages through their message map; any other
// handle gets a temporary object from FromHandle.
#pragma once

#include "afxmsg_.h"
#include "afxtypes_.h"

// Ties a C++ object to a window handle, so that window operations become methods and window
// messages can reach handlers in derived classes. The inline methods forward to the Win32 call of
// the same purpose with m_hWnd, and those that yield another window wrap its handle through
// FromHandle. Messages enter through the virtual functions from WindowProc on, and m_pfnSuper
// keeps the earlier window procedure. Modal loops share their state through the bits of m_nFlags.
// The inline forwards do not check m_hWnd, so the object needs a window before they are used.
class CDataExchange;
class CDC;
class CFont;
class CMenu;
class CScrollBar;

namespace afx_details {
// CWnd names this function a friend, which gives it access to the protected m_pfnSuper from
// outside the class.
void SetSuperWndProc(CWnd *pWnd, WNDPROC pfnSuper);
// The window whose control notifications are ignored while UpdateData runs.
HWND &LockoutNotifyWindow();
}

// m_nFlags
#define WF_MODALLOOP 0x0002      // currently in a modal loop
// ContinueModal tests this bit, so with the base implementation a modal loop lasts only while it
// is set in m_nFlags.
#define WF_CONTINUEMODAL 0x0004  // the modal loop goes on

// RunModalLoop
#define MLF_NOIDLEMSG 0x0001    // don't send WM_ENTERIDLE messages
#define MLF_NOKICKIDLE 0x0002   // don't send WM_KICKIDLE messages
// The MLF_ values are separate bits to be joined with | for RunModalLoop: MLF_NOIDLEMSG |
// MLF_SHOWONIDLE is 0x0005.
#define MLF_SHOWONIDLE 0x0004   // show the window when the queue first goes idle

class CWnd : public CCmdTarget
{
    DECLARE_DYNAMIC(CWnd)
public:
    // Constructors
    CWnd();
    ~CWnd() override;

    // The nIDorHMenu argument follows CreateWindowEx: a menu handle for a top-level window, the
    // control ID cast to HMENU for a child.
    BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                  int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                  LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                  const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                        CWnd *pParentWnd, UINT nID, void *pContext = nullptr);
    virtual BOOL DestroyWindow();

    // The handle map
    static CWnd *FromHandle(HWND hWnd);
    // Finds only objects that are permanently tied to the handle, so unlike FromHandle it creates
    // no temporary wrapper.
    static CWnd *FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd *pParent);
    HWND UnsubclassWindow();

    // Attributes
    // As in MFC, both may be called through a null pointer.
    operator HWND() const { return GetSafeHwnd(); }
    // Accepting a null object lets optional CWnd arguments be passed straight on:
    // GetNextDlgTabItem, IsChild and MapWindowPoints call it on their pointer without a test of
    // their own.
    HWND GetSafeHwnd() const
    {
        const CWnd *self = this;
        // The empty asm names self as both input and output, so the compiler must treat its value
        // as unknown. Otherwise it could rely on this being non-null, drop the test below and read
        // m_hWnd through a null pointer.
        asm("" : "+r"(self));  // the compiler may not assume that this is never null
        return self ? self->m_hWnd : nullptr;
    }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Returns the previous ID, with 0 also standing for failure.
    int SetDlgCtrlID(int nID) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nID)); }
    // For an owned top-level popup Win32 reports the owner here, not a parent.
    CWnd *GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd *GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    CWnd *GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    // GA_ROOT climbs the parent chain only and ignores owners: from a control in an owned dialog
    // it reaches the dialog, not the window owning it.
    CWnd *GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

    // Texts
    void SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
    // The count includes the terminating null, so a buffer of 10 receives at most 9 characters.
    int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const { return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount); }
    void GetWindowText(CString &rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    void SetFont(CFont *pFont, BOOL bRedraw = TRUE);
    CFont *GetFont() const;

    // Dialog items
    CWnd *GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
    // Hands out the raw handle without involving FromHandle, and stores null when there is no such
    // control.
    void GetDlgItem(int nID, HWND *phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nID); }
    void SetDlgItemText(int nID, LPCWSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, LPWSTR lpStr, int nMaxCount) const { return ::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount); }
    int GetDlgItemText(int nID, CString &rString) const;
    // With bSigned the unsigned argument is shown as a signed number: 0xFFFFFFFF appears as -1, or
    // as 4294967295 when bSigned is FALSE.
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
    // A result of 0 may be the number 0 or text that did not convert; only *lpTrans tells them
    // apart.
    UINT GetDlgItemInt(int nID, BOOL *lpTrans = nullptr, BOOL bSigned = TRUE) const { return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned); }
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    // The result has three values, not two: BST_UNCHECKED (0), BST_CHECKED (1) and
    // BST_INDETERMINATE (2).
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    // Checks one button and clears the rest of the ID range: with 100, 103 and 102, button 102 is
    // checked and 100, 101 and 103 are cleared. The IDs of a group therefore have to be
    // consecutive.
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) { ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton); }
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam); }
    CWnd *GetNextDlgTabItem(CWnd *pWndCtl, BOOL bPrevious = FALSE) const { return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl->GetSafeHwnd(), bPrevious)); }

    // State, position and size
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // Returns whether the window was visible before, not success.
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    // A window with the visible style still counts as invisible while one of its parents is
    // hidden.
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsChild(const CWnd *pWnd) const { return ::IsChild(m_hWnd, pWnd->GetSafeHwnd()); }
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) { ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint); }
    // Turns edges into a position and size: (10, 20, 110, 70) becomes x = 10, y = 20, width 100,
    // height 50.
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) { MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint); }
    BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    // Gives screen coordinates, whereas GetClientRect gives client coordinates with left and top
    // at 0. Convert before using this result to place a child window.
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const;
    // Treats the RECT as two consecutive POINTs, hence the count of 2. A null pwndTo yields a null
    // handle, which means screen coordinates.
    void MapWindowPoints(CWnd *pwndTo, LPRECT lpRect) const { ::MapWindowPoints(m_hWnd, pwndTo->GetSafeHwnd(), reinterpret_cast<LPPOINT>(lpRect), 2); }
    void MapWindowPoints(CWnd *pwndTo, LPPOINT lpPoint, UINT nCount) const { ::MapWindowPoints(m_hWnd, pwndTo->GetSafeHwnd(), lpPoint, nCount); }
    void CenterWindow(CWnd *pAlternateOwner = nullptr);
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

    // Painting
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgnUpdate = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) { return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags); }
    // Turning redrawing back on does not repaint what changed in the meantime, so follow it with
    // Invalidate.
    void SetRedraw(BOOL bRedraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETREDRAW, bRedraw, 0); }
    CDC *GetDC();
    int ReleaseDC(CDC *pDC);
    // TRUE and FALSE match ICON_BIG (1) and ICON_SMALL (0). The result is the previous icon, and
    // the caller remains responsible for destroying icons it created.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) { return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_SETICON, bBigIcon, reinterpret_cast<LPARAM>(hIcon))); }
    HICON GetIcon(BOOL bBigIcon) const { return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, bBigIcon, 0)); }

    // Focus and capture
    CWnd *SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd *GetFocus() { return FromHandle(::GetFocus()); }
    static CWnd *GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    CWnd *SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd *GetCapture() { return FromHandle(::GetCapture()); }

    // Timers and messages
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void(CALLBACK *lpfnTimer)(HWND, UINT, UINT_PTR, DWORD) = nullptr) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer); }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::SendMessageW(m_hWnd, message, wParam, lParam); }
    // Returns before the message is handled, unlike SendMessage, so a pointer in the parameters
    // must stay valid until then; the address of a local variable will not do.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const { return ::PostMessageW(m_hWnd, message, wParam, lParam); }
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);

    // Scroll bars of the window itself
    int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw); }
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    // The result is the scroll box's position, so 0 is an ordinary value and not a sign of
    // failure.
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE) { return ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw); }
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, nBar, bShow); }

    // Data exchange between the controls and the members
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // The base class has no members to exchange; a derived class overrides this to link its
    // controls with its fields, and UpdateData is the way to start it.
    virtual void DoDataExchange(CDataExchange *pDX) { (void)pDX; }

    // Modal loops
    int RunModalLoop(DWORD dwFlags = 0);
    // Virtual, so a derived class can end its loop on a condition of its own.
    virtual BOOL ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }
    virtual void EndModalLoop(int nResult);

    // Message handling
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT *pResult = nullptr);
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG *pMsg);
    virtual void PreSubclassWindow() {}
    // An empty hook for the end of the window's life, where a derived class allocated with new may
    // delete itself.
    virtual void PostNcDestroy() {}
    LRESULT Default();
    // The owner a modal window gets: the top-level window of hParent, or the active window's
    // last active popup; its top-level window is disabled into *pWndTop when given.
    static HWND GetSafeOwner_(HWND hParent, HWND *pWndTop);

    // Default handlers of the ON_WM_ entries: each passes the message on.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // These handlers are not virtual: a derived version is reached through its message map entry,
    // and a function of the same name without an entry is not called for the message.
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO *lpMMI);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnSetFocus(CWnd *pOldWnd);
    afx_msg void OnKillFocus(CWnd *pNewWnd);
    afx_msg UINT OnGetDlgCode();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);

    DECLARE_MESSAGE_MAP()

public:
    HWND m_hWnd;
    UINT m_nFlags;

protected:
    WNDPROC m_pfnSuper;   // the window procedure the window had before MFC subclassed it
    int m_nModalResult;

    friend void afx_details::SetSuperWndProc(CWnd *, WNDPROC);
};

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
LRESULT AfxProcessWndProcException(CException *e, const MSG *pMsg);
// The window that the next window created on this thread is attached to, before its first message.
void AfxHookWindowCreate(CWnd *pWnd);
BOOL AfxUnhookWindowCreate();
// The message being handled on this thread (Default() passes it on).
const MSG *AfxGetCurrentMessage();
BOOL AfxPumpMessage();
BOOL AfxPreTranslateMessage(MSG *pMsg);
