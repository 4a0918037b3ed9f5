// What a run whose host was killed left in the vault and on disk, put right by the next run: the
// kill is simulated by handing the run's journal notes to a run whose process has ended, with the
// vault state the run's own calls left.
#include "FakeVault.h"
#include "RunJournalTesting.h"
#include "TaskVaultFixture.h"
#include <ImportPatch.h>
#include <shlwapi.h>
#include <KeptCopy.h>
#include <TaskRunLock.h>
#include <TaskStatus.h>
#include <ZemErrorCodes.h>
#include <algorithm>
#include <functional>
#include <list>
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

    // A live run of the fixture's instance that recorded the output and noted the application's write
    // of "the run's" there.
    void RecordWritten(ZemManager &run, const std::wstring &relative)
    {
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
        run.mvRecordOutputFile(Local(relative).c_str(), L"Default");
        WriteLocal(relative, "the run's");
        run.mvNoteWrittenOutputs();
    }

    // The next run on the vault: its recovery, and what it logged, a vault error with its code.
    std::vector<std::wstring> Recover()
    {
        ZemManager next;
        EXPECT_EQ(S_OK, next.mlInit(mVault, 1, false));
        RecordingLog log;
        mFinished = next.mbRecoverAbandonedRuns(log);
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
    // The copies of the vault's versions that replaces keep, in their folder or the temporary one.
    static int KeptCopies()
    {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        int count = 0;
        for (const std::wstring &folder : {std::wstring(temp), std::wstring(KeptCopy::msFolder().GetString()) + L"\\"}) {
            WIN32_FIND_DATAW found;
            HANDLE find = FindFirstFileW((folder + L"hrk*.tmp").c_str(), &found);
            for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found) != FALSE)
                ++count;
            if (find != INVALID_HANDLE_VALUE)
                FindClose(find);
        }
        return count;
    }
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

    std::wstring Line(const wchar_t *format, const std::wstring &value, const std::wstring &other = L"")
    {
        CString text;
        text.Format(format, value.c_str(), other.c_str());
        return text.GetString();
    }
    // A logged vault error as Recover gives it.
    static std::wstring Error(HRESULT hr, const std::wstring &text)
    {
        wchar_t code[16];
        swprintf(code, 16, L"%08lX ", static_cast<unsigned long>(hr));
        return code + text;
    }
    // The kept copy of the killed run's output at a path.
    std::wstring KeptOf(const std::wstring &path)
    {
        for (const ZemManager::File &output : mKilled.mvGetOutputs())
            if (output.path == path.c_str())
                return output.kept.GetString();
        return L"";
    }
    // A person's file in place of another: a new file of the same size, with the same last write.
    void SaveInPlaceOf(const std::wstring &path, const char *contents)
    {
        WIN32_FILE_ATTRIBUTE_DATA before{};
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
        SaveAnew(path, contents);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        SetFileTime(file, nullptr, nullptr, &before.ftLastWriteTime);
        CloseHandle(file);
    }
    // The lines of a copy set aside at the path of an output the ended run added, and of the add's
    // check-out undone.
    std::wstring SetAside(const std::wstring &path, const std::wstring &aside)
    {
        return Line(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run wrote or the vault's "
                    L"version.", path, aside);
    }
    std::wstring AddUndone(const std::wstring &path)
    {
        return Line(L"The check-out of '%s' was undone: the vault keeps the version the ended run added.", path);
    }
    // The line of an output the ended run of the fixture's instance left where a live run writes.
    std::wstring Waits(const std::wstring &path)
    {
        return Line(L"'%s' waits: a run still running writes it; what the ended run (task instance %s) left there stays "
                    L"noted for a run after that one has ended.",
                    path, mInstanceId.m_str);
    }
    std::wstring LeftInVault(const std::wstring &path)
    {
        return Line(L"'%s' in the vault was left as it is: nothing shows that it holds the file the ended run added.", path);
    }
    std::wstring Header() { return Line(L"A task host ended during the run of task instance %s: what the run left is put right.", mInstanceId.m_str); }
    std::wstring Ended() { return Line(L"Task instance %s was ended as failed: its task host ended during the run.", mInstanceId.m_str); }

    // The killed run's output pass as far as the vault's add of an output, whose note never comes:
    // the host is killed first.
    void AddUntilItsNote(const std::wstring &path)
    {
        RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputAdding);
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &file));
    }

    // The killed run's output pass, whose check-in never comes: the host is killed first.
    void AddUntilTheCheckIn()
    {
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
        RecordingLog passLog;
        mKilled.mlAddOutputFilesToVault(mVault, mInstance, passLog);
    }

    // A file that a person saved at a path: a new file, written later than the run's.
    void SaveAnew(const std::wstring &path, const char *contents)
    {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, contents, static_cast<DWORD>(strlen(contents)), &written, nullptr);
        FILETIME later{};
        GetFileTime(file, nullptr, nullptr, &later);
        later.dwHighDateTime += 1;
        SetFileTime(file, nullptr, nullptr, &later);
        CloseHandle(file);
    }

    // A value of the killed run's notes written as a program of the user could.
    void WriteNote(const wchar_t *part, const std::wstring &name, DWORD type, const void *data, DWORD size)
    {
        WriteNoteOf(deadRun(), part, name, type, data, size);
    }
    void WriteNoteOf(const CString &run, const wchar_t *part, const std::wstring &name, DWORD type, const void *data,
                     DWORD size)
    {
        CString key = CString(RunJournal::kRoot) + L"\\" + run + L"\\" + part;
        HKEY handle = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE *>(data), size));
        RegCloseKey(handle);
    }

    CComPtr<IZemTaskInstance> mInstance;
    CComBSTR mInstanceId;
    ZemManager mKilled;
    bool mFinished = false;
};
} // namespace

// Names that merely begin with dots are names: such outputs are noted, checked in and logged under
// their own paths, never under a parent folder's.
TEST_F(ZemManagerRecoveryTest, AnOutputNamedWithLeadingDotsIsRecoveredUnderItsOwnPath)
{
    std::wstring dots = Write(Local(L"Out\\..x.pdf"), "new"), more = Write(Local(L"Out\\...pdf"), "more");
    AddUntilTheCheckIn();
    ASSERT_EQ("out", VaultState(dots));
    ASSERT_EQ("out", VaultState(more));
    abandonCurrentRun();

    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", dots),
                  Line(L"Checked in '%s', which the ended run had left checked out.", more), Ended()},
                 Recover());
    EXPECT_EQ("in", VaultState(dots));
    EXPECT_EQ("in", VaultState(more));
    EXPECT_EQ("new", ReadLocal(dots));
    EXPECT_EQ("more", ReadLocal(more));
    EXPECT_TRUE(mFinished);
}

// Killed between the outputs' add and their check-in: what the run added, and the earlier output
// it checked out and wrote whole, are checked in; the instance ends as failed.
TEST_F(ZemManagerRecoveryTest, AKilledRunsOutputsAreCheckedInAndItsInstanceEnds)
{
    AddFile(L"Out\\old.pdf", "v1 of old");
    std::wstring added = Write(Local(L"Out\\new.pdf"), "new"), old = Write(Local(L"Out\\old.pdf"), "v2 of old");
    EXPECT_EQ("out", VaultState(old));
    AddUntilTheCheckIn();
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

// Killed while the application writes: a file an earlier macro of the run wrote that the vault
// does not know goes; the one the application was writing (never seen whole by the run), one that
// was there before the run, one outside the vault and one the vault came to know stay; the log goes
// to the vault. An earlier output the run had checked out gets the vault's version back, and one
// the application had written in part is set aside first.
TEST_F(ZemManagerRecoveryTest, AKilledRunsStrayFilesGoAndNoOtherFile)
{
    ASSERT_EQ(S_OK, mTesting->SetInstanceStatus(mInstanceId, ZemTask_Waiting));
    AddFile(L"Out\\old.pdf", "v1 of old");
    AddFile(L"Out\\half.pdf", "v1 of half");
    std::wstring stale = WriteLocal(L"Out\\stale.pdf", "before the run");
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring written = Write(Local(L"Out\\written.pdf"), "whole"),
                 outside = Write(std::wstring(temp) + L"recovery-outside.pdf", "outside"),
                 known = Write(Local(L"Out\\known.pdf"), "known");
    // The first file's macro has ended.
    mKilled.mvNoteWrittenOutputs();
    std::wstring old = Local(L"Out\\old.pdf");
    mKilled.mvRecordOutputFile(old.c_str(), L"Default");
    std::wstring half = Write(Local(L"Out\\half.pdf"), "half"), current = Write(Local(L"Out\\current.pdf"), "half");
    Write(stale, "half");
    std::wstring log = WriteLocal(L"Logs\\killed.log", "killed run's log");
    mKilled.mbCheckOutLocalFile(log.c_str());
    // Another run added the same name meanwhile.
    AddFile(L"Out\\known.pdf", "known");
    abandonCurrentRun();

    std::vector<std::wstring> logged = Recover();
    EXPECT_FALSE(Exists(written));
    for (const std::wstring &kept : {stale, outside, known, log, current})
        EXPECT_TRUE(Exists(kept)) << std::string(kept.begin(), kept.end());
    EXPECT_EQ("in", VaultState(known));
    EXPECT_EQ("in", VaultState(old));
    EXPECT_EQ("in", VaultState(log));
    EXPECT_EQ("v1 of old", ReadLocal(old));
    EXPECT_EQ("in", VaultState(half));
    EXPECT_EQ("v1 of half", ReadLocal(half));
    std::vector<std::wstring> aside = setAsideBeside(half);
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ("half", ReadLocal(aside[0]));
    EXPECT_EQ(Failed(), Status());
    ExpectLogged({Header(), Line(L"The check-out of '%s' was undone: the ended run had not finished writing it.", old),
                  Line(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run wrote or the "
                       L"vault's version.",
                       half, aside[0]),
                  Line(L"The check-out of '%s' was undone: the ended run had not finished writing it.", half),
                  Line(L"Removed '%s': the ended run wrote it and the vault does not know it.", written),
                  Line(L"'%s' was left: nothing shows that it is the file the ended run wrote.", current),
                  Line(L"Added '%s', the ended run's log, to the vault.", log), Ended()},
                 logged);
    EXPECT_TRUE(mFinished);
    DeleteFileW(outside.c_str());
}

// A file at a killed run's output path goes only while it is the very file the application wrote
// for the run; a file a person saved there since, or wrote over, is left and logged.
TEST_F(ZemManagerRecoveryTest, APersonsFileAtAKilledRunsOutputPathIsLeft)
{
    std::wstring untouched = Write(Local(L"Out\\untouched.pdf"), "by the run"),
                 saved = Write(Local(L"Out\\saved.pdf"), "by the run"),
                 edited = Write(Local(L"Out\\edited.pdf"), "by the run"),
                 timed = Write(Local(L"Out\\timed.pdf"), "by the run");
    mKilled.mvNoteWrittenOutputs();
    abandonCurrentRun();
    // The same size as the run's file, saved as a new file later.
    SaveAnew(saved, "the user's");
    // The same size and last write: only the contents tell it.
    SaveInPlaceOf(timed, "by a user!");
    HANDLE file = CreateFileW(edited.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD count = 0;
    SetFilePointer(file, 0, nullptr, FILE_END);
    WriteFile(file, " and the user", 13, &count, nullptr);
    CloseHandle(file);

    std::vector<std::wstring> logged = Recover();
    EXPECT_FALSE(Exists(untouched));
    EXPECT_EQ("the user's", ReadLocal(saved));
    EXPECT_EQ("by the run and the user", ReadLocal(edited));
    EXPECT_EQ("by a user!", ReadLocal(timed));
    ExpectLogged({Header(), Line(L"Removed '%s': the ended run wrote it and the vault does not know it.", untouched),
                  Line(L"'%s' was left: nothing shows that it is the file the ended run wrote.", saved),
                  Line(L"'%s' was left: nothing shows that it is the file the ended run wrote.", timed),
                  Line(L"'%s' was left: nothing shows that it is the file the ended run wrote.", edited), Ended()},
                 logged);
}

// A host killed in the middle of a replace: what it took out of the vault goes back in, from the
// new local copy the application finished, or from the vault's version the run kept when the application never began the
// new file; both are checked in, and no kept copy is left behind.
TEST_F(ZemManagerRecoveryTest, AKillDuringAReplaceLosesNoOutputFromTheVault)
{
    int keptBefore = KeptCopies();
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Out\\replaced.pdf", "v1");
    AddFile(L"Out\\unwritten.pdf", "v1");
    std::wstring replaced = Write(Local(L"Out\\replaced.pdf"), "v2"), unwritten = Local(L"Out\\unwritten.pdf");
    // The first file's macro has ended.
    mKilled.mvNoteWrittenOutputs();
    mKilled.mvRecordOutputFile(unwritten.c_str(), L"Default");
    ASSERT_EQ("unknown", VaultState(replaced));
    ASSERT_EQ("unknown", VaultState(unwritten));
    ASSERT_FALSE(Exists(unwritten));
    abandonCurrentRun();

    std::vector<std::wstring> logged = Recover();
    EXPECT_EQ("in", VaultState(replaced));
    EXPECT_EQ("v2", ReadLocal(replaced));
    EXPECT_EQ("in", VaultState(unwritten));
    EXPECT_EQ("v1", ReadLocal(unwritten));
    ExpectLogged({Header(), Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", replaced),
                  Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", unwritten),
                  Ended()},
                 logged);
    EXPECT_TRUE(mFinished);
    EXPECT_FALSE(runNoted(deadRun()));
    EXPECT_EQ(keptBefore, KeptCopies());
}

// A run that ends normally replaces as it always did: the new file alone is in the vault, and the
// copy it kept of the old version is gone once the new one is in.
TEST_F(ZemManagerRecoveryTest, AReplaceThatEndsNormallyKeepsNoCopy)
{
    int keptBefore = KeptCopies();
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Out\\replaced.pdf", "v1");
    std::wstring replaced = Write(Local(L"Out\\replaced.pdf"), "v2");
    EXPECT_EQ(keptBefore + 1, KeptCopies());
    RecordingLog passLog;
    EXPECT_EQ(S_OK, mKilled.mlAddOutputFilesToVault(mVault, mInstance, passLog));
    EXPECT_EQ("in", VaultState(replaced));
    EXPECT_EQ("v2", ReadLocal(replaced));
    EXPECT_EQ(keptBefore, KeptCopies());
}

// Killed after the add of a replaced output, before its check-in: the new file is checked in as
// any other the run added, once.
TEST_F(ZemManagerRecoveryTest, AReplacedOutputTheKilledRunAddedIsCheckedIn)
{
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Out\\replaced.pdf", "v1");
    std::wstring replaced = Write(Local(L"Out\\replaced.pdf"), "v2");
    AddUntilTheCheckIn();
    ASSERT_EQ("out", VaultState(replaced));
    abandonCurrentRun();

    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", replaced), Ended()},
                 Recover());
    EXPECT_EQ("in", VaultState(replaced));
    EXPECT_EQ("v2", ReadLocal(replaced));
}

// A check-out of the user's own at a killed run's output path is not the run's: not one on another
// computer where the run noted an add, nor one on this computer under the host's account (killed
// between the add's note and its commit, then the person's add and edit), nor a log the user had
// checked out before the run. The run's own add whose id it never learnt is checked in: its local
// copy is the one the run saw.
TEST_F(ZemManagerRecoveryTest, AUsersOwnCheckOutIsNotTakenForTheKilledRuns)
{
    std::wstring mine = Write(Local(L"Out\\mine.pdf"), "by the run"), here = Write(Local(L"Out\\here.pdf"), "by the run"),
                 added = Write(Local(L"Out\\added.pdf"), "by the run");
    mKilled.mvNoteWrittenOutputs();
    for (const std::wstring &path : {mine, here})
        RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputAdding);
    AddUntilItsNote(added);
    CComPtr<IZemFile> log = AddFile(L"Logs\\own.log", "the user's log", false);
    std::wstring logPath = Local(L"Logs\\own.log");
    EXPECT_FALSE(mKilled.mbCheckOutLocalFile(logPath.c_str()));
    abandonCurrentRun();
    // The user adds a file of his own at one path on another computer, and at the other here.
    CComBSTR computer;
    ASSERT_EQ(S_OK, mVault->QueryComputerName(&computer));
    ASSERT_EQ(S_OK, mTesting->SetComputerName(CComBSTR(L"ELSEWHERE")));
    ASSERT_TRUE(AddFile(L"Out\\mine.pdf", "the user's own", false));
    ASSERT_EQ(S_OK, mTesting->SetComputerName(computer));
    ASSERT_TRUE(AddFile(L"Out\\here.pdf", "the user's own", false));
    WriteLocal(L"Out\\here.pdf", "the user's edit");

    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", added), LeftInVault(here),
                  LeftInVault(mine), Ended()},
                 Recover());
    EXPECT_EQ("in", VaultState(added));
    EXPECT_EQ("out", VaultState(mine));
    EXPECT_EQ("the user's own", ReadLocal(mine));
    EXPECT_EQ("out", VaultState(here));
    EXPECT_EQ("the user's edit", ReadLocal(here));
    EXPECT_TRUE(setAsideBeside(here).empty());
    EXPECT_EQ("out", VaultState(logPath));
}

// With no kill: a person under the host's account on its computer adds a file of their own at a
// replaced output's path in the add's window. Their file is not the run's to add, and it took the
// place of the former version, whose kept copy the pass lets go, as the recovery would, named in
// the log; the person's file stays as they left it.
TEST_F(ZemManagerRecoveryTest, APersonsAddInTheAddsWindowLetsTheFormerVersionGo)
{
    AddFile(L"Out\\replaced.pdf", "v1");
    std::wstring path = Local(L"Out\\replaced.pdf"), kept;
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
        run.mvRecordOutputFile(path.c_str(), L"Default");
        ASSERT_EQ(1u, run.mvGetOutputs().size());
        kept = run.mvGetOutputs()[0].kept.GetString();
        WriteLocal(L"Out\\replaced.pdf", "v2 by the run");
        run.mvNoteWrittenOutputs();
        ASSERT_TRUE(AddFile(L"Out\\replaced.pdf", "the person's own", false));
        RecordingLog log;
        EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        EXPECT_EQ((std::vector<RecordingLog::Entry>{
                      {E_ZEM_FILE_NOT_FOUND, Line(L"Another file took the place of '%s' in the vault: the version the "
                                                  L"run took out is no longer needed, and its copy '%s' goes.",
                                                  path, kept)}}),
                  log.entries);
    }
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ((std::vector<std::wstring>{}), Recover());
    EXPECT_EQ("out", VaultState(path));
    EXPECT_EQ("the person's own", ReadLocal(path));
    EXPECT_TRUE(setAsideBeside(path).empty());
    EXPECT_TRUE(mFinished);
}

// The proof of the written copy is taken once, after the application wrote it: a person's file
// saved at the path before the output pass is never added as the run's output, and the next run
// leaves it as it is.
TEST_F(ZemManagerRecoveryTest, AFileSavedAtAnOutputsPathBeforeThePassIsNotTheRuns)
{
    std::wstring output = Write(Local(L"Out\\saved.pdf"), "by the run");
    mKilled.mvNoteWrittenOutputs();
    SaveAnew(output, "the person's own");
    AddUntilTheCheckIn();
    abandonCurrentRun();

    ExpectLogged({Header(), Line(L"'%s' was left: nothing shows that it is the file the ended run wrote.", output),
                  Ended()},
                 Recover());
    EXPECT_EQ("unknown", VaultState(output));
    EXPECT_EQ("the person's own", ReadLocal(output));
    EXPECT_TRUE(setAsideBeside(output).empty());
}

// A host killed between the check-out of an existing output and the note of its local copy left
// the vault's version at the path: the check-out is undone, whether the check-out found the local
// copy there or fetched it. A copy the application began writing over is set aside whole first,
// and so is one that a person edited before the run, which the check-out found and left.
TEST_F(ZemManagerRecoveryTest, ACheckOutKilledBeforeItsLocalCopyIsNotedIsUndone)
{
    const struct
    {
        const wchar_t *name;
        bool localCopy;      // the local copy is there before the check-out
        const char *written; // what the application, or a person before the run, wrote over it, if anything
        bool beforeTheRun;   // the person's edit, found by the check-out
    } cases[] = {{L"present", true, nullptr, false},
                 {L"fetched", false, nullptr, false},
                 {L"written", true, "half a pdf", false},
                 {L"edited", true, "a person's edit", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        std::wstring relative = std::wstring(L"Out\\") + c.name + L".pdf", output = Local(relative);
        CComPtr<IZemFile> file = AddFile(relative, "the vault's version");
        long id = 0;
        ASSERT_EQ(S_OK, file->FileId(&id));
        if (!c.localCopy) {
            ASSERT_TRUE(gbDeleteLocalFile(output.c_str()));
        }
        if (c.beforeTheRun)
            SaveAnew(output, c.written);
        // The run's steps up to the kill: the note, the check-out.
        RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputCheckedOut, static_cast<unsigned long>(id));
        ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        if (c.written && !c.beforeTheRun)
            SaveAnew(output, c.written);
        abandonCurrentRun();

        std::vector<std::wstring> logged = Recover();
        std::vector<std::wstring> aside = setAsideBeside(output);
        std::vector<std::wstring> expected = {
            Line(L"The check-out of '%s' was undone: the ended run had not finished writing it.", output)};
        if (c.written) {
            ASSERT_EQ(1u, aside.size());
            EXPECT_EQ(c.written, ReadLocal(aside[0]));
            expected.insert(expected.begin(), Line(L"'%s' was set aside as '%s': nothing shows that it is the file "
                                                   L"the ended run wrote or the vault's version.",
                                                   output, aside[0]));
        } else {
            EXPECT_TRUE(aside.empty());
        }
        // The instance ends with the first case.
        ASSERT_LE(expected.size() + 1, logged.size());
        EXPECT_EQ(expected, std::vector<std::wstring>(logged.begin() + 1, logged.begin() + 1 + expected.size()));
        EXPECT_EQ("in", VaultState(output));
        EXPECT_EQ("the vault's version", ReadLocal(output));
        for (const std::wstring &path : aside)
            DeleteFileW(path.c_str());
    }
}

// A check-in the vault refuses leaves the killed run's outputs noted: the next run checks them in
// and only then drops the notes.
TEST_F(ZemManagerRecoveryTest, WhatTheRecoveryCouldNotFinishStaysNotedForTheNextRun)
{
    std::wstring added = Write(Local(L"Out\\new.pdf"), "new");
    AddUntilTheCheckIn();
    ASSERT_EQ("out", VaultState(added));
    abandonCurrentRun();

    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
    std::vector<std::wstring> logged = Recover();
    EXPECT_FALSE(mFinished);
    EXPECT_EQ("out", VaultState(added));
    ASSERT_EQ(3u, logged.size());
    EXPECT_EQ(L"Checking in what the ended run left checked out.", logged[1].substr(logged[1].find(L' ') + 1));
    EXPECT_TRUE(runNoted(deadRun()));

    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", added)}, Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("in", VaultState(added));
    EXPECT_FALSE(runNoted(deadRun()));
}

// Notes that a program of the user damaged are ignored and logged: a path that leaves the vault
// through "..", an output note of the wrong type, a local copy of the wrong size.
TEST_F(ZemManagerRecoveryTest, DamagedNotesAreIgnoredAndLogged)
{
    std::wstring beside = mRoot + L"-beside.pdf";
    std::wstring escaping = mRoot + L"\\..\\" + beside.substr(beside.rfind(L'\\') + 1);
    std::wstring typed = WriteLocal(L"Out\\typed.pdf", "typed"), sized = Write(Local(L"Out\\sized.pdf"), "sized");
    abandonCurrentRun();
    HANDLE file = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    DWORD value[2] = {RunJournal::kOutputWritten, 0}, number = 0;
    WriteNote(L"Outputs", escaping, REG_BINARY, value, sizeof(value));
    WriteNote(L"Outputs", typed, REG_DWORD, &number, sizeof(number));
    WriteNote(L"Outputs", sized, REG_BINARY, value, sizeof(value));
    WriteNote(L"LocalCopies", sized, REG_BINARY, value, sizeof(value));

    ExpectLogged({Header(), Line(L"'%s' was left: nothing shows that it is the file the ended run wrote.", sized),
                  Line(L"The note of '%s' in the run journal is damaged and was ignored.", escaping),
                  Line(L"The note of '%s' in the run journal is damaged and was ignored.", sized),
                  Line(L"The note of '%s' in the run journal is damaged and was ignored.", typed), Ended()},
                 Recover());
    for (const std::wstring &kept : {beside, typed, sized})
        EXPECT_TRUE(Exists(kept)) << std::string(kept.begin(), kept.end());
    EXPECT_FALSE(runNoted(deadRun()));
    DeleteFileW(beside.c_str());
}

// A run that still runs keeps everything: its outputs, their check-outs and its instance; a
// killed run's output that a live run writes too waits, noted, and its instance that runs again is
// left.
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
                  Waits(shared),
                  Line(L"Task instance %s was left: it is running again.", mInstanceId.m_str),
              }),
              logged);
    EXPECT_TRUE(runNoted(deadRun()));
    EXPECT_TRUE(runNoted(RunJournal::gsCurrentRunName()));
}

// Two hosts of one account replace one output: A is killed with its kept copy before its add, and
// a run recovering meanwhile leaves the output to B, which still writes it, all of A's notes kept.
// Whatever B then does at the path (adds it, is killed after its add's commit or before it), the
// runs after B hold the output in the vault, whole, nothing checked out, no kept copy and no note.
TEST_F(ZemManagerRecoveryTest, AKilledRunsOutputALiveRunWritesWaitsForThatRunsEnd)
{
    enum Fate { kAdds, kKilledAfterTheCommit, kKilledBeforeTheCommit };
    const struct
    {
        const char *name;
        Fate fate;
        const char *inVault;
    } cases[] = {
        {"B adds", kAdds, "by B"},
        {"B killed after its add's commit", kKilledAfterTheCommit, "by B"},
        {"B killed before its add's commit", kKilledBeforeTheCommit, "v1"},
    };
    const CString killedB = deadRun() + L"-0000FFFF";
    int keptBefore = KeptCopies();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring relative = L"Out\\" + std::wstring(c.name, c.name + strlen(c.name)) + L".pdf",
                     path = Local(relative);
        AddFile(relative, "v1");
        ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        Write(path, "by A");
        mKilled.mvNoteWrittenOutputs();
        std::wstring kept = KeptOf(path);
        abandonCurrentRun();
        // B writes the path once A's file is gone from it: a file A's notes name is never B's to
        // clear (see AFileAnotherRunsNotesNameIsSetAsideNotDeleted).
        ASSERT_TRUE(DeleteFileW(path.c_str()));
        {
            RunJournal::RunScope scope;
            RunJournal::gvNoteTask(mRoot.c_str(), L"B's instance");
            ZemManager b;
            ASSERT_EQ(S_OK, b.mlInit(mVault, 1, true));
            b.mvRecordOutputFile(path.c_str(), L"Default");
            WriteLocal(relative, "by B");
            b.mvNoteWrittenOutputs();

            std::vector<std::wstring> logged = Recover();
            EXPECT_NE(logged.end(), std::find(logged.begin(), logged.end(), Waits(path)));
            EXPECT_EQ("v1", ReadLocal(kept));
            if (c.fate == kAdds) {
                RecordingLog log;
                EXPECT_EQ(S_OK, b.mlAddOutputFilesToVault(mVault, mInstance, log));
            } else {
                RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputAdding);
                CComPtr<IZemFile> file;
                if (c.fate == kKilledAfterTheCommit) {
                    ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &file));
                }
                moveRun(RunJournal::gsCurrentRunName(), killedB);
            }
        }
        for (int next = 0; next < 2; ++next)
            Recover();
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ(c.inVault, ReadLocal(path));
        EXPECT_EQ(keptBefore, KeptCopies());
        EXPECT_FALSE(runNoted(deadRun()));
        EXPECT_FALSE(runNoted(killedB));
    }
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
        EXPECT_EQ(c.liveRunWrites ? Waits(log)
                  : c.inVault     ? Line(L"Checked in '%s', which the ended run had left checked out.", log)
                                  : Line(L"Added '%s', the ended run's log, to the vault.", log),
                  logged[1]);
        EXPECT_EQ(c.liveRunWrites, runNoted(deadRun()));
    }
}

// A replaced output whose new file does not get into the vault has failed, in a run that nobody
// killed: the vault's version the run kept goes back in, checked in, and no kept copy is left.
TEST_F(ZemManagerRecoveryTest, AReplaceWhoseNewFileIsNotInTheVaultPutsTheFormerVersionBack)
{
    const struct
    {
        const wchar_t *name;
        const char *written; // what the application wrote; null: nothing (a macro error)
        HRESULT refused;     // the vault's answer to the add
    } cases[] = {
        {L"Out\\refused.pdf", "v2", E_ZEM_IO_ERROR},
        {L"Out\\unwritten.pdf", nullptr, S_OK},
    };
    for (const auto &c : cases) {
        std::wstring path = Local(c.name);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        int keptBefore = KeptCopies();
        AddFile(c.name, "v1");
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
        run.mvRecordOutputFile(path.c_str(), L"Default");
        ASSERT_EQ("unknown", VaultState(path));
        if (c.written)
            WriteLocal(c.name, c.written);
        run.mvNoteWrittenOutputs();
        if (FAILED(c.refused)) {
            ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), c.refused, 1));
        }
        RecordingLog log;
        EXPECT_EQ(FAILED(c.refused) ? c.refused : E_ZEM_FILE_NOT_FOUND, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("v1", ReadLocal(path));
        EXPECT_EQ(keptBefore, KeptCopies());
        EXPECT_EQ(0, run.mlCountLocalOutputs(false, true));
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ((RecordingLog::Entry{E_ZEM_FILE_NOT_FOUND,
                                       Line(L"'%s' was not replaced: the vault's former version went back into the vault.", path)}),
                  log.entries.back());
    }
}

// A file at a replaced output's path that the vault did not take, and that nothing proves the
// run's, is set aside whole so that the former version goes back: the application's file of a run
// that ended before its output pass, in the run itself; the application's file that another
// program held with no sharing until the run ended (so that the run could neither note it, nor the
// vault add it, nor the run move it), by the next run, once it is let go.
TEST_F(ZemManagerRecoveryTest, AFileAtAReplacedOutputsPathThatTheVaultDidNotTakeIsSetAside)
{
    const struct
    {
        const wchar_t *name;
        bool held; // held from its write to the run's end; else the run ends before its output pass
    } cases[] = {{L"Out\\unnoted.pdf", false}, {L"Out\\held.pdf", true}};
    for (const auto &c : cases) {
        std::wstring path = Local(c.name);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        int keptBefore = KeptCopies();
        AddFile(c.name, "v1");
        HANDLE holder = INVALID_HANDLE_VALUE;
        RecordingLog log;
        {
            RunJournal::RunScope scope;
            RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
            ZemManager run;
            ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
            run.mvSetLog(&log);
            run.mvRecordOutputFile(path.c_str(), L"Default");
            WriteLocal(c.name, "v2");
            if (c.held) {
                holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, holder);
                run.mvNoteWrittenOutputs();
                EXPECT_TRUE(FAILED(run.mlAddOutputFilesToVault(mVault, mInstance, log)));
            }
        }
        if (c.held) {
            ASSERT_FALSE(log.entries.empty());
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), log.entries.back().hr);
            EXPECT_EQ("unknown", VaultState(path));
            CloseHandle(holder);
            std::vector<std::wstring> logged = Recover();
            std::vector<std::wstring> aside = setAsideBeside(path);
            ASSERT_EQ(1u, aside.size());
            EXPECT_EQ((std::vector<std::wstring>{
                          Line(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run wrote.", path, aside[0]),
                          Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", path)}),
                      logged);
            EXPECT_TRUE(mFinished);
            EXPECT_EQ("v2", ReadLocal(aside[0]));
        } else {
            std::vector<std::wstring> aside = setAsideBeside(path);
            ASSERT_EQ(1u, aside.size());
            EXPECT_EQ("v2", ReadLocal(aside[0]));
            ASSERT_LE(2u, log.entries.size());
            EXPECT_EQ((RecordingLog::Entry{E_ZEM_NAME_ALREADY_EXISTS,
                                           Line(L"'%s' was set aside as '%s', so that the vault's former version could "
                                                L"go back: nothing shows that it is the file the run wrote.",
                                                path, aside[0])}),
                      log.entries[log.entries.size() - 2]);
            EXPECT_EQ((RecordingLog::Entry{E_ZEM_FILE_NOT_FOUND,
                                           Line(L"'%s' was not replaced: the vault's former version went back into the vault.", path)}),
                      log.entries.back());
        }
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("v1", ReadLocal(path));
        EXPECT_EQ(keptBefore, KeptCopies());
        EXPECT_FALSE(runNoted(deadRun()));
    }
}

// A run that ends before its output pass leaves no replaced output out of the vault either.
TEST_F(ZemManagerRecoveryTest, AReplaceLeftBeforeTheOutputPassPutsTheFormerVersionBack)
{
    int keptBefore = KeptCopies();
    AddFile(L"Out\\ended.pdf", "v1");
    AddFile(L"Out\\again.pdf", "v1");
    std::wstring ended = Local(L"Out\\ended.pdf"), again = Local(L"Out\\again.pdf");
    {
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
        run.mvRecordOutputFile(ended.c_str(), L"Default");
        ASSERT_EQ("unknown", VaultState(ended));
    }
    EXPECT_EQ("in", VaultState(ended));
    EXPECT_EQ("v1", ReadLocal(ended));
    ZemManager next;
    ASSERT_EQ(S_OK, next.mlInit(mVault, 1, true));
    next.mvRecordOutputFile(again.c_str(), L"Default");
    ASSERT_EQ("unknown", VaultState(again));
    ASSERT_EQ(S_OK, next.mlInit(mVault, 1, true));
    EXPECT_EQ("in", VaultState(again));
    EXPECT_EQ("v1", ReadLocal(again));
    EXPECT_EQ(keptBefore, KeptCopies());
}

// Nothing leaves the vault without a kept copy of it, and a replace whose removal the vault
// refuses keeps none.
TEST_F(ZemManagerRecoveryTest, AReplaceTheVaultRefusesLeavesTheFileInTheVaultAndNoKeptCopy)
{
    for (const wchar_t *operation : {L"FetchLocalCopy", L"RemoveFileFromFolder"}) {
        SCOPED_TRACE(operation);
        int keptBefore = KeptCopies();
        std::wstring relative = std::wstring(L"Out\\") + operation + L".pdf";
        AddFile(relative, "v1");
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(operation), E_ZEM_IO_ERROR, 1));
        run.mvRecordOutputFile(Local(relative).c_str(), L"Default");
        EXPECT_TRUE(run.mvGetOutputs().empty());
        EXPECT_EQ("in", VaultState(Local(relative)));
        EXPECT_EQ(keptBefore, KeptCopies());
    }
}

// A file at a replaced output's path goes into the vault only while it is the one the killed
// run's application wrote: a person's file, one cut short by the kill, or one the application
// finished before the run noted it, is set aside beside it, whole, and the version the run took
// out goes back in its place, in the same run.
TEST_F(ZemManagerRecoveryTest, AFileNothingProvesTheRunsAtAReplacedOutputsPathIsSetAside)
{
    int keptBefore = KeptCopies();
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    const struct
    {
        const wchar_t *name;
        const char *left; // what is at the path after the kill
    } cases[] = {{L"Out\\persons.pdf", "the user's"}, {L"Out\\cut.pdf", "version tw"}, {L"Out\\unnoted", "version two"}};
    for (const auto &c : cases)
        AddFile(c.name, "version one, whole");
    std::wstring persons = Write(Local(cases[0].name), "by the run");
    mKilled.mvNoteWrittenOutputs();
    Write(Local(cases[1].name), cases[1].left);
    Write(Local(cases[2].name), cases[2].left);
    abandonCurrentRun();
    SaveAnew(persons, cases[0].left);
    // A file of the same name beside it that the run never named stays as it is.
    std::wstring beside = WriteLocal(L"Out\\persons (set aside by hand).pdf", "the user's other file");

    std::vector<std::wstring> logged = Recover();
    EXPECT_TRUE(mFinished);
    std::vector<std::wstring> expected{Header(), Ended()};
    for (const auto &c : cases) {
        std::wstring path = Local(c.name);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("version one, whole", ReadLocal(path));
        std::vector<std::wstring> aside = setAsideBeside(path);
        ASSERT_EQ(1u, aside.size());
        EXPECT_EQ(c.left, ReadLocal(aside[0]));
        EXPECT_EQ("unknown", VaultState(aside[0]));
        expected.insert(expected.end() - 1,
                        {Line(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run wrote.", path, aside[0]),
                         Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", path)});
    }
    ExpectLogged(expected, logged);
    EXPECT_EQ("the user's other file", ReadLocal(beside));
    EXPECT_EQ(keptBefore, KeptCopies());
    EXPECT_FALSE(runNoted(deadRun()));
}

// A file at a replaced output's path that another program holds with no sharing cannot be moved:
// the version the run took out waits with its note, and the next run, once the file is let go,
// sets it aside and puts the version back.
TEST_F(ZemManagerRecoveryTest, AFileHeldWithNoSharingAtAReplacedOutputsPathWaitsForTheNextRun)
{
    int keptBefore = KeptCopies();
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Out\\held.pdf", "version one, whole");
    std::wstring held = Write(Local(L"Out\\held.pdf"), "version two");
    std::wstring kept = KeptOf(held);
    abandonCurrentRun();
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);

    ExpectLogged({Header(), Error(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
                                  Line(L"'%s' could not be set aside: the version that the ended run took out of the "
                                       L"vault stays in '%s' until the next run.",
                                       held, kept)),
                  Ended()},
                 Recover());
    EXPECT_FALSE(mFinished);
    EXPECT_TRUE(runNoted(deadRun()));
    EXPECT_EQ("unknown", VaultState(held));
    CloseHandle(holder);
    EXPECT_EQ("version two", ReadLocal(held));

    std::vector<std::wstring> logged = Recover();
    std::vector<std::wstring> aside = setAsideBeside(held);
    ASSERT_EQ(1u, aside.size());
    ExpectLogged({Header(), Line(L"'%s' was set aside as '%s': nothing shows that it is the file the ended run wrote.", held, aside[0]),
                  Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", held)},
                 logged);
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("in", VaultState(held));
    EXPECT_EQ("version one, whole", ReadLocal(held));
    EXPECT_EQ("version two", ReadLocal(aside[0]));
    EXPECT_EQ(keptBefore, KeptCopies());
    EXPECT_FALSE(runNoted(deadRun()));
}

// A kept copy that cannot go back (a person removed its folder) stays with its note, the failure
// is logged and the recovery is unfinished; once the folder is back, the next run puts it back.
TEST_F(ZemManagerRecoveryTest, AKeptCopyThatCannotGoBackStaysNoted)
{
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Gone\\unwritten.pdf", "v1");
    std::wstring unwritten = Local(L"Gone\\unwritten.pdf");
    mKilled.mvRecordOutputFile(unwritten.c_str(), L"Default");
    std::wstring kept = KeptOf(unwritten);
    abandonCurrentRun();
    ASSERT_TRUE(RemoveDirectoryW(Local(L"Gone").c_str()));

    std::vector<std::wstring> logged = Recover();
    EXPECT_FALSE(mFinished);
    EXPECT_TRUE(Exists(kept));
    ExpectLogged({Header(), Error(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), Line(L"Putting '%s' back from '%s'.", unwritten, kept)),
                  Ended()},
                 logged);
    EXPECT_TRUE(runNoted(deadRun()));

    ASSERT_TRUE(CreateDirectoryW(Local(L"Gone").c_str(), nullptr));
    ExpectLogged({Header(), Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", unwritten)},
                 Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("in", VaultState(unwritten));
    EXPECT_EQ("v1", ReadLocal(unwritten));
    EXPECT_FALSE(Exists(kept));
    EXPECT_FALSE(runNoted(deadRun()));
}

// A new output the killed run added, whose local copy a person changed since, is in the vault as the
// run wrote it: the person's copy is set aside whole and the check-out undone, so that nobody
// finds the file locked.
TEST_F(ZemManagerRecoveryTest, AnAddedOutputAPersonChangedIsSetAsideAndItsCheckOutUndone)
{
    std::wstring added = Write(Local(L"Out\\changed.pdf"), "by the run");
    AddUntilTheCheckIn();
    ASSERT_EQ("out", VaultState(added));
    abandonCurrentRun();
    SaveAnew(added, "the user's edit");

    std::vector<std::wstring> logged = Recover();
    std::vector<std::wstring> aside = setAsideBeside(added);
    ASSERT_EQ(1u, aside.size());
    ExpectLogged({Header(), SetAside(added, aside[0]), AddUndone(added), Ended()}, logged);
    EXPECT_EQ("in", VaultState(added));
    EXPECT_EQ("by the run", ReadLocal(added));
    EXPECT_EQ("the user's edit", ReadLocal(aside[0]));
}

// A host killed between the vault's add of its outputs and the note of their ids: the file at each
// path that the vault did not hold before (none, or not the one a replace took out), checked out
// here, is the run's add, whatever its local copy is now. A person's file saved there since is set
// aside whole and the check-out undone, so that the local copy is the version the run added; a
// replace's kept copy goes only then.
TEST_F(ZemManagerRecoveryTest, AnAddKilledBeforeItsNoteIsKnownByWhatTheVaultHeldBefore)
{
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Out\\replaced.pdf", "v1");
    std::wstring added = Write(Local(L"Out\\added.pdf"), "by the run"),
                 replaced = Write(Local(L"Out\\replaced.pdf"), "v2 by the run"), kept = KeptOf(replaced);
    ASSERT_TRUE(Exists(kept));
    mKilled.mvNoteWrittenOutputs();
    for (const std::wstring &path : {added, replaced})
        AddUntilItsNote(path);
    abandonCurrentRun();
    for (const std::wstring &path : {added, replaced})
        SaveAnew(path, "the person's own");

    std::vector<std::wstring> logged = Recover();
    std::vector<std::wstring> expected = {Header()};
    for (const auto &[path, run] : {std::pair(added, "by the run"), std::pair(replaced, "v2 by the run")}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        std::vector<std::wstring> aside = setAsideBeside(path);
        ASSERT_EQ(1u, aside.size());
        EXPECT_EQ("the person's own", ReadLocal(aside[0]));
        EXPECT_EQ(run, ReadLocal(path));
        EXPECT_EQ("in", VaultState(path));
        expected.push_back(SetAside(path, aside[0]));
        expected.push_back(AddUndone(path));
    }
    expected.push_back(Ended());
    ExpectLogged(expected, logged);
    EXPECT_TRUE(mFinished);
    EXPECT_FALSE(Exists(kept));
    EXPECT_FALSE(runNoted(deadRun()));
}

// The id of an add the ended run never noted is noted once the recovery knows it: a kept copy that
// could not go at once (a program held it) goes with the next run, though the add is checked in
// by then and its local copy is a person's again, so that nothing else shows it is the run's.
TEST_F(ZemManagerRecoveryTest, AnUnnotedAddKnownByTheVaultStaysKnownToTheNextRecovery)
{
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    AddFile(L"Out\\replaced.pdf", "v1");
    std::wstring replaced = Write(Local(L"Out\\replaced.pdf"), "v2 by the run"), kept = KeptOf(replaced);
    mKilled.mvNoteWrittenOutputs();
    AddUntilItsNote(replaced);
    abandonCurrentRun();
    SaveAnew(replaced, "the person's own");
    HANDLE held = CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    std::vector<std::wstring> logged = Recover();
    CloseHandle(held);
    std::vector<std::wstring> aside = setAsideBeside(replaced);
    ASSERT_EQ(1u, aside.size());
    ExpectLogged({Header(), SetAside(replaced, aside[0]), AddUndone(replaced),
                  Error(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), Line(L"Removing '%s'.", kept)), Ended()},
                 logged);
    EXPECT_FALSE(mFinished);
    EXPECT_EQ("in", VaultState(replaced));
    EXPECT_TRUE(Exists(kept));
    EXPECT_EQ("v2 by the run", ReadLocal(replaced));
    SaveAnew(replaced, "the person's again");

    ExpectLogged({Header()}, Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ("the person's again", ReadLocal(replaced));
    EXPECT_FALSE(runNoted(deadRun()));
}

// An output that two selected files save (a part and its drawing of one name) is the run's by its
// last save: after a kill the next run checks in the one the run added or checked out, and adds
// again the one a replace took out of the vault, each as that save left it; nothing is set aside.
TEST_F(ZemManagerRecoveryTest, AnOutputTwoFilesSaveIsTheRunsByItsLastSave)
{
    AddFile(L"Out\\checked.pdf", "v1 of checked");
    AddFile(L"Out\\replaced.pdf", "v1 of replaced");
    ZemManager replacing;
    ASSERT_EQ(S_OK, replacing.mlInit(mVault, 1, true));
    std::wstring added = Local(L"Out\\added.pdf"), checked = Local(L"Out\\checked.pdf"), replaced = Local(L"Out\\replaced.pdf");
    for (const char *save : {"the part's", "the drawing's, longer"}) {
        for (const std::wstring &path : {added, checked})
            Write(path, save);
        replacing.mvRecordOutputFile(replaced.c_str(), L"Default");
        SetFileAttributesW(replaced.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteLocal(L"Out\\replaced.pdf", save);
        // The file's macro has ended.
        mKilled.mvNoteWrittenOutputs();
        replacing.mvNoteWrittenOutputs();
    }
    ASSERT_EQ(1u, replacing.mvGetOutputs().size());
    std::wstring kept = replacing.mvGetOutputs()[0].kept.GetString();
    // The replace's host is killed before its output pass, the other's before its check-in.
    AddUntilTheCheckIn();
    abandonCurrentRun();

    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", added),
                  Line(L"Checked in '%s', which the ended run had left checked out.", checked),
                  Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", replaced), Ended()},
                 Recover());
    for (const std::wstring &path : {added, checked, replaced}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("the drawing's, longer", ReadLocal(path));
        EXPECT_TRUE(setAsideBeside(path).empty());
    }
    EXPECT_FALSE(Exists(kept));
    EXPECT_TRUE(mFinished);
}

// A killed run's own log, added at the run's end and killed before its check-in, is the run's by
// its noted id: the next run checks it in.
TEST_F(ZemManagerRecoveryTest, ALogAddedBeforeTheKillIsCheckedIn)
{
    std::wstring log = WriteLocal(L"Logs\\added.log", "the killed run's lines\r\n");
    EXPECT_FALSE(mKilled.mbCheckOutLocalFile(log.c_str()));
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
    EXPECT_EQ(E_ZEM_IO_ERROR, mKilled.mlCheckInFile(log.c_str()));
    ASSERT_EQ("out", VaultState(log));
    abandonCurrentRun();

    ExpectLogged({Header(), Line(L"Checked in '%s', which the ended run had left checked out.", log), Ended()}, Recover());
    EXPECT_EQ("in", VaultState(log));
    EXPECT_EQ("the killed run's lines\r\n", ReadLocal(log));
}

// A kept-copy note names one of the run's own kept copies: a value naming a person's file, in the
// temporary folder or beside the kept copies, is damaged, and the file stays.
TEST_F(ZemManagerRecoveryTest, AKeptCopyNoteNamingAnotherFileIsIgnored)
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring inTemp = std::wstring(temp) + L"notes.txt", beside = std::wstring(KeptCopy::msFolder().GetString()) + L"\\notes.txt";
    for (const std::wstring &notes : {inTemp, beside}) {
        HANDLE file = CreateFileW(notes.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
    }
    AddFile(L"Out\\a.pdf", "v1");
    AddFile(L"Out\\b.pdf", "v1");
    std::wstring a = Local(L"Out\\a.pdf"), b = Local(L"Out\\b.pdf");
    for (const std::wstring &path : {a, b})
        RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputReplaced);
    abandonCurrentRun();
    WriteNote(L"KeptCopies", a, REG_SZ, inTemp.c_str(), static_cast<DWORD>((inTemp.size() + 1) * sizeof(wchar_t)));
    WriteNote(L"KeptCopies", b, REG_SZ, beside.c_str(), static_cast<DWORD>((beside.size() + 1) * sizeof(wchar_t)));

    ExpectLogged({Header(), Line(L"The note of '%s' in the run journal is damaged and was ignored.", a),
                  Line(L"The note of '%s' in the run journal is damaged and was ignored.", b), Ended()},
                 Recover());
    EXPECT_TRUE(Exists(inTemp));
    EXPECT_TRUE(Exists(beside));
    EXPECT_TRUE(mFinished);
    for (const std::wstring &notes : {inTemp, beside})
        DeleteFileW(notes.c_str());
}

// A host killed while the vault wrote the kept copy, before the replace's delete, leaves a note
// that names the copy: the next run drops the copy, and the vault's file stays as it was.
TEST_F(ZemManagerRecoveryTest, AKeptCopyCutShortBeforeTheDeleteGoes)
{
    CComPtr<IZemFile> file = AddFile(L"Out\\fetched.pdf", "v1");
    long id = 0;
    ASSERT_EQ(S_OK, file->FileId(&id));
    std::wstring path = Local(L"Out\\fetched.pdf"), kept = KeptCopy::msNewPath().GetString();
    RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputReplaced, static_cast<unsigned long>(id));
    RunJournal::gvNoteKeptCopy(path.c_str(), kept.c_str());
    HANDLE cut = CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, cut);
    DWORD written = 0;
    WriteFile(cut, "v", 1, &written, nullptr);
    CloseHandle(cut);
    abandonCurrentRun();

    ExpectLogged({Header(), Ended()}, Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ("in", VaultState(path));
    EXPECT_EQ("v1", ReadLocal(path));
}

// Windows gives an ended process's id to a new one at once. A host killed before it wrote the kept
// copy it noted leaves a name that a live host with its process id never takes: the recovery that
// runs beside that host, which deletes the noted copy, leaves the live run's copy alone.
TEST_F(ZemManagerRecoveryTest, AKeptCopyNotedByAKilledHostIsNoLaterHostsOfItsProcessId)
{
    CComPtr<IZemFile> file = AddFile(L"Out\\reused.pdf", "v1");
    long id = 0;
    ASSERT_EQ(S_OK, file->FileId(&id));
    std::wstring path = Local(L"Out\\reused.pdf");
    // The name the killed host (this process id, another creation time) gave its next copy.
    auto timeOf = [](const CString &run) { return std::wstring(run.Mid(9, 16).GetString()); };
    std::wstring killedHosts = KeptCopy::msNewPath().GetString();
    ASSERT_GT(killedHosts.size(), 12u);
    size_t time = killedHosts.find(timeOf(RunJournal::gsCurrentRunName()));
    if (time != std::wstring::npos)
        killedHosts.replace(time, 16, timeOf(deadRun()));
    size_t number = killedHosts.size() - 12;
    wchar_t next[9];
    swprintf(next, 9, L"%08lX", wcstoul(killedHosts.substr(number, 8).c_str(), nullptr, 16) + 1);
    killedHosts.replace(number, 8, next);
    RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputReplaced, static_cast<unsigned long>(id));
    RunJournal::gvNoteKeptCopy(path.c_str(), killedHosts.c_str());
    abandonCurrentRun();

    std::wstring livesCopy = KeptCopy::msNewPath().GetString();
    HANDLE copy = CreateFileW(livesCopy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, copy);
    DWORD written = 0;
    WriteFile(copy, "the live run's copy", 19, &written, nullptr);
    CloseHandle(copy);

    ExpectLogged({Header(), Ended()}, Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("the live run's copy", ReadLocal(livesCopy));
    EXPECT_EQ("in", VaultState(path));
    DeleteFileW(livesCopy.c_str());
}

// With no temporary folder to fetch the vault's version into, a checked-out output's local copy
// cannot be compared with it: the log says so and why, and the copy, which may be that version, is
// set aside whole before the check-out is undone.
TEST_F(ZemManagerRecoveryTest, AComparisonWithTheVaultsVersionThatCannotBeMadeIsToldAsSuch)
{
    CComPtr<IZemFile> file = AddFile(L"Out\\uncompared.pdf", "the vault's version");
    long id = 0;
    ASSERT_EQ(S_OK, file->FileId(&id));
    std::wstring output = Local(L"Out\\uncompared.pdf");
    // A host killed between the check-out and the note of its local copy.
    RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputCheckedOut, static_cast<unsigned long>(id));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    abandonCurrentRun();

    std::wstring missing = mRoot + L"\\no such folder", saved[2];
    const wchar_t *names[] = {L"TMP", L"TEMP"};
    for (int i = 0; i < 2; ++i) {
        wchar_t value[MAX_PATH + 1] = L"";
        GetEnvironmentVariableW(names[i], value, MAX_PATH + 1);
        saved[i] = value;
        SetEnvironmentVariableW(names[i], missing.c_str());
    }
    std::vector<std::wstring> logged = Recover();
    for (int i = 0; i < 2; ++i)
        SetEnvironmentVariableW(names[i], saved[i].empty() ? nullptr : saved[i].c_str());

    std::vector<std::wstring> aside = setAsideBeside(output);
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ("the vault's version", ReadLocal(aside[0]));
    EXPECT_EQ((std::vector<std::wstring>{
                  Header(),
                  Error(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                        Line(L"'%s' could not be compared with the vault's version, which could not be fetched into the "
                             L"temporary folder: it is set aside, though it may be that version.",
                             output)),
                  SetAside(output, aside[0]),
                  Line(L"The check-out of '%s' was undone: the ended run had not finished writing it.", output),
                  Ended()}),
              logged);
    EXPECT_EQ("in", VaultState(output));
    DeleteFileW(aside[0].c_str());
}

namespace
{
// The ended run's output, which another program removes just after the recovery saw it there.
std::wstring s_vanishing;
decltype(&PathFileExistsW) s_exists = nullptr;

BOOL WINAPI existsThenVanishes(LPCWSTR path)
{
    BOOL exists = s_exists(path);
    if (exists && _wcsicmp(path, s_vanishing.c_str()) == 0)
        DeleteFileW(path);
    return exists;
}
} // namespace

// A file the ended run wrote that vanished before the recovery could remove it is told as gone,
// not as a file nothing shows is the run's.
TEST_F(ZemManagerRecoveryTest, AnOutputGoneBeforeItsRemovalIsToldAsGone)
{
    std::wstring output = Write(Local(L"Out\\vanishing.pdf"), "the run's pdf");
    mKilled.mvNoteWrittenOutputs();
    abandonCurrentRun();
    s_vanishing = output;
    std::vector<std::wstring> logged;
    {
        ImportPatch patch("PathFileExistsW", reinterpret_cast<void *>(&existsThenVanishes));
        s_exists = reinterpret_cast<decltype(s_exists)>(patch.mpOriginal());
        ASSERT_TRUE(s_exists);
        logged = Recover();
    }
    EXPECT_EQ((std::vector<std::wstring>{Header(), Line(L"'%s' was not removed: it was gone already.", output), Ended()}),
              logged);
    EXPECT_TRUE(mFinished);
    EXPECT_FALSE(Exists(output));
}

// A replace the ended run added anew, whose local copy a person changed and holds with no sharing:
// its check-out cannot be undone yet, and the former version's kept copy waits for it, noted;
// once the person lets go, the next run sets the copy aside, undoes the check-out, and only then
// drops the kept copy.
TEST_F(ZemManagerRecoveryTest, AKeptCopyWaitsForTheAddedOutputToBePutRight)
{
    CComPtr<IZemFile> former = AddFile(L"Out\\kept.pdf", "v1");
    long formerId = 0, addedId = 0;
    ASSERT_EQ(S_OK, former->FileId(&formerId));
    std::wstring output = Local(L"Out\\kept.pdf"), kept = KeptCopy::msNewPath().GetString();
    // The ended run's replace: the kept copy, the former version out, the new file added and noted.
    RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputReplaced, static_cast<unsigned long>(formerId));
    RunJournal::gvNoteKeptCopy(output.c_str(), kept.c_str());
    ASSERT_TRUE(CopyFileW(output.c_str(), kept.c_str(), TRUE));
    former.Release();
    ASSERT_EQ(S_OK, Folder(L"Out")->RemoveFileFromFolder(0, formerId, VARIANT_TRUE));
    WriteLocal(L"Out\\kept.pdf", "v2");
    RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputAdding);
    CComPtr<IZemFile> added;
    ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(output.c_str()), nullptr, 0, &added));
    ASSERT_EQ(S_OK, added->FileId(&addedId));
    RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputAdded, static_cast<unsigned long>(addedId));
    abandonCurrentRun();
    SaveAnew(output, "a person's edit");
    HANDLE held = CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    Recover();
    EXPECT_FALSE(mFinished);
    EXPECT_EQ("v1", ReadLocal(kept));
    EXPECT_EQ("out", VaultState(output));
    CloseHandle(held);

    std::vector<std::wstring> logged = Recover();
    EXPECT_TRUE(mFinished);
    std::vector<std::wstring> aside = setAsideBeside(output);
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ("a person's edit", ReadLocal(aside[0]));
    EXPECT_EQ((std::vector<std::wstring>{Header(), SetAside(output, aside[0]), AddUndone(output)}), logged);
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ("in", VaultState(output));
    EXPECT_EQ("v2", ReadLocal(output));
    DeleteFileW(aside[0].c_str());
}

namespace
{
// Whether the vault file is checked out at each note of the run journal that marks its output as
// checked out by the run.
std::wstring s_notedOutput;
IZemFile *s_notedFile = nullptr;
std::vector<bool> s_checkedOutAtNote;
decltype(&RegSetValueExW) s_setValue = nullptr;

LSTATUS WINAPI watchNotes(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    DWORD flags = 0;
    if (name && type == REG_BINARY && size == 2 * sizeof flags && _wcsicmp(name, s_notedOutput.c_str()) == 0
        && (memcpy(&flags, data, sizeof flags), flags & RunJournal::kOutputCheckedOut)) {
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        s_notedFile->IsCheckedOut(&checkedOut);
        s_checkedOutAtNote.push_back(checkedOut != VARIANT_FALSE);
    }
    return s_setValue(key, name, reserved, type, data, size);
}
} // namespace

// The run notes a vault file it checks out as its own before the vault checks it out: a host
// killed as the check-out returns leaves a note, and the next run undoes the check-out.
TEST_F(ZemManagerRecoveryTest, ACheckOutIsNotedBeforeTheVaultChecksTheFileOut)
{
    CComPtr<IZemFile> file = AddFile(L"Out\\noted.pdf", "the vault's version");
    s_notedOutput = Local(L"Out\\noted.pdf");
    s_notedFile = file;
    s_checkedOutAtNote.clear();
    {
        ImportPatch patch("RegSetValueExW", reinterpret_cast<void *>(&watchNotes));
        s_setValue = reinterpret_cast<decltype(s_setValue)>(patch.mpOriginal());
        ASSERT_TRUE(s_setValue);
        mKilled.mvRecordOutputFile(s_notedOutput.c_str(), L"Default");
    }
    s_notedFile = nullptr;
    ASSERT_FALSE(s_checkedOutAtNote.empty());
    EXPECT_FALSE(s_checkedOutAtNote[0]) << "the first note came after the check-out";
    EXPECT_EQ("out", VaultState(s_notedOutput));
}

// A kept copy that cannot go back into the vault in a run that nobody killed keeps its notes: the
// next run's recovery tries again, ends with errors while it still cannot, and puts it back once
// it can.
TEST_F(ZemManagerRecoveryTest, AKeptCopyThatCannotGoBackIsTriedAgainByTheNextRun)
{
    const struct
    {
        const wchar_t *name;
        bool held; // held open by a person: it cannot move back; else the vault refuses its add
    } cases[] = {{L"Out\\held.pdf", true}, {L"Out\\refused.pdf", false}};
    for (const auto &c : cases) {
        std::wstring path = Local(c.name);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        int keptBefore = KeptCopies();
        AddFile(c.name, "v1");
        HANDLE held = INVALID_HANDLE_VALUE;
        std::wstring kept;
        {
            RunJournal::RunScope scope;
            RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
            ZemManager run;
            ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
            run.mvRecordOutputFile(path.c_str(), L"Default");
            WriteLocal(c.name, "v2");
            run.mvNoteWrittenOutputs();
            kept = run.mvGetOutputs()[0].kept.GetString();
            if (c.held) {
                held = CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, held);
            }
            ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_IO_ERROR, c.held ? 1 : 2));
            RecordingLog log;
            EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        }
        ASSERT_EQ("unknown", VaultState(path));
        if (c.held) {
            EXPECT_EQ(std::vector<std::wstring>{Error(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
                                                      Line(L"Putting '%s' back from '%s'.", path, kept))},
                      Recover());
            EXPECT_FALSE(mFinished);
            EXPECT_EQ("unknown", VaultState(path));
            CloseHandle(held);
        }
        EXPECT_EQ(std::vector<std::wstring>{
                      Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", path)},
                  Recover());
        EXPECT_TRUE(mFinished);
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("v1", ReadLocal(path));
        EXPECT_EQ(keptBefore, KeptCopies());
    }
}

// The vault's version that the recovery fetches to compare a checked-out output's local copy with
// is noted as the run's own while it exists: a host killed while it is there leaves it to the next
// run, which removes it. A recovery that is not killed removes it and its note itself.
TEST_F(ZemManagerRecoveryTest, TheVaultsVersionFetchedForAComparisonOutlivesNoKill)
{
    const struct
    {
        const char *name;
        const char *local; // the local copy compared with the vault's version
        bool killed;       // the host is killed while the fetched version is there
        HRESULT result;    // S_OK the same; S_FALSE not; else the comparison could not be made
    } cases[] = {{"the vault's version", "the vault's version", false, S_OK},
                 {"a person's edit", "a person's edit", false, S_FALSE},
                 {"killed", "the vault's version", true, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}};
    std::wstring local = Local(L"Out\\compared.pdf");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        WriteLocal(L"Out\\compared.pdf", c.local);
        testing::StrictMock<FakeFile> file;
        std::wstring fetched;
        EXPECT_CALL(file, CurrentVersion(testing::_))
            .WillOnce(testing::DoAll(testing::SetArgPointee<0>(3), testing::Return(S_OK)));
        // Any arguments, checked in the action: with the matchers 0 and IsNull() beside the VARIANT
        // ones, this build's mock took the very call it expects for an unexpected one.
        EXPECT_CALL(file, FetchLocalCopy(testing::_, testing::_, testing::_, testing::_, testing::_))
            .WillOnce([&](LONG window, VARIANT version, VARIANT target, LONG flags, BSTR reserved) {
                EXPECT_EQ(0, window);
                EXPECT_EQ(0, flags);
                EXPECT_EQ(nullptr, reserved);
                EXPECT_EQ(VT_I4, V_VT(&version));
                EXPECT_EQ(3, V_I4(&version));
                EXPECT_EQ(VT_BSTR, V_VT(&target));
                fetched = V_BSTR(&target);
                HANDLE copy = CreateFileW(fetched.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
                EXPECT_NE(INVALID_HANDLE_VALUE, copy);
                DWORD written = 0;
                WriteFile(copy, "the vault's version", 19, &written, nullptr);
                CloseHandle(copy);
                if (c.killed) {
                    abandonCurrentRun();
                    RunJournal::gvRecoverAbandonedRuns();
                    EXPECT_FALSE(Exists(fetched));
                }
                return S_OK;
            });
        EXPECT_EQ(c.result, glHoldsLatestVersion(&file, local.c_str()));
        EXPECT_FALSE(fetched.empty());
        EXPECT_FALSE(Exists(fetched));
        HKEY files = nullptr;
        DWORD noted = 0;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, CString(RunJournal::kRoot) + L"\\" + RunJournal::gsCurrentRunName() + L"\\Files",
                          0, KEY_READ, &files) == ERROR_SUCCESS) {
            RegQueryInfoKeyW(files, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &noted, nullptr, nullptr,
                             nullptr, nullptr);
            RegCloseKey(files);
        }
        EXPECT_EQ(0u, noted);
    }
}

namespace
{
// A log that sees, at each set-aside it is told of, whether the file is still at its path and its
// new name still free: a host killed between the line and the rename leaves a named set-aside.
class SetAsideWatchingLog : public RecordingLog
{
public:
    void mvLogVaultError(HRESULT hr, const CString &text) override
    {
        Watch(text);
        RecordingLog::mvLogVaultError(hr, text);
    }
    void mvLogLine(const CString &text) override
    {
        Watch(text);
        RecordingLog::mvLogLine(text);
    }
    // Per set-aside: its path, then whether the file was still there and the new name free.
    std::vector<std::pair<std::wstring, bool>> seen;

private:
    void Watch(const CString &text)
    {
        std::wstring line = text.GetString();
        size_t as = line.find(L"' was set aside as '");
        if (as == std::wstring::npos || line[0] != L'\'')
            return;
        std::wstring path = line.substr(1, as - 1), aside = line.substr(as + 20);
        aside = aside.substr(0, aside.find(L'\''));
        seen.emplace_back(path, GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES
                                    && GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES);
    }
};
} // namespace

// Each set-aside is logged before its rename: the output pass's at a replaced output whose new file
// the vault refused, and the recovery's of a checked-out output's copy and at a replaced output.
TEST_F(ZemManagerRecoveryTest, EverySetAsideIsLoggedBeforeItsRename)
{
    std::wstring passed = Local(L"Out\\passed.pdf"), checkedOut = Local(L"Out\\checkedout.pdf"),
                 replaced = Local(L"Out\\replaced.pdf");
    for (const std::wstring &path : {passed, checkedOut, replaced})
        AddFile(path.substr(mRoot.size() + 1), "v1");
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
        run.mvRecordOutputFile(passed.c_str(), L"Default");
        WriteLocal(L"Out\\passed.pdf", "v2");
        run.mvNoteWrittenOutputs();
        SaveAnew(passed, "the person's file");
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_IO_ERROR, 1));
        SetAsideWatchingLog log;
        EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        EXPECT_EQ((std::vector<std::pair<std::wstring, bool>>{{passed, true}}), log.seen);
    }
    ASSERT_EQ(1u, setAsideBeside(passed).size());
    // The killed run checked out one output and replaced the other; a person saved at both paths.
    ZemManager checkingOut;
    ASSERT_EQ(S_OK, checkingOut.mlInit(mVault, 1, false));
    checkingOut.mvRecordOutputFile(checkedOut.c_str(), L"Default");
    ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
    mKilled.mvRecordOutputFile(replaced.c_str(), L"Default");
    abandonCurrentRun();
    SaveAnew(checkedOut, "the person's file");
    SaveAnew(replaced, "the person's file");

    ZemManager next;
    ASSERT_EQ(S_OK, next.mlInit(mVault, 1, false));
    SetAsideWatchingLog log;
    next.mbRecoverAbandonedRuns(log);
    std::sort(log.seen.begin(), log.seen.end());
    EXPECT_EQ((std::vector<std::pair<std::wstring, bool>>{{checkedOut, true}, {replaced, true}}), log.seen);
    for (const std::wstring &path : {checkedOut, replaced}) {
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("v1", ReadLocal(path));
        ASSERT_EQ(1u, setAsideBeside(path).size());
        EXPECT_EQ("the person's file", ReadLocal(setAsideBeside(path)[0]));
    }
}

// Outputs whose check-in the vault refuses at a run's end, added or checked out, are handed to the
// next run on the vault, which checks them in as the run wrote them: nobody finds them locked.
TEST_F(ZemManagerRecoveryTest, OutputsWhoseCheckInTheVaultRefusedAreCheckedInByTheNextRun)
{
    AddFile(L"Out\\old.pdf", "v1");
    std::wstring added = Local(L"Out\\refused.pdf"), old = Local(L"Out\\old.pdf");
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
        run.mvRecordOutputFile(added.c_str(), L"Default");
        run.mvRecordOutputFile(old.c_str(), L"Default");
        WriteLocal(L"Out\\refused.pdf", "new");
        WriteLocal(L"Out\\old.pdf", "v2");
        run.mvNoteWrittenOutputs();
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
        RecordingLog log;
        EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
    }
    ASSERT_EQ("out", VaultState(added));
    ASSERT_EQ("out", VaultState(old));

    std::vector<std::wstring> logged = Recover();
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ((std::vector<std::wstring>{Line(L"Checked in '%s', which the ended run had left checked out.", old),
                                         Line(L"Checked in '%s', which the ended run had left checked out.", added)}),
              logged);
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("in", VaultState(added));
    EXPECT_EQ("in", VaultState(old));
    EXPECT_EQ("new", ReadLocal(added));
    EXPECT_EQ("v2", ReadLocal(old));
}

namespace
{
// A log through which something happens at the first entry: the vault's refusal of the add.
class ActingLog : public RecordingLog
{
public:
    explicit ActingLog(std::function<void()> act) : m_act(std::move(act)) {}
    void mvLogVaultError(HRESULT hr, const CString &text) override
    {
        if (entries.empty())
            m_act();
        RecordingLog::mvLogVaultError(hr, text);
    }

private:
    std::function<void()> m_act;
};
} // namespace

// A replaced output whose new file the vault refused, at whose path the vault knows another file
// by now (another run added it): that file is the vault's and the pass leaves it where it is; it
// took the former version's place, whose kept copy goes, named in the log.
TEST_F(ZemManagerRecoveryTest, AFileTheVaultKnowsAtAReplacedOutputsPathIsLeftByThePass)
{
    AddFile(L"Out\\taken.pdf", "v1");
    std::wstring path = Local(L"Out\\taken.pdf"), kept;
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
        run.mvRecordOutputFile(path.c_str(), L"Default");
        ASSERT_EQ(1u, run.mvGetOutputs().size());
        kept = run.mvGetOutputs()[0].kept.GetString();
        WriteLocal(L"Out\\taken.pdf", "v2");
        run.mvNoteWrittenOutputs();
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_IO_ERROR, 1));
        ActingLog log([&] { AddFile(L"Out\\taken.pdf", "another run's"); });
        EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ((RecordingLog::Entry{E_ZEM_FILE_NOT_FOUND,
                                       Line(L"Another file took the place of '%s' in the vault: the version the run "
                                            L"took out is no longer needed, and its copy '%s' goes.",
                                            path, kept)}),
                  log.entries.back());
    }
    EXPECT_EQ("in", VaultState(path));
    EXPECT_EQ("another run's", ReadLocal(path));
    EXPECT_TRUE(setAsideBeside(path).empty());
    EXPECT_FALSE(Exists(kept));
    Recover();
    EXPECT_EQ("another run's", ReadLocal(path));
}

// Three hosts replace one output the vault holds. A is killed once it has written its file and
// taken the vault's version out; the next file at the path is B's output (a run's add, which notes
// in A's notes that it took the path) or a person's add; X replaces that file in turn and is killed
// once it has written its own. Whichever ended run the next runs put right first, the vault then
// holds X's file, checked in, and no kept copy, set-aside file or note is left: A's copy of a
// version that a later file replaced never goes back, and goes in the first recovery.
TEST_F(ZemManagerRecoveryTest, AKeptCopyOfAVersionALaterFileReplacedNeverGoesBack)
{
    const struct
    {
        const char *name;
        bool byRun; // the file after A's is B's output, else a person's
        bool aFirst;
    } cases[] = {
        {"B adds, A first", true, true},
        {"B adds, X first", true, false},
        {"a person adds, A first", false, true},
        {"a person adds, X first", false, false},
    };
    int keptBefore = KeptCopies();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        std::wstring relative = L"Out\\" + std::wstring(c.name, c.name + strlen(c.name)) + L".pdf", path = Local(relative);
        AddFile(relative, "v1");
        const CString runA = deadRun() + (c.aFirst ? L"-00000001" : L"-00000002"),
                      runX = deadRun() + (c.aFirst ? L"-00000002" : L"-00000001");
        // Each run's manager outlives the recoveries: its end would put its kept copy back.
        ZemManager a, x;
        auto killedReplace = [&](ZemManager &run, const wchar_t *instance, const char *contents, const CString &as) {
            RunJournal::RunScope scope;
            RunJournal::gvNoteTask(mRoot.c_str(), instance);
            ASSERT_EQ(S_OK, run.mlInit(mVault, 1, true));
            run.mvRecordOutputFile(path.c_str(), L"Default");
            WriteLocal(relative, contents);
            run.mvNoteWrittenOutputs();
            moveRun(RunJournal::gsCurrentRunName(), as);
        };
        killedReplace(a, L"A", "by A", runA);
        if (c.byRun) {
            // B writes the path once A's file is gone from it, as above.
            ASSERT_TRUE(DeleteFileW(path.c_str()));
            RunJournal::RunScope scope;
            RunJournal::gvNoteTask(mRoot.c_str(), L"B");
            ZemManager b;
            ASSERT_EQ(S_OK, b.mlInit(mVault, 1, true));
            b.mvRecordOutputFile(path.c_str(), L"Default");
            WriteLocal(relative, "by B");
            b.mvNoteWrittenOutputs();
            RecordingLog log;
            ASSERT_EQ(S_OK, b.mlAddOutputFilesToVault(mVault, mInstance, log));
        } else {
            ASSERT_TRUE(AddFile(relative, "by a person"));
        }
        killedReplace(x, L"X", "by X", runX);
        std::wstring keptA = a.mvGetOutputs()[0].kept.GetString();
        ASSERT_EQ("v1", ReadLocal(keptA));

        std::vector<std::wstring> header = {Line(L"A task host ended during the run of task instance %s: what the run "
                                                 L"left is put right.", L"A"),
                                            Line(L"A task host ended during the run of task instance %s: what the run "
                                                 L"left is put right.", L"X")};
        std::wstring added = Line(L"Added '%s' to the vault again: the ended run had taken it out to replace it.", path),
                     tookPlace = Line(L"A later run's output took the place of '%s' in the vault: the version the ended "
                                      L"run took out is no longer needed, and its copy '%s' goes.", path, keptA),
                     // X's take-out of the person's file noted in A's notes that a later file took the path.
                     takenInTurn = Line(L"Another file took the place of '%s' in the vault: the version the ended run "
                                        L"took out is no longer needed, and its copy '%s' goes.", path, keptA),
                     // Recovered after X, whose file went in, A's note says so by then.
                     settledA = c.byRun || !c.aFirst ? tookPlace : takenInTurn;
        std::vector<std::wstring> next, after;
        if (c.aFirst)
            next = {header[0], settledA, header[1], added};
        else
            next = {header[1], added, header[0], settledA};
        EXPECT_EQ(next, Recover());
        EXPECT_TRUE(mFinished);
        EXPECT_EQ(after, Recover());
        EXPECT_EQ("in", VaultState(path));
        EXPECT_EQ("by X", ReadLocal(path));
        EXPECT_TRUE(setAsideBeside(path).empty());
        EXPECT_EQ(keptBefore, KeptCopies());
        EXPECT_FALSE(runNoted(runA));
        EXPECT_FALSE(runNoted(runX));
    }
}

// A's add of its new file was noted, but its host was killed before it let its kept copy go; B
// took that file out in turn, added its own (noting in A's notes that its output took the path) and
// was killed before its check-in. A's notes never make A take B's file for its own: A's copy goes
// and B's add is checked in by B's own recovery, as B wrote it.
TEST_F(ZemManagerRecoveryTest, ANoteALaterRunsOutputTookNeverHoldsThatOutput)
{
    const CString runA = deadRun() + L"-00000001", runB = deadRun() + L"-00000002";
    int keptBefore = KeptCopies();
    CComPtr<IZemFile> former = AddFile(L"Out\\taken.pdf", "v1");
    long formerId = 0, addedId = 0, laterId = 0;
    ASSERT_EQ(S_OK, former->FileId(&formerId));
    former.Release();
    std::wstring output = Local(L"Out\\taken.pdf"), kept = KeptCopy::msNewPath().GetString();
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), L"A");
        RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputReplaced, static_cast<unsigned long>(formerId));
        RunJournal::gvNoteKeptCopy(output.c_str(), kept.c_str());
        ASSERT_TRUE(CopyFileW(output.c_str(), kept.c_str(), TRUE));
        ASSERT_EQ(S_OK, Folder(L"Out")->RemoveFileFromFolder(0, formerId, VARIANT_TRUE));
        WriteLocal(L"Out\\taken.pdf", "by A");
        RunJournal::gvNoteLocalCopy(output.c_str(), true);
        RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputAdding);
        CComPtr<IZemFile> added;
        ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(output.c_str()), nullptr, 0, &added));
        ASSERT_EQ(S_OK, added->FileId(&addedId));
        RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputAdded, static_cast<unsigned long>(addedId));
        moveRun(RunJournal::gsCurrentRunName(), runA);
    }
    ZemManager b;
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), L"B");
        ASSERT_EQ(S_OK, b.mlInit(mVault, 1, true));
        b.mvRecordOutputFile(output.c_str(), L"Default");
        ASSERT_EQ("unknown", VaultState(output));
        WriteLocal(L"Out\\taken.pdf", "by B");
        b.mvNoteWrittenOutputs();
        // B's output pass up to its check-in.
        RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputAdding);
        CComPtr<IZemFile> later;
        ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(output.c_str()), nullptr, 0, &later));
        ASSERT_EQ(S_OK, later->FileId(&laterId));
        RunJournal::gvNoteOutput(output.c_str(), RunJournal::kOutputAdded, static_cast<unsigned long>(laterId));
        RunJournal::gvNoteSucceededAt(RunJournal::gsCurrentRunName(), output.c_str(), static_cast<unsigned long>(laterId));
        moveRun(RunJournal::gsCurrentRunName(), runB);
    }

    EXPECT_EQ((std::vector<std::wstring>{
                  Line(L"A task host ended during the run of task instance %s: what the run left is put right.", L"A"),
                  Line(L"A later run's output took the place of '%s' in the vault: the version the ended run took out "
                       L"is no longer needed, and its copy '%s' goes.",
                       output, kept),
                  Line(L"A task host ended during the run of task instance %s: what the run left is put right.", L"B"),
                  Line(L"Checked in '%s', which the ended run had left checked out.", output)}),
              Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("in", VaultState(output));
    EXPECT_EQ("by B", ReadLocal(output));
    EXPECT_EQ(laterId, [&] { long id = 0; VaultFile(output)->FileId(&id); return id; }());
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ(keptBefore, KeptCopies());
    EXPECT_FALSE(runNoted(runA));
    EXPECT_FALSE(runNoted(runB));
}

// A host killed between the vault's add of a replace's new file and the note of its id; a person
// under the host's account on its computer then checks an edit in over that add (and may check the
// file out again). The file is the person's to hold and stays as it is, but one of its versions is
// the file the run added: the copy of the version the run took out goes.
TEST_F(ZemManagerRecoveryTest, AVersionCheckedInOverAnUnnotedAddLetsTheKeptCopyGo)
{
    for (bool outAgain : {false, true}) {
        SCOPED_TRACE(outAgain ? "checked out again" : "checked in");
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        std::wstring relative = outAgain ? L"Out\\out-again.pdf" : L"Out\\checked-in.pdf";
        ASSERT_EQ(S_OK, mKilled.mlInit(mVault, 1, true));
        AddFile(relative, "v1");
        std::wstring replaced = Write(Local(relative), "v2 by the run"), kept = KeptOf(replaced);
        mKilled.mvNoteWrittenOutputs();
        AddUntilItsNote(replaced);
        abandonCurrentRun();
        WriteLocal(relative, "the person's edit");
        ASSERT_EQ(S_OK, VaultFile(replaced)->CheckInFile(0, CComBSTR(L"edited"), 0, 0));
        if (outAgain) {
            ASSERT_EQ(S_OK, VaultFile(replaced)->CheckOutFile(0, 0, 0));
        }

        std::vector<std::wstring> logged = Recover();
        ASSERT_LE(2u, logged.size());
        EXPECT_EQ((std::vector<std::wstring>{Header(), Line(L"'%s' in the vault was left as it is: a later version was "
                                                            L"checked in over the file the ended run added.",
                                                            replaced)}),
                  std::vector<std::wstring>(logged.begin(), logged.begin() + 2));
        EXPECT_EQ(outAgain ? "out" : "in", VaultState(replaced));
        EXPECT_EQ("the person's edit", ReadLocal(replaced));
        EXPECT_FALSE(Exists(kept));
        EXPECT_TRUE(mFinished);
        EXPECT_FALSE(runNoted(deadRun()));
    }
}

namespace
{
// A step at one output path that the vault holds as "v1": an ended run's, or a person's.
struct PathStep
{
    enum Kind
    {
        kReplace,      // a replace killed once it has written its file (contents) and noted it
        kReplaceUnnoted, // a replace killed once it has written its file, before the note
        kAddKilledInAdd, // a new output, written and noted, killed in its add, which never committed
        kPersonAdds,     // a person saves contents at the path and adds it, checked in
        kPersonChecksIn, // a person checks out the vault's file, saves contents and checks it in
        kPersonEdits,    // a person saves contents at the path
        kReplaceKilledBeforeTakeOut, // a replace killed once it kept its copy, before it took the file out
    } kind;
    const char *contents;
};

// Every order of the runs 0..count-1.
std::vector<std::vector<int>> ordersOf(int count)
{
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::vector<std::vector<int>> orders;
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}
} // namespace

// Two or three ended runs on one output path, with a person's add, check-in or edit between their
// steps. The recovery takes them in every order (the journal takes runs in the order of their
// names), and the outcome is the same in each: the vault holds the latest file that can be proven,
// checked in; every other file at the path is set aside whole; no kept copy and no note is left.
TEST_F(ZemManagerRecoveryTest, APathIsSettledAlikeInEveryOrderOfRecovery)
{
    using S = PathStep;
    const struct
    {
        const char *name;
        std::vector<PathStep> steps;
        const char *inVault;
        std::vector<std::string> setAside;
        // A new output's file that its own recovery removes, or another's, taken first, sets aside.
        const char *removedOrSetAside = nullptr;
    } cases[] = {
        {"a person's add, then a replace killed before its note",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kReplaceUnnoted, "by X"}},
         "by a person", {"by X"}},
        {"a person's add, then a replace whose file a person edits",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kReplace, "by X"}, {S::kPersonEdits, "an edit"}},
         "by a person", {"an edit"}},
        {"a person's add, then a replace",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kReplace, "by X"}},
         "by X", {}},
        {"a person's check-in over the add, then a replace killed before its note",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kPersonChecksIn, "checked in by a person"},
          {S::kReplaceUnnoted, "by X"}},
         "checked in by a person", {"by X"}},
        {"a new output killed in its add over a replace's file",
         {{S::kReplace, "by A"}, {S::kAddKilledInAdd, "by B"}},
         "v1", {}, "by B"},
        {"three replaces, a person's add between each",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kReplaceUnnoted, "by X"},
          {S::kPersonAdds, "again by a person"}, {S::kReplace, "by Y"}},
         "by Y", {}},
        {"three replaces, the last killed before its note",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kReplace, "by X"},
          {S::kPersonAdds, "again by a person"}, {S::kReplaceUnnoted, "by Y"}},
         "again by a person", {"by Y"}},
        {"a replace killed before its take-out, then a replace of the same version",
         {{S::kReplaceKilledBeforeTakeOut, "by A"}, {S::kReplace, "by X"}},
         "by X", {}},
        {"two replaces, then a new output killed in its add",
         {{S::kReplace, "by A"}, {S::kPersonAdds, "by a person"}, {S::kReplaceUnnoted, "by X"},
          {S::kAddKilledInAdd, "by Y"}},
         "by a person", {}, "by Y"},
    };
    const int keptBefore = KeptCopies();
    int number = 0;
    for (const auto &c : cases) {
        int runs = static_cast<int>(std::count_if(c.steps.begin(), c.steps.end(), [](const PathStep &step) {
            return step.kind == S::kReplace || step.kind == S::kReplaceUnnoted || step.kind == S::kAddKilledInAdd
                || step.kind == S::kReplaceKilledBeforeTakeOut;
        }));
        for (const std::vector<int> &order : ordersOf(runs)) {
            std::string trace = c.name;
            for (int run : order)
                trace += " " + std::to_string(run);
            SCOPED_TRACE(trace);
            RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
            std::wstring relative = L"Out\\settled" + std::to_wstring(++number) + L".pdf", path = Local(relative);
            AddFile(relative, "v1");
            // Each run's manager outlives the recoveries: its end would put its kept copy back.
            std::list<ZemManager> managers;
            std::vector<CString> names;
            for (const PathStep &step : c.steps) {
                switch (step.kind) {
                case S::kPersonAdds: {
                    SaveAnew(path, step.contents);
                    CComPtr<IZemFile> added;
                    ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &added));
                    ASSERT_EQ(S_OK, added->CheckInFile(0, CComBSTR(L"a person's"), 0, 0));
                    break;
                }
                case S::kPersonChecksIn:
                    ASSERT_EQ(S_OK, VaultFile(path)->CheckOutFile(0, 0, 0));
                    SaveAnew(path, step.contents);
                    ASSERT_EQ(S_OK, VaultFile(path)->CheckInFile(0, CComBSTR(L"a person's"), 0, 0));
                    break;
                case S::kPersonEdits:
                    SaveAnew(path, step.contents);
                    break;
                default: {
                    RunJournal::RunScope scope;
                    RunJournal::gvNoteTask(mRoot.c_str(), CString(step.contents));
                    if (step.kind == S::kReplaceKilledBeforeTakeOut) {
                        long id = 0;
                        ASSERT_EQ(S_OK, VaultFile(path)->FileId(&id));
                        std::wstring kept = KeptCopy::msNewPath().GetString();
                        RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputReplaced, static_cast<unsigned long>(id));
                        RunJournal::gvNoteKeptCopy(path.c_str(), kept.c_str());
                        ASSERT_TRUE(CopyFileW(path.c_str(), kept.c_str(), TRUE));
                    } else {
                        // A new output is written once the file before it is gone from the path:
                        // one that another run's notes name is never the new output's to clear.
                        if (step.kind == S::kAddKilledInAdd)
                            DeleteFileW(path.c_str());
                        ZemManager &run = managers.emplace_back();
                        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, step.kind != S::kAddKilledInAdd));
                        run.mvRecordOutputFile(path.c_str(), L"Default");
                        SaveAnew(path, step.contents);
                        if (step.kind != S::kReplaceUnnoted)
                            run.mvNoteWrittenOutputs();
                        if (step.kind == S::kAddKilledInAdd)
                            RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputAdding);
                    }
                    CString name;
                    name.Format(L"%s-%08X", deadRun().GetString(), order[names.size()] + 1);
                    moveRun(RunJournal::gsCurrentRunName(), name);
                    names.push_back(name);
                }
                }
            }

            Recover();
            EXPECT_TRUE(mFinished);
            EXPECT_EQ("in", VaultState(path));
            EXPECT_EQ(c.inVault, ReadLocal(path));
            std::vector<std::string> aside;
            for (const std::wstring &file : setAsideBeside(path)) {
                std::string contents = ReadLocal(file);
                if (!c.removedOrSetAside || contents != c.removedOrSetAside)
                    aside.push_back(contents);
                DeleteFileW(file.c_str());
            }
            std::sort(aside.begin(), aside.end());
            EXPECT_EQ(c.setAside, aside);
            EXPECT_EQ(keptBefore, KeptCopies());
            for (size_t run = 0; run < names.size(); ++run)
                EXPECT_FALSE(runNoted(names[run])) << "run " << run << " noted";
        }
    }
}

// A run killed after its check-in of its outputs, before its end; a person then checks an output
// out under the host's account on its computer, and may edit it. That check-out is the person's:
// the recovery neither checks their file in nor undoes their check-out.
TEST_F(ZemManagerRecoveryTest, ACheckOutAfterTheRunsCheckInIsNotTheRuns)
{
    std::wstring edited = Write(Local(L"Out\\edited.pdf"), "the run's"),
                 unedited = Write(Local(L"Out\\checked-out.pdf"), "the run's");
    mKilled.mvNoteWrittenOutputs();
    RecordingLog passLog;
    ASSERT_EQ(S_OK, mKilled.mlAddOutputFilesToVault(mVault, mInstance, passLog));
    abandonCurrentRun();
    for (const std::wstring &output : {edited, unedited}) {
        ASSERT_EQ("in", VaultState(output));
        ASSERT_EQ(S_OK, VaultFile(output)->CheckOutFile(0, 0, 0));
    }
    SaveAnew(edited, "a person's edit");

    EXPECT_EQ((std::vector<std::wstring>{Header(), Ended()}), Recover());
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("out", VaultState(edited));
    EXPECT_EQ("out", VaultState(unedited));
    EXPECT_EQ("a person's edit", ReadLocal(edited));
    EXPECT_EQ("the run's", ReadLocal(unedited));
    EXPECT_TRUE(setAsideBeside(edited).empty());
    EXPECT_FALSE(runNoted(deadRun()));
}

// A replace killed once it noted its kept copy, before the copy was written; a person then removes
// the file from the vault. The journal shows no take-out by the run: the log says only what it
// shows.
TEST_F(ZemManagerRecoveryTest, AFileGoneFromTheVaultIsNotToldAsTheEndedRunsTakeOut)
{
    CComPtr<IZemFile> file = AddFile(L"Out\\removed.pdf", "v1");
    long id = 0;
    ASSERT_EQ(S_OK, file->FileId(&id));
    file.Release();
    std::wstring path = Local(L"Out\\removed.pdf"), kept = KeptCopy::msNewPath().GetString();
    RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputReplaced, static_cast<unsigned long>(id));
    RunJournal::gvNoteKeptCopy(path.c_str(), kept.c_str());
    abandonCurrentRun();
    ASSERT_EQ(S_OK, Folder(L"Out")->RemoveFileFromFolder(0, id, VARIANT_TRUE));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());

    EXPECT_EQ((std::vector<std::wstring>{Header(),
                                         Line(L"'%s' is not in the vault, and no copy of the version the ended run "
                                              L"noted it would take out is left to add again.",
                                              path),
                                         Ended()}),
              Recover());
    EXPECT_EQ("unknown", VaultState(path));
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(mFinished);
    EXPECT_FALSE(runNoted(deadRun()));
}

namespace
{
// What happens at an output path between a replace's written file (A's) and its decision: its own
// output pass, or, its host killed, the next run's recovery.
enum class Between
{
    kPersonAdds,      // a person saves a file of their own at the path, adds it and checks it in
    kPersonEdits,     // a person saves an edit over the file at the path
    kTakenOut,        // a later replace takes the vault's file out and is killed before it writes: the path is empty
    kTakenOutWritten, // a later replace takes the vault's file out, writes its own and is killed
    kMarkedOnly,      // a later replace is killed between its marks on the other notes and its own note
    kEmptied,         // the file at the path is gone
};
} // namespace

// A replace A writes its file; between that and its decision people and later replaces act at the
// path. A's own output pass decides then, or A's host is killed and the next run's recovery
// decides: in each state both keep the same version in the vault and set aside the same files, and
// after the next runs no kept copy, note or check-out is left. A copy whose version a later file
// replaced never goes back, whoever decides.
TEST_F(ZemManagerRecoveryTest, TheLivePassAndTheRecoveryDecideAlike)
{
    using B = Between;
    const struct
    {
        const char *name;
        std::vector<Between> steps;
        const char *inVault;
        std::vector<std::string> setAside;
        // A new output's file that its own recovery removes, or another's, taken first, sets aside.
        const char *removedOrSetAside = nullptr;
    } cases[] = {
        {"a person's add, then a later take-out, the path empty", {B::kPersonAdds, B::kTakenOut}, "by a person", {}},
        {"a person's add, then a later take-out that writes", {B::kPersonAdds, B::kTakenOutWritten}, "by X", {}},
        {"a person's add, then a later replace killed after its marks", {B::kPersonAdds, B::kMarkedOnly},
         "by a person", {}},
        {"a person's add", {B::kPersonAdds}, "by a person", {}},
        {"a person's edit", {B::kPersonEdits}, "v1", {"an edit"}},
        {"the path emptied", {B::kEmptied}, "v1", {}},
    };
    const int keptBefore = KeptCopies();
    int number = 0;
    for (const auto &c : cases) {
        std::string outcome[2];
        for (bool live : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (live ? ", A's own pass" : ", A's recovery"));
            RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
            std::wstring relative = L"Out\\alike" + std::to_wstring(++number) + L".pdf", path = Local(relative);
            AddFile(relative, "v1");
            const CString runA = deadRun() + L"-00000001", runX = deadRun() + L"-00000002";
            // Each run's manager outlives the recoveries: its end would decide on its kept copy again.
            ZemManager a, x;
            {
                RunJournal::RunScope scope;
                RunJournal::gvNoteTask(mRoot.c_str(), L"A");
                ASSERT_EQ(S_OK, a.mlInit(mVault, 1, true));
                a.mvRecordOutputFile(path.c_str(), L"Default");
                SaveAnew(path, "by A");
                a.mvNoteWrittenOutputs();
                const CString ownRun = RunJournal::gsCurrentRunName();
                for (Between step : c.steps) {
                    switch (step) {
                    case B::kPersonAdds: {
                        SaveAnew(path, "by a person");
                        CComPtr<IZemFile> added;
                        ASSERT_EQ(S_OK, Folder(L"Out")->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &added));
                        ASSERT_EQ(S_OK, added->CheckInFile(0, CComBSTR(L"a person's"), 0, 0));
                        break;
                    }
                    case B::kPersonEdits:
                        SaveAnew(path, "an edit");
                        break;
                    case B::kEmptied:
                        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                        DeleteFileW(path.c_str());
                        break;
                    case B::kMarkedOnly:
                        RunJournal::gvNoteOutputOf(ownRun, path.c_str(), RunJournal::kOutputSuperseded);
                        break;
                    case B::kTakenOut:
                    case B::kTakenOutWritten: {
                        RunJournal::RunScope later;
                        RunJournal::gvNoteTask(mRoot.c_str(), L"X");
                        ASSERT_EQ(S_OK, x.mlInit(mVault, 1, true));
                        x.mvRecordOutputFile(path.c_str(), L"Default");
                        ASSERT_EQ("unknown", VaultState(path));
                        if (step == B::kTakenOutWritten) {
                            SaveAnew(path, "by X");
                            x.mvNoteWrittenOutputs();
                        } else {
                            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                            DeleteFileW(path.c_str());
                        }
                        moveRun(RunJournal::gsCurrentRunName(), runX);
                        break;
                    }
                    }
                }
                if (live) {
                    RecordingLog log;
                    a.mlAddOutputFilesToVault(mVault, mInstance, log);
                } else {
                    moveRun(ownRun, runA);
                }
            }
            Recover();
            Recover();
            EXPECT_TRUE(mFinished);
            EXPECT_EQ("in", VaultState(path));
            std::vector<std::string> aside;
            for (const std::wstring &file : setAsideBeside(path)) {
                aside.push_back(ReadLocal(file));
                DeleteFileW(file.c_str());
            }
            std::sort(aside.begin(), aside.end());
            EXPECT_EQ(c.inVault, ReadLocal(path));
            EXPECT_EQ(c.setAside, aside);
            EXPECT_EQ(keptBefore, KeptCopies());
            EXPECT_FALSE(runNoted(runA));
            EXPECT_FALSE(runNoted(runX));
            outcome[live] = VaultState(path) + " " + ReadLocal(path);
            for (const std::string &file : aside)
                outcome[live] += ", " + file;
        }
        EXPECT_EQ(outcome[true], outcome[false]) << c.name;
    }
}

// A batch check-in that the vault refuses for one output checks the others in: each is noted
// checked in by the vault's notice of it, so that a person's later check-out of one of them under
// the host's account is theirs, never taken for the run's by the next run. The refused one is
// handed over: the next run undoes its check-out, and nothing stays checked out for good.
TEST_F(ZemManagerRecoveryTest, ABatchCheckInThatFailsForOneOutputNotesTheOthersCheckedIn)
{
    AddFile(L"Out\\kept-out.pdf", "v1");
    std::wstring added = Local(L"Out\\checked-in.pdf"), missing = Local(L"Out\\kept-out.pdf");
    {
        RunJournal::RunScope scope;
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
        run.mvRecordOutputFile(added.c_str(), L"Default");
        run.mvRecordOutputFile(missing.c_str(), L"Default");
        WriteLocal(L"Out\\checked-in.pdf", "the run's");
        // The checked-out output's local copy is gone: the vault refuses its check-in alone.
        SetFileAttributesW(missing.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(DeleteFileW(missing.c_str()));
        RecordingLog log;
        EXPECT_EQ(E_ZEM_LOCAL_FILE_NOT_FOUND, run.mlAddOutputFilesToVault(mVault, mInstance, log));
    }
    ASSERT_EQ("in", VaultState(added));
    ASSERT_EQ("out", VaultState(missing));
    ASSERT_EQ(S_OK, VaultFile(added)->CheckOutFile(0, 0, 0));
    SaveAnew(added, "a person's edit");

    EXPECT_EQ((std::vector<std::wstring>{
                  Line(L"The check-out of '%s' was undone: the ended run had not finished writing it.", missing)}),
              Recover());
    EXPECT_EQ("out", VaultState(added));
    EXPECT_EQ("a person's edit", ReadLocal(added));
    EXPECT_TRUE(setAsideBeside(added).empty());
    EXPECT_EQ("in", VaultState(missing));
    EXPECT_EQ("v1", ReadLocal(missing));
}

// A file at a new output's path that is not the copy the run noted as written (a person saved over
// it) is never added as the run's output: it is left, told, and the pass fails, as the recovery
// would leave it.
TEST_F(ZemManagerRecoveryTest, AFileNotTheRunsWrittenCopyIsNotAddedAsItsOutput)
{
    std::wstring path = Local(L"Out\\overwritten.pdf");
    {
        RunJournal::RunScope scope;
        ZemManager run;
        RecordWritten(run, L"Out\\overwritten.pdf");
        SaveAnew(path, "another's");
        RecordingLog log;
        EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        EXPECT_EQ((std::vector<RecordingLog::Entry>{
                      {E_ZEM_IO_ERROR, Line(L"'%s' was left: it could not be added to the vault, and nothing shows "
                                            L"that it is the file the run wrote.", path)}}),
                  log.entries);
    }
    EXPECT_EQ("unknown", VaultState(path));
    EXPECT_EQ("another's", ReadLocal(path));
}

// A run clears a new output's path of a file the vault does not know, but not of one that another
// run's notes name, live or ended: the copy that run noted as written there, or any file where its
// kept copy of the vault's version is to go back. That file is set aside whole, named in the log,
// and the output fails, the path held from the run's saves; what no note names goes as before.
TEST_F(ZemManagerRecoveryTest, AFileAnotherRunsNotesNameIsSetAsideNotDeleted)
{
    const struct
    {
        const wchar_t *name;
        bool replace;    // the other run replaces the vault's file at the path, keeping a copy
        bool ended;      // its host has ended
        bool persons;    // a person saved their own file over the other run's since
        bool superseded; // a later file took the kept version's place in the vault since
        const wchar_t *damaged; // the part of the other run's notes at the path that cannot be read
        bool setAside;
    } cases[] = {
        {L"Out\\written.pdf", false, false, false, false, nullptr, true},
        {L"Out\\ended.pdf", false, true, false, false, nullptr, true},
        {L"Out\\replaced.pdf", true, false, false, false, nullptr, true},
        {L"Out\\persons.pdf", true, false, true, false, nullptr, true},
        {L"Out\\personsended.pdf", true, true, true, false, nullptr, true},
        {L"Out\\later.pdf", true, false, true, true, nullptr, false},
        {L"Out\\overnew.pdf", false, false, true, false, nullptr, false},
        {L"Out\\copydamaged.pdf", false, false, false, false, L"LocalCopies", true},
        {L"Out\\keptdamaged.pdf", true, true, true, false, L"KeptCopies", true},
        {L"Out\\notedamaged.pdf", false, false, false, false, L"Outputs", true},
    };
    for (const auto &c : cases) {
        std::wstring path = Local(c.name);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        if (c.replace)
            AddFile(c.name, "the vault's version");
        RunJournal::RunScope scopeA;
        RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
        ZemManager a;
        ASSERT_EQ(S_OK, a.mlInit(mVault, 1, c.replace));
        a.mvRecordOutputFile(path.c_str(), L"Default");
        const std::string contents = c.persons ? "a person's file" : "the other run's output";
        WriteLocal(c.name, "the other run's output");
        a.mvNoteWrittenOutputs();
        if (c.persons)
            WriteLocal(c.name, contents);
        if (c.superseded)
            RunJournal::gvNoteOutput(path.c_str(), RunJournal::kOutputSuperseded);
        if (c.damaged) {
            const wchar_t foreign[] = L"C:\\notes.txt";
            WriteNoteOf(RunJournal::gsCurrentRunName(), c.damaged, path, REG_SZ, foreign, sizeof foreign);
        }
        if (c.ended)
            moveRun(RunJournal::gsCurrentRunName(), deadRun() + L"-00000001");
        {
            RunJournal::RunScope scopeB;
            RunJournal::gvNoteTask(mRoot.c_str(), mInstanceId);
            ZemManager b;
            ASSERT_EQ(S_OK, b.mlInit(mVault, 1, false));
            RecordingLog log;
            b.mvSetLog(&log);
            b.mvRecordOutputFile(path.c_str(), L"Default");
            b.mvReleaseHeldOutputs();
            std::vector<std::wstring> aside = setAsideBeside(path);
            if (c.setAside) {
                EXPECT_TRUE(b.mvGetOutputs().empty());
                ASSERT_EQ(1u, aside.size());
                EXPECT_EQ(contents, ReadLocal(aside[0]));
                EXPECT_EQ((std::vector<RecordingLog::Entry>{{E_ZEM_NAME_ALREADY_EXISTS,
                                                             Line(L"The output '%s' was skipped: the file at its path, "
                                                                  L"which another run's notes name, was set aside as '%s'.",
                                                                  path, aside[0])}}),
                          log.entries);
                DeleteFileW(aside[0].c_str());
            } else {
                EXPECT_EQ(1u, b.mvGetOutputs().size());
                EXPECT_TRUE(aside.empty());
                EXPECT_EQ((std::vector<RecordingLog::Entry>{{S_OK, Line(L"Deleted '%s', which the vault does not know, "
                                                                        L"before the output was written there.", path)}}),
                          log.entries);
            }
            EXPECT_FALSE(Exists(path));
        }
        for (const auto &output : a.mvGetOutputs())
            if (!output.kept.IsEmpty())
                DeleteFileW(output.kept);
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
    }
}

// An output the pass does not get into the vault as the run's own has failed, whatever else the
// log holds: its record says so, and the log names it with where its file is now.
TEST_F(ZemManagerRecoveryTest, AnOutputNotInTheVaultAsTheRunsIsToldWithWhereItsFileIs)
{
    const struct
    {
        const char *name;
        std::function<void(const std::wstring &relative)> act; // between the application's write and the pass
        HRESULT pass;
        ZemManager::Outcome outcome;
        std::vector<std::pair<HRESULT, const wchar_t *>> logged; // formats of the output's path
        const char *left;                                         // what is at the path afterwards, or null
    } cases[] = {
        {"another run's file took the path in the vault",
         [this](const std::wstring &relative) { AddFile(relative, "another run's"); },
         E_ZEM_IO_ERROR, ZemManager::Outcome::Left,
         {{E_ZEM_NAME_ALREADY_EXISTS, L"'%s' was not added to the vault: the vault holds another file at its path by "
                                      L"now, and the file the run wrote is no longer there."}},
         "another run's"},
        {"the run's file was deleted",
         [this](const std::wstring &relative) { ASSERT_TRUE(DeleteFileW(Local(relative).c_str())); },
         E_ZEM_FILE_NOT_FOUND, ZemManager::Outcome::Left,
         {{E_ZEM_FILE_NOT_FOUND, L"'%s' was not added to the vault: the file the run wrote there is gone."}},
         nullptr},
        {"the vault refused the add",
         [this](const std::wstring &) {
             ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_IO_ERROR, 1));
         },
         E_ZEM_IO_ERROR, ZemManager::Outcome::Refused,
         {{E_ZEM_IO_ERROR, L"Adding files to the vault. No permission to add files to the destination folder?"},
          {E_ZEM_IO_ERROR, L"Removed '%s': it could not be added to the vault."}},
         nullptr},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring relative = L"Out\\failed" + std::to_wstring(++number) + L".pdf", path = Local(relative);
        RunJournal::RunScope scope;
        ZemManager run;
        RecordWritten(run, relative);
        c.act(relative);
        RecordingLog log;
        HRESULT pass = run.mlAddOutputFilesToVault(mVault, mInstance, log);
        std::vector<RecordingLog::Entry> expected;
        for (const auto &line : c.logged)
            expected.push_back({line.first, Line(line.second, path)});
        EXPECT_EQ(expected, log.entries);
        EXPECT_EQ(c.pass, pass);
        EXPECT_TRUE(run.mbAnyOutputFailed());
        ASSERT_EQ(1u, run.mvGetOutcomes().size());
        EXPECT_EQ(c.outcome, run.mvGetOutcomes()[0].outcome);
        EXPECT_EQ(expected.back().text, std::wstring(run.mvGetOutcomes()[0].why.GetString()));
        EXPECT_EQ(c.left ? std::string(c.left) : std::string(), c.left ? ReadLocal(path) : std::string());
        EXPECT_EQ(c.left != nullptr, Exists(path));
    }
}

// A person's save over an output the run checked out is never checked in as the run's: it is left,
// told, and the output fails; the check-out goes to the next run, which sets the save aside and
// undoes it, so that nothing stays checked out and the vault keeps its version.
TEST_F(ZemManagerRecoveryTest, APersonsSaveOverACheckedOutOutputIsNotCheckedInAsTheRuns)
{
    AddFile(L"Out\\edited.pdf", "v1");
    std::wstring path = Local(L"Out\\edited.pdf");
    {
        RunJournal::RunScope scope;
        ZemManager run;
        RecordWritten(run, L"Out\\edited.pdf");
        SaveAnew(path, "a person's");
        RecordingLog log;
        EXPECT_EQ(E_ZEM_IO_ERROR, run.mlAddOutputFilesToVault(mVault, mInstance, log));
        EXPECT_EQ((std::vector<RecordingLog::Entry>{
                      {E_ZEM_IO_ERROR, Line(L"'%s' was not checked in: nothing shows that the file at its path is the "
                                            L"file the run wrote. It was left there, checked out, for the next run to "
                                            L"set aside and undo the check-out.", path)}}),
                  log.entries);
        EXPECT_TRUE(run.mbAnyOutputFailed());
        EXPECT_EQ("out", VaultState(path));
        EXPECT_EQ("a person's", ReadLocal(path));
    }
    Recover();
    EXPECT_TRUE(mFinished);
    EXPECT_EQ("in", VaultState(path));
    EXPECT_EQ("v1", ReadLocal(path));
    std::vector<std::wstring> aside = setAsideBeside(path);
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ("a person's", ReadLocal(aside[0]));
}
