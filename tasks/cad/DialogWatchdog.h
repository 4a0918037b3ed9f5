#pragma once
// Answers the dialogs of the CAD application while it starts or runs a macro, once a second,
// by posting keys or a close request to the known ones, and ends the process when it is still
// busy after the last poll. The only thread the add-in starts.
#include "CadProcess.h"
#include <afxstr.h>
#include <atomic>
#include <memory>

class CEvent;
class CWinThread;

enum class WatchdogAnswer
{
    None,
    Enter,
    Escape,
    Close,
};

// The title rules, first match decides, case-sensitive. productTypeError is set by the rule of
// the application's product-type error dialog.
WatchdogAnswer geWatchdogAnswer(const CString &title, const CString &parentTitle, bool &productTypeError);

// Set by the watchdog when it met the product-type error dialog; cleared by each start.
extern std::atomic<bool> zmbProductTypeErrorDetected;

class DialogWatchdog
{
public:
    static constexpr int kPolls = 1800;
    static constexpr DWORD kPollInterval = 1000;

    // The process is read anew on every pass (the start may change it meanwhile).
    DialogWatchdog(const CadProcess &process, Sleeper &sleeper);
    ~DialogWatchdog();

    // Clears the product-type flag and starts a new thread (stopping a running one first).
    void mvStart();
    // Signals the thread and waits for its end without time limit.
    void mvStop();
    bool mbRunning() const { return m_stop != nullptr; }

    // One pass over the process's top-level windows.
    void mvAnswerWindows();

private:
    static UINT __cdecl guWatchdogThreadProc(LPVOID watchdog);
    void mvRun();

    const CadProcess &m_process;
    Sleeper &m_sleeper;
    std::unique_ptr<CEvent> m_stop;
    CWinThread *m_thread = nullptr;
};
