// What a run killed with its host left changed: noted before the change, put back at the next
// run's start, and never for a run whose process is still alive.
#include "RunJournalTesting.h"
#include "TaskVaultFixture.h"
#include <ImportPatch.h>
#include <RunJournal.h>
#include <RunJournalTasks.h>
#include <StartupAddIns.h>
#include <StlExportSettingsGuard.h>
#include <algorithm>
#include <memory>
#include <new>
#include <thread>

namespace
{
constexpr wchar_t kAddIn[] = L"Software\\Kadrix\\AddInsStartup\\TestJournal";
constexpr wchar_t kOther[] = L"Software\\HarnockTests\\Journal";

RawRegistryValue valueOf(const wchar_t *key, const wchar_t *name)
{
    RawRegistryValue value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) == ERROR_SUCCESS) {
        RawRegistryValue::mbRead(handle, name, value);
        RegCloseKey(handle);
    }
    return value;
}

void setValue(const wchar_t *key, const wchar_t *name, const RawRegistryValue &value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                             nullptr));
    EXPECT_TRUE(value.mbWrite(handle, name));
    RegCloseKey(handle);
}

FILETIME creationOf(HANDLE process)
{
    FILETIME creation{}, exit, kernel, user;
    EXPECT_TRUE(GetProcessTimes(process, &creation, &exit, &kernel, &user));
    return creation;
}

std::wstring tempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    return path;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class RunJournalTest : public TaskVaultTest
{
protected:
    // A guard of a run with custom STL quality: the number is 1.0 x 9.66 + 42 = 51 for a
    // deviation of 1, 61 for 2.
    std::unique_ptr<StlExportSettingsGuard> mpGuard(double deviation, double angle = 30.0)
    {
        return std::make_unique<StlExportSettingsGuard>(LaunchTask({{L"StlQuality", _variant_t(3L)},
                                                                    {L"StlCustomDeviation", _variant_t(deviation)},
                                                                    {L"StlCustomAngle", _variant_t(angle)}}));
    }
    // A guard whose host is killed: it never ends.
    void mvKilledGuard(double deviation)
    {
        new (mKilled) StlExportSettingsGuard(LaunchTask({{L"StlQuality", _variant_t(3L)},
                                                         {L"StlCustomDeviation", _variant_t(deviation)},
                                                         {L"StlCustomAngle", _variant_t(30.0)}}));
    }
    void mvSetUsersStlValues()
    {
        setValue(StlExportSettings::Key, StlExportSettings::NumberValue, RawRegistryValue::moNumber(7));
        setValue(StlExportSettings::Key, StlExportSettings::AngleValue, RawRegistryValue::moText(L"0.1"));
    }
    void mvExpectUsersStlValues()
    {
        EXPECT_EQ(RawRegistryValue::moNumber(7), valueOf(StlExportSettings::Key, StlExportSettings::NumberValue));
        EXPECT_EQ(RawRegistryValue::moText(L"0.1"), valueOf(StlExportSettings::Key, StlExportSettings::AngleValue));
    }
    RawRegistryValue number() { return valueOf(StlExportSettings::Key, StlExportSettings::NumberValue); }

    alignas(StlExportSettingsGuard) unsigned char mKilled[sizeof(StlExportSettingsGuard)];

    void SetUp() override
    {
        TaskVaultTest::SetUp();
        mvClean();
    }
    void TearDown() override
    {
        mvClean();
        TaskVaultTest::TearDown();
    }
    void mvClean()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        RegDeleteTreeW(HKEY_CURRENT_USER, kAddIn);
        RegDeleteTreeW(HKEY_CURRENT_USER, kOther);
        RegDeleteTreeW(HKEY_CURRENT_USER, StlExportSettings::Key);
    }
};
} // namespace

TEST_F(RunJournalTest, WhatAKilledRunChangedComesBackAtTheNextRunsStart)
{
    using namespace StlExportSettings;
    setValue(kAddIn, nullptr, RawRegistryValue::moText(L"1"));
    setValue(Key, NumberValue, RawRegistryValue::moNumber(7));
    setValue(Key, AngleValue, RawRegistryValue::moText(L"0.1"));
    std::wstring macro = tempFile(L"TFRFFFE.kxb");
    CComPtr<IZemTaskInstance> instance = LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(30.0)}});

    // The run switches the add-ins off, sets the STL values and writes a macro file; then its host
    // is killed: nothing of it is put back, its guard never ends.
    StartupAddIns addIns;
    addIns.mvSwitchOff();
    alignas(StlExportSettingsGuard) unsigned char killed[sizeof(StlExportSettingsGuard)];
    new (killed) StlExportSettingsGuard(instance);
    RunJournal::gvNoteFile(macro.c_str());
    EXPECT_EQ(RawRegistryValue::moText(L""), valueOf(kAddIn, nullptr));
    EXPECT_EQ(RawRegistryValue::moNumber(51), valueOf(Key, NumberValue));
    abandonCurrentRun();

    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(1), valueOf(kAddIn, nullptr));
    EXPECT_EQ(RawRegistryValue::moNumber(7), valueOf(Key, NumberValue));
    EXPECT_EQ(RawRegistryValue::moText(L"0.1"), valueOf(Key, AngleValue));
    EXPECT_FALSE(exists(macro));
    EXPECT_FALSE(runNoted(deadRun()));
}

// Two hosts on one machine: the notes of a run still alive (here this process's own) stay, and a
// value someone changed after the killed run wrote it is left as it is now.
TEST_F(RunJournalTest, ALiveRunsNotesAndLaterChangesAreLeftAlone)
{
    setValue(kOther, L"Changed", RawRegistryValue::moNumber(3));
    RunJournal::gvNoteRegistryChange(kOther, L"Changed", RawRegistryValue::moNumber(1), RawRegistryValue::moNumber(2));
    std::wstring deadMacro = tempFile(L"TFRFFFD.kxb");
    RunJournal::gvNoteFile(deadMacro.c_str());
    abandonCurrentRun();

    setValue(kOther, L"Live", RawRegistryValue::moNumber(2));
    RunJournal::gvNoteRegistryChange(kOther, L"Live", RawRegistryValue(), RawRegistryValue::moNumber(2));
    std::wstring liveMacro = tempFile(L"TFRFFFC.kxb");
    RunJournal::gvNoteFile(liveMacro.c_str());

    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(3), valueOf(kOther, L"Changed"));
    EXPECT_FALSE(exists(deadMacro));
    EXPECT_FALSE(runNoted(deadRun()));
    EXPECT_EQ(RawRegistryValue::moNumber(2), valueOf(kOther, L"Live"));
    EXPECT_TRUE(exists(liveMacro));
    EXPECT_TRUE(runNoted(RunJournal::gsCurrentRunName()));
    DeleteFileW(liveMacro.c_str());
}

// A run that ends puts back what it changed and drops its notes with it.
TEST_F(RunJournalTest, ARunThatEndsLeavesNoNotes)
{
    setValue(kAddIn, nullptr, RawRegistryValue::moNumber(1));
    StartupAddIns addIns;
    addIns.mvSwitchOff();
    addIns.mvRestore();
    abandonCurrentRun();
    setValue(kAddIn, nullptr, RawRegistryValue::moNumber(0));
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(0), valueOf(kAddIn, nullptr));
}

// Two runs at once (two hosts on one machine): the second one's old value is the first one's
// task value, and whichever ends last must still put back what the user had.
TEST_F(RunJournalTest, TwoRunsAtOncePutBackTheUsersStlValue)
{
    using namespace StlExportSettings;
    setValue(Key, NumberValue, RawRegistryValue::moNumber(7));
    setValue(Key, AngleValue, RawRegistryValue::moText(L"0.1"));
    auto first = std::make_unique<StlExportSettingsGuard>(LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(30.0)}}));
    auto second = std::make_unique<StlExportSettingsGuard>(LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(2.0)}, {L"StlCustomAngle", _variant_t(90.0)}}));
    EXPECT_EQ(RawRegistryValue::moNumber(61), valueOf(Key, NumberValue));
    first.reset();
    second.reset();
    EXPECT_EQ(RawRegistryValue::moNumber(7), valueOf(Key, NumberValue));
    EXPECT_EQ(RawRegistryValue::moText(L"0.1"), valueOf(Key, AngleValue));
}

// A run in another host took over from the killed one and wrote the same value: it still exports
// with it, so recovery leaves it, and that run's end puts back what the user had.
TEST_F(RunJournalTest, RecoveryLeavesAValueThatALiveRunHolds)
{
    mvSetUsersStlValues();
    CString killedRun = RunJournal::gsCurrentRunName();
    mvKilledGuard(1.0);
    RunJournal::RunScope liveRun;
    std::unique_ptr<StlExportSettingsGuard> live = mpGuard(1.0);
    abandonRun(killedRun);
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(51), number());
    EXPECT_FALSE(runNoted(deadRun()));
    live.reset();
    mvExpectUsersStlValues();
}

// Two runs side by side, ending in either order: the first to end leaves the value to the other,
// which puts back what the user had.
TEST_F(RunJournalTest, TheFirstRunToEndLeavesTheValueToTheOther)
{
    for (bool startedFirstEndsFirst : {true, false}) {
        SCOPED_TRACE(startedFirstEndsFirst ? "the run started first ends first" : "the run started last ends first");
        mvSetUsersStlValues();
        RunJournal::RunScope firstRun;
        std::unique_ptr<StlExportSettingsGuard> first = mpGuard(1.0), second;
        {
            RunJournal::RunScope secondRun;
            second = mpGuard(2.0, 90.0);
        }
        (startedFirstEndsFirst ? first : second).reset();
        EXPECT_EQ(RawRegistryValue::moNumber(61), number());
        EXPECT_EQ(RawRegistryValue::moText(L"1.57079633"), valueOf(StlExportSettings::Key, StlExportSettings::AngleValue));
        (startedFirstEndsFirst ? second : first).reset();
        mvExpectUsersStlValues();
    }
}

// A value the user set during the run is theirs: the run's end leaves it.
TEST_F(RunJournalTest, AValueTheUserChangedDuringTheRunStays)
{
    mvSetUsersStlValues();
    std::unique_ptr<StlExportSettingsGuard> guard = mpGuard(1.0);
    setValue(StlExportSettings::Key, StlExportSettings::NumberValue, RawRegistryValue::moNumber(9));
    guard.reset();
    EXPECT_EQ(RawRegistryValue::moNumber(9), number());
    EXPECT_EQ(RawRegistryValue::moText(L"0.1"), valueOf(StlExportSettings::Key, StlExportSettings::AngleValue));
}

// Two runs in one host each note under a key of their own: the first one's end leaves the
// second's notes, and the second's host killed later still gets the user's value back.
TEST_F(RunJournalTest, TwoRunsInOneHostKeepTheirOwnNotes)
{
    mvSetUsersStlValues();
    RunJournal::RunScope firstRun;
    std::unique_ptr<StlExportSettingsGuard> first = mpGuard(1.0);
    CString secondRun;
    {
        RunJournal::RunScope run;
        secondRun = RunJournal::gsCurrentRunName();
        mvKilledGuard(2.0);
    }
    first.reset();
    EXPECT_EQ(RawRegistryValue::moNumber(61), number());
    abandonRun(secondRun);
    RunJournal::gvRecoverAbandonedRuns();
    mvExpectUsersStlValues();
}

// A run whose creation time could not be read names whichever process has its id: while that
// runs, the run counts as alive.
TEST_F(RunJournalTest, ARunOfUnknownCreationTimeIsAliveWhileItsIdRuns)
{
    setValue(kOther, L"Live", RawRegistryValue::moNumber(2));
    RunJournal::gvNoteRegistryChange(kOther, L"Live", RawRegistryValue(), RawRegistryValue::moNumber(2));
    CString unknown = RunJournal::gsRunName(GetCurrentProcessId(), FILETIME{});
    moveRun(RunJournal::gsCurrentRunName(), unknown);
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(2), valueOf(kOther, L"Live"));
    EXPECT_TRUE(runNoted(unknown));
}

// The application a killed host started is ended by the next run; a process that has its id
// but another creation time, or one whose time was not known, is never ended.
TEST_F(RunJournalTest, TheApplicationOfAKilledRunIsEndedButNoOtherProcess)
{
    PROCESS_INFORMATION application = startIdleProcess(), reused = startIdleProcess(), unknown = startIdleProcess();
    alignas(RunJournal::ProcessNote) unsigned char killed[sizeof(RunJournal::ProcessNote)];
    (new (killed) RunJournal::ProcessNote)->mvNote(application.hProcess, application.dwProcessId);
    FILETIME later = creationOf(reused.hProcess);
    ++later.dwLowDateTime;
    setValue((CString(RunJournal::kRoot) + L"\\" + RunJournal::gsCurrentRunName() + L"\\Processes").GetString(),
             RunJournal::gsRunName(reused.dwProcessId, later), RawRegistryValue::moText(L""));
    setValue((CString(RunJournal::kRoot) + L"\\" + RunJournal::gsCurrentRunName() + L"\\Processes").GetString(),
             RunJournal::gsRunName(unknown.dwProcessId, FILETIME{}), RawRegistryValue::moText(L""));
    abandonCurrentRun();

    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(application.hProcess, 0));
    for (HANDLE other : {reused.hProcess, unknown.hProcess}) {
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(other, 0)) << (other == reused.hProcess ? "reused" : "unknown");
        TerminateProcess(other, 0);
    }
    EXPECT_FALSE(runNoted(deadRun()));
    for (HANDLE process : {application.hProcess, reused.hProcess, unknown.hProcess})
        CloseHandle(process);
}

// Recovery waits while another thread (of any host) holds the journal, and takes over a journal
// whose holder's host was killed. A correct journal passes whatever the machine's speed; only a
// recovery that does not wait could pass the first check by being slower than half a second.
TEST_F(RunJournalTest, RecoveryWaitsForTheJournalAndTakesOverAnAbandonedOne)
{
    setValue(kOther, L"Changed", RawRegistryValue::moNumber(2));
    RunJournal::gvNoteRegistryChange(kOther, L"Changed", RawRegistryValue::moNumber(1), RawRegistryValue::moNumber(2));
    abandonCurrentRun();
    HANDLE recovery = nullptr;
    {
        RunJournal::Lock held;
        recovery = CreateThread(
            nullptr, 0, [](void *) -> DWORD {
                RunJournal::gvRecoverAbandonedRuns();
                return 0;
            },
            nullptr, 0, nullptr);
        ASSERT_TRUE(recovery);
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(recovery, 500));
        EXPECT_EQ(RawRegistryValue::moNumber(2), valueOf(kOther, L"Changed"));
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(recovery, INFINITE));
    CloseHandle(recovery);
    EXPECT_EQ(RawRegistryValue::moNumber(1), valueOf(kOther, L"Changed"));

    setValue(kOther, L"Changed", RawRegistryValue::moNumber(2));
    RunJournal::gvNoteRegistryChange(kOther, L"Changed", RawRegistryValue::moNumber(1), RawRegistryValue::moNumber(2));
    abandonCurrentRun();
    std::thread([] { new RunJournal::Lock; }).join();
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(1), valueOf(kOther, L"Changed"));
}

namespace
{
HANDLE takeLockOnAnotherThread()
{
    return CreateThread(
        nullptr, 0, [](void *) -> DWORD {
            RunJournal::Lock lock;
            return 0;
        },
        nullptr, 0, nullptr);
}

// Whether another thread got the journal while recovery waited for an ended application.
bool s_lockFreeDuringWait = false;
} // namespace

// Ending an application and waiting for it takes up to seconds: every other host's journal work
// goes on meanwhile.
TEST_F(RunJournalTest, RecoveryWaitsForAnEndedApplicationOutsideTheJournalsLock)
{
    PROCESS_INFORMATION application = startIdleProcess();
    alignas(RunJournal::ProcessNote) unsigned char killed[sizeof(RunJournal::ProcessNote)];
    (new (killed) RunJournal::ProcessNote)->mvNote(application.hProcess, application.dwProcessId);
    abandonCurrentRun();
    s_lockFreeDuringWait = false;
    RunJournal::gvSetProcessWait([](HANDLE process, DWORD milliseconds) {
        HANDLE other = takeLockOnAnotherThread();
        // Taken at once when free; the bound only keeps a held lock from hanging the test.
        s_lockFreeDuringWait = WaitForSingleObject(other, 10000) == WAIT_OBJECT_0;
        CloseHandle(other);
        return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    });
    RunJournal::gvRecoverAbandonedRuns();
    RunJournal::gvSetProcessWait(nullptr);
    EXPECT_TRUE(s_lockFreeDuringWait);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(application.hProcess, 0));
    EXPECT_FALSE(runNoted(deadRun()));
    CloseHandle(application.hProcess);
}

// An application whose end the recovery did not see may still write the run's files and export
// with its settings: the run keeps every note, its task's too, and a later run puts it right once
// the application has ended. One whose end was seen is put right at once.
TEST_F(RunJournalTest, ARunWhoseApplicationDidNotEndKeepsItsNotes)
{
    for (bool endSeen : {true, false}) {
        SCOPED_TRACE(endSeen ? "end seen" : "wait ran out");
        PROCESS_INFORMATION application = startIdleProcess();
        alignas(RunJournal::ProcessNote) unsigned char killed[sizeof(RunJournal::ProcessNote)];
        (new (killed) RunJournal::ProcessNote)->mvNote(application.hProcess, application.dwProcessId);
        setValue(kOther, L"Changed", RawRegistryValue::moNumber(2));
        RunJournal::gvNoteRegistryChange(kOther, L"Changed", RawRegistryValue::moNumber(1), RawRegistryValue::moNumber(2));
        std::wstring file = tempFile(L"journal-kept.tmp");
        RunJournal::gvNoteFile(file.c_str());
        RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
        abandonCurrentRun();
        if (endSeen)
            RunJournal::gvSetProcessWait([](HANDLE process, DWORD milliseconds) {
                return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
            });
        else
            RunJournal::gvSetProcessWait([](HANDLE, DWORD) { return false; });
        RunJournal::gvRecoverAbandonedRuns();
        RunJournal::gvSetProcessWait(nullptr);
        std::vector<RunJournal::AbandonedTask> handed;
        RunJournal::gvRecoverAbandonedTasks(L"C:\\Vault", [&](const RunJournal::AbandonedTask &task) {
            handed.push_back(task);
            return RunJournal::UnfinishedTask();
        });
        EXPECT_EQ(endSeen ? 1u : 0u, handed.size());
        EXPECT_EQ(RawRegistryValue::moNumber(endSeen ? 1 : 2), valueOf(kOther, L"Changed"));
        EXPECT_EQ(!endSeen, exists(file));
        EXPECT_EQ(!endSeen, runNoted(deadRun()));

        // The application has ended since: the next run puts everything right.
        WaitForSingleObject(application.hProcess, INFINITE);
        RunJournal::gvRecoverAbandonedRuns();
        RunJournal::gvRecoverAbandonedTasks(L"C:\\Vault", [&](const RunJournal::AbandonedTask &task) {
            handed.push_back(task);
            return RunJournal::UnfinishedTask();
        });
        EXPECT_EQ(1u, handed.size());
        EXPECT_EQ(RawRegistryValue::moNumber(1), valueOf(kOther, L"Changed"));
        EXPECT_FALSE(exists(file));
        EXPECT_FALSE(runNoted(deadRun()));
        CloseHandle(application.hProcess);
        DeleteFileW(file.c_str());
    }
}

// A host killed inside its last clean-up leaves outputs without their task, or a task without
// its outputs: the next run leaves no note of either for good. A task with its outputs waits for
// a run on its vault.
TEST_F(RunJournalTest, WhatAKillInsideTheLastCleanUpLeavesGoes)
{
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
    RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\a.pdf", RunJournal::kOutputAdded, 41);
    abandonCurrentRun();
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_TRUE(runNoted(deadRun()));

    const std::wstring run = std::wstring(RunJournal::kRoot) + L"\\" + deadRun().GetString();
    RegDeleteTreeW(HKEY_CURRENT_USER, (run + L"\\Task").c_str());
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_FALSE(runNoted(deadRun()));

    RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
    RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\a.pdf", RunJournal::kOutputAdded, 41);
    abandonCurrentRun();
    RegDeleteTreeW(HKEY_CURRENT_USER, (run + L"\\Outputs").c_str());
    std::vector<RunJournal::AbandonedTask> handed;
    RunJournal::gvRecoverAbandonedRuns();
    RunJournal::gvRecoverAbandonedTasks(L"C:\\Vault", [&](const RunJournal::AbandonedTask &task) {
        handed.push_back(task);
        return RunJournal::UnfinishedTask();
    });
    ASSERT_EQ(1u, handed.size());
    EXPECT_TRUE(handed[0].outputs.empty());
    EXPECT_FALSE(runNoted(deadRun()));
}

// A recovery claims an ended run before it works on it outside the lock: another recovery leaves
// that run alone while the claimant lives, and takes it over once the claimant's host has ended.
TEST_F(RunJournalTest, AnEndedRunIsRecoveredByTheRecoveryThatClaimedIt)
{
    const struct
    {
        const char *claimant;
        CString name;
        bool recovered;
    } cases[] = {
        {"a live recovery", RunJournal::gsRunName(GetCurrentProcessId(), FILETIME{}) + L"-0000FFFF", false},
        {"an ended recovery", RunJournal::gsRunName(GetCurrentProcessId(), FILETIME{2, 0}) + L"-00000001", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.claimant);
        setValue(kOther, L"Changed", RawRegistryValue::moNumber(2));
        RunJournal::gvNoteRegistryChange(kOther, L"Changed", RawRegistryValue::moNumber(1), RawRegistryValue::moNumber(2));
        abandonCurrentRun();
        setValue((CString(RunJournal::kRoot) + L"\\" + deadRun()).GetString(), L"Claim",
                 RawRegistryValue::moText(c.name));
        RunJournal::gvRecoverAbandonedRuns();
        EXPECT_EQ(RawRegistryValue::moNumber(c.recovered ? 1 : 2), valueOf(kOther, L"Changed"));
        EXPECT_EQ(!c.recovered, runNoted(deadRun()));
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
    }
}

// An ended run's task goes, once, to the recovery on its own vault, with all its run noted;
// another vault's run leaves it as it is.
TEST_F(RunJournalTest, AnEndedRunsTaskGoesOnceToTheRecoveryOnItsVault)
{
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
    RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\a.pdf", 0);
    RunJournal::gvNoteOutput(L"C:/Vault/Out/./a.pdf", RunJournal::kOutputAdding);
    RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\a.pdf", RunJournal::kOutputAdded, 41);
    RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\b.pdf", RunJournal::kOutputExisted | RunJournal::kOutputCheckedOut, 12);
    EXPECT_TRUE(RunJournal::gbIsOutputOfLiveRun(L"c:\\vault\\out\\A.pdf"));
    abandonCurrentRun();
    EXPECT_FALSE(RunJournal::gbIsOutputOfLiveRun(L"C:\\Vault\\Out\\a.pdf"));

    std::vector<RunJournal::AbandonedTask> handed;
    auto keep = [&](const RunJournal::AbandonedTask &task) {
        handed.push_back(task);
        return RunJournal::UnfinishedTask();
    };
    RunJournal::gvRecoverAbandonedRuns();
    RunJournal::gvRecoverAbandonedTasks(L"C:\\Other", keep);
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(runNoted(deadRun()));

    RunJournal::gvRecoverAbandonedTasks(L"c:\\vault", keep);
    ASSERT_EQ(1u, handed.size());
    EXPECT_STREQ(deadRun().GetString(), handed[0].run.GetString());
    EXPECT_STREQ(L"instance-7", handed[0].instanceId.GetString());
    ASSERT_EQ(2u, handed[0].outputs.size());
    std::sort(handed[0].outputs.begin(), handed[0].outputs.end(),
              [](const RunJournal::OutputNote &a, const RunJournal::OutputNote &b) { return wcscmp(a.path, b.path) < 0; });
    EXPECT_STREQ(L"C:\\Vault\\Out\\a.pdf", handed[0].outputs[0].path.GetString());
    EXPECT_EQ(DWORD(RunJournal::kOutputAdding | RunJournal::kOutputAdded), handed[0].outputs[0].flags);
    EXPECT_EQ(41u, handed[0].outputs[0].fileId);
    EXPECT_STREQ(L"C:\\Vault\\Out\\b.pdf", handed[0].outputs[1].path.GetString());
    EXPECT_EQ(DWORD(RunJournal::kOutputExisted | RunJournal::kOutputCheckedOut), handed[0].outputs[1].flags);
    EXPECT_EQ(12u, handed[0].outputs[1].fileId);
    EXPECT_FALSE(runNoted(deadRun()));
    RunJournal::gvRecoverAbandonedTasks(L"C:\\Vault", keep);
    EXPECT_EQ(1u, handed.size());
}

// What the recovery could not finish stays noted, with the local copy noted of it; the rest of
// the ended run's notes go. A value the user's programs damaged is handed over as damaged only.
TEST_F(RunJournalTest, WhatARecoveryCouldNotFinishStaysNoted)
{
    std::wstring written = tempFile(L"recovery-written.pdf");
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
    RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\a.pdf", RunJournal::kOutputAdding);
    RunJournal::gvNoteOutput(written.c_str(), 0);
    RunJournal::gvNoteLocalCopy(written.c_str(), true);
    abandonCurrentRun();
    HKEY outputs = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, CString(RunJournal::kRoot) + L"\\" + deadRun() + L"\\Outputs",
                                           0, KEY_WRITE, &outputs));
    DWORD number = 1;
    RegSetValueExW(outputs, L"C:\\Vault\\Out\\typed.pdf", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                   sizeof(number));
    RegSetValueExW(outputs, L"C:\\Vault\\..\\beside.pdf", 0, REG_BINARY, reinterpret_cast<const BYTE *>(&number),
                   sizeof(number));
    RegCloseKey(outputs);

    std::vector<RunJournal::AbandonedTask> handed;
    RunJournal::gvRecoverAbandonedTasks(L"C:\\Vault", [&](const RunJournal::AbandonedTask &task) {
        handed.push_back(task);
        RunJournal::UnfinishedTask unfinished;
        unfinished.outputs.push_back(CString(written.c_str()));
        return unfinished;
    });
    ASSERT_EQ(1u, handed.size());
    std::vector<std::wstring> damaged(handed[0].damaged.begin(), handed[0].damaged.end());
    std::sort(damaged.begin(), damaged.end());
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Vault\\..\\beside.pdf", L"C:\\Vault\\Out\\typed.pdf"}), damaged);
    EXPECT_EQ(2u, handed[0].outputs.size());
    EXPECT_TRUE(runNoted(deadRun()));

    RunJournal::gvRecoverAbandonedTasks(L"C:\\Vault", [&](const RunJournal::AbandonedTask &task) {
        handed.push_back(task);
        return RunJournal::UnfinishedTask();
    });
    ASSERT_EQ(2u, handed.size());
    ASSERT_EQ(1u, handed[1].outputs.size());
    const RunJournal::OutputNote &note = handed[1].outputs[0];
    EXPECT_STREQ(written.c_str(), note.path.GetString());
    EXPECT_EQ(DWORD(RunJournal::kOutputWritten), note.flags);
    EXPECT_TRUE(note.hasCopy);
    EXPECT_TRUE(note.copy.mbIsAt(written.c_str()));
    EXPECT_TRUE(handed[1].damaged.empty());
    EXPECT_FALSE(runNoted(deadRun()));
    DeleteFileW(written.c_str());
}

// An ended run's temporary files go only from the user's temporary folder: a note naming a file
// elsewhere, or leaving the folder through "..", is not the run's.
TEST_F(RunJournalTest, OnlyTemporaryFilesInTheTemporaryFolderGo)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring macro = tempFile(L"TFRFFFB.kxb"), folder = temp;
    std::wstring below = folder + L"recovery-below", escaping = folder + L"recovery-below\\..\\..\\recovery-other.kxb";
    ASSERT_TRUE(CreateDirectoryW(below.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    std::wstring deeper = tempFile(L"recovery-below\\TFRFFFA.kxb");
    std::wstring other = folder.substr(0, folder.rfind(L'\\', folder.size() - 2) + 1) + L"recovery-other.kxb";
    HANDLE file = CreateFileW(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    for (const std::wstring &path : {macro, deeper, escaping})
        RunJournal::gvNoteFile(path.c_str());
    abandonCurrentRun();

    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_FALSE(exists(macro));
    EXPECT_TRUE(exists(deeper));
    EXPECT_TRUE(exists(other));
    EXPECT_FALSE(runNoted(deadRun()));
    DeleteFileW(deeper.c_str());
    RemoveDirectoryW(below.c_str());
    DeleteFileW(other.c_str());
}

// A run that ends, whichever way, is done with its task: it leaves no note of it.
TEST_F(RunJournalTest, ARunThatEndsLeavesNoTaskNotes)
{
    CString name;
    {
        RunJournal::RunScope run;
        name = RunJournal::gsCurrentRunName();
        RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
        RunJournal::gvNoteOutput(L"C:\\Vault\\Out\\a.pdf", RunJournal::kOutputAdded, 41);
        EXPECT_TRUE(runNoted(name));
    }
    EXPECT_FALSE(runNoted(name));
}

// A local copy goes to the journal field by field, with nothing between them: its size and last
// write as little-endian numbers, then the SHA-256 of its contents.
TEST_F(RunJournalTest, ALocalCopyIsNotedByItsSizeLastWriteAndContentHash)
{
    std::wstring written = tempFile(L"recovery-hashed.pdf");
    HANDLE file = CreateFileW(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD count = 0;
    WriteFile(file, "abc", 3, &count, nullptr);
    FILETIME lastWrite{0x04030201, 0x01D80605};
    SetFileTime(file, nullptr, nullptr, &lastWrite);
    CloseHandle(file);
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance-7");
    RunJournal::gvNoteLocalCopy(written.c_str(), true);

    RawRegistryValue noted = valueOf(CString(RunJournal::kRoot) + L"\\" + RunJournal::gsCurrentRunName() + L"\\LocalCopies",
                                     written.c_str());
    const BYTE expected[] = {3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0xd8, 1,
                             0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                             0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    EXPECT_EQ(DWORD(REG_BINARY), noted.type);
    EXPECT_EQ(std::vector<BYTE>(std::begin(expected), std::end(expected)), noted.data);
    DeleteFileW(written.c_str());
}

namespace
{
// The flags of a run's note of an output; 0 where there is none.
DWORD flagsOf(const CString &run, const CString &output)
{
    DWORD note[2] = {};
    DWORD size = sizeof(note);
    RegGetValueW(HKEY_CURRENT_USER, CString(RunJournal::kRoot) + L"\\" + run + L"\\Outputs", output, RRF_RT_REG_BINARY,
                 nullptr, note, &size);
    return note[0];
}
} // namespace

// A replace about to take a file out notes, in every other run's note of a kept copy at its path
// (a live run's too) that names another known file, that a later file took that version's place;
// a note of the same file, of an unknown one, without a kept copy, or at another path is left.
TEST_F(RunJournalTest, ATakeOutMarksTheKeptCopiesOfEarlierVersionsAtItsPath)
{
    const CString path = L"C:\\Vault\\Out\\a.pdf", other = L"C:\\Vault\\Out\\b.pdf",
                  live = RunJournal::gsCurrentRunName() + L"-0000FFF1";
    const struct
    {
        CString run;
        const CString *path;
        unsigned long fileId;
        bool kept;
        bool marked;
    } cases[] = {
        {deadRun() + L"-00000001", &path, 7, true, true},
        {deadRun() + L"-00000002", &path, 9, true, false},
        {deadRun() + L"-00000003", &path, 0, true, false},
        {deadRun() + L"-00000004", &path, 7, false, false},
        {deadRun() + L"-00000005", &other, 7, true, false},
        {live, &path, 7, true, true},
    };
    for (const auto &c : cases) {
        RunJournal::gvNoteTask(L"C:\\Vault", L"instance");
        RunJournal::gvNoteOutput(*c.path, RunJournal::kOutputReplaced, c.fileId);
        if (c.kept)
            RunJournal::gvNoteKeptCopy(*c.path, L"kept");
        moveRun(RunJournal::gsCurrentRunName(), c.run);
    }
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance");
    RunJournal::gvNoteOutput(path, RunJournal::kOutputReplaced, 7);
    RunJournal::gvNoteKeptCopy(path, L"kept");

    RunJournal::gvNoteTakingOut(L"c:\\vault\\out\\A.pdf", 9);

    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(DWORD(RunJournal::kOutputReplaced | (c.marked ? RunJournal::kOutputSuperseded : 0)), flagsOf(c.run, *c.path));
    }
    EXPECT_EQ(DWORD(RunJournal::kOutputReplaced), flagsOf(RunJournal::gsCurrentRunName(), path));
}

namespace
{
// The flags of another run's note of the path, read each time the run current writes its own note
// of a replace there (the id taken out): a host killed right after that write leaves just that.
CString s_takenOutPath, s_otherRun;
constexpr DWORD kTakenOutId = 9;
std::vector<DWORD> s_otherAtOwnNote;
decltype(&RegSetValueExW) s_setNote = nullptr;

LSTATUS WINAPI watchOwnNote(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    DWORD note[2] = {};
    if (name && type == REG_BINARY && size == sizeof note && _wcsicmp(name, s_takenOutPath) == 0
        && (memcpy(note, data, sizeof note), note[0] & RunJournal::kOutputReplaced) && note[1] == kTakenOutId)
        s_otherAtOwnNote.push_back(flagsOf(s_otherRun, s_takenOutPath));
    return s_setNote(key, name, reserved, type, data, size);
}
} // namespace

// A host killed between a take-out's marks on other runs' notes and its own note of the replace
// leaves the marks: its own note is never written before them, so that no replace stands noted
// whose marks are missing.
TEST_F(RunJournalTest, AReplacesNoteIsWrittenOnlyAfterItsMarks)
{
    s_takenOutPath = L"C:\\Vault\\Out\\a.pdf";
    s_otherRun = deadRun() + L"-00000001";
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance");
    RunJournal::gvNoteOutput(s_takenOutPath, RunJournal::kOutputReplaced, 7);
    RunJournal::gvNoteKeptCopy(s_takenOutPath, L"kept");
    moveRun(RunJournal::gsCurrentRunName(), s_otherRun);
    RunJournal::gvNoteTask(L"C:\\Vault", L"instance");
    s_otherAtOwnNote.clear();
    {
        ImportPatch patch("RegSetValueExW", reinterpret_cast<void *>(&watchOwnNote));
        s_setNote = reinterpret_cast<decltype(s_setNote)>(patch.mpOriginal());
        ASSERT_TRUE(s_setNote);
        RunJournal::gvNoteTakingOut(s_takenOutPath, kTakenOutId);
    }
    EXPECT_EQ(std::vector<DWORD>{DWORD(RunJournal::kOutputReplaced | RunJournal::kOutputSuperseded)}, s_otherAtOwnNote);
}
