// A task host killed at every step of its run in turn: before each call it makes on the vault,
// and before each change it makes on disk, in the registry or by starting a process. After each
// kill a person writes a file of their own at an output path the kill left free, and over the local
// copy of an output it left checked out, and the next run on the vault puts right what the killed
// one left. The same for a run killed while it recovers, and for a run whose two selected files
// save one output; and hosts run side by side on one output path, killed at chosen points.
#include "ChangeKiller.h"
#include "RunJournalTesting.h"
#include "TaskRunFixture.h"
#include <CanonicalPath.h>
#include <KeptCopy.h>
#include <RunJournal.h>
#include <RunJournalTasks.h>
#include <ZemErrorCodes.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <cstring>
#include <thread>
#include <tlhelp32.h>

namespace
{
constexpr UINT kKilledCode = 0x4B11;
// A host whose new output a program held from the step on until its run ended.
constexpr UINT kHeldCode = 0x4B13;
// The output a host's program holds, below the vault root.
constexpr wchar_t kHeldOutput[] = L"HARNOCK_TEST_HELD_OUTPUT";
// A recovering host that came through its recovery to its application's start.
constexpr UINT kPastRecoveryCode = 0x4B12;
constexpr wchar_t kRecovering[] = L"HARNOCK_TEST_RECOVERING";
// Set for a host that is not killed: it writes the names of its run's vault calls, one a line, into
// the vault's folder.
constexpr wchar_t kCallLog[] = L"HARNOCK_TEST_CALL_LOG";
constexpr wchar_t kCallLogName[] = L"calls.txt";
// Set for a host whose selection holds a second part named as b, whose outputs have b's names.
constexpr wchar_t kTwoFiles[] = L"HARNOCK_TEST_TWO_FILES";
constexpr wchar_t kWalkHost[] = L"RunWalkTest.DISABLED_AHostKilledAtAStep";
constexpr long kStepLimit = 2000;
// Set to N, a walk kills at its first step and every N-th after it (.ci/run's shorter walk).
constexpr wchar_t kStride[] = L"HARNOCK_WALK_STRIDE";
// STEP: one small text file a configuration.
constexpr long kFormat = 18;
constexpr char kPersonsFile[] = "a person's own file\r\n";
// The second part of a walk of two files: named as b, so that it saves b's output again.
constexpr wchar_t kSecondPart[] = L"Other\\b.kdxprt";
// Set for a host whose selection is a and b, whose outputs are a's two configurations and b's.
constexpr wchar_t kSeveral[] = L"HARNOCK_TEST_SEVERAL_OUTPUTS";

// The events of a host that waits while it stops its application: it has come there, and it may go on.
std::wstring waitEventName(const wchar_t *what, DWORD host)
{
    return L"Local\\RunWalkTest." + std::wstring(what) + std::to_wstring(host);
}

HANDLE waitEvent(const wchar_t *what, DWORD host)
{
    return CreateEventW(nullptr, TRUE, FALSE, waitEventName(what, host).c_str());
}

// A host tells that it has come to the point named, and waits there until the test lets it go on.
void pauseAt(const wchar_t *point, const wchar_t *go)
{
    HANDLE there = waitEvent(point, GetCurrentProcessId()), goOn = waitEvent(go, GetCurrentProcessId());
    SetEvent(there);
    WaitForSingleObject(goOn, 600000);
    CloseHandle(there);
    CloseHandle(goOn);
}

// Whether the host came to the point named before its process ended.
bool reached(const wchar_t *point, DWORD host, HANDLE process)
{
    HANDLE events[2] = {waitEvent(point, host), process};
    bool there = WaitForMultipleObjects(2, events, FALSE, 300000) == WAIT_OBJECT_0;
    CloseHandle(events[0]);
    return there;
}

void letGo(const wchar_t *go, DWORD host)
{
    HANDLE event = waitEvent(go, host);
    SetEvent(event);
    CloseHandle(event);
}

std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

std::wstring numbered(const wchar_t *prefix, long step)
{
    wchar_t name[32];
    swprintf(name, 32, L"%ls%04ld", prefix, step);
    return name;
}

long walkStride()
{
    long stride = wcstol(environmentText(kStride).c_str(), nullptr, 10);
    return stride > 1 ? stride : 1;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The program of a host of the walk that holds its run's new output with no sharing, from the
// moment it can open it (once the application's write is over) until the run has ended.
std::wstring s_heldPath;
std::atomic<bool> s_runEnded{false}, s_holding{false};
std::thread s_program;
HANDLE s_held = INVALID_HANDLE_VALUE;

void startHolding()
{
    s_holding = true;
    s_program = std::thread([] {
        for (; !s_runEnded; Sleep(1))
            if ((s_held = CreateFileW(s_heldPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
                != INVALID_HANDLE_VALUE)
                return;
    });
}

void stopHolding()
{
    s_runEnded = true;
    if (s_program.joinable())
        s_program.join();
    if (s_held != INVALID_HANDLE_VALUE)
        CloseHandle(s_held);
}

// A host's process; one still running when the test ends (a check failed on the way) is ended.
struct HostProcess
{
    HANDLE process = nullptr;
    DWORD id = 0;
    // The event that hands a host its role, held from before it looks for it (see handRole).
    HANDLE role = nullptr;

    HostProcess() = default;
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;
    ~HostProcess()
    {
        if (process) {
            TerminateProcess(process, kKilledCode);
            CloseHandle(process);
        }
        if (role)
            CloseHandle(role);
    }
    // Its exit code once it has ended.
    DWORD ended()
    {
        HANDLE running = process;
        process = nullptr;
        return running ? glEndCode(running) : 1;
    }
    DWORD killed()
    {
        TerminateProcess(process, kKilledCode);
        return ended();
    }
    bool reached(const wchar_t *point) const { return ::reached(point, id, process); }
};

// KRDX.EXE processes still running that one of the processes named started.
// A host that went on from its wait ends before the first change after its vault's add: its add
// made, none of it noted.
IZemVaultTesting *s_testing = nullptr;

void killOnceAdded()
{
    SAFEARRAY *calls = nullptr;
    bool added = false;
    if (SUCCEEDED(s_testing->ReadCallLog(&calls))) {
        LONG upper = -1;
        SafeArrayGetUBound(calls, 1, &upper);
        for (LONG i = 0; i <= upper && !added; ++i) {
            CComBSTR call;
            SafeArrayGetElement(calls, &i, &call);
            added = call == L"CommitAdd";
        }
        SafeArrayDestroy(calls);
    }
    if (added)
        TerminateProcess(GetCurrentProcess(), kKilledCode);
    ChangeKiller::gvActAt(1, killOnceAdded);
}

// The outputs of a host whose selection is a and b: a's two configurations and b's.
constexpr int kSeveralOutputs = 3;

// Or, its every output queued for the add and noted, it ends at the vault's commit of the add,
// before the commit does anything: the add never made.
void killAtTheAddsCommit()
{
    SAFEARRAY *calls = nullptr;
    int queued = 0;
    if (SUCCEEDED(s_testing->ReadCallLog(&calls))) {
        LONG upper = -1;
        SafeArrayGetUBound(calls, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
            CComBSTR call;
            SafeArrayGetElement(calls, &i, &call);
            queued += call == L"QueueLocalFile";
        }
        SafeArrayDestroy(calls);
    }
    if (queued == kSeveralOutputs)
        s_testing->EndProcessAtCall(1, kKilledCode);
    else
        ChangeKiller::gvActAt(1, killAtTheAddsCommit);
}

std::vector<DWORD> applicationsOf(const std::set<DWORD> &parents)
{
    std::vector<DWORD> running;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"KRDX.EXE") == 0 && parents.count(entry.th32ParentProcessID))
            running.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return running;
}

// The journal's runs.
std::vector<std::wstring> journalRuns()
{
    return subkeysOf(RunJournal::kRoot);
}

// The journal's runs of the processes named, but those it held before (of earlier processes with
// the same ids).
std::vector<std::wstring> runsOf(const std::set<DWORD> &processes, const std::vector<std::wstring> &before = {})
{
    std::vector<std::wstring> runs;
    for (const std::wstring &run : journalRuns())
        if (processes.count(wcstoul(run.c_str(), nullptr, 16)) && std::find(before.begin(), before.end(), run) == before.end())
            runs.push_back(run);
    return runs;
}

// Vault calls that only read: a kill before one is a kill after the change before it.
bool onlyReads(const std::string &call)
{
    const char *const reads[] = {"Read", "Query", "LookUp", "Open", "Describe", "First", "Next", "GetListRows",
                                 "VersionConfigurationNames", "CurrentVersion", "FileId", "FolderId", "FileFolderId",
                                 "CheckedOutOnComputer", "IsCheckedOut", "LocalPathInFolder"};
    for (const char *read : reads)
        if (call.compare(0, strlen(read), read) == 0)
            return true;
    return false;
}

class RunWalkTest : public TaskRunTest
{
protected:
    // A run of the walk: a task of its own, whose one output (b's) goes to a folder of its own.
    struct Run
    {
        CComPtr<IZemTaskInstance> instance;
        std::wstring output; // below the root
        bool replace = false;
        std::string old;     // the vault's version that a replace takes out, of this run alone
        bool inVault = false; // the vault holds old before the run: a replace, or a check-out of it
    };

    Run startRun(const std::wstring &folder, bool replace, bool checkOut = false)
    {
        Run run{launchInto(folder, folder, replace), L"Out\\" + folder + L"\\b-Default.step", replace,
                "version one of " + narrow(folder) + ", whole\r\n", replace || checkOut};
        if (run.inVault)
            AddFile(run.output, run.old, true);
        return run;
    }

    // An instance of the task named, set up to write its outputs into the folder.
    CComPtr<IZemTaskInstance> launchInto(const std::wstring &task, const std::wstring &folder, bool replace)
    {
        std::wstring pattern = L"<VaultPath>\\Out\\" + folder + L"\\<Filename>-<Configuration>";
        auto values = convertValues(kFormat, pattern.c_str());
        for (auto &value : values)
            if (wcscmp(value.first, L"ReplaceOutput") == 0)
                value.second = _variant_t(replace);
        return prepare(task.c_str(), values);
    }

    // The walked run's selection: a file the vault no longer has, so that the run logs, and b; with
    // two files, then the second part, which saves b's output again.
    std::vector<Item> walkSelection()
    {
        Item present = itemAt(L"Parts\\b.kdxprt");
        if (mSeveral)
            return {itemAt(L"Parts\\a.kdxprt"), present};
        Item missing = present;
        missing.path = mRoot + L"\\Parts\\gone.kdxprt";
        missing.fileId = 9999;
        if (!mTwoFiles)
            return {missing, present};
        return {missing, present, itemAt(kSecondPart)};
    }

    // The selection entry of the vault's file at the path below the root.
    Item itemAt(const std::wstring &relative)
    {
        CComPtr<IZemFile> file;
        EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\" + relative).c_str()), nullptr, &file))
            << narrow(relative);
        return file ? itemOf(file) : Item{};
    }

    // The vault holds the second part.
    void addSecondPart()
    {
        if (!vaultHolds(mRoot + L"\\" + kSecondPart))
            addCadFile(kSecondPart, kPartB, {L"Default"}, L"B:4");
    }

    // A host of its own runs the instance and is killed at the step named (see the killed host
    // below); its exit code. Its process joins the hosts.
    DWORD runHost(const std::wstring &step, const Run &run, std::set<DWORD> &hosts, bool recovering = false,
                  const wchar_t *callLog = nullptr)
    {
        DWORD host = 0;
        SetEnvironmentVariableW(kRecovering, recovering ? L"1" : nullptr);
        SetEnvironmentVariableW(kCallLog, callLog);
        SetEnvironmentVariableW(kHeldOutput, run.output.c_str());
        SetEnvironmentVariableW(kTwoFiles, mTwoFiles ? L"1" : nullptr);
        DWORD code = runKilledHost(step.c_str(), run.instance, kWalkHost, &host);
        SetEnvironmentVariableW(kRecovering, nullptr);
        SetEnvironmentVariableW(kCallLog, nullptr);
        SetEnvironmentVariableW(kHeldOutput, nullptr);
        SetEnvironmentVariableW(kTwoFiles, nullptr);
        hosts.insert(host);
        return code;
    }

    // The numbers of the vault calls of a host's run that may change something, as a host that is
    // not killed makes them (a run's calls come in the same order every time).
    std::vector<long> changingCalls(const Run &run, std::set<DWORD> &hosts)
    {
        EXPECT_EQ(0u, runHost(L"none", run, hosts, false, L"1")) << "the host that made the calls";
        return loggedChangingCalls();
    }

    // The calls that may change something in the call log a host wrote.
    std::vector<long> loggedChangingCalls()
    {
        std::vector<long> calls;
        std::vector<std::string> names = takeLines(kCallLogName);
        for (size_t i = 0; i < names.size(); ++i)
            if (!onlyReads(names[i]))
                calls.push_back(static_cast<long>(i + 1));
        return calls;
    }

    // The lines of a file below the root that one process of the test leaves another, which
    // removes it once read.
    std::vector<std::string> takeLines(const std::wstring &relative)
    {
        std::wstring path = mRoot + L"\\" + relative;
        std::vector<std::string> lines;
        std::string line;
        for (char c : ReadLocal(path))
            if (c != '\n')
                line += c;
            else {
                lines.push_back(line);
                line.clear();
            }
        DeleteFileW(path.c_str());
        return lines;
    }

    // A host started before it has a role: told only its vault, it waits for the rest (see
    // handRole). Its process joins the hosts.
    void startHostAwaitingItsRole(HostProcess &host, std::set<DWORD> &hosts)
    {
        host.process = startKilledHost(nullptr, nullptr, kWalkHost, &host.id);
        host.role = waitEvent(L"Role", host.id);
        hosts.insert(host.id);
    }

    static std::wstring roleFile(DWORD host)
    {
        return L"role" + std::to_wstring(host) + L".txt";
    }

    // Hands a waiting host its role: its task instance, its step and the files it selects (below
    // the root), one a line.
    void handRole(const HostProcess &host, IZemTaskInstance *instance, const wchar_t *step,
                  const std::vector<std::wstring> &selected)
    {
        CComBSTR id;
        EXPECT_EQ(S_OK, instance->ReadInstanceId(&id));
        std::string role = narrow(id.m_str) + "\n" + narrow(step) + "\n";
        for (const std::wstring &path : selected)
            role += narrow(path) + "\n";
        WriteLocal(roleFile(host.id), role);
        SetEvent(host.role);
    }

    // In the host: false when no role came.
    bool awaitRole(std::wstring &instanceId, std::wstring &step, std::vector<std::wstring> &selected)
    {
        HANDLE role = waitEvent(L"Role", GetCurrentProcessId());
        bool handed = WaitForSingleObject(role, 600000) == WAIT_OBJECT_0;
        CloseHandle(role);
        std::vector<std::string> lines = takeLines(roleFile(GetCurrentProcessId()));
        if (!handed || lines.size() < 2)
            return false;
        auto wide = [](const std::string &text) { return std::wstring(text.begin(), text.end()); };
        instanceId = wide(lines[0]);
        step = wide(lines[1]);
        for (size_t i = 2; i < lines.size(); ++i)
            selected.push_back(wide(lines[i]));
        return true;
    }

    // A step on a vault of its own, as the walk's first vault was: a vault's changes cost more the
    // more it holds, and a step's calls are those of a run on a vault as new.
    void freshVault()
    {
        VaultTest::TearDown();
        TaskRunTest::SetUp();
        if (mTwoFiles)
            addSecondPart();
    }

    bool vaultHolds(const std::wstring &path)
    {
        CComPtr<IZemFile> file;
        return mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file) == S_OK && file;
    }

    bool isCheckedOut(const std::wstring &path)
    {
        CComPtr<IZemFile> file;
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        return mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file) == S_OK && file
               && SUCCEEDED(file->IsCheckedOut(&checkedOut)) && checkedOut;
    }

    std::wstring logOf(IZemTaskInstance *instance)
    {
        CComBSTR id;
        instance->ReadInstanceId(&id);
        return mRoot + L"\\Logs\\" + id.m_str + L".log";
    }

    // An output's contents with the vault's root, which it names, taken out: each step has a vault
    // of its own.
    std::string withoutRoot(std::string content)
    {
        const std::string root = narrow(mRoot);
        for (size_t at = content.find(root); at != std::string::npos; at = content.find(root, at))
            content.replace(at, root.size(), "<root>");
        return content;
    }

    // The new version as a run that nobody killed writes it.
    void learnNewVersion()
    {
        if (mTwoFiles)
            addSecondPart();
        Run reference = startRun(L"Ref000", false);
        std::vector<Item> selection = walkSelection();
        EXPECT_EQ(S_OK, runItems(reference.instance, selection));
        mNewVersion = withoutRoot(ReadLocal(mRoot + L"\\" + reference.output));
        // With two files the last save is the output a whole run leaves: the first file's differs from it.
        if (mTwoFiles) {
            Run first = startRun(L"Ref001", false);
            selection.pop_back();
            EXPECT_EQ(S_OK, runItems(first.instance, selection));
            mFirstFilesVersion = withoutRoot(ReadLocal(mRoot + L"\\" + first.output));
            EXPECT_NE(mNewVersion, mFirstFilesVersion) << "the first file's output";
        }
    }

    // With two files each selected file's whole save is the run's: a host killed before the second
    // file saves leaves the first file's save proven, and the vault may take it.
    bool isRunsWholeSave(const std::string &content)
    {
        return withoutRoot(content) == mNewVersion || (mTwoFiles && withoutRoot(content) == mFirstFilesVersion);
    }

    // What is wrong once the killed runs were left, a person wrote a file of their own at the first
    // output path they left free and over the local copy of the first output they left checked out
    // (one a run added or checked out), and the next run on the vault ran; empty when nothing is.
    std::vector<std::string> putRight(const std::vector<Run> &killed, const std::wstring &next, const std::set<DWORD> &hosts,
                                      const std::vector<std::wstring> &runsBefore)
    {
        std::vector<std::string> faults;
        std::vector<std::wstring> persons;
        for (bool free : {true, false})
            for (const Run &run : killed) {
                std::wstring path = mRoot + L"\\" + run.output;
                if (free ? !exists(path) : exists(path) && isCheckedOut(path)) {
                    persons.push_back(run.output);
                    break;
                }
            }
        for (const std::wstring &path : persons) {
            SetFileAttributesW((mRoot + L"\\" + path).c_str(), FILE_ATTRIBUTE_NORMAL);
            WriteLocal(path, kPersonsFile);
        }
        auto isPersons = [&persons](const Run &run) {
            return std::find(persons.begin(), persons.end(), run.output) != persons.end();
        };

        Run nextRun = startRun(next, false);
        HRESULT hr = runItems(nextRun.instance, walkSelection());
        if (hr != S_OK)
            faults.push_back("the next run returned " + std::to_string(hr));
        std::vector<Run> runs = killed;
        runs.push_back(nextRun);
        for (const Run &run : runs)
            for (const std::wstring &path : {mRoot + L"\\" + run.output, logOf(run.instance)})
                if (isCheckedOut(path))
                    faults.push_back("left checked out: " + narrow(path));
        for (const Run &run : killed)
            checkKilledRun(run, isPersons(run), faults);
        for (const std::wstring &path : persons)
            if (!isWhereAPersonFindsIt(mRoot + L"\\" + path, kPersonsFile))
                faults.push_back("the person's file was changed: " + narrow(path));
        for (const Run &run : runs) {
            checkSetAside(run, faults);
            long status = 0;
            run.instance->ReadInstanceStatus(&status);
            if (status == e_statusFinished && !vaultHolds(mRoot + L"\\" + run.output))
                faults.push_back("a run finished without its output in the vault: " + narrow(run.output));
        }
        std::set<DWORD> starters = hosts;
        starters.insert(GetCurrentProcessId());
        if (size_t running = applicationsOf(starters).size())
            faults.push_back(std::to_string(running) + " application(s) left running");
        checkLeftNothing(killed, hosts, runsBefore, faults);
        return faults;
    }

    // A file at its path, or set aside beside it, whole.
    bool isWhereAPersonFindsIt(const std::wstring &path, const std::string &content)
    {
        if (exists(path) && ReadLocal(path) == content)
            return true;
        std::vector<std::wstring> aside = setAsideBeside(path);
        return std::any_of(aside.begin(), aside.end(), [&](const std::wstring &file) { return ReadLocal(file) == content; });
    }

    // What was set aside at a run's output path is whole: a person's file, the vault's former
    // version, or the application's file, whole or as far as it was written when its host was killed.
    void checkSetAside(const Run &run, std::vector<std::string> &faults)
    {
        // With two files, a kill before the last save's proof sets aside a save of either file.
        std::vector<std::string> saves;
        for (std::string save : {mNewVersion, mFirstFilesVersion}) {
            const std::string root = narrow(mRoot);
            for (size_t at = save.find("<root>"); at != std::string::npos; at = save.find("<root>", at + root.size()))
                save.replace(at, 6, root);
            if (!save.empty())
                saves.push_back(save);
        }
        for (const std::wstring &file : setAsideBeside(mRoot + L"\\" + run.output)) {
            std::string content = ReadLocal(file);
            bool written = std::any_of(saves.begin(), saves.end(), [&](const std::string &save) {
                return save.compare(0, content.size(), content) == 0;
            });
            if (content != kPersonsFile && !(run.replace && content == run.old) && !written)
                faults.push_back("a file set aside is not whole: " + narrow(file) + ": " + content.substr(0, 40));
        }
    }

    // A kept copy or a journal run that a step left is a fault, and goes then: each run's start
    // works through every run the journal holds, so that what one step left would lengthen every
    // step after it.
    void checkLeftNothing(const std::vector<Run> &killed, const std::set<DWORD> &hosts,
                          const std::vector<std::wstring> &runsBefore, std::vector<std::string> &faults)
    {
        for (const std::wstring &kept : keptCopies())
            for (const Run &run : killed)
                if (run.replace && ReadLocal(kept) == run.old) {
                    faults.push_back("a kept copy is left: " + narrow(kept));
                    DeleteFileW(kept.c_str());
                }
        for (const std::wstring &run : runsOf(hosts, runsBefore)) {
            faults.push_back("the journal keeps the run " + narrow(run));
            RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(RunJournal::kRoot) + L"\\" + run).c_str());
        }
    }

    void checkKilledRun(const Run &run, bool personsPath, std::vector<std::string> &faults)
    {
        std::wstring output = mRoot + L"\\" + run.output;
        bool held = vaultHolds(output);
        // A person's file at a replaced output's path is set aside as the former version goes back.
        if (personsPath && held && ReadLocal(output) == kPersonsFile)
            faults.push_back("the person's file went into the vault: " + narrow(run.output));
        if (run.inVault && !held)
            faults.push_back("the vault does not hold the output it held before the run " + narrow(run.output));
        if (held && (!personsPath || run.inVault)) {
            std::string content = ReadLocal(output);
            if (!(run.inVault && content == run.old) && !isRunsWholeSave(content))
                faults.push_back("an output is not whole: " + narrow(run.output) + ": " + content.substr(0, 40));
        }
        long status = 0;
        run.instance->ReadInstanceStatus(&status);
        bool untouched = !exists(logOf(run.instance))
                         && (personsPath || (run.inVault ? ReadLocal(output) == run.old : !exists(output)));
        if (status == e_statusRunning || (status == ZemTask_Waiting && !untouched))
            faults.push_back("the killed run's instance was not ended: status " + std::to_string(status));
    }

    // Kills a run at each of its steps of the kind ("call" or "change") in turn, or from each change
    // on holds its new output ("hold"), and puts it right; the number of steps walked.
    long walkRun(bool replace, bool checkOut, const wchar_t *kind, std::vector<std::string> &faults)
    {
        const UINT hit = wcscmp(kind, L"hold") == 0 ? kHeldCode : kKilledCode;
        std::wstring prefix = std::wstring(replace ? (mTwoFiles ? L"Q" : L"R") : checkOut ? L"K" : mTwoFiles ? L"T" : L"C")
                              + kind[1];
        learnNewVersion();
        std::vector<long> calls;
        if (wcscmp(kind, L"call") == 0) {
            freshVault();
            std::set<DWORD> hosts;
            calls = changingCalls(startRun(prefix + L"0000", replace, checkOut), hosts);
        }
        long walked = 0;
        const long stride = walkStride();
        for (long step = 1; step < kStepLimit && (calls.empty() || step <= static_cast<long>(calls.size()));
             step += stride) {
            freshVault();
            std::set<DWORD> hosts;
            std::vector<std::wstring> runsBefore = journalRuns();
            Run run = startRun(numbered(prefix.c_str(), step), replace, checkOut);
            long at = calls.empty() ? step : calls[step - 1];
            DWORD code = runHost(std::wstring(kind) + L":" + std::to_wstring(at), run, hosts);
            if (code != hit && code != 0 && takeAgain(code)) {
                noteFaults(kind, at, putRight({run}, numbered(prefix.c_str(), step) + L"a", hosts, runsBefore), faults);
                step -= stride;
                continue;
            }
            if (code != hit) {
                // The run ended before the step came: every step was walked.
                EXPECT_EQ(0u, code) << "the host that was not killed";
                return walked;
            }
            ++walked;
            noteFaults(kind, at, putRight({run}, numbered(prefix.c_str(), step) + L"n", hosts, runsBefore), faults);
        }
        EXPECT_FALSE(calls.empty()) << "the run has more than " << kStepLimit << " steps";
        return walked;
    }

    static void noteFaults(const wchar_t *kind, long at, const std::vector<std::string> &found,
                           std::vector<std::string> &faults)
    {
        for (const std::string &fault : found) {
            faults.push_back(narrow(kind) + " " + std::to_string(at) + ": " + fault);
            std::printf("%s\n", faults.back().c_str());
        }
    }

    // What a recovering run finds in the journal: ended runs of its vault, each a replace killed
    // while it stopped its application, and, when asked, one of another vault, which it must leave
    // to the runs on that vault.
    struct Recovered
    {
        int ownRuns;
        bool otherVault;
    };

    // Kills runs as Recovered tells, then a run that recovers them at each step of the kind within
    // its recovery, and puts all right with a third run on each vault; the steps walked.
    long walkRecovery(const wchar_t *kind, const Recovered &recovered, std::vector<std::string> &faults)
    {
        std::wstring prefix = std::wstring(recovered.ownRuns > 1 ? L"W" : L"V") + kind[1];
        learnNewVersion();
        if (recovered.otherVault)
            makeOtherVault();
        std::vector<long> calls;
        if (wcscmp(kind, L"call") == 0) {
            std::vector<std::string> found;
            recoveryStep(prefix + L"0000", L"none", recovered, found, &calls);
            noteFaults(L"count", 0, found, faults);
        }
        long walked = 0;
        const long stride = walkStride();
        for (long step = 1; step < kStepLimit && (calls.empty() || step <= static_cast<long>(calls.size()));
             step += stride) {
            long at = calls.empty() ? step : calls[step - 1];
            std::vector<std::string> found;
            DWORD code = recoveryStep(numbered(prefix.c_str(), step), std::wstring(kind) + L":" + std::to_wstring(at),
                                      recovered, found);
            noteFaults(kind, at, found, faults);
            if (code != kKilledCode && code != kPastRecoveryCode && takeAgain(code)) {
                step -= stride;
                continue;
            }
            if (code != kKilledCode) {
                // The recovery was over before the step came: every step was walked.
                EXPECT_EQ(kPastRecoveryCode, code) << "the recovering host";
                return walked;
            }
            ++walked;
        }
        EXPECT_FALSE(calls.empty()) << "the recovery has more than " << kStepLimit << " steps";
        return walked;
    }

    // Wine under load has been seen to end a host at no step of the walk's, with a code of its own
    // (1359): what the host left is put right as after any kill, and the step is taken again, at
    // most three times in a walk.
    bool takeAgain(DWORD code)
    {
        std::printf("A host ended with code %lu at no step: the step is taken again.\n", code);
        return ++mStepsTakenAgain <= 3;
    }

    // A step of a recovery walk on a vault of its own: the ended runs, a recovering run killed at
    // the step, and the runs that put all right; the recovering host's exit code. With calls given,
    // the recovering run is not killed, and its calls that may change something are counted.
    DWORD recoveryStep(const std::wstring &name, const std::wstring &step, const Recovered &recovered,
                       std::vector<std::string> &found, std::vector<long> *calls = nullptr)
    {
        freshVault();
        std::set<DWORD> hosts, otherHosts;
        std::vector<std::wstring> runsBefore = journalRuns();
        std::vector<Run> killed;
        for (int own = 0; own < recovered.ownRuns; ++own) {
            killed.push_back(startRun(name + std::wstring(own, L'b'), true));
            killWhileStopping(killed.back(), hosts, runsBefore);
        }
        Run other;
        if (recovered.otherVault) {
            swapVault(mOther);
            other = startRun(name + L"o", true);
            killWhileStopping(other, otherHosts, runsBefore);
            swapVault(mOther);
        }
        EXPECT_EQ(static_cast<size_t>(recovered.ownRuns), runsOf(hosts, runsBefore).size()) << "the vault's ended runs";
        Run recovering = startRun(name + L"r", false);
        DWORD code = runHost(step, recovering, hosts, !calls, calls ? L"1" : nullptr);
        if (calls) {
            EXPECT_EQ(0u, code) << "the host that made the calls";
            *calls = loggedChangingCalls();
        }
        killed.push_back(recovering);
        found = putRight(killed, name + L"n", hosts, runsBefore);
        if (recovered.otherVault)
            putRightOnOtherVault(other, name + L"m", otherHosts, runsBefore, found);
        return code;
    }

    // A replace run's host killed while it stops its application. The step's ended runs before it
    // stand claimed by a live recovery (this process) meanwhile, so that its run's start leaves
    // them, as one that runs beside them would.
    void killWhileStopping(const Run &run, std::set<DWORD> &hosts, const std::vector<std::wstring> &runsBefore)
    {
        std::vector<std::wstring> ended;
        for (const std::wstring &name : journalRuns())
            if (std::find(runsBefore.begin(), runsBefore.end(), name) == runsBefore.end())
                ended.push_back(name);
        claimForThisProcess(ended, true);
        EXPECT_EQ(kKilledCode, runHost(L"stop", run, hosts)) << "a host killed while it stops its application";
        claimForThisProcess(ended, false);
    }

    static void claimForThisProcess(const std::vector<std::wstring> &runs, bool claimed)
    {
        // The journal's claim of a run: the name of the run that recovers it.
        const wchar_t claim[] = L"Claim";
        CString me = RunJournal::gsCurrentRunName();
        for (const std::wstring &run : runs) {
            std::wstring key = std::wstring(RunJournal::kRoot) + L"\\" + run;
            if (claimed)
                EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), claim, REG_SZ, me.GetString(),
                                                         (me.GetLength() + 1) * sizeof(wchar_t)));
            else
                EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), claim));
        }
    }

    // The other vault's ended run is left to the runs on that vault, until one of them puts it right.
    void putRightOnOtherVault(const Run &run, const std::wstring &next, const std::set<DWORD> &hosts,
                              const std::vector<std::wstring> &runsBefore, std::vector<std::string> &faults)
    {
        if (runsOf(hosts, runsBefore).empty())
            faults.push_back("the other vault's ended run was taken from the journal by a run on another vault");
        swapVault(mOther);
        for (const std::string &fault : putRight({run}, next, hosts, runsBefore))
            faults.push_back("on the other vault: " + fault);
        swapVault(mOther);
    }

    // A vault with the fixture's files and its own add-in, and the one set aside while another is
    // the fixture's.
    struct VaultState
    {
        std::wstring root, name;
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemVaultAdmin> admin;
        CComPtr<IZemVaultTesting> testing;
        std::vector<CComPtr<IZemFile>> files;
        long number = 0;
        CComObject<CHarnock> *addIn = nullptr;
        CComPtr<IUnknown> holder;
    };

    void swapVault(VaultState &other)
    {
        std::swap(mRoot, other.root);
        std::swap(mName, other.name);
        std::swap(mVault, other.vault);
        std::swap(mAdmin, other.admin);
        std::swap(mTesting, other.testing);
        std::swap(mFiles, other.files);
        std::swap(mNumber, other.number);
        std::swap(mAddIn, other.addIn);
        std::swap(mHolder, other.holder);
    }

    // The walk's other vault, made once: it holds what each step leaves on it, which its runs put
    // right at the step's end.
    void makeOtherVault()
    {
        swapVault(mOther);
        TaskRunTest::SetUp();
        swapVault(mOther);
    }

    void TearDown() override
    {
        if (!mOther.name.empty()) {
            swapVault(mOther);
            VaultTest::TearDown();
            swapVault(mOther);
        }
        TaskRunTest::TearDown();
    }

    // The files on disk below a folder of the vault, its own state's folder left out.
    std::vector<std::wstring> filesBelow(const std::wstring &folder)
    {
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found)) {
            std::wstring path = folder + L"\\" + found.cFileName;
            if (found.cFileName[0] == L'.')
                continue;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(path);
            else
                for (const std::wstring &file : filesBelow(path))
                    files.push_back(file);
        }
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        return files;
    }

    // A host given the instance over the part, which stops once it has written the output.
    void runToItsStop(HostProcess &host, IZemTaskInstance *instance, const wchar_t *part)
    {
        handRole(host, instance, L"pause", {part});
        ASSERT_TRUE(host.reached(L"Starting"));
        letGo(L"Start", host.id);
        ASSERT_TRUE(host.reached(L"There")) << "at its stop";
    }

    // Nothing of the runs is left: no file checked out below the root, no kept copy but those
    // from before, no run in the journal, no application.
    void expectNothingLeft(const std::vector<std::wstring> &keptBefore, std::set<DWORD> hosts,
                           const std::vector<std::wstring> &runsBefore, const std::string &logD)
    {
        for (const std::wstring &path : filesBelow(mRoot))
            EXPECT_FALSE(isCheckedOut(path)) << "left checked out: " << narrow(path);
        for (const std::wstring &copy : keptCopies())
            if (std::find(keptBefore.begin(), keptBefore.end(), copy) == keptBefore.end()) {
                ADD_FAILURE() << "a kept copy is left: " << narrow(copy) << ": " << ReadLocal(copy).substr(0, 40);
                DeleteFileW(copy.c_str());
            }
        std::vector<std::string> left;
        checkLeftNothing({}, hosts, runsBefore, left);
        for (const std::string &fault : left)
            ADD_FAILURE() << fault;
        hosts.insert(GetCurrentProcessId());
        EXPECT_TRUE(applicationsOf(hosts).empty()) << "an application runs on";
        if (HasFailure())
            std::printf("The log of D, the run after them:\n%s", logD.c_str());
    }
    // Fails the test with each fault found.
    void expectPutRight(const char *walk, long steps, const std::vector<std::string> &faults)
    {
        std::printf("%s: %ld steps walked\n", walk, steps);
        RecordProperty("steps", static_cast<int>(steps));
        for (const std::string &fault : faults)
            ADD_FAILURE() << fault;
    }

    std::string mNewVersion;
    // With two files, the output of the first alone.
    std::string mFirstFilesVersion;
    int mStepsTakenAgain = 0;
    bool mTwoFiles = false;
    bool mSeveral = false;
    VaultState mOther;
};
} // namespace

// A host killed at the step its walk names: "call:N" before the N-th call of its run on the vault,
// "change:N" before the N-th change of its run, "stop" while it stops its application, "wait" there
// until the test lets it go on (see killOnceAdded), "pause" at its application's start and there,
// "started" once its application's process exists, before its creation returned. A recovering
// host ends at its application's start. A host started without an instance waits for its role
// (see handRole). Run in a process of its own by the walks.
TEST_F(RunWalkTest, DISABLED_AHostKilledAtAStep)
{
    adoptVault(environmentText(kKilledVault));
    mTwoFiles = environmentText(kTwoFiles) == L"1";
    mSeveral = environmentText(kSeveral) == L"1";
    std::wstring instanceId = environmentText(kKilledInstance), step = environmentText(kKillAt);
    std::vector<std::wstring> selected;
    if (instanceId.empty()) {
        ASSERT_TRUE(awaitRole(instanceId, step, selected)) << "no role handed";
    }
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(instanceId.c_str()), &instance));
    std::vector<Item> selection = selected.empty() ? walkSelection() : std::vector<Item>();
    for (const std::wstring &path : selected)
        selection.push_back(itemAt(path));
    ASSERT_EQ(S_OK, mTesting->ClearCallLog());
    long index = wcstol(step.c_str() + step.find(L':') + 1, nullptr, 10);
    if (step.compare(0, 5, L"call:") == 0) {
        ChangeKiller::gvArm(0, kKilledCode);
        ASSERT_EQ(S_OK, mTesting->EndProcessAtCall(index, kKilledCode));
    } else if (step.compare(0, 7, L"change:") == 0) {
        ChangeKiller::gvArm(index, kKilledCode);
    } else if (step.compare(0, 5, L"hold:") == 0) {
        s_heldPath = mRoot + L"\\" + environmentText(kHeldOutput);
        ChangeKiller::gvActAt(index, startHolding);
    } else if (step == L"stop") {
        // The only waits with an application attached are those for its end.
        mSleeper.onWait = [this] {
            if (mAddIn->moKXManager().mpGetApp())
                TerminateProcess(GetCurrentProcess(), kKilledCode);
        };
    } else if (step == L"wait" || step == L"waitcommit" || step == L"pause") {
        // Once there, killed by the test, or, let go on, killed in its add ("wait": once made,
        // "waitcommit": at its commit) or run to its end ("pause"). A pausing host waits at its
        // application's start too, its recovery over.
        const bool killInAdd = step != L"pause";
        if (!killInAdd)
            ChangeKiller::gvActAtProcessStart([] { pauseAt(L"Starting", L"Start"); });
        s_testing = mTesting;
        mSleeper.onWait = [this, killInAdd, step, waited = false]() mutable {
            if (waited || !mAddIn->moKXManager().mpGetApp())
                return;
            waited = true;
            pauseAt(L"There", L"Go");
            if (!killInAdd)
                return;
            mTesting->ClearCallLog();
            ChangeKiller::gvActAt(1, step == L"wait" ? killOnceAdded : killAtTheAddsCommit);
        };
    } else if (step == L"started") {
        ChangeKiller::gvEndOnceAProcessStarted(kKilledCode);
    }
    if (environmentText(kRecovering) == L"1")
        ChangeKiller::gvActAtProcessStart([] { TerminateProcess(GetCurrentProcess(), kPastRecoveryCode); });
    runItems(instance, selection);
    stopHolding();
    if (!environmentText(kCallLog).empty()) {
        SAFEARRAY *calls = nullptr;
        ASSERT_EQ(S_OK, mTesting->ReadCallLog(&calls));
        std::string names;
        LONG upper = -1;
        SafeArrayGetUBound(calls, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
            CComBSTR call;
            SafeArrayGetElement(calls, &i, &call);
            names += narrow(call.m_str) + "\n";
        }
        SafeArrayDestroy(calls);
        WriteLocal(kCallLogName, names);
    }
    // Not killed: the run had fewer steps. The vault is the walk's, which no tear-down may remove.
    TerminateProcess(GetCurrentProcess(), s_holding ? kHeldCode : 0);
}

// Its instance's id read and the vault's root, the run notes its task before anything else: a host
// killed at its next call (the read of the task's type) leaves the instance to the next run.
TEST_F(RunWalkTest, AHostKilledAsItReadsItsTaskTypeLeavesItsInstanceToTheNextRun)
{
    std::set<DWORD> hosts;
    Run killed = startRun(L"Type", false);
    ASSERT_EQ(kKilledCode, runHost(L"call:3", killed, hosts));
    expectStatus(killed.instance, ZemTask_Waiting, S_OK, L"");
    Run next = startRun(L"TypeNext", false);
    EXPECT_EQ(S_OK, runItems(next.instance, walkSelection()));
    expectStatus(killed.instance, e_statusFailed, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED),
                 L"The task host ended during the run.");
}

// Under Wine an application's creation returns only after its start-up, seconds under load: a host
// killed once the process exists, before its run has it, leaves no application running, for it
// was in the host's job from its first instant.
TEST_F(RunWalkTest, AHostKilledAsItsApplicationIsCreatedLeavesNoApplicationRunning)
{
    std::set<DWORD> hosts;
    std::vector<std::wstring> runsBefore = journalRuns();
    Run killed = startRun(L"Created", false);
    ASSERT_EQ(kKilledCode, runHost(L"started", killed, hosts));
    for (const std::string &fault : putRight({killed}, L"CreatedNext", hosts, runsBefore))
        ADD_FAILURE() << fault;
    for (DWORD left : applicationsOf(hosts))
        if (HANDLE application = OpenProcess(PROCESS_TERMINATE, FALSE, left)) {
            TerminateProcess(application, 0);
            CloseHandle(application);
        }
}

// The run's first change is its task's note, and a note cut short by a kill is dropped by the next
// run: the host killed at its third change has made the note's key and its first value alone.
TEST_F(RunWalkTest, TheRunsFirstChangeIsItsTasksNote)
{
    std::set<DWORD> hosts;
    Run killed = startRun(L"First", false);
    ASSERT_EQ(kKilledCode, runHost(L"change:3", killed, hosts));
    std::vector<std::wstring> runs = runsOf(hosts);
    ASSERT_EQ(1u, runs.size());
    std::wstring task = std::wstring(RunJournal::kRoot) + L"\\" + runs[0] + L"\\Task";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, task.c_str(), 0, KEY_READ, &key));
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(1u, values);
    expectStatus(killed.instance, ZemTask_Waiting, S_OK, L"");
    Run next = startRun(L"FirstNext", false);
    EXPECT_EQ(S_OK, runItems(next.instance, walkSelection()));
    EXPECT_TRUE(runsOf(hosts).empty());
    expectStatus(killed.instance, ZemTask_Waiting, S_OK, L"");
}

// A replace whose former version cannot be kept (a file stands in the place of the folder for kept
// copies) is a failed output: the vault keeps its version, the local copy is that version again,
// and the next run finds all in order.
TEST_F(RunWalkTest, AReplaceWhoseCopyCannotBeKeptIsPutRightByTheNextRun)
{
    learnNewVersion();
    std::wstring folder = KeptCopy::msFolder().GetString(), moved = folder + L" (walk)";
    ASSERT_TRUE(MoveFileExW(folder.c_str(), moved.c_str(), 0));
    HANDLE file = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    std::set<DWORD> hosts;
    std::vector<std::wstring> runsBefore = journalRuns();
    Run run = startRun(L"Full", true);
    HRESULT hr = runItems(run.instance, walkSelection());
    DeleteFileW(folder.c_str());
    ASSERT_TRUE(MoveFileExW(moved.c_str(), folder.c_str(), 0));
    EXPECT_EQ(S_OK, hr);
    long status = 0;
    run.instance->ReadInstanceStatus(&status);
    EXPECT_EQ(e_statusFailed, status) << "a replace that could not keep its copy";
    EXPECT_EQ(run.old, ReadLocal(mRoot + L"\\" + run.output)) << "the application's file poses as the vault's version";
    expectPutRight("KeptCopiesFolderTaken", 1, putRight({run}, L"FullNext", hosts, runsBefore));
}

// Two hosts of one account run the same replace of several outputs that the vault holds, on one
// output path: A once it has written its outputs and taken the vault's versions out (their copies
// kept) waits while it stops its application, B comes to the same point, and A is killed. A run of
// another task recovers while B still runs; B is then killed in its add: made, not noted, or at its
// commit, not made. The next run, and the one after it, leave every output in the vault, whole,
// nothing checked out, no kept copy and no note.
struct KillInAdd
{
    const char *name;
    const wchar_t *step;   // the host's step (see the killed host)
    const wchar_t *folder; // the runs' output folder
};

void PrintTo(const KillInAdd &kill, std::ostream *out)
{
    *out << kill.name;
}

class TwoHostsOnOneOutputPath : public RunWalkTest, public testing::WithParamInterface<KillInAdd>
{
};

TEST_P(TwoHostsOnOneOutputPath, TheOneKilledWaitsForTheOtherKilledInItsAdd)
{
    const std::wstring folder = GetParam().folder;
    mSeveral = true;
    std::map<std::wstring, std::string> fresh; // each output's name and contents as a run writes them
    Run reference = startRun(folder + L"Ref", false);
    ASSERT_EQ(S_OK, runItems(reference.instance, walkSelection()));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((mRoot + L"\\Out\\" + folder + L"Ref\\*.step").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        fresh[found.cFileName] = withoutRoot(ReadLocal(mRoot + L"\\Out\\" + folder + L"Ref\\" + found.cFileName));
    FindClose(search);
    ASSERT_EQ(static_cast<size_t>(kSeveralOutputs), fresh.size()) << "a's two configurations and b";

    std::set<DWORD> hosts;
    std::vector<std::wstring> runsBefore = journalRuns();
    Run a = startRun(folder, true);
    std::map<std::wstring, std::string> former; // each output's version in the vault before the runs
    for (const auto &output : fresh) {
        std::wstring path = L"Out\\" + folder + L"\\" + output.first;
        former[output.first] = path == a.output ? a.old : "version one of " + narrow(output.first) + ", whole\r\n";
        if (path != a.output)
            AddFile(path, former[output.first], true);
    }
    CComPtr<IZemTaskInstance> second;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(folder.c_str()), &second));
    SetEnvironmentVariableW(kSeveral, L"1");
    DWORD ids[2] = {};
    HANDLE processes[2] = {};
    const CComPtr<IZemTaskInstance> instances[2] = {a.instance, second};
    for (int host = 0; host < 2; ++host) {
        processes[host] = startKilledHost(GetParam().step, instances[host], kWalkHost, &ids[host]);
        ASSERT_TRUE(processes[host]);
        hosts.insert(ids[host]);
        ASSERT_TRUE(reached(L"There", ids[host], processes[host])) << "host " << host << " at its wait";
        // The second writes the paths once the first's files are moved off them: a file the
        // first's notes name is never the second's to clear (see TwoLiveRunsOnOneOutputPath).
        for (const auto &output : fresh) {
            std::wstring path = mRoot + L"\\Out\\" + folder + L"\\" + output.first;
            EXPECT_TRUE(host > 0 || MoveFileW(path.c_str(), (path + L".moved").c_str())) << narrow(path);
        }
    }
    SetEnvironmentVariableW(kSeveral, nullptr);
    TerminateProcess(processes[0], kKilledCode);
    EXPECT_EQ(kKilledCode, glEndCode(processes[0]));

    mSeveral = false;
    Run recovering = startRun(folder + L"C", false);
    EXPECT_EQ(S_OK, runItems(recovering.instance, walkSelection()));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(processes[1], 0)) << "B ran on while C recovered";
    letGo(L"Go", ids[1]);
    EXPECT_EQ(kKilledCode, glEndCode(processes[1])) << "B killed in its add";
    // The vault is whole after the next run already: no note waits on B's, whose recovery puts no
    // file in.
    for (const wchar_t *next : {L"D", L"E"}) {
        SCOPED_TRACE(narrow(next));
        Run run = startRun(folder + next, false);
        EXPECT_EQ(S_OK, runItems(run.instance, walkSelection()));
        for (const auto &output : fresh) {
            std::wstring path = mRoot + L"\\Out\\" + folder + L"\\" + output.first;
            EXPECT_TRUE(vaultHolds(path)) << narrow(path);
            EXPECT_FALSE(isCheckedOut(path)) << narrow(path);
            std::string content = ReadLocal(path);
            EXPECT_TRUE(content == former[output.first] || withoutRoot(content) == output.second)
                << "not whole: " << narrow(path) << ": " << content.substr(0, 40);
            for (const std::wstring &kept : keptCopies())
                if (ReadLocal(kept) == former[output.first]) {
                    ADD_FAILURE() << "a kept copy is left: " << narrow(kept);
                    DeleteFileW(kept.c_str());
                }
        }
        std::vector<std::string> left;
        checkLeftNothing({}, hosts, runsBefore, left);
        EXPECT_TRUE(left.empty()) << left.front();
    }
    EXPECT_TRUE(applicationsOf(hosts).empty()) << "a killed host's application runs on";
    for (const auto &output : fresh)
        DeleteFileW((mRoot + L"\\Out\\" + folder + L"\\" + output.first + L".moved").c_str());
}

INSTANTIATE_TEST_SUITE_P(Kill, TwoHostsOnOneOutputPath,
                         testing::Values(KillInAdd{"AddMade", L"wait", L"Two"},
                                         KillInAdd{"AddNotCommitted", L"waitcommit", L"Uncommitted"}),
                         [](const testing::TestParamInfo<KillInAdd> &info) { return std::string(info.param.name); });

// The order in which a run recovers two ended runs: the journal takes them in the order of their
// names, which begin with their processes' ids.
struct RecoveryOrder
{
    const char *name;
    bool killedFirstRecoveredFirst;
};

void PrintTo(const RecoveryOrder &order, std::ostream *out)
{
    *out << order.name;
}

class ThreeHostsOnOneOutputPath : public RunWalkTest, public testing::WithParamInterface<RecoveryOrder>
{
protected:
    // The flags and file id of the journal's note of an output of a run; none: {0, 0}.
    std::pair<DWORD, DWORD> outputNote(const std::wstring &run, const std::wstring &path)
    {
        DWORD note[2] = {};
        DWORD size = sizeof(note);
        CString canonical;
        if (gbCanonicalPath(path.c_str(), canonical))
            RegGetValueW(HKEY_CURRENT_USER, (std::wstring(RunJournal::kRoot) + L"\\" + run + L"\\Outputs").c_str(),
                         gsOutputPath(canonical), RRF_RT_REG_BINARY, nullptr, note, &size);
        return {note[0], note[1]};
    }

    long fileId(const std::wstring &path)
    {
        CComPtr<IZemFile> file;
        long id = 0;
        if (mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file) == S_OK && file)
            file->FileId(&id);
        return id;
    }

    static std::string recoveryHeader(IZemTaskInstance *instance)
    {
        CComBSTR id;
        instance->ReadInstanceId(&id);
        return "A task host ended during the run of task instance " + narrow(id.m_str) + ":";
    }

    // A's and X's hosts, started before they have their roles, so that the test chooses which of
    // the two process ids each role gets: A's is the lower one when the first killed is to be
    // recovered first.
    void startHostsOfAAndX(HostProcess (&early)[2], std::set<DWORD> &hosts, HostProcess *&hostA, HostProcess *&hostX)
    {
        for (HostProcess &host : early)
            startHostAwaitingItsRole(host, hosts);
        hostA = (early[0].id < early[1].id) == GetParam().killedFirstRecoveredFirst ? &early[0] : &early[1];
        hostX = hostA == &early[0] ? &early[1] : &early[0];
    }

    // D, whose recovery takes A's and X's ended runs in the order the test chose, and E after it;
    // D's log.
    std::string recoverAAndX(IZemTaskInstance *a, IZemTaskInstance *x, const std::wstring &folder)
    {
        Run d = startRun(folder + L"D", false);
        EXPECT_EQ(S_OK, runItems(d.instance, walkSelection()));
        std::string logD = ReadLocal(logOf(d.instance));
        size_t atA = logD.find(recoveryHeader(a)), atX = logD.find(recoveryHeader(x));
        EXPECT_NE(std::string::npos, atA) << logD;
        EXPECT_NE(std::string::npos, atX) << logD;
        EXPECT_EQ(GetParam().killedFirstRecoveredFirst, atA < atX) << "the order of recovery: " << logD;
        Run e = startRun(folder + L"E", false);
        EXPECT_EQ(S_OK, runItems(e.instance, walkSelection()));
        return logD;
    }

};

// Three hosts of one account on one output path that the vault holds. A replaces it: killed once
// it has written it, the vault's version taken out and its copy kept. A person moves A's file off
// the path (a file A's notes name there is never B's to clear: see TwoLiveRunsOnOneOutputPath).
// B, run meanwhile, writes it as a new output and waits until X's run has recovered A's (A's note
// of the path waits for B),
// then adds it, checks it in and ends. X, over another part of the same name, then replaces B's
// version and is killed once it has written it. Two more runs (D, E) follow, D recovering A's and
// X's runs in the order the journal takes them: A's and X's hosts are started before they have
// their roles, so that the test chooses which of the two process ids each role gets.
// The vault then holds X's or B's version, never the one from before B's run, and nothing of
// the runs is left: no kept copy, nothing checked out, no run in the journal, no application.
TEST_P(ThreeHostsOnOneOutputPath, TheVaultKeepsALaterVersionThanTheOneTheFirstKilledTookOut)
{
    addSecondPart();
    const std::vector<std::wstring> keptBefore = keptCopies(), runsBefore = journalRuns();
    Run a = startRun(L"Three", true);
    const std::wstring output = mRoot + L"\\" + a.output;
    CComPtr<IZemTaskInstance> b, x;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Three"), &b));
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Three"), &x));
    std::set<DWORD> hosts;
    HostProcess early[2], hostB, *pA = nullptr, *pX = nullptr;
    startHostsOfAAndX(early, hosts, pA, pX);
    HostProcess &hostA = *pA, &hostX = *pX;

    runToItsStop(hostA, a.instance, L"Parts\\b.kdxprt");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(vaultHolds(output)) << "A took the vault's version out";
    const std::wstring movedA = output + L".moved";
    ASSERT_TRUE(MoveFileW(output.c_str(), movedA.c_str()));
    startHostAwaitingItsRole(hostB, hosts);
    handRole(hostB, b, L"pause", {L"Parts\\b.kdxprt"});
    ASSERT_TRUE(hostB.reached(L"Starting"));
    letGo(L"Start", hostB.id);
    ASSERT_TRUE(hostB.reached(L"There")) << "B at its stop";
    EXPECT_EQ(kKilledCode, hostA.killed());

    handRole(hostX, x, L"pause", {kSecondPart});
    ASSERT_TRUE(hostX.reached(L"Starting")) << "X through its recovery";
    CComBSTR idA;
    a.instance->ReadInstanceId(&idA);
    EXPECT_NE(std::string::npos, ReadLocal(logOf(x)).find("'" + narrow(output) + "' waits: a run still running writes "
                                                          "it; what the ended run (task instance " + narrow(idA.m_str)))
        << ReadLocal(logOf(x));
    letGo(L"Go", hostB.id);
    EXPECT_EQ(0u, hostB.ended()) << "B ran to its end";
    const std::string versionB = ReadLocal(output);
    EXPECT_FALSE(isCheckedOut(output)) << "B checked its output in";
    std::vector<std::wstring> runsA = runsOf({hostA.id}, runsBefore);
    ASSERT_EQ(1u, runsA.size()) << "A's run in the journal";
    std::pair<DWORD, DWORD> noteA = outputNote(runsA[0], output);
    EXPECT_TRUE(noteA.first & RunJournal::kOutputSucceeded) << "A's note of the output marked succeeded: " << noteA.first;
    EXPECT_EQ(static_cast<DWORD>(fileId(output)), noteA.second) << "A's note names B's file";

    letGo(L"Start", hostX.id);
    ASSERT_TRUE(hostX.reached(L"There")) << "X at its stop";
    const std::string versionX = ReadLocal(output);
    EXPECT_FALSE(vaultHolds(output)) << "X took B's version out";
    EXPECT_NE(versionB, versionX) << "X wrote its own";
    std::vector<std::wstring> kept = keptCopies();
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const std::wstring &copy) { return ReadLocal(copy) == versionB; }))
        << "X kept a copy of B's version";
    EXPECT_EQ(kKilledCode, hostX.killed());

    std::string logD = recoverAAndX(a.instance, x, L"Three");
    EXPECT_TRUE(vaultHolds(output));
    std::string content = ReadLocal(output);
    EXPECT_TRUE(content == versionX || content == versionB)
        << (content == a.old ? std::string("the version from before B's run") : content.substr(0, 40));
    DeleteFileW(movedA.c_str());
    expectNothingLeft(keptBefore, hosts, runsBefore, logD);
}

// Two replaces of one account on one output path that the vault holds, with a person's version
// between them. A is stopped once it has written its file and taken the vault's version out; a
// person writes their own file at the path and adds it, checked in; X, over another part of the
// same name, replaces the person's version and is stopped once it has written its own. Both are
// killed, and a person edits X's file. The next run (D) recovers A's and X's runs in the order the
// journal takes them: the vault then holds the person's version, the edit is set aside whole, and
// no kept copy, note, check-out or application is left. A's copy of the version from before the
// person's never goes back over it.
TEST_P(ThreeHostsOnOneOutputPath, APersonsVersionBetweenTwoKilledReplacesGoesBack)
{
    addSecondPart();
    const std::vector<std::wstring> keptBefore = keptCopies(), runsBefore = journalRuns();
    Run a = startRun(L"Between", true);
    const std::wstring output = mRoot + L"\\" + a.output;
    CComPtr<IZemTaskInstance> x;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Between"), &x));
    std::set<DWORD> hosts;
    HostProcess early[2], *hostA = nullptr, *hostX = nullptr;
    startHostsOfAAndX(early, hosts, hostA, hostX);

    runToItsStop(*hostA, a.instance, L"Parts\\b.kdxprt");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(vaultHolds(output)) << "A took the vault's version out";
    const std::string persons = "the person's version, whole\r\n";
    AddFile(a.output, persons, true);

    runToItsStop(*hostX, x, kSecondPart);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(vaultHolds(output)) << "X took the person's version out";
    EXPECT_NE(persons, ReadLocal(output)) << "X wrote its own";
    EXPECT_EQ(kKilledCode, hostA->killed());
    EXPECT_EQ(kKilledCode, hostX->killed());
    const std::string edit = "the person's edit of X's file\r\n";
    WriteLocal(a.output, edit);

    std::string logD = recoverAAndX(a.instance, x, L"Between");
    EXPECT_TRUE(vaultHolds(output));
    EXPECT_EQ(persons, ReadLocal(output)) << (ReadLocal(output) == a.old ? "the version from before the person's" : "");
    std::vector<std::wstring> aside = setAsideBeside(output);
    ASSERT_EQ(1u, aside.size());
    EXPECT_EQ(edit, ReadLocal(aside[0]));
    DeleteFileW(aside[0].c_str());
    expectNothingLeft(keptBefore, hosts, runsBefore, logD);
}

// A replace A is stopped once it has written its file and taken the vault's version out; a person
// writes their own file at the path and adds it, checked in; X, over another part of the same name,
// takes the person's version out and is killed, the path then empty (its application's file gone).
// A, still alive, goes on to its add with nothing at the path: the version it took out never goes
// back over the person's, which X's take-out noted in A's notes. After the next two runs the vault
// holds the person's version as its latest, and no kept copy, note, check-out or application is
// left.
TEST_P(ThreeHostsOnOneOutputPath, ALiveRunNeverPutsItsVersionBackOverAPersonsLaterOne)
{
    addSecondPart();
    const std::vector<std::wstring> keptBefore = keptCopies(), runsBefore = journalRuns();
    Run a = startRun(L"Live", true);
    const std::wstring output = mRoot + L"\\" + a.output;
    CComPtr<IZemTaskInstance> x;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Live"), &x));
    std::set<DWORD> hosts;
    HostProcess early[2], *hostA = nullptr, *hostX = nullptr;
    startHostsOfAAndX(early, hosts, hostA, hostX);

    runToItsStop(*hostA, a.instance, L"Parts\\b.kdxprt");
    if (HasFatalFailure())
        return;
    const std::string persons = "the person's version, whole\r\n";
    AddFile(a.output, persons, true);
    runToItsStop(*hostX, x, kSecondPart);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(vaultHolds(output)) << "X took the person's version out";
    EXPECT_EQ(kKilledCode, hostX->killed());
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(output.c_str()));
    letGo(L"Go", hostA->id);
    hostA->ended();
    std::string logA = ReadLocal(logOf(a.instance));
    EXPECT_EQ(std::string::npos, logA.find("the vault's former version went back")) << logA;

    Run d = startRun(L"LiveD", false);
    EXPECT_EQ(S_OK, runItems(d.instance, walkSelection()));
    std::string logD = ReadLocal(logOf(d.instance));
    Run e = startRun(L"LiveE", false);
    EXPECT_EQ(S_OK, runItems(e.instance, walkSelection()));
    EXPECT_TRUE(vaultHolds(output));
    EXPECT_EQ(persons, ReadLocal(output)) << (ReadLocal(output) == a.old ? "the version from before the person's" : "");
    EXPECT_FALSE(isCheckedOut(output));
    expectNothingLeft(keptBefore, hosts, runsBefore, logD);
}

INSTANTIATE_TEST_SUITE_P(Order, ThreeHostsOnOneOutputPath,
                         testing::Values(RecoveryOrder{"FirstKilledRecoveredFirst", true},
                                         RecoveryOrder{"LastKilledRecoveredFirst", false}),
                         [](const testing::TestParamInfo<RecoveryOrder> &info) { return std::string(info.param.name); });

// Whether a person saves their own file over a live replace's output before another run writes
// that path.
struct PersonsSave
{
    const char *name;
    bool saved;
};

void PrintTo(const PersonsSave &save, std::ostream *out)
{
    *out << save.name;
}

class TwoLiveRunsOnOneOutputPath : public RunWalkTest, public testing::WithParamInterface<PersonsSave>
{
protected:
    // A run's output is the vault's at the path when the run reports "finished"; else it ended
    // failed and its log names the path.
    void expectStatusTellsWhereItsOutputIs(const char *run, IZemTaskInstance *instance, const std::wstring &path,
                                           const std::string &own)
    {
        long status = 0;
        instance->ReadInstanceStatus(&status);
        if (status == e_statusFinished) {
            EXPECT_EQ(own, ReadLocal(path)) << run << " finished without its output in the vault";
            return;
        }
        EXPECT_EQ(e_statusFailed, status) << run;
        EXPECT_NE(std::string::npos, ReadLocal(logOf(instance)).find(narrow(path)))
            << run << "'s log does not name the path: " << ReadLocal(logOf(instance));
    }
};

// Two live runs of one account on one output path that the vault holds. A replaces it: stopped once
// it has written its file, the vault's version taken out and its copy kept. A person saves their
// own file over A's there, or does not; then B, another task that writes the path as a new output
// from another part of the same name, runs to its end, and A goes on to its end after it. After the
// next run (D): a run that reports "finished" has its own output as the vault's latest version at
// the path, one whose output is not there ended failed and names the path in its log; A's output,
// B's and the person's file are each the vault's file or set aside beside it; nothing is checked
// out, noted or left in the kept copies.
TEST_P(TwoLiveRunsOnOneOutputPath, EachFileIsTheVaultsOrSetAsideAndEachStatusSaysWhich)
{
    addSecondPart();
    const std::vector<std::wstring> keptBefore = keptCopies(), runsBefore = journalRuns();
    const std::wstring folder = GetParam().saved ? L"LiveSaved" : L"LiveNew";
    Run a = startRun(folder, true);
    const std::wstring output = mRoot + L"\\" + a.output;
    CComPtr<IZemTaskInstance> b = launchInto(folder + L"B", folder, false);
    std::set<DWORD> hosts;
    HostProcess hostA, hostB;
    startHostAwaitingItsRole(hostA, hosts);
    runToItsStop(hostA, a.instance, L"Parts\\b.kdxprt");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(vaultHolds(output)) << "A took the vault's version out";
    // The files that must stay whole: A's, or the person's saved over it.
    const std::string outputA = ReadLocal(output);
    std::vector<std::string> files = {outputA};
    if (GetParam().saved) {
        files = {"the person's own file, whole\r\n"};
        WriteLocal(a.output, files[0]);
    }
    startHostAwaitingItsRole(hostB, hosts);
    runToItsStop(hostB, b, kSecondPart);
    if (HasFatalFailure())
        return;
    const std::string outputB = ReadLocal(output);
    letGo(L"Go", hostB.id);
    EXPECT_EQ(0u, hostB.ended()) << "B ran to its end";
    letGo(L"Go", hostA.id);
    EXPECT_EQ(0u, hostA.ended()) << "A ran to its end";

    Run d = startRun(folder + L"D", false);
    EXPECT_EQ(S_OK, runItems(d.instance, walkSelection()));
    EXPECT_TRUE(vaultHolds(output));
    const std::string vaults = ReadLocal(output);
    EXPECT_TRUE(vaults == a.old || vaults == outputA || vaults == outputB) << vaults.substr(0, 40);
    expectStatusTellsWhereItsOutputIs("A", a.instance, output, outputA);
    expectStatusTellsWhereItsOutputIs("B", b, output, outputB);
    // B's own file, where it wrote one (an output that failed is held off the path).
    if (outputB != "<missing>" && std::find(files.begin(), files.end(), outputB) == files.end())
        files.push_back(outputB);
    std::vector<std::string> found = {vaults};
    for (const std::wstring &aside : setAsideBeside(output)) {
        found.push_back(ReadLocal(aside));
        DeleteFileW(aside.c_str());
    }
    for (const std::string &file : files)
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), file)) << "lost: " << file.substr(0, 40);
    expectNothingLeft(keptBefore, hosts, runsBefore, ReadLocal(logOf(d.instance)));
}

INSTANTIATE_TEST_SUITE_P(Save, TwoLiveRunsOnOneOutputPath,
                         testing::Values(PersonsSave{"None", false}, PersonsSave{"OverTheReplacesOutput", true}),
                         [](const testing::TestParamInfo<PersonsSave> &info) { return std::string(info.param.name); });

// A walk: the run it kills (a convert of a new output, one that replaces its output, one that
// checks it out, or a recovery), the kind of step it kills it at, and whether two selected files
// save the run's output.
struct Walk
{
    const char *name;
    enum { kConvert, kReplace, kCheckOut, kRecovery, kRecoveryOfTwo } run;
    const wchar_t *kind;
    bool twoFiles = false;
};

class RunWalk : public RunWalkTest, public testing::WithParamInterface<Walk>
{
};

TEST_P(RunWalk, EveryKillIsPutRightByTheNextRun)
{
    const Walk &walk = GetParam();
    mTwoFiles = walk.twoFiles;
    std::vector<std::string> faults;
    long steps = walk.run == Walk::kConvert || walk.run == Walk::kReplace || walk.run == Walk::kCheckOut
                     ? walkRun(walk.run == Walk::kReplace, walk.run == Walk::kCheckOut, walk.kind, faults)
                     : walkRecovery(walk.kind, walk.run == Walk::kRecovery ? Recovered{1, false} : Recovered{2, true}, faults);
    expectPutRight(walk.name, steps, faults);
}

INSTANTIATE_TEST_SUITE_P(Steps, RunWalk,
                         testing::Values(Walk{"ConvertCalls", Walk::kConvert, L"call"},
                                         Walk{"ConvertChanges", Walk::kConvert, L"change"},
                                         Walk{"ConvertTwoFilesChanges", Walk::kConvert, L"change", true},
                                         Walk{"ReplaceCalls", Walk::kReplace, L"call"},
                                         Walk{"ReplaceChanges", Walk::kReplace, L"change"},
                                         Walk{"ReplaceTwoFilesChanges", Walk::kReplace, L"change", true},
                                         Walk{"CheckOutCalls", Walk::kCheckOut, L"call"},
                                         Walk{"CheckOutChanges", Walk::kCheckOut, L"change"},
                                         Walk{"ReplaceHolds", Walk::kReplace, L"hold"},
                                         Walk{"RecoveryCalls", Walk::kRecovery, L"call"},
                                         Walk{"RecoveryChanges", Walk::kRecovery, L"change"},
                                         Walk{"RecoveryOfTwoCalls", Walk::kRecoveryOfTwo, L"call"}),
                         [](const testing::TestParamInfo<Walk> &info) { return std::string(info.param.name); });
