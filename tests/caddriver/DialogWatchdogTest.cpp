// The dialog watchdog: its title rules on real windows of a process, its stop, and the end of a
// process still busy after the last poll (with the polls' waits replaced).
#include <DialogWatchdog.h>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Never waits: the stop event is only looked at.
class InstantSleeper : public Sleeper
{
public:
    std::atomic<int> waits{0};
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        EXPECT_EQ(1000u, milliseconds);
        ++waits;
        return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    }
};

HWND window(const wchar_t *title, HWND owner = nullptr)
{
    return CreateWindowExW(0, L"STATIC", title, WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
}

// The key and close messages posted to the window, as "down 13", "up 27", "close".
std::vector<std::string> answers(HWND target)
{
    std::vector<std::string> seen;
    MSG message;
    while (PeekMessageW(&message, target, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_KEYDOWN)
            seen.push_back("down " + std::to_string(message.wParam));
        else if (message.message == WM_KEYUP)
            seen.push_back("up " + std::to_string(message.wParam));
        else if (message.message == WM_CLOSE)
            seen.push_back("close");
    }
    return seen;
}

HANDLE ownProcess()
{
    HANDLE process = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return process;
}
} // namespace

TEST(DialogWatchdog, TitleRulesInOrder)
{
    using A = WatchdogAnswer;
    struct Case
    {
        const wchar_t *title;
        const wchar_t *parent;
        A answer;
        bool productTypeError;
    } cases[] = {
        {L"Kadrix", L"", A::Enter, false},
        {L"Kadrix Task Scheduler", L"", A::Enter, false},
        {L"kadrix", L"", A::None, false},
        {L"Error in Krdx.exe", L"", A::Enter, false},
        {L"Formwick", L"Kadrix 2031", A::Escape, false},
        {L"Formwick", L"Other", A::None, false},
        {L"Formwick ", L"Kadrix", A::None, false},
        {L"Microsoft Visual Basic", L"", A::Enter, false},
        {L"Microsoft Visual Basic [break] - KXMacro1", L"", A::Close, false},
        {L"Microsoft Visual Basic [running]", L"", A::None, false},
        {L"Product error - Kadrix Task Scheduler", L"", A::Enter, true},
        {L"Notepad", L"Kadrix", A::None, false},
    };
    for (const Case &c : cases)
    {
        bool flag = false;
        EXPECT_EQ(c.answer, geWatchdogAnswer(c.title, c.parent, flag)) << c.title;
        EXPECT_EQ(c.productTypeError, flag) << c.title;
    }
}

TEST(DialogWatchdog, AnswersTitledWindowsOfTheProcessOnly)
{
    CadProcess process;
    process.mvAttach(ownProcess(), GetCurrentProcessId());
    InstantSleeper sleeper;
    DialogWatchdog watchdog(process, sleeper);

    HWND parent = window(L"Kadrix - bracket");
    HWND message = window(L"Kadrix");
    HWND form = window(L"Formwick", parent);
    HWND basic = window(L"Microsoft Visual Basic [break]");
    HWND scheduler = window(L"Failure - Kadrix Task Scheduler");
    HWND untitled = window(L"");
    answers(nullptr);

    zmbProductTypeErrorDetected = false;
    watchdog.mvAnswerWindows();
    EXPECT_EQ((std::vector<std::string>{"down 13", "up 13"}), answers(message));
    EXPECT_EQ((std::vector<std::string>{"down 27", "up 27"}), answers(form));
    EXPECT_EQ((std::vector<std::string>{"close"}), answers(basic));
    EXPECT_EQ((std::vector<std::string>{"down 13", "up 13"}), answers(scheduler));
    EXPECT_TRUE(answers(untitled).empty());
    EXPECT_TRUE(zmbProductTypeErrorDetected);

    // Another process's windows are left alone.
    CadProcess other;
    other.mvAttach(ownProcess(), GetCurrentProcessId() + 4);
    DialogWatchdog otherWatchdog(other, sleeper);
    otherWatchdog.mvAnswerWindows();
    EXPECT_TRUE(answers(message).empty());

    for (HWND w : {message, form, basic, scheduler, untitled, parent})
        DestroyWindow(w);
}

TEST(DialogWatchdog, AProcessStillBusyAfterTheLastPollIsEnded)
{
    wchar_t command[] = L"cmd.exe";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION created = {};
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                               &created));
    CloseHandle(created.hThread);
    CadProcess process;
    process.mvAttach(created.hProcess, created.dwProcessId);
    InstantSleeper sleeper;
    DialogWatchdog watchdog(process, sleeper);

    watchdog.mvStart();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(created.hProcess, 60000));
    DWORD code = 0;
    GetExitCodeProcess(created.hProcess, &code);
    EXPECT_EQ(255u, code);
    EXPECT_EQ(1800, sleeper.waits.load());
    EXPECT_TRUE(watchdog.mbRunning());
    watchdog.mvStop();
    EXPECT_FALSE(watchdog.mbRunning());
}

// Waits for the stop event for real; a wait that the stop does not end ends the thread anyway,
// and is counted.
class StopWaitingSleeper : public Sleeper
{
public:
    std::atomic<int> waits{0};
    std::atomic<int> unanswered{0};
    bool mbWaitForEvent(HANDLE event, DWORD) override
    {
        ++waits;
        if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0)
            return true;
        ++unanswered;
        return true;
    }
};

TEST(DialogWatchdog, AStopEndsTheThreadAtItsNextPollAtTheLatest)
{
    CadProcess process;
    StopWaitingSleeper sleeper;
    DialogWatchdog watchdog(process, sleeper);
    zmbProductTypeErrorDetected = true;
    // Started and stopped repeatedly: each start clears the flag, each stop waits for the thread,
    // which has made one pass at most (none when it saw the stop before its first).
    for (int i = 0; i < 20; ++i)
    {
        watchdog.mvStart();
        EXPECT_FALSE(zmbProductTypeErrorDetected);
        watchdog.mvStop();
        EXPECT_FALSE(watchdog.mbRunning());
        EXPECT_LE(sleeper.waits.load(), i + 1);
    }
    EXPECT_EQ(0, sleeper.unanswered.load());
}
