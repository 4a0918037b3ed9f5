#include "RunJournal.h"
#include "CanonicalPath.h"
#include "KeptCopy.h"
#include <Registry.h>
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <vector>

namespace RunJournal
{
const wchar_t kRoot[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock\\Runs";

namespace
{
constexpr wchar_t kMutexName[] = L"HarnockRunJournal";
constexpr wchar_t kChanges[] = L"Changes";
constexpr wchar_t kFiles[] = L"Files";
constexpr wchar_t kProcesses[] = L"Processes";
constexpr wchar_t kKeyName[] = L"Key";
constexpr wchar_t kValueName[] = L"Value";
constexpr wchar_t kRestore[] = L"Restore";
constexpr wchar_t kWritten[] = L"Written";
constexpr wchar_t kTask[] = L"Task";
constexpr wchar_t kOutputs[] = L"Outputs";
// The local copies of the outputs, by the same value names.
constexpr wchar_t kLocalCopies[] = L"LocalCopies";
// The copies of the vault's versions that replaces took out, kept in the temporary folder.
constexpr wchar_t kKeptCopies[] = L"KeptCopies";
constexpr wchar_t kVaultRoot[] = L"Vault";
constexpr wchar_t kInstance[] = L"Instance";
constexpr wchar_t kComplete[] = L"Complete";
constexpr wchar_t kUnreported[] = L"Unreported";
constexpr wchar_t kUnreportedText[] = L"UnreportedText";
// The run whose recovery works on an ended run's notes.
constexpr wchar_t kClaim[] = L"Claim";
constexpr UINT kEndedExitCode = 255;
// An ended application may still hold the macro file that is removed after it.
constexpr DWORD kProcessEndWait = 10000;

std::atomic<unsigned long> s_lastRun{0};
std::atomic<ProcessWait> s_processWait{nullptr};
thread_local unsigned long t_run = 0;

// One change's subkey: key and value name, without the separators a key name cannot hold.
CString changeName(const wchar_t *key, const wchar_t *value)
{
    CString name;
    name.Format(L"%s|%s", key, value ? value : L"");
    name.Replace(L'\\', L'/');
    return name;
}

CString runKey(const CString &run, const wchar_t *part)
{
    CString path;
    path.Format(L"%s\\%s\\%s", kRoot, run.GetString(), part);
    return path;
}

CString currentRunKey(const wchar_t *part)
{
    return runKey(gsCurrentRunName(), part);
}

CString processName()
{
    static const CString name = [] {
        FILETIME creation{}, exit, kernel, user;
        if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
            creation = FILETIME{};
        return gsRunName(GetCurrentProcessId(), creation);
    }();
    return name;
}

bool sameTime(const FILETIME &a, const FILETIME &b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool isKnown(const FILETIME &time)
{
    return time.dwLowDateTime || time.dwHighDateTime;
}

// The process and creation time at the head of a run's or a process's name; a run's number may
// follow after a "-".
bool parseName(const CString &name, DWORD &processId, FILETIME &created)
{
    constexpr int kLength = 8 + 1 + 16;
    if (name.GetLength() < kLength || name[8] != L'-' || (name.GetLength() > kLength && name[kLength] != L'-'))
        return false;
    CString id = name.Left(8), time = name.Mid(9, 16);
    if (wcsspn(id, L"0123456789ABCDEF") != 8 || wcsspn(time, L"0123456789ABCDEF") != 16)
        return false;
    processId = wcstoul(id, nullptr, 16);
    unsigned long long ticks = _wcstoui64(time, nullptr, 16);
    created.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    created.dwLowDateTime = static_cast<DWORD>(ticks);
    return true;
}

// Alive unless it is known to have ended: a process that cannot be looked at counts as alive,
// one whose creation time differs from a known one is another process.
bool isProcessAlive(DWORD processId, const FILETIME &created)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    FILETIME creation, exit, kernel, user;
    DWORD code = 0;
    bool alive = true;
    if (GetProcessTimes(process, &creation, &exit, &kernel, &user) && isKnown(created) && !sameTime(creation, created))
        alive = false;
    else if (GetExitCodeProcess(process, &code))
        alive = code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

bool isRunAlive(const CString &runName)
{
    DWORD processId = 0;
    FILETIME created{};
    return parseName(runName, processId, created) && isProcessAlive(processId, created);
}

// The application of an ended run, only while its id still names the process that was noted.
// False while the noted process may still run: it could not be ended, or its end was not seen.
bool endProcess(const CString &name)
{
    DWORD processId = 0;
    FILETIME created{};
    // A note that names no process of a known time cannot be acted on.
    if (!parseName(name, processId, created) || !isKnown(created))
        return true;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    FILETIME creation, exit, kernel, user;
    bool ended = false;
    if (GetProcessTimes(process, &creation, &exit, &kernel, &user)) {
        if (!sameTime(creation, created))
            ended = true;
        else if (!TerminateProcess(process, kEndedExitCode))
            ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        else if (ProcessWait wait = s_processWait)
            ended = wait(process, kProcessEndWait);
        else
            ended = WaitForSingleObject(process, kProcessEndWait) == WAIT_OBJECT_0;
    }
    CloseHandle(process);
    return ended;
}

// The names below a key that an enumeration gives, up to the first failure; a name too long
// for a path is skipped.
template <typename Enumerate>
std::vector<CString> namesBelow(HKEY key, Enumerate enumerate)
{
    std::vector<CString> names;
    wchar_t name[MAX_PATH + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = MAX_PATH + 1;
        LONG result = enumerate(key, index, name, &length);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
}

std::vector<CString> subkeyNames(HKEY key)
{
    return namesBelow(key, [](HKEY parent, DWORD index, wchar_t *name, DWORD *length) {
        return RegEnumKeyExW(parent, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<CString> valueNames(HKEY key)
{
    return namesBelow(key, [](HKEY parent, DWORD index, wchar_t *name, DWORD *length) {
        return RegEnumValueW(parent, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

CString readText(HKEY key, const wchar_t *name)
{
    RawRegistryValue value;
    if (!RawRegistryValue::mbRead(key, name, value) || !value.exists || value.type != REG_SZ || value.data.size() < 2)
        return CString();
    return CString(reinterpret_cast<const wchar_t *>(value.data.data()),
                   static_cast<int>(wcsnlen(reinterpret_cast<const wchar_t *>(value.data.data()),
                                            value.data.size() / sizeof(wchar_t))));
}

// Every other live run that noted a change of the value takes over its putting back: the value
// the last of them wrote is in place, and what the user had is what goes back.
bool handOver(HKEY runs, const CString &run, const CString &change, const RawRegistryValue &restore,
              const RawRegistryValue &current)
{
    bool handed = false;
    for (const CString &other : subkeyNames(runs)) {
        Registry note;
        if (other == run || !note.mbOpen(runs, other + L"\\" + kChanges + L"\\" + change, KEY_WRITE, FALSE)
            || !isRunAlive(other))
            continue;
        restore.mbWrite(note.mhGetKey(), kRestore);
        current.mbWrite(note.mhGetKey(), kWritten);
        handed = true;
    }
    return handed;
}

// Puts a value back when it still holds what the run wrote (someone who changed it since wins)
// and no other live run has it changed. False when it could not be read or written.
bool putBack(HKEY runs, const CString &run, const wchar_t *key, const wchar_t *value, const RawRegistryValue &restore,
             const RawRegistryValue &written)
{
    Registry target;
    RawRegistryValue current;
    if (!target.mbOpen(HKEY_CURRENT_USER, key, KEY_READ | KEY_WRITE, FALSE))
        return target.mlGetLastResult() == ERROR_FILE_NOT_FOUND;
    if (!RawRegistryValue::mbRead(target.mhGetKey(), value, current))
        return false;
    if (current != written || (runs && handOver(runs, run, changeName(key, value), restore, current)))
        return true;
    return restore.mbWrite(target.mhGetKey(), value);
}

void recoverChange(HKEY runs, const CString &run, HKEY change)
{
    CString key = readText(change, kKeyName);
    RawRegistryValue hasValueName, restore, written;
    if (key.IsEmpty() || !RawRegistryValue::mbRead(change, kValueName, hasValueName)
        || !RawRegistryValue::mbRead(change, kRestore, restore) || !RawRegistryValue::mbRead(change, kWritten, written))
        return;
    CString valueName = readText(change, kValueName);
    putBack(runs, run, key, hasValueName.exists ? valueName.GetString() : nullptr, restore, written);
}

// The applications of an ended run, each ended when it still runs; false while one may still
// run.
bool endProcessesOf(const CString &runName)
{
    Registry processes;
    bool ended = true;
    if (processes.mbOpen(HKEY_CURRENT_USER, runKey(runName, kProcesses), KEY_READ, FALSE))
        for (const CString &name : valueNames(processes.mhGetKey()))
            ended = endProcess(name) && ended;
    return ended;
}

// A name the journal could have written: a value that the user's programs changed since may
// name a file elsewhere than its text seems to.
bool isCanonical(const CString &path)
{
    return !path.IsEmpty() && path.GetLength() < MAX_PATH && gsOutputName(path) == path;
}

// The run's own files are macro files in the user's temporary folder: a note naming another
// file is not the run's.
bool isTemporaryFile(const CString &path)
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    int name = path.ReverseFind(L'\\') + 1;
    return length && length <= MAX_PATH && isCanonical(path) && name < path.GetLength()
        && CompareStringOrdinal(path, name, gsOutputName(folder), -1, TRUE) == CSTR_EQUAL;
}

// What an ended run changed goes back and its own files go; its application was ended before.
// Its task notes stay for the recovery on its vault.
void recoverRun(HKEY runs, const CString &runName)
{
    Registry run;
    if (!run.mbOpen(runs, runName, KEY_READ | KEY_WRITE, FALSE))
        return;
    Registry changes;
    if (changes.mbOpen(run.mhGetKey(), kChanges, KEY_READ, FALSE))
        for (const CString &name : subkeyNames(changes.mhGetKey())) {
            Registry change;
            if (change.mbOpen(changes.mhGetKey(), name, KEY_READ, FALSE))
                recoverChange(runs, runName, change.mhGetKey());
        }
    Registry files;
    if (files.mbOpen(run.mhGetKey(), kFiles, KEY_READ, FALSE))
        for (const CString &path : valueNames(files.mhGetKey()))
            if (isTemporaryFile(path))
                DeleteFileW(path);
    for (const wchar_t *part : {kChanges, kFiles, kProcesses})
        RegDeleteTreeW(run.mhGetKey(), part);
}

bool isEmpty(HKEY run, const wchar_t *part)
{
    Registry key;
    DWORD subkeys = 0, values = 0;
    return !key.mbOpen(run, part, KEY_READ, FALSE)
        || (RegQueryInfoKeyW(key.mhGetKey(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) == ERROR_SUCCESS
            && subkeys == 0 && values == 0);
}

bool holdsNotes(HKEY runs, const CString &runName)
{
    Registry run;
    if (!run.mbOpen(runs, runName, KEY_READ, FALSE))
        return false;
    for (const wchar_t *part : {kChanges, kFiles, kProcesses, kTask, kOutputs, kLocalCopies, kKeptCopies})
        if (!isEmpty(run.mhGetKey(), part))
            return true;
    return false;
}

// An ended run is worked on by one recovery at a time, the one that claimed it; a claim whose
// run has ended since is taken over.
bool claim(HKEY runs, const CString &runName)
{
    Registry run;
    if (!run.mbOpen(runs, runName, KEY_READ | KEY_WRITE, FALSE))
        return false;
    CString mine = gsCurrentRunName(), holder = readText(run.mhGetKey(), kClaim);
    if (!holder.IsEmpty() && holder != mine && isRunAlive(holder))
        return false;
    return RawRegistryValue::moText(mine).mbWrite(run.mhGetKey(), kClaim);
}

bool isClaimedByMe(HKEY runs, const CString &runName)
{
    Registry run;
    return run.mbOpen(runs, runName, KEY_READ, FALSE) && readText(run.mhGetKey(), kClaim) == gsCurrentRunName();
}

// The claim goes; so does the run's key once it holds no note.
void releaseRun(HKEY runs, const CString &runName)
{
    if (!holdsNotes(runs, runName)) {
        RegDeleteTreeW(runs, runName);
        return;
    }
    Registry run;
    if (run.mbOpen(runs, runName, KEY_WRITE, FALSE))
        RegDeleteValueW(run.mhGetKey(), kClaim);
}

// The ended runs this recovery claimed: the journal is left open to every other host while it
// works on them.
template <typename Claimable>
std::vector<CString> claimEndedRuns(Claimable claimable)
{
    std::vector<CString> claimed;
    Lock lock;
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE))
        return claimed;
    for (const CString &runName : subkeyNames(runs.mhGetKey()))
        if (!isRunAlive(runName) && claimable(runs.mhGetKey(), runName) && claim(runs.mhGetKey(), runName))
            claimed.push_back(runName);
    return claimed;
}

struct OutputValue
{
    DWORD flags = 0;
    DWORD fileId = 0;
};

// A binary value of exactly the type's size; false for a missing or damaged one.
template <typename Value>
bool readBinary(HKEY key, const wchar_t *name, Value &value)
{
    Value read{};
    DWORD type = REG_NONE, size = sizeof(read);
    if (!key || RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&read), &size) != ERROR_SUCCESS
        || type != REG_BINARY || size != sizeof(read))
        return false;
    value = read;
    return true;
}

OutputValue readOutput(HKEY outputs, const wchar_t *name)
{
    OutputValue value;
    readBinary(outputs, name, value);
    return value;
}

AbandonedTask readTask(HKEY runs, const CString &runName)
{
    AbandonedTask task;
    task.run = runName;
    Registry notes, outputs, copies, kept;
    if (notes.mbOpen(runs, runName + L"\\" + kTask, KEY_READ, FALSE)) {
        task.instanceId = readText(notes.mhGetKey(), kInstance);
        DWORD complete = 0, unreported = 0;
        task.outputsComplete = notes.mbQueryDWord(kComplete, &complete) && complete;
        if (notes.mbQueryDWord(kUnreported, &unreported) && FAILED(static_cast<HRESULT>(unreported))) {
            task.unreported = static_cast<HRESULT>(unreported);
            task.unreportedText = readText(notes.mhGetKey(), kUnreportedText);
        }
    }
    copies.mbOpen(runs, runName + L"\\" + kLocalCopies, KEY_READ, FALSE);
    kept.mbOpen(runs, runName + L"\\" + kKeptCopies, KEY_READ, FALSE);
    if (outputs.mbOpen(runs, runName + L"\\" + kOutputs, KEY_READ, FALSE))
        for (const CString &path : valueNames(outputs.mhGetKey())) {
            OutputValue value;
            OutputNote note{path};
            if (!isCanonical(path) || !readBinary(outputs.mhGetKey(), path, value)) {
                task.damaged.push_back(path);
                continue;
            }
            note.flags = value.flags;
            note.fileId = value.fileId;
            RawRegistryValue copy;
            if (copies.mhGetKey() && RawRegistryValue::mbRead(copies.mhGetKey(), path, copy) && copy.exists) {
                note.hasCopy = copy.type == REG_BINARY && note.copy.mbFromBytes(copy.data);
                if (!note.hasCopy)
                    task.damaged.push_back(path);
            }
            if (kept.mhGetKey()
                && RegQueryValueExW(kept.mhGetKey(), path, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
                note.kept = readText(kept.mhGetKey(), path);
                if (!KeptCopy::mbIsOwnPath(note.kept)) {
                    note.kept.Empty();
                    task.damaged.push_back(path);
                }
            }
            task.outputs.push_back(note);
        }
    return task;
}

// The notes of an ended run's task go, but those of what its recovery could not finish. The
// outputs go before the task: a host killed between the two leaves a task whose recovery finds its
// instance ended, never outputs that no recovery takes.
void dropTaskNotes(const CString &runName, const UnfinishedTask &unfinished)
{
    if (!unfinished.instance && unfinished.outputs.empty()) {
        for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies, kTask})
            RegDeleteTreeW(HKEY_CURRENT_USER, runKey(runName, part));
        return;
    }
    for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies}) {
        Registry notes;
        if (!notes.mbOpen(HKEY_CURRENT_USER, runKey(runName, part), KEY_READ | KEY_WRITE, FALSE))
            continue;
        for (const CString &path : valueNames(notes.mhGetKey()))
            if (std::find(unfinished.outputs.begin(), unfinished.outputs.end(), path) == unfinished.outputs.end())
                RegDeleteValueW(notes.mhGetKey(), path);
    }
}

void noteOutput(const CString &run, const wchar_t *path, DWORD flags, unsigned long fileId)
{
    // Only the outputs of a run whose task is noted can be put right.
    Registry task, outputs;
    if (!path || !*path || !task.mbOpen(HKEY_CURRENT_USER, runKey(run, kTask), KEY_READ, FALSE)
        || !outputs.mbOpen(HKEY_CURRENT_USER, runKey(run, kOutputs), KEY_READ | KEY_WRITE, TRUE))
        return;
    CString name = gsOutputName(path);
    OutputValue value = readOutput(outputs.mhGetKey(), name);
    value.flags |= flags;
    if (fileId)
        value.fileId = fileId;
    RegSetValueExW(outputs.mhGetKey(), name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(&value), sizeof(value));
}

// An ended run's task is the vault's work once its application is ended (and its files no
// longer written), and only on its own vault.
bool isTaskOfVault(HKEY runs, const CString &runName, const wchar_t *vaultRoot)
{
    Registry run, notes;
    return run.mbOpen(runs, runName, KEY_READ, FALSE) && isEmpty(run.mhGetKey(), kProcesses)
        && notes.mbOpen(run.mhGetKey(), kTask, KEY_READ, FALSE)
        && CompareStringOrdinal(readText(notes.mhGetKey(), kVaultRoot), -1, vaultRoot, -1, TRUE) == CSTR_EQUAL;
}

// Outputs without their task are what a host killed inside its last clean-up left: nothing of
// them is left to put right.
void dropOrphanOutputs(HKEY runs, const CString &runName)
{
    Registry run;
    if (!run.mbOpen(runs, runName, KEY_READ | KEY_WRITE, FALSE) || !isEmpty(run.mhGetKey(), kTask))
        return;
    for (const wchar_t *part : {kOutputs, kLocalCopies, kKeptCopies})
        RegDeleteTreeW(run.mhGetKey(), part);
}

// A run whose notes are all dropped leaves no key; one with a change it could not put back
// keeps it for the run after its host.
void removeEndedRun(const CString &runName)
{
    Registry runs;
    if (runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE) && !holdsNotes(runs.mhGetKey(), runName))
        RegDeleteTreeW(runs.mhGetKey(), runName);
}
} // namespace

CString gsRunName(DWORD processId, const FILETIME &created)
{
    CString name;
    name.Format(L"%08lX-%08lX%08lX", processId, created.dwHighDateTime, created.dwLowDateTime);
    return name;
}

CString gsCurrentRunName()
{
    if (!t_run)
        return processName();
    CString name;
    name.Format(L"%s-%08lX", processName().GetString(), t_run);
    return name;
}

RunScope::RunScope() : m_previous(t_run)
{
    t_run = ++s_lastRun;
}

RunScope::~RunScope()
{
    {
        // A run that ends, whichever way, is done with its task and outputs.
        Lock lock;
        dropTaskNotes(gsCurrentRunName(), UnfinishedTask());
        removeEndedRun(gsCurrentRunName());
    }
    t_run = m_previous;
}

Lock::Lock() : m_mutex(CreateMutexW(nullptr, FALSE, kMutexName))
{
    // An abandoned mutex is owned all the same: its holder's host was killed.
    if (m_mutex) {
        DWORD wait = WaitForSingleObject(m_mutex, INFINITE);
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
}

Lock::~Lock()
{
    if (m_owned)
        ReleaseMutex(m_mutex);
    if (m_mutex)
        CloseHandle(m_mutex);
}

void gvNoteRegistryChange(const wchar_t *key, const wchar_t *value, const RawRegistryValue &restore,
                          const RawRegistryValue &written)
{
    Lock lock;
    Registry change;
    CString path = currentRunKey(kChanges) + L"\\" + changeName(key, value);
    if (!change.mbOpen(HKEY_CURRENT_USER, path, KEY_WRITE, TRUE))
        return;
    HKEY handle = change.mhGetKey();
    RawRegistryValue::moText(key).mbWrite(handle, kKeyName);
    (value ? RawRegistryValue::moText(value) : RawRegistryValue()).mbWrite(handle, kValueName);
    restore.mbWrite(handle, kRestore);
    written.mbWrite(handle, kWritten);
}

void gvForgetRegistryChange(const wchar_t *key, const wchar_t *value)
{
    Lock lock;
    Registry changes;
    if (changes.mbOpen(HKEY_CURRENT_USER, currentRunKey(kChanges), KEY_WRITE, FALSE))
        RegDeleteKeyW(changes.mhGetKey(), changeName(key, value));
}

bool gbPutBackRegistryChange(const CString &run, const wchar_t *key, const wchar_t *value,
                             const RawRegistryValue &restore, const RawRegistryValue &written)
{
    Lock lock;
    Registry runs, changes, note;
    runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE);
    CString change = changeName(key, value);
    RawRegistryValue notedRestore, notedWritten;
    bool noted = changes.mbOpen(HKEY_CURRENT_USER, runKey(run, kChanges), KEY_READ | KEY_WRITE, FALSE)
        && note.mbOpen(changes.mhGetKey(), change, KEY_READ, FALSE)
        && RawRegistryValue::mbRead(note.mhGetKey(), kRestore, notedRestore)
        && RawRegistryValue::mbRead(note.mhGetKey(), kWritten, notedWritten);
    if (!putBack(runs.mhGetKey(), run, key, value, noted ? notedRestore : restore, noted ? notedWritten : written))
        return false;
    if (changes.mhGetKey())
        RegDeleteKeyW(changes.mhGetKey(), change);
    return true;
}

void gvNoteFile(const wchar_t *path)
{
    Lock lock;
    Registry files;
    if (files.mbOpen(HKEY_CURRENT_USER, currentRunKey(kFiles), KEY_WRITE, TRUE))
        RawRegistryValue::moText(L"").mbWrite(files.mhGetKey(), path);
}

void gvForgetFile(const wchar_t *path)
{
    Lock lock;
    Registry files;
    if (files.mbOpen(HKEY_CURRENT_USER, currentRunKey(kFiles), KEY_WRITE, FALSE))
        RegDeleteValueW(files.mhGetKey(), path);
}

void ProcessNote::mvNote(HANDLE process, DWORD processId)
{
    mvForget();
    FILETIME creation{}, exit, kernel, user;
    if (!GetProcessTimes(process, &creation, &exit, &kernel, &user) || !isKnown(creation))
        return;
    Lock lock;
    Registry processes;
    CString run = gsCurrentRunName(), name = gsRunName(processId, creation);
    if (processes.mbOpen(HKEY_CURRENT_USER, runKey(run, kProcesses), KEY_WRITE, TRUE)
        && RawRegistryValue::moText(L"").mbWrite(processes.mhGetKey(), name)) {
        m_run = run;
        m_name = name;
    }
}

void ProcessNote::mvForget()
{
    if (m_name.IsEmpty())
        return;
    Lock lock;
    Registry processes;
    if (processes.mbOpen(HKEY_CURRENT_USER, runKey(m_run, kProcesses), KEY_WRITE, FALSE))
        RegDeleteValueW(processes.mhGetKey(), m_name);
    m_run.Empty();
    m_name.Empty();
}

bool gbFindLiveRestore(const wchar_t *key, const wchar_t *value, const RawRegistryValue &current,
                       RawRegistryValue &restore)
{
    Lock lock;
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
        return false;
    for (const CString &runName : subkeyNames(runs.mhGetKey())) {
        Registry change;
        RawRegistryValue written;
        if (change.mbOpen(runs.mhGetKey(), runName + L"\\" + kChanges + L"\\" + changeName(key, value), KEY_READ, FALSE)
            && RawRegistryValue::mbRead(change.mhGetKey(), kWritten, written) && written == current
            && RawRegistryValue::mbRead(change.mhGetKey(), kRestore, restore) && isRunAlive(runName))
            return true;
    }
    return false;
}

void gvRecoverAbandonedRuns()
{
    std::vector<CString> claimed = claimEndedRuns([](HKEY, const CString &) { return true; });
    if (claimed.empty())
        return;
    // The applications first, outside the lock: each may take seconds to end, and may still
    // export with the run's settings and hold its files. A run whose application may still run
    // keeps every note, its task's too, for a later run.
    std::vector<CString> ended;
    for (const CString &runName : claimed)
        if (endProcessesOf(runName))
            ended.push_back(runName);
    Lock lock;
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE))
        return;
    for (const CString &runName : claimed)
        if (isClaimedByMe(runs.mhGetKey(), runName)) {
            if (std::find(ended.begin(), ended.end(), runName) != ended.end()) {
                recoverRun(runs.mhGetKey(), runName);
                dropOrphanOutputs(runs.mhGetKey(), runName);
            }
            releaseRun(runs.mhGetKey(), runName);
        }
}

void gvRecoverAbandonedTasks(const wchar_t *vaultRoot,
                             const std::function<UnfinishedTask(const AbandonedTask &)> &work)
{
    std::vector<AbandonedTask> tasks;
    for (const CString &runName : claimEndedRuns([vaultRoot](HKEY runs, const CString &runName) {
             return isTaskOfVault(runs, runName, vaultRoot);
         })) {
        Lock lock;
        Registry runs;
        if (runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
            tasks.push_back(readTask(runs.mhGetKey(), runName));
    }
    for (const AbandonedTask &task : tasks) {
        UnfinishedTask unfinished = work(task);
        Lock lock;
        Registry runs;
        if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE) || !isClaimedByMe(runs.mhGetKey(), task.run))
            continue;
        dropTaskNotes(task.run, unfinished);
        releaseRun(runs.mhGetKey(), task.run);
    }
}

void gvNoteTask(const wchar_t *vaultRoot, const wchar_t *instanceId)
{
    Lock lock;
    Registry notes;
    if (notes.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_WRITE, TRUE)) {
        RawRegistryValue::moText(vaultRoot).mbWrite(notes.mhGetKey(), kVaultRoot);
        RawRegistryValue::moText(instanceId).mbWrite(notes.mhGetKey(), kInstance);
    }
}

// The run's task under a name that the journal takes for an ended process's: this process's id
// with a creation time one tick before its own.
void gvHandOverUnreportedTask(HRESULT refused, const wchar_t *text)
{
    FILETIME creation{}, exit, kernel, user;
    if (!t_run || !GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user) || !isKnown(creation))
        return;
    ULARGE_INTEGER earlier{{creation.dwLowDateTime, creation.dwHighDateTime}};
    --earlier.QuadPart;
    CString ended;
    ended.Format(L"%s-%08lX",
                 gsRunName(GetCurrentProcessId(), FILETIME{earlier.LowPart, earlier.HighPart}).GetString(), t_run);
    Lock lock;
    Registry task, handed;
    if (!task.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_READ, FALSE)
        || !handed.mbOpen(HKEY_CURRENT_USER, runKey(ended, kTask), KEY_READ | KEY_WRITE, TRUE)
        || RegCopyTreeW(task.mhGetKey(), nullptr, handed.mhGetKey()) != ERROR_SUCCESS)
        return;
    RawRegistryValue::moNumber(static_cast<DWORD>(refused)).mbWrite(handed.mhGetKey(), kUnreported);
    RawRegistryValue::moText(text).mbWrite(handed.mhGetKey(), kUnreportedText);
}

void gvNoteOutputsComplete()
{
    Lock lock;
    Registry notes;
    if (notes.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_WRITE, TRUE))
        RawRegistryValue::moNumber(1).mbWrite(notes.mhGetKey(), kComplete);
}

void gvNoteOutput(const wchar_t *path, DWORD flags, unsigned long fileId)
{
    Lock lock;
    noteOutput(gsCurrentRunName(), path, flags, fileId);
}

void gvNoteOutputOf(const CString &run, const wchar_t *path, DWORD flags, unsigned long fileId)
{
    Lock lock;
    noteOutput(run, path, flags, fileId);
}

namespace
{
// The copy first: a written flag never stands beside an older copy.
void noteCopy(const CString &run, const wchar_t *path, const LocalCopy &copy, DWORD flags)
{
    Registry task, copies;
    if (!task.mbOpen(HKEY_CURRENT_USER, runKey(run, kTask), KEY_READ, FALSE)
        || !copies.mbOpen(HKEY_CURRENT_USER, runKey(run, kLocalCopies), KEY_WRITE, TRUE))
        return;
    CString name = gsOutputName(path);
    std::vector<BYTE> bytes = copy.mvToBytes();
    if (RegSetValueExW(copies.mhGetKey(), name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()))
        == ERROR_SUCCESS)
        noteOutput(run, name, flags, 0);
}
} // namespace

void gvNoteLocalCopy(const wchar_t *path, bool written)
{
    LocalCopy copy;
    if (!path || !*path || !copy.mbRead(path))
        return;
    Lock lock;
    noteCopy(gsCurrentRunName(), path, copy, written ? kOutputWritten : 0);
}

void gvNoteWrittenCopyOf(const CString &run, const wchar_t *path, const LocalCopy &copy)
{
    Lock lock;
    noteCopy(run, path, copy, kOutputWritten);
}

void gvNoteKeptCopy(const wchar_t *path, const wchar_t *kept)
{
    Lock lock;
    Registry task, copies;
    if (task.mbOpen(HKEY_CURRENT_USER, currentRunKey(kTask), KEY_READ, FALSE)
        && copies.mbOpen(HKEY_CURRENT_USER, currentRunKey(kKeptCopies), KEY_WRITE, TRUE))
        RawRegistryValue::moText(kept).mbWrite(copies.mhGetKey(), gsOutputName(path));
}

void gvForgetKeptCopy(const wchar_t *path)
{
    Lock lock;
    Registry copies;
    if (copies.mbOpen(HKEY_CURRENT_USER, currentRunKey(kKeptCopies), KEY_WRITE, FALSE))
        RegDeleteValueW(copies.mhGetKey(), gsOutputName(path));
}

CString gsOutputName(const wchar_t *path)
{
    CString name(path), canonical;
    name.Replace(L'/', L'\\');
    return gbCanonicalPath(name, canonical) ? canonical : name;
}

bool gbIsOutputOfLiveRun(const wchar_t *path)
{
    Lock lock;
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ, FALSE))
        return false;
    CString name = gsOutputName(path);
    for (const CString &runName : subkeyNames(runs.mhGetKey())) {
        Registry outputs;
        if (outputs.mbOpen(runs.mhGetKey(), runName + L"\\" + kOutputs, KEY_READ, FALSE)
            && RegQueryValueExW(outputs.mhGetKey(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
            && isRunAlive(runName))
            return true;
    }
    return false;
}

void gvSetProcessWait(ProcessWait wait)
{
    s_processWait = wait;
}
} // namespace RunJournal
