// What a run whose host was killed left in the vault and on disk, put right by the next run: the
// kill is simulated by handing the run's journal notes to a run whose process has ended, with the
// vault state the run's own calls left.
#include "RunJournalTesting.h"
#include "TaskVaultFixture.h"
#include <TaskRunLock.h>
#include <TaskStatus.h>
#include <ZemErrorCodes.h>
#include <algorithm>
#include <memory>

namespace
{
constexpr HRESULT kHostEnded = HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED);

class ZemManagerRecoveryTest : public TaskVaultTest
{
protected:
    void SetUp() override
    {
        TaskVaultTest::SetUp();
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        mInstance = LaunchTask({{L"__type", _variant_t(1L)}});
        ASSERT_TRUE(mInstance);
        ASSERT_EQ(S_OK, mInstance->ReadInstanceId(&mInstanceId));
        ASSERT_EQ(S_OK, mInstance->ReportInstanceStatus(e_statusRunning, S_OK, nullptr, CComVariant(), 0));
        ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, false));
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        TaskVaultTest::TearDown();
    }

    // An output the killed run's application wrote after the run recorded it.
    std::wstring Write(const std::wstring &path, const char *contents)
    {
        mKilled.mvRecordOutputFile(path.c_str(), L"Default");
        CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, contents, static_cast<DWORD>(strlen(contents)), &written, nullptr);
        CloseHandle(file);
        return path;
    }

    // The next run on the vault: its recovery, and what it logged, a vault error with its code.
    std::vector<std::wstring> Recover()
    {
        ZemManager next;
        EXPECT_EQ(S_OK, next.mlInit(mVault, 1, false));
        RecordingLog log;
        next.mvRecoverAbandonedRuns(log);
        std::vector<std::wstring> lines;
        for (const RecordingLog::Entry &entry : log.entries) {
            wchar_t code[16] = L"";
            if (entry.hr != S_OK)
                swprintf(code, 16, L"%08lX ", static_cast<unsigned long>(entry.hr));
            lines.push_back(code + entry.text);
        }
        return lines;
    }

    CComPtr<IZemFile> VaultFile(const std::wstring &path)
    {
        CComPtr<IZemFile> file;
        mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file);
        return file;
    }
    // "in", "out" (checked out) or "unknown" to the vault.
    std::string VaultState(const std::wstring &path)
    {
        CComPtr<IZemFile> file = VaultFile(path);
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        if (!file)
            return "unknown";
        file->IsCheckedOut(&checkedOut);
        return checkedOut ? "out" : "in";
    }
    static bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // The instance's status, result and text in one line.
    std::wstring Status()
    {
        long value = 0, hr = 0;
        CComBSTR text;
        mInstance->ReadInstanceStatus(&value);
        mInstance->ReadStatusText(&hr, &text);
        return Status(value, hr, text.m_str ? text.m_str : L"");
    }
    std::wstring Failed() { return Status(9, kHostEnded, L"The task host ended during the run."); }
    static std::wstring Status(long status, HRESULT hr, const wchar_t *text)
    {
        CString line;
        line.Format(L"%ld %08lX %s", status, static_cast<unsigned long>(hr), text);
        return line.GetString();
    }

    // The lines about the outputs come in the journal's order: they are compared as a set.
    static void ExpectLogged(std::vector<std::wstring> expected, std::vector<std::wstring> logged)
    {
        for (auto *lines : {&expected, &logged})
            if (lines->size() > 2)
                std::sort(lines->begin() + 1, lines->end() - 1);
        EXPECT_EQ(expected, logged);
    }

    std::wstring Line(const wchar_t *format, const std::wstring &value)
    {
        CString text;
        text.Format(format, value.c_str());
        return text.GetString();
    }
    std::wstring Header() { return Line(L"A task host ended during the run of task instance %s: what the run left is put right.", mInstanceId.m_str); }
    std::wstring Ended() { return Line(L"Task instance %s was ended as failed: its task host ended during the run.", mInstanceId.m_str); }

    CComPtr<IZemTaskInstance> mInstance;
    CComBSTR mInstanceId;
    ZemManager mKilled;
};
} // namespace

// Killed between the outputs' add and their check-in: what the run added, and the earlier output
// it checked out and wrote whole, are checked in; the instance ends as failed.
TEST_F(ZemManagerRecoveryTest, AKilledRunsOutputsAreCheckedInAndItsInstanceEnds)
{
    AddFile(L"Out\\old.pdf", "v1 of old");
    std::wstring added = Write(Local(L"Out\\new.pdf"), "new"), old = Write(Local(L"Out\\old.pdf"), "v2 of old");
    EXPECT_EQ("out", VaultState(old));
    RunJournal::gvNoteOutputsComplete();
    // The check-in never comes: the host is killed first.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
    RecordingLog passLog;
    mKilled.mlAddOutputFilesToVault(mVault, mInstance, passLog);
    ASSERT_EQ("out", VaultState(added));
    ASSERT_EQ("out", VaultState(old));
    abandonCurrentRun();

    std::vector<std::wstring> logged = Recover();
    EXPECT_EQ("in", VaultState(added));
    EXPECT_EQ("in", VaultState(old));
    EXPECT_EQ("new", ReadLocal(added));
    EXPECT_EQ("v2 of old", ReadLocal(old));
    EXPECT_EQ(Failed(), Status());
    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", added),
                  Line(L"Checked in '%s', which the ended run had left checked out.", old), Ended()},
                 logged);
    EXPECT_FALSE(runNoted(deadRun()));
    EXPECT_TRUE(Recover().empty());
}

// Killed while the application writes: a file the run wrote that the vault does not know goes;
// one that was there before the run, one outside the vault and one the vault came to know stay;
// the log goes to the vault; an earlier output the run had checked out gets the vault's version
// back.
TEST_F(ZemManagerRecoveryTest, AKilledRunsStrayFilesGoAndNoOtherFile)
{
    ASSERT_EQ(S_OK, mTesting->SetInstanceStatus(mInstanceId, ZemTask_Waiting));
    AddFile(L"Out\\old.pdf", "v1 of old");
    std::wstring stale = WriteLocal(L"Out\\stale.pdf", "before the run");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring written = Write(Local(L"Out\\written.pdf"), "half"), old = Write(Local(L"Out\\old.pdf"), "half"),
                 outside = Write(std::wstring(temp) + L"recovery-outside.pdf", "outside"),
                 known = Write(Local(L"Out\\known.pdf"), "known");
    Write(stale, "half");
    std::wstring log = WriteLocal(L"Logs\\killed.log", "killed run's log");
    mKilled.mbCheckOutLocalFile(log.c_str());
    // Another run added the same name meanwhile.
    AddFile(L"Out\\known.pdf", "known");
    abandonCurrentRun();

    std::vector<std::wstring> logged = Recover();
    EXPECT_FALSE(Exists(written));
    for (const std::wstring &kept : {stale, outside, known, log})
        EXPECT_TRUE(Exists(kept)) << std::string(kept.begin(), kept.end());
    EXPECT_EQ("in", VaultState(known));
    EXPECT_EQ("in", VaultState(old));
    EXPECT_EQ("in", VaultState(log));
    EXPECT_EQ("v1 of old", ReadLocal(old));
    EXPECT_EQ(Failed(), Status());
    ExpectLogged({Header(), Line(L"Added '%s', the ended run's log, to the vault.", log),
                  Line(L"The check-out of '%s' was undone: the ended run had not finished writing it.", old),
                  Line(L"Removed '%s': the ended run wrote it and the vault does not know it.", written), Ended()},
                 logged);
    DeleteFileW(outside.c_str());
}

// A run that still runs keeps everything: its outputs, their check-outs and its instance; a
// killed run's output that a live run writes too, and its instance that runs again, are left.
TEST_F(ZemManagerRecoveryTest, NothingOfALiveRunIsTouched)
{
    std::wstring shared = Write(Local(L"Out\\shared.pdf"), "shared");
    abandonCurrentRun();
    AddFile(L"Out\\old.pdf", "v1 of old");
    RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
    ZemManager live;
    ASSERT_EQ(S_OK, live.mlInit(mVault, 1, false));
    std::wstring old = Local(L"Out\\old.pdf"), mine = Local(L"Out\\mine.pdf");
    for (const std::wstring &output : {old, shared, mine})
        live.mvRecordOutputFile(output.c_str(), L"Default");
    WriteLocal(L"Out\\shared.pdf", "shared");
    WriteLocal(L"Out\\mine.pdf", "mine");
    TaskRunLock running;
    ASSERT_EQ(S_OK, running.mlTake(CString(mInstanceId.m_str)));

    std::vector<std::wstring> logged = Recover();
    EXPECT_TRUE(Exists(shared));
    EXPECT_TRUE(Exists(mine));
    EXPECT_EQ("out", VaultState(old));
    EXPECT_EQ(Status(e_statusRunning, S_OK, L""), Status());
    EXPECT_EQ((std::vector<std::wstring>{
                  Header(),
                  Line(L"'%s' was left: a run still running writes it.", shared),
                  Line(L"Task instance %s was left: it is running again.", mInstanceId.m_str),
              }),
              logged);
    EXPECT_FALSE(runNoted(deadRun()));
    EXPECT_TRUE(runNoted(RunJournal::gsCurrentRunName()));
}

// The name the killed run added now names another file (the vault's own since): that file is not
// the killed run's to check in, and stays as it is.
TEST_F(ZemManagerRecoveryTest, AFileThatReplacedTheKilledRunsOutputIsLeft)
{
    CComPtr<IZemFile> other = AddFile(L"Out\\replaced.pdf", "another file", false);
    long otherId = 0;
    ASSERT_EQ(S_OK, other->FileId(&otherId));
    std::wstring replaced = Local(L"Out\\replaced.pdf");
    RunJournal::gvNoteOutput(replaced.c_str(), RunJournal::kOutputAdding | RunJournal::kOutputAdded,
                             static_cast<unsigned long>(otherId) + 1);
    abandonCurrentRun();

    ExpectLogged({Header(), Ended()}, Recover());
    EXPECT_EQ("out", VaultState(replaced));
    EXPECT_EQ("another file", ReadLocal(replaced));
}

// A killed run's log is the only record of what it did: the next run adds it to the vault and
// checks it in, as the run would have at its end, whether the vault knew it or not; a log that a
// live run of the same instance writes is left to that run.
TEST_F(ZemManagerRecoveryTest, AKilledRunsLogGoesToTheVaultUnlessALiveRunWritesIt)
{
    const struct
    {
        const char *name;
        bool inVault;
        bool liveRunWrites;
        const char *state;
    } cases[] = {
        {"new log", false, false, "in"},
        {"log in the vault", true, false, "in"},
        {"log of a live run", false, true, "unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring relative = std::wstring(L"Logs\\") + std::wstring(c.name, c.name + strlen(c.name)) + L".log";
        if (c.inVault)
            AddFile(relative, "earlier runs' lines\r\n");
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        EXPECT_EQ(c.inVault, mKilled.mbCheckOutLocalFile(Local(relative).c_str()));
        std::wstring log = WriteLocal(relative, "the killed run's lines\r\n");
        abandonCurrentRun();
        std::unique_ptr<RunJournal::RunScope> live;
        if (c.liveRunWrites) {
            live = std::make_unique<RunJournal::RunScope>();
            RunJournal::gvNoteTask(mRoot.c_str(), L"another instance");
            RunJournal::gvNoteOutput(log.c_str(), RunJournal::kOutputLog);
        }

        std::vector<std::wstring> logged = Recover();
        EXPECT_EQ(c.state, VaultState(log));
        EXPECT_EQ("the killed run's lines\r\n", ReadLocal(log));
        ASSERT_GE(logged.size(), 2u);
        EXPECT_EQ(c.liveRunWrites ? Line(L"'%s' was left: a run still running writes it.", log)
                  : c.inVault     ? Line(L"Checked in '%s', which the ended run had left checked out.", log)
                                  : Line(L"Added '%s', the ended run's log, to the vault.", log),
                  logged[1]);
        EXPECT_FALSE(runNoted(deadRun()));
    }
}
