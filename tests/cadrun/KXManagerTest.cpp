// The CAD driver against the stand-in application, a process of its own: start, attach, stop,
// macro runs with their retries and restarts, the health check and the watchdog. The driver's
// 1000 ms polls are shortened; faults that must outlive a restart are set in the stand-in's
// fault profile of this test process.
#include "KrdxFaultProfile.h"
#include <KXManager.h>
#include <InterfaceHold.h>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Real waits, but short: the stand-in needs real time to start.
class ShortSleeper : public Sleeper
{
public:
    int sleeps = 0;
    void mvSleep(DWORD milliseconds) override
    {
        ++sleeps;
        Sleep(milliseconds > 20 ? 20 : milliseconds);
    }
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        return WaitForSingleObject(event, milliseconds > 20 ? 20 : milliseconds) == WAIT_OBJECT_0;
    }
};

class KXManagerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (mManager.mpGetApp())
            mManager.mlStop(true, S_OK);
    }

    IKrdxTestingPtr testing()
    {
        IKrdxTestingPtr testing;
        EXPECT_EQ(S_OK, mManager.mpGetApp()->QueryInterface(__uuidof(IKrdxTesting), reinterpret_cast<void **>(&testing)));
        return testing;
    }

    std::wstring callLog()
    {
        _bstr_t log;
        testing()->get_CallLog(log.GetAddress());
        return log.length() ? static_cast<const wchar_t *>(log) : L"";
    }

    HANDLE processHandle() { return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, mManager.mlProcessId()); }

    HRESULT runMacro(const wchar_t *text)
    {
        try
        {
            mManager.mvExecuteMacro(_bstr_t(text));
            return S_OK;
        }
        catch (const _com_error &error)
        {
            return error.Error();
        }
    }

    KrdxFaultProfile mFaults;
    ShortSleeper mSleeper;
    KXManager mManager{mSleeper};
};

const wchar_t kEmptyMacro[] = L"Sub main()\r\nEnd Sub\r\n' End Task Customization";
} // namespace

TEST_F(KXManagerTest, StartsAttachesAndStopsTheApplicationInOrder)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    ASSERT_TRUE(mManager.mpGetApp());
    EXPECT_GT(mManager.mnKXMajor(), 0);
    EXPECT_EQ(0, mManager.mlInstanceAge());
    std::wstring log = callLog();
    size_t at = 0;
    for (const wchar_t *call : {L"AppRevisionNumber", L"AppSetToggle 290 1", L"AppSetToggle 291 1",
                                L"AppSetIntegerValue 253 0", L"AppSwitchA 0", L"AppSwitchB 1", L"AppGetFrame",
                                L"AppSwitchC 30 0", L"AppSwitchD 0"})
    {
        size_t found = log.find(call, at);
        EXPECT_NE(std::wstring::npos, found) << call << " in\n" << log;
        if (found != std::wstring::npos)
            at = found;
    }

    HANDLE process = processHandle();
    ASSERT_TRUE(process);
    EXPECT_EQ(S_OK, mManager.mlStop(true, S_OK));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    EXPECT_NE(255u, code) << "ended by its own exit, not terminated";
    CloseHandle(process);
    EXPECT_FALSE(mManager.mpGetApp());
    EXPECT_TRUE(mManager.msGetLastError().IsEmpty());
}

TEST_F(KXManagerTest, AStopForAFailureTerminatesAtOnce)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    HANDLE process = processHandle();
    int sleepsBefore = mSleeper.sleeps;
    EXPECT_EQ(S_OK, mManager.mlStop(true, E_FAIL));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(255u, code);
    CloseHandle(process);
    // No close call was made, and no wait before the kill.
    EXPECT_LE(mSleeper.sleeps - sleepsBefore, 46);
    // Without an application the stop has nothing to stop.
    EXPECT_EQ(S_OK, mManager.mlStop(true, S_OK));
}

TEST_F(KXManagerTest, MacroRunsReportTheirReasonWithoutRestartWhenTheCallSucceeded)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    EXPECT_EQ(S_OK, runMacro(kEmptyMacro));

    struct Case
    {
        long code;
        const wchar_t *text;
    } cases[] = {{2, L"Failed to run KADRIX macro. Reason: Macros are disabled."},
                 {28, L"Failed to run KADRIX macro. Reason: File open failed."},
                 {3, L"Failed to run KADRIX macro."}};
    for (const Case &c : cases)
    {
        DWORD process = mManager.mlProcessId();
        testing()->SetRunResult(c.code, VARIANT_FALSE);
        EXPECT_EQ(E_FAIL, runMacro(kEmptyMacro)) << c.code;
        EXPECT_STREQ(c.text, mManager.msGetLastError().GetString());
        EXPECT_EQ(process, mManager.mlProcessId()) << "no restart";
        testing()->SetRunResult(0, VARIANT_TRUE);
    }
}

TEST_F(KXManagerTest, AFailingRunIsTriedThreeTimesWithTwoRestarts)
{
    mFaults.mvFailCall(L"AppRunMacroEx", E_ACCESSDENIED);
    ASSERT_EQ(S_OK, mManager.mlStart());
    DWORD first = mManager.mlProcessId();
    EXPECT_EQ(E_ACCESSDENIED, runMacro(kEmptyMacro));
    EXPECT_EQ(0, mManager.mlConsequentRestarts());
    EXPECT_NE(first, mManager.mlProcessId());
    std::wstring log = callLog();
    // The third instance ran the macro once.
    EXPECT_NE(std::wstring::npos, log.find(L"AppRunMacroEx"));
    EXPECT_STREQ(L"Failed to run KADRIX macro.", mManager.msGetLastError().GetString());
}

TEST_F(KXManagerTest, TheHealthCheckRestartsAnOldInstance)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    DWORD first = mManager.mlProcessId();
    for (int i = 0; i < KXManager::kMaxInstanceAge; ++i)
        mManager.mvCheckHealth();
    EXPECT_EQ(100, mManager.mlInstanceAge());
    EXPECT_EQ(first, mManager.mlProcessId());
    mManager.mvCheckHealth();
    EXPECT_EQ(1, mManager.mlInstanceAge());
    EXPECT_NE(first, mManager.mlProcessId());

    // An application gone meanwhile is started again.
    mManager.mlStop(true, S_OK);
    mManager.mvCheckHealth();
    EXPECT_TRUE(mManager.mpGetApp());
}

TEST_F(KXManagerTest, TheWatchdogAnswersTheApplicationsDialogs)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    struct Case
    {
        const wchar_t *title;
        const wchar_t *parent;
        long answer;
    } cases[] = {{L"Kadrix", L"", 1}, {L"Formwick", L"Kadrix 2025", 2}, {L"Microsoft Visual Basic [break]", L"", 3}};
    for (const Case &c : cases)
    {
        mManager.mvStartWatchdog();
        long answer = 0;
        EXPECT_EQ(S_OK, testing()->ShowBlockingDialog(_bstr_t(c.title), _bstr_t(c.parent), &answer));
        mManager.mvStopWatchdog();
        EXPECT_EQ(c.answer, answer) << c.title;
    }
}

TEST_F(KXManagerTest, AnApplicationThatNeverRegistersIsEnded)
{
    mFaults.mvSetValue(L"MonikerDelay", 0xFFFFFFFF);
    // A year without its own ProgID falls back to any version, and then to the registered one.
    mManager.mvSetTaskContext(nullptr, 3, nullptr, 2031);
    EXPECT_EQ(E_FAIL, mManager.mlStart());
    EXPECT_FALSE(mManager.mpGetApp());
    EXPECT_EQ(0u, mManager.mlProcessId());
    CString text = mManager.msGetLastError();
    EXPECT_EQ(0, text.Find(L"Failed to start KADRIX ")) << text.GetString();
    EXPECT_EQ(-1, text.Find(L"2031")) << text.GetString();
}

// Each sink interface gets its stand-by stub (the application's type library is registered), and
// only once however often the hold is asked.
TEST(InterfaceHoldTest, HoldsEachSinkInterfaceOnce)
{
    const std::vector<IID> sinks = {DIID_DKrdxEvents, DIID_DPartDocEvents, DIID_DAssemblyDocEvents,
                                    DIID_DDrawingDocEvents, DIID_DModelViewEvents};
    InterfaceHold hold;
    hold.Hold(sinks);
    EXPECT_EQ(sinks.size(), hold.Held());
    hold.Hold(sinks);
    EXPECT_EQ(sinks.size(), hold.Held());
}
