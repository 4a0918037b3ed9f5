/*
 * Keeps an unattended CAD process from hanging on a dialog. A worker thread repeatedly walks the
 * top-level windows, picks those of the watched process and posts the answer that geWatchdogAnswer
 * chooses from the titles. If no stop arrives before the passes run out, it kills the process.
 * mvStart and mvStop bracket the guarded work, and the watched process and sleeper must outlive
 * the thread.
 */
#include "DialogWatchdog.h"
#include <afxmt.h>
#include <afxwin.h>

// Atomic because the watchdog thread sets it while other threads may read it; mvStart clears it.
std::atomic<bool> zmbProductTypeErrorDetected{false};

namespace
{
constexpr int kTitleChars = 258;

bool startsWith(const CString &text, const wchar_t *prefix)
{
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

bool endsWith(const CString &text, const wchar_t *suffix)
{
    int length = static_cast<int>(wcslen(suffix));
    return text.GetLength() >= length && text.Right(length) == suffix;
}

CString titleOf(HWND window)
{
    wchar_t title[kTitleChars + 1] = {};
    if (window)
        GetWindowTextW(window, title, kTitleChars + 1);
    return title;
}

// Posted, not sent, so a window that no longer handles messages cannot block the watchdog.
void postKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 0);
    PostMessageW(window, WM_KEYUP, key, 0);
}

struct WalkState
{
    DWORD processId;
};

// Returns TRUE in every case, so the walk goes on and one pass can answer several dialogs. Windows
// of other processes are skipped, even with a matching title.
BOOL CALLBACK answerWindow(HWND window, LPARAM param)
{
    const WalkState &state = *reinterpret_cast<const WalkState *>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != state.processId)
        return TRUE;
    CString title = titleOf(window);
    if (title.IsEmpty())
        return TRUE;
    bool productTypeError = false;
    switch (geWatchdogAnswer(title, titleOf(GetParent(window)), productTypeError))
    {
    case WatchdogAnswer::Enter:
        postKey(window, VK_RETURN);
        break;
    case WatchdogAnswer::Escape:
        postKey(window, VK_ESCAPE);
        break;
    case WatchdogAnswer::Close:
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case WatchdogAnswer::None:
        break;
    }
    if (productTypeError)
        zmbProductTypeErrorDetected = true;
    return TRUE;
}
} // namespace

// The order of the tests counts: a title starting with "Kadrix" is answered by the first and does
// not reach the last. productTypeError is only ever set here, so the caller must start it as
// false.
WatchdogAnswer geWatchdogAnswer(const CString &title, const CString &parentTitle, bool &productTypeError)
{
    if (startsWith(title, L"Kadrix") || title.Find(L"Krdx.exe") >= 0)
        return WatchdogAnswer::Enter;
    if (title == L"Formwick")
        return startsWith(parentTitle, L"Kadrix") ? WatchdogAnswer::Escape : WatchdogAnswer::None;
    if (title == L"Microsoft Visual Basic")
        return WatchdogAnswer::Enter;
    if (startsWith(title, L"Microsoft Visual Basic [break]"))
        return WatchdogAnswer::Close;
    if (endsWith(title, L"Kadrix Task Scheduler"))
    {
        productTypeError = true;
        return WatchdogAnswer::Enter;
    }
    return WatchdogAnswer::None;
}

DialogWatchdog::DialogWatchdog(const CadProcess &process, Sleeper &sleeper) : m_process(process), m_sleeper(sleeper)
{
}

DialogWatchdog::~DialogWatchdog()
{
    mvStop();
}

void DialogWatchdog::mvStart()
{
    zmbProductTypeErrorDetected = false;
    mvStop();
    // Created before the thread, because mvRun reads the event at once.
    m_stop = std::make_unique<CEvent>();
    // Suspended and kept: the handle must outlive a thread that ends on its own.
    m_thread = AfxBeginThread(guWatchdogThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!m_thread)
        return;
    m_thread->m_bAutoDelete = FALSE;
    m_thread->ResumeThread();
}

// Waits without limit for the thread, so it must not be called from the watchdog thread itself.
// The event is freed last, since the thread waits on its handle until it ends. Without an event
// there is nothing to stop, which makes repeated calls harmless.
void DialogWatchdog::mvStop()
{
    if (!m_stop)
        return;
    m_stop->SetEvent();
    if (m_thread)
    {
        WaitForSingleObject(m_thread->m_hThread, INFINITE);
        delete m_thread;
        m_thread = nullptr;
    }
    m_stop.reset();
}

UINT __cdecl DialogWatchdog::guWatchdogThreadProc(LPVOID watchdog)
{
    static_cast<DialogWatchdog *>(watchdog)->mvRun();
    return 0;
}

void DialogWatchdog::mvRun()
{
    HANDLE stop = *m_stop;
    // A stop set before the thread got to run ends it without touching a window.
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
        return;
    for (int pass = 0; pass < kPolls; ++pass)
    {
        mvAnswerWindows();
        if (m_sleeper.mbWaitForEvent(stop, kPollInterval))
            return;
    }
    // Still busy after about half an hour: end the process so that the task thread gets its
    // call back (as a failure).
    m_process.mbKill();
}

void DialogWatchdog::mvAnswerWindows()
{
    WalkState state{m_process.mlId()};
    // EnumWindows returns only after the walk, so the state can live on the stack.
    EnumWindows(answerWindow, reinterpret_cast<LPARAM>(&state));
}
