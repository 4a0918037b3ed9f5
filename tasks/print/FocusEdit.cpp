/*
 * Runs one in-place edit from opening to closing and passes its text to a FocusEditValue.
 * mbBeginEdit resets the state, creates the window and posts a command by which the editor takes
 * the focus. Typing restarts a timer that applies the text after a pause, while Enter, loss of
 * focus or a handled Esc ends in mvCommit. m_bClosing makes that end happen once per opening. A
 * thread hook, present while the window is, notes class-name requests so that the handler can tell
 * how one arrived.
 */
#include "FocusEdit.h"
#include <CDPIHelper.h>

const UINT WM_GET_HWNDCLASSNAME = RegisterWindowMessageW(L"WM_GET_HWNDCLASSNAME");

namespace {

// The class-name request that this thread is sending to one of its own windows right now. The hook
// of sent messages sees every send just before its window procedure does, and never a posted message.
struct SentRequest
{
    HWND hwnd;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local SentRequest t_sentRequest = {};

LRESULT CALLBACK NoteSentRequest(int code, WPARAM fromThisThread, LPARAM lParam)
{
    const auto *message = reinterpret_cast<const CWPSTRUCT *>(lParam);
    // A send from another thread clears the note, so an older one of this thread cannot stand in
    // for it.
    if (code == HC_ACTION && message->message == WM_GET_HWNDCLASSNAME)
        t_sentRequest = fromThisThread ? SentRequest{message->hwnd, message->wParam, message->lParam} : SentRequest{};
    return CallNextHookEx(nullptr, code, fromThisThread, lParam);
}

// True, once, when the request being handled was sent by this thread itself.
bool TakeSentRequest(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    SentRequest sent = t_sentRequest;
    t_sentRequest = {};
    // ISMEX_NOSEND also holds for posted messages; the match with the noted send rules those out.
    return InSendMessageEx(nullptr) == ISMEX_NOSEND && sent.hwnd == hwnd && sent.wParam == wParam &&
        sent.lParam == lParam;
}

} // namespace

bool FocusEditValue::mbFilterChar(UINT, UINT, UINT)
{
    return false;
}

bool FocusEditValue::mbHandleKey(UINT, UINT, UINT)
{
    return false;
}

bool FocusEditValue::mbHasBorder()
{
    return true;
}

bool FocusEditValue::mbIsMultiLine()
{
    return false;
}

void FocusEditValue::mvOnPaste()
{
}

IMPLEMENT_DYNAMIC(FocusEdit, CEdit)

BEGIN_MESSAGE_MAP(FocusEdit, CEdit)
    ON_CONTROL_REFLECT(EN_CHANGE, &FocusEdit::OnChange)
    ON_WM_ACTIVATE()
    ON_WM_KILLFOCUS()
    ON_COMMAND(FocusEdit::FocusCommandId, &FocusEdit::OnFocusCommand)
    ON_WM_GETDLGCODE()
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_REGISTERED_MESSAGE(WM_GET_HWNDCLASSNAME, &FocusEdit::OnGetHwndClassName)
    ON_WM_TIMER()
END_MESSAGE_MAP()

FocusEdit::~FocusEdit()
{
    // The value may be gone with its owner: nothing more is handed to it.
    m_bClosing = true;
    if (m_hWnd)
        DestroyWindow();
}

bool FocusEdit::mbBeginEdit(FocusEditValue *pValue, const RECT &rect, CWnd *pParent, UINT nID, bool bApplyAfterIdle,
                            bool bWiden, bool bApplyOnClose)
{
    if (!pValue || !pParent)
        return false;
    m_pValue = pValue;
    m_bApplyAfterIdle = bApplyAfterIdle;
    m_bApplyOnClose = bApplyOnClose;
    m_bClosing = false;
    m_bDiscard = false;
    CRect cell(rect);
    int minWidth = CDPIHelper::get()->scaleX(20);
    if (bWiden && cell.Width() < minWidth)
        cell.right = cell.left + minWidth;
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    if (pValue->mbHasBorder())
        style |= WS_BORDER;
    if (pValue->mbIsMultiLine())
        style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (pValue->mbIsReadOnly(this))
        style |= ES_READONLY;
    // The former editor window must be gone by now, as Create needs an object with no window
    // attached.
    if (!Create(style, cell, pParent, nID)) {
        m_bClosing = true;
        return false;
    }
    if (!m_hSendHook)
        m_hSendHook = SetWindowsHookExW(WH_CALLWNDPROC, NoteSentRequest, nullptr, GetCurrentThreadId());
    SetWindowText(pValue->msGetValue(this));
    SendMessage(WM_SETFONT, pParent->SendMessage(WM_GETFONT), TRUE);
    ShowWindow(SW_SHOW);
    SetSel(0, -1);
    PostMessage(WM_COMMAND, FocusCommandId);
    return true;
}

void FocusEdit::mvCommit()
{
    if (m_bClosing)
        return;
    // Set before anything else: destroying the focused window sends WM_KILLFOCUS, whose handler
    // calls this method again.
    m_bClosing = true;
    if (m_bApplyOnClose && !m_bDiscard && m_pValue)
        m_pValue->mvSetValue(this, msGetText());
    DestroyWindow();
}

void FocusEdit::PostNcDestroy()
{
    if (m_hSendHook)
        UnhookWindowsHookEx(m_hSendHook);
    m_hSendHook = nullptr;
}

CString FocusEdit::msGetText() const
{
    CString text;
    GetWindowText(text);
    return text;
}

BOOL FocusEdit::PreTranslateMessage(MSG *pMsg)
{
    // Enter is taken here before the dialog's key handling can turn it into a press of the default
    // button.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        mvCommit();
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

LRESULT FocusEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CEdit::WindowProc(message, wParam, lParam);
    if (message == WM_PASTE && m_pValue)
        m_pValue->mvOnPaste();
    return result;
}

void FocusEdit::OnChange()
{
    // Each change starts the wait anew: with changes at 0 and 300 ms, the text is applied at about
    // 800 ms.
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = SetTimer(IdleTimerId, IdleDelay);
}

void FocusEdit::OnActivate(UINT, CWnd *, BOOL)
{
    Default();
}

void FocusEdit::OnKillFocus(CWnd *)
{
    // The edit control finishes its own handling first, as mvCommit destroys the window.
    Default();
    mvCommit();
}

void FocusEdit::OnFocusCommand()
{
    SetFocus();
}

UINT FocusEdit::OnGetDlgCode()
{
    // Without this flag the dialog would use Tab, Esc and the arrows itself and OnKeyDown would
    // not see them.
    return static_cast<UINT>(Default()) | DLGC_WANTALLKEYS;
}

void FocusEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_RETURN) {
        mvCommit();
        return;
    }
    if (m_pValue && m_pValue->mbFilterChar(nChar, nRepCnt, nFlags))
        return;
    Default();
}

void FocusEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Set before the value sees the key: its Esc handling may move the focus, and the commit that
    // this causes must already know to discard. Text that the timer applied earlier is not undone
    // here; that is left to the value.
    m_bDiscard = nChar == VK_ESCAPE;
    bool handled = m_pValue && m_pValue->mbHandleKey(nChar, nRepCnt, nFlags);
    if (handled && m_bDiscard) {
        // The value has put its own text back: close without applying the typed one.
        mvCommit();
        return;
    }
    m_bDiscard = false;
    if (!handled)
        Default();
}

// Answers only a send of this thread: the pointer of a posted request, or of one from another
// thread, may belong to another process or be gone, and is never written through.
LRESULT FocusEdit::OnGetHwndClassName(WPARAM wParam, LPARAM lParam)
{
    if (!TakeSentRequest(m_hWnd, wParam, lParam))
        return EACCES;
    static const wchar_t Name[] = L"FocusEdit";
    auto *buffer = reinterpret_cast<wchar_t *>(wParam);
    size_t size = static_cast<size_t>(lParam);
    if (!buffer || size == 0)
        return EINVAL;
    // The size counts characters including the terminator: the name needs 10, so a size of 9 gives
    // an empty string and ERANGE.
    if (size < _countof(Name)) {
        buffer[0] = L'\0';
        return ERANGE;
    }
    wmemcpy(buffer, Name, _countof(Name));
    return 0;
}

void FocusEdit::OnTimer(UINT_PTR nIDEvent)
{
    Default();
    if (nIDEvent != IdleTimerId)
        return;
    // SetTimer repeats until killed; this way one pause applies the text once, and the editor
    // stays open.
    KillTimer(IdleTimerId);
    m_nTimer = 0;
    if (m_bApplyAfterIdle && m_pValue)
        m_pValue->mvSetValue(this, msGetText());
}
