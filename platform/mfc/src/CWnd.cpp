// CWnd: the handle map, subclassing, the window procedure and message routing, modal loops.
#include "afxwin.h"
#include <unordered_map>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

// What MFC keeps in its thread state for windows.
struct WindowThreadState
{
    // Filled by Attach and emptied by Detach; the map does not own the objects.
    std::unordered_map<HWND, CWnd *> permanent;
    MSG lastSentMsg = {};          // the message being handled, for Default()
    CWnd *pWndInit = nullptr;      // the window the hook attaches next
    HHOOK hHookCbt = nullptr;
    HWND hLockoutNotifyWindow = nullptr;  // UpdateData runs: its notifications are ignored
    MSG msgCur = {};               // the message the modal loop pumps
};

WindowThreadState &State()
{
    // One state per thread, so a handle attached on one thread is not found by FromHandlePermanent
    // on another.
    static thread_local WindowThreadState state;
    return state;
}

using TempWindows = afx_details::CTempHandleMap<CWnd, HWND, CWnd, &CWnd::m_hWnd>;

// A window message handler as the signature it was declared with.
union MessageMapFunctions
{
    // OnWndMsg stores the map entry's pointer here and calls it through the member that fits the
    // entry's signature code. A code that does not match the handler's real parameters would call
    // it with the wrong arguments.
    AFX_PMSG pfn;
    LRESULT (CWnd::*pfn_l_w_l)(WPARAM, LPARAM);
    void (CWnd::*pfn_v_v)();
    BOOL (CWnd::*pfn_b_D)(CDC *);
    void (CWnd::*pfn_v_u_ii)(UINT, int, int);
    void (CWnd::*pfn_v_s)(void *);
    void (CWnd::*pfn_v_up)(UINT_PTR);
    void (CWnd::*pfn_v_u_uu)(UINT, UINT, UINT);
    void (CWnd::*pfn_v_u_p)(UINT, CPoint);
    BOOL (CWnd::*pfn_b_u_s_p)(UINT, short, CPoint);
    void (CWnd::*pfn_v_u_u_W)(UINT, UINT, CScrollBar *);
    void (CWnd::*pfn_v_W_p)(CWnd *, CPoint);
    void (CWnd::*pfn_v_b_u)(BOOL, UINT);
    void (CWnd::*pfn_v_W)(CWnd *);
    UINT (CWnd::*pfn_u_v)();
    LRESULT (CWnd::*pfn_l_p)(CPoint);
    int (CWnd::*pfn_i_s)(LPCREATESTRUCT);
    void (CWnd::*pfn_v_u_W_b)(UINT, CWnd *, BOOL);
};

// Attaches the window being created to the CWnd that asked for it, before its first message,
// and routes its messages through AfxWndProc.
LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    WindowThreadState &state = State();
    if (code != HCBT_CREATEWND || !state.pWndInit)
        return CallNextHookEx(state.hHookCbt, code, wParam, lParam);
    auto hWnd = reinterpret_cast<HWND>(wParam);
    CWnd *pWndInit = state.pWndInit;
    // Cleared before anything else runs, so another window created from within this creation is
    // not attached to the same object. The null also tells AfxUnhookWindowCreate that the window
    // was seen.
    state.pWndInit = nullptr;
    // Attaching comes before the switch of procedures, because AfxWndProc finds the object through
    // the map and would treat an unknown handle as a plain window.
    pWndInit->Attach(hWnd);
    pWndInit->PreSubclassWindow();
    auto oldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A class may have AfxWndProc as its own procedure already. Storing that as the one to call
    // next would make DefWindowProc end up in AfxWndProc again without end.
    if (oldWndProc != &AfxWndProc)
        afx_details::SetSuperWndProc(pWndInit, oldWndProc);
    return CallNextHookEx(state.hHookCbt, code, wParam, lParam);
}

// What CException::ReportError shows: the exception's own text, else MFC's internal failure.
void ReportException(CException *e, UINT nType)
{
    wchar_t szMessage[512];
    if (e->GetErrorMessage(szMessage, ARRAYSIZE(szMessage)))
        AfxMessageBox(szMessage, nType);
    else
        AfxMessageBox(AFX_IDP_INTERNAL_FAILURE, nType);
}

// The answer of a message whose handler failed: a window that fails in WM_CREATE is not created,
// a failed WM_PAINT leaves the window validated.
LRESULT FailedMessageResult(const MSG &msg)
{
    if (msg.message == WM_CREATE)
        return -1;
    // An update region that stays invalid would bring WM_PAINT back at once, and the same failure
    // with it.
    if (msg.message == WM_PAINT)
        ::ValidateRect(msg.hwnd, nullptr);
    return 0;
}

// Tells the modal loop whether a message should start another round of idle work. A mouse message
// of the same kind at the same screen point as the last one does not count, so a resting mouse
// causes no idle rounds; neither do painting and the caret timer.
BOOL IsIdleMessage(const MSG &msg)
{
    static thread_local POINT lastMouse = {-1, -1};
    static thread_local UINT lastMouseMessage = 0;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        if (lastMouseMessage == msg.message && lastMouse.x == msg.pt.x && lastMouse.y == msg.pt.y)
            return FALSE;
        lastMouse = msg.pt;
        lastMouseMessage = msg.message;
        return TRUE;
    }
    return msg.message != WM_PAINT && msg.message != 0x0118;  // WM_SYSTIMER (caret blink)
}

} // namespace

namespace afx_details {

void SetSuperWndProc(CWnd *pWnd, WNDPROC pfnSuper)
{
    pWnd->m_pfnSuper = pfnSuper;
}

// Returns a reference, so that UpdateData can set the window and put the earlier value back.
HWND &LockoutNotifyWindow()
{
    return State().hLockoutNotifyWindow;
}

} // namespace afx_details

// Thread state access

void AfxHookWindowCreate(CWnd *pWnd)
{
    WindowThreadState &state = State();
    // The hook is limited to this thread and reused if it is still installed. A call to
    // AfxUnhookWindowCreate must follow the creation, or the next window made on the thread could
    // be attached to pWnd.
    if (!state.hHookCbt)
        state.hHookCbt = SetWindowsHookExW(WH_CBT, CbtFilterHook, nullptr, GetCurrentThreadId());
    if (!state.hHookCbt)
        AfxThrowMemoryException();
    state.pWndInit = pWnd;
}

// FALSE when the window was never created (the hook did not see it).
BOOL AfxUnhookWindowCreate()
{
    WindowThreadState &state = State();
    if (state.hHookCbt) {
        UnhookWindowsHookEx(state.hHookCbt);
        state.hHookCbt = nullptr;
    }
    // The hook clears pWndInit when it attaches a window, so a pointer left here means that none
    // came. It is dropped so that a later creation cannot pick it up.
    if (state.pWndInit) {
        state.pWndInit = nullptr;
        return FALSE;
    }
    return TRUE;
}

const MSG *AfxGetCurrentMessage()
{
    // Points at the live record of the thread, which AfxCallWndProc changes with each message;
    // copy it to keep it beyond the handler.
    return &State().lastSentMsg;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    // Handles without an attached object on this thread, for instance after Detach, get the
    // system's default handling.
    if (!pWnd)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    WindowThreadState &state = State();
    MSG oldState = state.lastSentMsg;  // messages nest
    state.lastSentMsg.hwnd = hWnd;
    state.lastSentMsg.message = nMsg;
    state.lastSentMsg.wParam = wParam;
    state.lastSentMsg.lParam = lParam;
    LRESULT lResult;
    try {
        lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException *e) {
        lResult = AfxProcessWndProcException(e, &state.lastSentMsg);
    } catch (...) {
        // No C++ exception may unwind through the system's frames: the message fails instead.
        AfxMessageBox(AFX_IDP_INTERNAL_FAILURE, MB_ICONSTOP);
        lResult = FailedMessageResult(state.lastSentMsg);
    }
    // A handler may send messages that pass through here as well. Restoring the outer message lets
    // a later Default() in that handler use its own parameters. pWnd is not touched after
    // WindowProc, since the object may have deleted itself in PostNcDestroy.
    state.lastSentMsg = oldState;
    return lResult;
}

// An MFC exception must not unwind through the system's frames: it ends at the window procedure.
// The user learns of it (unless it is a CUserException, reported already) and the message fails.
LRESULT AfxProcessWndProcException(CException *e, const MSG *pMsg)
{
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException)))
        ReportException(e, MB_ICONSTOP);
    // The exception ends here, so this function has to release it, after its text has been shown.
    e->Delete();
    return FailedMessageResult(*pMsg);
}

BOOL AfxPumpMessage()
{
    // The message stays in the thread state after dispatch, where RunModalLoop inspects it. FALSE
    // means that WM_QUIT was taken from the queue.
    MSG &msg = State().msgCur;
    if (!::GetMessageW(&msg, nullptr, 0, 0))
        return FALSE;
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

// Without a main window of its own (a DLL), the whole chain up to the top-level window is asked.
BOOL AfxPreTranslateMessage(MSG *pMsg)
{
    return CWnd::WalkPreTranslateTree(nullptr, pMsg);
}

// CWnd

CWnd::CWnd() : m_hWnd(nullptr), m_nFlags(0), m_pfnSuper(nullptr), m_nModalResult(0) {}

CWnd::~CWnd()
{
    // Objects that merely wrap a handle are not in the permanent map and leave the window alone.
    // The derived part is already destroyed at this point, so virtual calls made during the
    // destruction reach CWnd's own versions.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this)
        DestroyWindow();
}

// WM_NCDESTROY is the one message CWnd maps itself. The other On... handlers run when a derived
// class maps their message; unmapped messages go straight to DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd *CWnd::FromHandle(HWND hWnd)
{
    // Attached objects take precedence; for other windows a temporary wrapper is returned, which
    // callers should not keep.
    CWnd *pWnd = FromHandlePermanent(hWnd);
    return pWnd ? pWnd : TempWindows::FromHandle(hWnd);
}

CWnd *CWnd::FromHandlePermanent(HWND hWnd)
{
    auto &map = State().permanent;
    auto found = map.find(hWnd);
    return found == map.end() ? nullptr : found->second;
}

BOOL CWnd::Attach(HWND hWndNew)
{
    // An object holds one window at a time, so a second Attach fails until Detach has run.
    if (!hWndNew || m_hWnd)
        return FALSE;
    State().permanent[hWndNew] = this;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        auto &map = State().permanent;
        auto found = map.find(hWnd);
        // The entry goes only if it still names this object; the handle may meanwhile belong to
        // another one. The window itself lives on, and its handle is returned to the caller.
        if (found != map.end() && found->second == this)
            map.erase(found);
    }
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    // Runs with m_hWnd set but before messages arrive at this object, so an override can prepare
    // itself using the handle.
    PreSubclassWindow();
    auto oldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A null previous procedure means the switch failed; Detach undoes the attachment so that the
    // object can be used again.
    if (!oldWndProc) {
        Detach();
        return FALSE;
    }
    if (oldWndProc != &AfxWndProc)
        m_pfnSuper = oldWndProc;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent)
{
    HWND hWndControl = ::GetDlgItem(pParent->GetSafeHwnd(), nID);
    return hWndControl && SubclassWindow(hWndControl);
}

HWND CWnd::UnsubclassWindow()
{
    // The old procedure goes back while m_hWnd is still set, as Detach clears it. Afterwards the
    // window continues without this object.
    if (m_pfnSuper)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam)
{
    // The hook attaches this object inside CreateWindowExW, so messages sent during creation,
    // WM_CREATE among them, already reach its handlers.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                                  nHeight, hWndParent, nIDorHMenu, AfxGetInstanceHandle(), lpParam);
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();  // the window was not created: let the object clean up
    return hWnd != nullptr && hWnd == m_hWnd;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam)
{
    // The rectangle holds corners, the system wants a size: left 10 and right 110 give a width of
    // 100. For a child window the menu parameter carries the control id.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd->GetSafeHwnd(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                  CWnd *pParentWnd, UINT nID, void *)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    HWND hWnd = m_hWnd;
    // Asked before the destruction, because OnNcDestroy takes the handle out of the map.
    BOOL permanent = FromHandlePermanent(hWnd) == this;
    BOOL result = ::DestroyWindow(hWnd);
    // A window that MFC did not subclass never sees WM_NCDESTROY here: forget it now.
    if (!permanent)
        m_hWnd = nullptr;
    else if (result && m_hWnd == hWnd)
        Detach();
    return result;
}

void CWnd::GetWindowText(CString &rString) const
{
    // The reported length can exceed the real one, so the buffer is sized for it and ReleaseBuffer
    // then cuts at the terminator. The + 1 counts the terminator, which has its place behind the
    // string's nLen characters.
    int nLen = ::GetWindowTextLengthW(m_hWnd);
    ::GetWindowTextW(m_hWnd, rString.GetBufferSetLength(nLen), nLen + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString &rString) const
{
    // Emptied first, so a missing control yields an empty string and 0.
    rString.Empty();
    HWND hWnd = ::GetDlgItem(m_hWnd, nID);
    if (hWnd)
        FromHandle(hWnd)->GetWindowText(rString);
    return rString.GetLength();
}

int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    // Tries the ids in sequence, so the buttons of a group need ids within this range; 0 means
    // none is checked.
    for (int nID = nIDFirstButton; nID <= nIDLastButton; nID++)
        if (IsDlgButtonChecked(nID))
            return nID;
    return 0;
}

void CWnd::SetFont(CFont *pFont, BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont->GetSafeHandle()), bRedraw);
}

CFont *CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
}

// Changes the style bits; with nFlags the frame is recomputed as SetWindowPos does it.
static BOOL ModifyWindowLong(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(hWnd, nStyleOffset));
    // Removing comes before adding, so a bit named in both ends up set: style 6 with 2 removed and
    // 1 added becomes 5.
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    // FALSE says that nothing had to change, not that the call failed.
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLongW(hWnd, nStyleOffset, static_cast<LONG>(dwNewStyle));
    if (nFlags != 0)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyWindowLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyWindowLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

// Pointer values 0 to 2, -1 and -2 are passed on as handles, since reading m_hWnd through them
// would access invalid memory. Other pointers must refer to real CWnd objects.
BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // &wndTop and friends are handles cast to pointers, as in MFC.
    auto after = reinterpret_cast<UINT_PTR>(pWndInsertAfter) <= 2 ||
                         reinterpret_cast<INT_PTR>(pWndInsertAfter) == -1 ||
                         reinterpret_cast<INT_PTR>(pWndInsertAfter) == -2
                     ? reinterpret_cast<HWND>(const_cast<CWnd *>(pWndInsertAfter))
                     : pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

// A RECT is laid out as two POINTs, left/top and right/bottom, so converting both corners converts
// the rectangle.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

// Centres over the owner (or the given window), or over the work area when there is none.
void CWnd::CenterWindow(CWnd *pAlternateOwner)
{
    DWORD dwStyle = GetStyle();
    HWND hWndCenter = pAlternateOwner->GetSafeHwnd();
    // Without a given window, a child is centred over its parent and a top-level window over its
    // owner.
    if (!hWndCenter)
        hWndCenter = (dwStyle & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    CRect rcDlg;
    GetWindowRect(&rcDlg);
    CRect rcArea, rcCenter;
    MONITORINFO mi = {sizeof mi};
    HMONITOR monitor = ::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
    ::GetMonitorInfoW(monitor, &mi);
    rcArea = mi.rcWork;
    // A child is positioned in its parent's client coordinates, so both the area and the centre
    // rectangle are brought into that system; top-level windows use screen coordinates.
    if (dwStyle & WS_CHILD) {
        ::GetClientRect(::GetParent(m_hWnd), &rcArea);
        ::GetClientRect(hWndCenter, &rcCenter);
        ::MapWindowPoints(hWndCenter, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rcCenter), 2);
    } else if (hWndCenter && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter)) {
        ::GetWindowRect(hWndCenter, &rcCenter);
    } else {
        // A hidden or minimized owner has no useful position, so the work area of the monitor
        // takes its place.
        rcCenter = rcArea;
    }
    // For a centre rectangle from 100 to 500 and a window 200 wide, the left edge is 300 - 100 =
    // 200.
    int xLeft = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
    int yTop = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
    // The right edge is checked before the left one, so a window wider than the area keeps its
    // left side in view: in an area from 0 to 300, a width of 400 gives -100 first and then 0. The
    // vertical checks follow the same order for the top.
    if (xLeft + rcDlg.Width() > rcArea.right)
        xLeft = rcArea.right - rcDlg.Width();
    if (xLeft < rcArea.left)
        xLeft = rcArea.left;
    if (yTop + rcDlg.Height() > rcArea.bottom)
        yTop = rcArea.bottom - rcDlg.Height();
    if (yTop < rcArea.top)
        yTop = rcArea.top;
    // SWP_NOSIZE makes the system ignore the two -1 sizes.
    SetWindowPos(nullptr, xLeft, yTop, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CDC *CWnd::GetDC()
{
    // The context stays in use until ReleaseDC hands it back for the same window.
    return CDC::FromHandle(::GetDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC *pDC)
{
    return ::ReleaseDC(m_hWnd, pDC->GetSafeHdc());
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    for (HWND hWndChild = ::GetTopWindow(m_hWnd); hWndChild; hWndChild = ::GetNextWindow(hWndChild, GW_HWNDNEXT)) {
        ::SendMessageW(hWndChild, message, wParam, lParam);
        // A child receives the message before its own children do. FromHandle supplies an object
        // even for windows that were never attached, so the descent does not stop at them.
        if (bDeep && ::GetTopWindow(hWndChild))
            FromHandle(hWndChild)->SendMessageToDescendants(message, wParam, lParam, bDeep);
    }
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    // The system rejects the structure unless cbSize holds its size, so callers need not set it.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// Data exchange

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    // Control notifications are not dispatched while the controls are being set; the lockout ends
    // also when a foreign exception leaves the exchange.
    struct NotifyLockout
    {
        // A reference to the thread's lockout window, with its earlier value beside it. If an
        // exchange on one window starts one on another, the inner end restores the outer lockout
        // instead of clearing it. The destructor does this on normal return and on an exception
        // alike.
        HWND &window = afx_details::LockoutNotifyWindow();
        HWND before = window;
        ~NotifyLockout() { window = before; }
    } lockout;
    lockout.window = m_hWnd;
    try {
        // Failed validation leaves the exchange as a CUserException, which turns into FALSE below.
        DoDataExchange(&dx);
        return TRUE;
    } catch (CUserException *e) {
        e->Delete();  // the user was told already
    } catch (CException *e) {
        ReportException(e, MB_ICONEXCLAMATION);  // a failure of the program, not of the input
        e->Delete();
    }
    return FALSE;
}

// Modal loops

int CWnd::RunModalLoop(DWORD dwFlags)
{
    // The loop alternates between two phases: idle work while the queue is empty, then pumping
    // until it is empty again. It starts with bIdle set, so a window waiting to be shown appears
    // as soon as no message is pending.
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    // WF_CONTINUEMODAL keeps the loop running until EndModalLoop clears it; WF_MODALLOOP stays set
    // until the loop itself leaves.
    m_nFlags |= (WF_MODALLOOP | WF_CONTINUEMODAL);
    MSG *pMsg = &State().msgCur;

    for (;;) {
        // Idle work while the queue is empty: show the window, tell the parent.
        while (bIdle && !::PeekMessageW(pMsg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (bShowIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // The parent hears of idling once per idle period, as lIdleCount rises with the first
            // WM_KICKIDLE and goes back to 0 with the next message that counts for idling.
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent && lIdleCount == 0)
                ::SendMessageW(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            // A zero answer to WM_KICKIDLE means no more idle work is wanted; the loop then blocks
            // in AfxPumpMessage instead of spinning.
            if ((dwFlags & MLF_NOKICKIDLE) || !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, lIdleCount++))
                bIdle = FALSE;
        }
        do {
            // WM_QUIT has been consumed here, so it is posted again for the enclosing loop, which
            // has to end too. The result -1 marks this exit.
            if (!AfxPumpMessage()) {
                ::PostQuitMessage(0);
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return -1;
            }
            // A queue that never runs empty would keep the window hidden, so a system timer or a
            // system key shows it as well.
            if (bShowIdle && (pMsg->message == 0x118 || pMsg->message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // Checked after each pumped message, so a handler that calls EndModalLoop ends the
            // loop before another message is taken.
            if (!ContinueModal()) {
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                return m_nModalResult;
            }
            if (IsIdleMessage(*pMsg)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageW(pMsg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

void CWnd::EndModalLoop(int nResult)
{
    // The result is stored before the flag is cleared, since the loop returns m_nModalResult once
    // it sees the flag gone.
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        PostMessage(WM_NULL);  // wakes the loop up
    }
}

// Message handling

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    // FALSE from OnWndMsg means that no handler took the message, and only then does the default
    // procedure run. Handlers that want the default behaviour too call Default() themselves.
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window passes messages to the procedure it had before, so a standard control
    // keeps its built-in behaviour.
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Uses the message as it arrived, so changes a handler makes to its own parameters have no
    // effect here.
    const MSG &msg = State().lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG *)
{
    return FALSE;
}

// Asks every MFC window from the message's window up to (not including) hWndStop.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG *pMsg)
{
    // GetParent returns the owner for an owned popup, so the walk also passes from a dialog to its
    // owner. The first window that returns TRUE ends it, and AfxPumpMessage then does not dispatch
    // the message.
    for (HWND hWnd = pMsg->hwnd; hWnd && hWnd != hWndStop; hWnd = ::GetParent(hWnd)) {
        CWnd *pWnd = FromHandlePermanent(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the id, the high word the notification code: 0x03000065 means id 101 with
    // code 0x0300. lParam holds the control's handle and is 0 for menus and accelerators.
    UINT nID = LOWORD(wParam);
    auto hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl) {
        if (nID == 0)
            return FALSE;
        nCode = CN_COMMAND;  // menu or accelerator
    } else {
        if (afx_details::LockoutNotifyWindow() == m_hWnd)
            return TRUE;  // UpdateData runs: ignored
        if (ReflectLastMsg(hWndCtrl))
            return TRUE;  // the control handled it itself
        // Tested after the reflection, so that a control without an id can still handle its own
        // notification.
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *pResult)
{
    auto pNMHDR = reinterpret_cast<NMHDR *>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    UINT nID = static_cast<UINT>(::GetDlgCtrlID(hWndCtrl));  // the id the control has now
    int nCode = pNMHDR->code;
    if (afx_details::LockoutNotifyWindow() == m_hWnd)
        return TRUE;
    if (ReflectLastMsg(hWndCtrl, pResult))
        return TRUE;
    AFX_NOTIFY notify;
    notify.pResult = pResult;
    notify.pNMHDR = pNMHDR;
    // The code goes into the low word and WM_NOTIFY into the high word, which keeps these entries
    // apart from WM_COMMAND codes. Only 16 bits of the code remain: NM_CLICK, -2, becomes
    // 0x004EFFFE.
    return OnCmdMsg(nID, MAKELONG(nCode, WM_NOTIFY), &notify, nullptr);
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT *pResult)
{
    CWnd *pWnd = FromHandlePermanent(hWndChild);
    if (!pWnd)
        return FALSE;
    // Takes the message from the thread state, so this works only while the parent is handling the
    // notification to be reflected.
    const MSG &msg = State().lastSentMsg;
    return pWnd->OnChildNotify(msg.message, msg.wParam, msg.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// The parent's notification handed to the control's own map as WM_REFLECT_BASE + message.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult)
{
    switch (message) {
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        // The qualified call bypasses overrides of OnCmdMsg, so a reflected notification is looked
        // up by CWnd's own routing and not redirected by a derived class. The id is 0 because the
        // control is handling its own message.
        if (CWnd::OnCmdMsg(0, MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        auto pNMHDR = reinterpret_cast<NMHDR *>(lParam);
        AFX_NOTIFY notify;
        notify.pResult = pResult;
        notify.pNMHDR = pNMHDR;
        return CWnd::OnCmdMsg(0, MAKELONG(pNMHDR->code, WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_PARENTNOTIFY:
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    default:
        // The colour messages have consecutive numbers, so one range check covers them.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
        return FALSE;
    }
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        // A command that nobody handles returns FALSE and so reaches DefWindowProc; a handled one
        // is answered with 1.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto pNMHDR = reinterpret_cast<NMHDR *>(lParam);
        if (!pNMHDR->hwndFrom || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
        if (pResult)
            *pResult = lResult;
        return TRUE;
    }

    const AFX_MSGMAP_ENTRY *lpEntry = nullptr;
    // The search starts at the map of the object's own class and moves to the base classes. The
    // first match ends it, so a derived class's entry hides the one below it.
    for (const AFX_MSGMAP *pMap = GetMessageMap(); pMap && !lpEntry; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        if (message < 0xC000) {
            lpEntry = AfxFindMessageEntry(pMap->lpEntries, message, 0, 0);
            continue;
        }
        // Registered messages get their number at run time, so their entries share the message
        // value 0xC000 and keep in nSig a pointer to the variable with the real number. A mismatch
        // continues with the entry behind it.
        for (const AFX_MSGMAP_ENTRY *e = pMap->lpEntries; (e = AfxFindMessageEntry(e, 0xC000, 0, 0)) != nullptr; e++)
            if (*reinterpret_cast<const UINT *>(e->nSig) == message) {
                lpEntry = e;
                break;
            }
    }
    if (!lpEntry)
        return FALSE;

    MessageMapFunctions mmf;
    mmf.pfn = lpEntry->pfn;
    // For a registered message nSig is that pointer and not a signature code, so such handlers
    // must take WPARAM and LPARAM and return LRESULT.
    UINT_PTR nSig = message >= 0xC000 ? static_cast<UINT_PTR>(AfxSig_l_w_l) : lpEntry->nSig;
    switch (nSig) {
    case AfxSig_l_w_l:
        lResult = (this->*mmf.pfn_l_w_l)(wParam, lParam);
        break;
    case AfxSig_v_v_v:
        (this->*mmf.pfn_v_v)();
        break;
    case AfxSig_b_D_v:
        lResult = (this->*mmf.pfn_b_D)(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        break;
    // The casts to short keep the sign: 0xFFFB arrives as -5, not as 65531.
    case AfxSig_v_u_ii:
        (this->*mmf.pfn_v_u_ii)(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        break;
    case AfxSig_v_v_s:
        (this->*mmf.pfn_v_s)(reinterpret_cast<void *>(lParam));
        break;
    case AfxSig_v_up_v:
        (this->*mmf.pfn_v_up)(wParam);
        break;
    case AfxSig_v_u_uu:
        (this->*mmf.pfn_v_u_uu)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_v_u_p:
        (this->*mmf.pfn_v_u_p)(static_cast<UINT>(wParam), CPoint(lParam));
        break;
    case AfxSig_b_u_s_p:
        lResult = (this->*mmf.pfn_b_u_s_p)(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), CPoint(lParam));
        break;
    case AfxSig_v_u_u_W:
        (this->*mmf.pfn_v_u_u_W)(LOWORD(wParam), HIWORD(wParam),
                                  reinterpret_cast<CScrollBar *>(FromHandle(reinterpret_cast<HWND>(lParam))));
        break;
    case AfxSig_v_W_p:
        (this->*mmf.pfn_v_W_p)(FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam));
        break;
    case AfxSig_v_b_u:
        (this->*mmf.pfn_v_b_u)(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        break;
    case AfxSig_v_W:
        (this->*mmf.pfn_v_W)(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case AfxSig_u_v_v:
        lResult = (this->*mmf.pfn_u_v)();
        break;
    case AfxSig_l_p:
        lResult = (this->*mmf.pfn_l_p)(CPoint(lParam));
        break;
    case AfxSig_i_v_s:
        lResult = (this->*mmf.pfn_i_s)(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case AfxSig_v_u_W_b:
        (this->*mmf.pfn_v_u_W_b)(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
        break;
    // A signature without a case counts as unhandled; a new kind of handler needs a union member
    // and a case here.
    default:
        return FALSE;
    }
    // Handlers without a return value leave the 0 set at the start, and the message still counts
    // as handled.
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// The owner of a modal window: never a child window; without a parent, the active window's last
// active popup (what a DLL's CWinThread::GetMainWnd falls back to).
HWND CWnd::GetSafeOwner_(HWND hParent, HWND *pWndTop)
{
    HWND hWnd = hParent ? hParent : ::GetActiveWindow();
    while (hWnd && (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);
    HWND hWndTop = hWnd;
    for (HWND hWndTemp = hWnd; hWndTemp; hWndTemp = ::GetParent(hWndTemp))
        hWndTop = hWndTemp;
    // Applies only if the caller named no parent, so an explicit one is not replaced by a popup of
    // its own.
    if (!hParent && hWnd)
        hWnd = ::GetLastActivePopup(hWnd);
    // A top-level window other than the owner is disabled as well, so the user cannot work in it
    // during the modal state. Its handle goes back through pWndTop, and the caller must enable it
    // again; null means there is nothing to undo.
    if (pWndTop) {
        if (hWndTop && ::IsWindowEnabled(hWndTop) && hWndTop != hWnd) {
            *pWndTop = hWndTop;
            ::EnableWindow(hWndTop, FALSE);
        } else {
            *pWndTop = nullptr;
        }
    }
    return hWnd;
}

// Default handlers

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These base versions ignore their parameters, because Default() takes the message from the thread
// state. An override that calls them therefore passes on the original message.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO *) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd *) { Default(); }
void CWnd::OnKillFocus(CWnd *) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }

// The last message of a window: pass it on, give the window its original procedure back and
// forget the handle; then the object may clean itself up.
void CWnd::OnNcDestroy()
{
    auto pfnWndProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
    Default();
    // The window's procedure is put back only if it did not change during Default(); a different
    // one means other code has already replaced it, and overwriting would undo that.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == pfnWndProc && m_pfnSuper)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    // Comes last, because an override may delete the object here; no member may be used
    // afterwards.
    PostNcDestroy();
}
