// The CAD driver against the stand-in application, a process of its own: start, attach, stop,
// macro runs with their retries and restarts, the health check and the watchdog. The driver's
// 1000 ms polls are shortened; faults that must outlive a restart are set in the stand-in's
// fault profile of this test process.
#include "KrdxFaultProfile.h"
#include "OwnProcess.h"
#include <KXManager.h>
#include <InterfaceHold.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace
{
// Real waits, but short: the stand-in needs real time to start.
class ShortSleeper : public Sleeper
{
public:
    // Sees every wait of the test's own thread (the watchdog's are not shown).
    std::function<void()> onSleep;
    // What the long waits between two searches for the cloud application take.
    DWORD searchInterval = 20;
    void mvSleep(DWORD milliseconds) override
    {
        mvSeeWait();
        Sleep(milliseconds >= 5000 ? searchInterval : milliseconds > 20 ? 20 : milliseconds);
    }
    bool mbWaitForEvent(HANDLE event, DWORD milliseconds) override
    {
        mvSeeWait();
        return WaitForSingleObject(event, milliseconds > 20 ? 20 : milliseconds) == WAIT_OBJECT_0;
    }

private:
    void mvSeeWait()
    {
        if (onSleep && GetCurrentThreadId() == m_thread)
            onSleep();
    }

    DWORD m_thread = GetCurrentThreadId();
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
    // No close call is made, so the application could only end by the kill: at the stop's first
    // wait it must be gone already.
    std::vector<bool> endedAtWait;
    mSleeper.onSleep = [&] { endedAtWait.push_back(WaitForSingleObject(process, 5000) == WAIT_OBJECT_0); };
    EXPECT_EQ(S_OK, mManager.mlStop(true, E_FAIL));
    mSleeper.onSleep = nullptr;
    ASSERT_FALSE(endedAtWait.empty());
    EXPECT_TRUE(endedAtWait.front());
    EXPECT_EQ(1u, endedAtWait.size()) << "one poll sees the end";
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(255u, code);
    CloseHandle(process);
    // Without an application the stop has nothing to stop.
    EXPECT_EQ(S_OK, mManager.mlStop(true, S_OK));
}

TEST_F(KXManagerTest, AStartWithAnApplicationStillAttachedStopsItFirst)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    HANDLE first = processHandle();
    ASSERT_TRUE(first);
    // The sink of the first application is unadvised, so the second one's advise works.
    EXPECT_EQ(S_OK, mManager.mlStart());
    EXPECT_TRUE(mManager.msGetLastError().IsEmpty()) << mManager.msGetLastError().GetString();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 5000)) << "the first application is not left running";
    CloseHandle(first);
}

// A manager released with an application attached leaves the application no connection to it.
TEST_F(KXManagerTest, TheDestructorUnadvisesTheApplicationSink)
{
    auto manager = std::make_unique<KXManager>(mSleeper);
    ASSERT_EQ(S_OK, manager->mlStart());
    IKrdxPtr app = manager->mpGetApp();
    DWORD cookie = manager->m_dwEventCookie;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, manager->mlProcessId());
    ASSERT_TRUE(process);
    manager.reset();
    ATL::CComQIPtr<IConnectionPointContainer> container(static_cast<IUnknown *>(app));
    ATL::CComPtr<IConnectionPoint> point;
    ASSERT_TRUE(container);
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_DKrdxEvents, &point));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookie));
    point.Release();
    container.Release();
    app = nullptr;
    TerminateProcess(process, 255);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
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

// TFR*.kxb files in the temporary folder.
size_t macroFiles()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(folder) + L"TFR*.kxb").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    do
        ++count;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

// The restart after a failed run throws (the new application hands out no frame): the macro file
// is still removed.
TEST_F(KXManagerTest, TheMacroFileGoesAlsoWhenARestartThrows)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    testing()->FailCall(_bstr_t(L"AppRunMacroEx"), E_ACCESSDENIED);
    mFaults.mvSetValue(L"NoFrame", 1);
    size_t before = macroFiles();
    EXPECT_EQ(E_NOINTERFACE, runMacro(kEmptyMacro));
    EXPECT_EQ(before, macroFiles());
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

TEST_F(KXManagerTest, TheHealthCheckRestartsAGrownInstance)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    DWORD first = mManager.mlProcessId();
    // The first check stores the baseline; growing by less than the floor is no reason.
    mManager.mvCheckHealth();
    testing()->GrowWorkingSet(64);
    mManager.mvCheckHealth();
    EXPECT_EQ(first, mManager.mlProcessId());
    testing()->GrowWorkingSet(600);
    mManager.mvCheckHealth();
    EXPECT_NE(first, mManager.mlProcessId());
    EXPECT_EQ(1, mManager.mlInstanceAge());
}

// The product-type error dialog at every run: a restart in regression mode and one more run each
// time, until the cap fails the file.
TEST_F(KXManagerTest, AProductTypeErrorIsRetriedInRegressionModeUpToItsCap)
{
    mFaults.mvSetText(L"RunDialog", L"Licence - Kadrix Task Scheduler");
    ASSERT_EQ(S_OK, mManager.mlStart());
    std::set<DWORD> applications = {mManager.mlProcessId()};
    mSleeper.onSleep = [&] { applications.insert(mManager.mlProcessId()); };
    EXPECT_EQ(E_FAIL, runMacro(kEmptyMacro));
    mSleeper.onSleep = nullptr;
    applications.insert(mManager.mlProcessId());
    applications.erase(0);
    EXPECT_EQ(4u, applications.size()) << "three restarts";
    EXPECT_TRUE(mManager.mbRegressionMode());
    EXPECT_EQ(0, mManager.mlConsequentRestarts());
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

// An application that ends during its start is not looked for any longer: the start waits for
// it once at most (the test's wait lets it end), not 119 times.
TEST_F(KXManagerTest, AnApplicationThatDiesDuringItsStartIsNotWaitedFor)
{
    mFaults.mvSetValue(L"StartDies", 1);
    size_t waits = 0;
    mSleeper.onSleep = [&] {
        ++waits;
        if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, mManager.mlProcessId()))
        {
            WaitForSingleObject(process, 60000);
            CloseHandle(process);
        }
    };
    EXPECT_EQ(E_FAIL, mManager.mlStart());
    mSleeper.onSleep = nullptr;
    EXPECT_FALSE(mManager.mpGetApp());
    EXPECT_LE(waits, 1u);
    CString text = mManager.msGetLastError();
    EXPECT_EQ(0, text.Find(L"Failed to start KADRIX ")) << text.GetString();
}

// Run in a process of its own by the test below: a process reads where its trace goes once.
TEST_F(KXManagerTest, DISABLED_TracesAStartAndAStop)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"cadrun_trace_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(path.c_str());
    const wchar_t key[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock";
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"KXManagerTrace", REG_SZ, path.c_str(),
                                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))));
    HRESULT started = mManager.mlStart();
    DWORD process = mManager.mlProcessId();
    mManager.mlStop(true, S_OK);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"KXManagerTrace");
    ASSERT_EQ(S_OK, started);

    std::wstring trace;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    trace.resize(GetFileSize(file, nullptr) / sizeof(wchar_t));
    DWORD read = 0;
    ReadFile(file, &trace[0], static_cast<DWORD>(trace.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(file);
    DeleteFileW(path.c_str());
    // Each line: "[date time] program<TAB>message<TAB><LF>", in the order the start and stop
    // wrote them.
    size_t at = 0;
    for (std::wstring message :
         {std::wstring(L"Creating KX Instance"), std::wstring(L"oVeClsID: Krdx.Application"),
          L"CreateProcess ID: " + std::to_wstring(process), L"Using moniker Kadrix_PID_" + std::to_wstring(process),
          std::wstring(L"KXVersion : 33 1 "), std::wstring(L"Fourth hRes : 0"), std::wstring(L"Stopping KX")})
    {
        size_t found = trace.find(L"] cadrun_tests.exe\t" + message + L"\t\n", at);
        EXPECT_NE(std::wstring::npos, found) << message << " in\n" << std::string(trace.begin(), trace.end());
        if (found != std::wstring::npos)
            at = found;
    }
    EXPECT_EQ(L'[', trace.empty() ? 0 : trace[0]);
}

TEST(KXManagerTraceTest, TheDriverTracesAStartAndAStop)
{
    EXPECT_EQ(0u, glRunTestInOwnProcess(L"KXManagerTest.DISABLED_TracesAStartAndAStop"));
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

namespace
{
const wchar_t kLauncherKey[] = L"SOFTWARE\\Velquist Marenne";
const wchar_t kServersKey[] = L"Software\\Velquist Marenne\\KADRIXVORN\\Servers\\NIMBREL";
const wchar_t kAddInKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock";

void setText(HKEY root, const wchar_t *key, const wchar_t *name, const std::wstring &text)
{
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(root, key, name, REG_SZ, text.c_str(),
                                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

// Processes of the prefix by name, with their parents.
std::map<DWORD, DWORD> processesNamed(const wchar_t *name)
{
    std::map<DWORD, DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0)
            found[entry.th32ProcessID] = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return found;
}

// A cloud installation: the launcher's folder of this build (its start program starts the
// stand-in application), the tenant's servers, and eight attempts half a second apart.
class CloudStartTest : public KXManagerTest
{
protected:
    void SetUp() override
    {
        std::wstring folder = L"Z:";
        for (char c : std::string(LAUNCHER_DIR))
            folder += c == '/' ? L'\\' : wchar_t(c);
        setText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velquist Marenne\\QLXConnectors\\QLXDesktopLauncher", L"Path", folder);
        for (const wchar_t *value : {L"SpaceURL", L"MyAppsURL", L"RegistryURL", L"Tenant"})
            setText(HKEY_CURRENT_USER, kServersKey, value, L"https://tenant.invalid/x");
        DWORD attempts = 8;
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, kAddInKey, L"TaskOnZKCRetries", REG_DWORD,
                                                 &attempts, sizeof(attempts)));
        mSleeper.searchInterval = 500;
        mSleeper.onSleep = [this] { mWatched.insert(mManager.mlProcessId()); };
    }

    void TearDown() override
    {
        mSleeper.onSleep = nullptr;
        KXManagerTest::TearDown();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kLauncherKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velquist Marenne");
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kAddInKey, L"TaskOnZKCRetries");
        mvEndUntakenApplications();
    }

    // Applications the launcher started and the search did not take.
    void mvEndUntakenApplications()
    {
        for (auto &process : processesNamed(L"KRDX.EXE"))
            if (mWatched.count(process.second))
                if (HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process.first))
                {
                    TerminateProcess(handle, 255);
                    WaitForSingleObject(handle, 5000);
                    CloseHandle(handle);
                }
    }

    // Every process id the driver watched while the search waited.
    std::set<DWORD> mWatched;
};
} // namespace

TEST_F(CloudStartTest, TheLaunchersApplicationIsFoundWhileTheLauncherIsWatched)
{
    ASSERT_EQ(S_OK, mManager.mlStart());
    DWORD app = mManager.mlProcessId();
    auto applications = processesNamed(L"KRDX.EXE");
    ASSERT_TRUE(applications.count(app)) << "the process taken is the application";
    EXPECT_TRUE(mWatched.count(applications[app])) << "its launcher was watched while the search ran";
    EXPECT_FALSE(mWatched.count(0)) << "the search never left the watchdog without a process";
    EXPECT_TRUE(mManager.mbRegressionMode());
    EXPECT_NE(std::wstring::npos, callLog().find(L"AppRunCommand 60029"));
}

// An application the search may not take: it is left alone, the start fails after the attempts.
TEST_F(CloudStartTest, AnApplicationOfAnOlderVersionOrWithoutTheCommandIsNotTaken)
{
    struct Case
    {
        const wchar_t *revision;
        const wchar_t *failingCall;
    } cases[] = {{L"32.2.0", nullptr}, {nullptr, L"AppRunCommand"}};
    for (const Case &c : cases)
    {
        mFaults.mvClear();
        if (c.revision)
            mFaults.mvSetText(L"Revision", c.revision);
        if (c.failingCall)
            mFaults.mvFailCall(c.failingCall, E_ACCESSDENIED);
        mWatched.clear();
        EXPECT_EQ(E_FAIL, mManager.mlStart());
        EXPECT_FALSE(mManager.mpGetApp());
        EXPECT_EQ(0u, mManager.mlProcessId());
        EXPECT_STREQ(L"Failed to start KADRIX.", mManager.msGetLastError().GetString());
        EXPECT_FALSE(mWatched.count(0));
        bool launched = false;
        for (auto &process : processesNamed(L"KRDX.EXE"))
            launched = launched || mWatched.count(process.second) > 0;
        EXPECT_TRUE(launched) << "the launcher's application is still running, untouched";
        mvEndUntakenApplications();
    }
}
