#include "RunJournal.h"
#include <cstring>
#include "CanonicalPath.h"
#include "RunJournalStore.h"
#include "RunJournalTasks.h"
#include <Registry.h>
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <vector>

namespace RunJournal
{
const wchar_t kRoot[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock\\Runs";

namespace detail
{
constexpr wchar_t kMutexName[] = L"HarnockRunJournal";
constexpr wchar_t kChanges[] = L"Changes";
constexpr wchar_t kFiles[] = L"Files";
// Files whose read-only flag the run cleared to remove them, each by its volume and file index.
constexpr wchar_t kReadOnly[] = L"ReadOnly";
constexpr wchar_t kKeyName[] = L"Key";
constexpr wchar_t kValueName[] = L"Value";
constexpr wchar_t kRestore[] = L"Restore";
constexpr wchar_t kWritten[] = L"Written";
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

unsigned long currentRunNumber()
{
    return t_run;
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
    return !path.IsEmpty() && path.GetLength() < MAX_PATH && gsOutputPath(path) == path;
}

// The run's own files are macro files in the user's temporary folder: a note naming another
// file is not the run's.
bool isTemporaryFile(const CString &path)
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    int name = path.ReverseFind(L'\\') + 1;
    return length && length <= MAX_PATH && isCanonical(path) && name < path.GetLength()
        && CompareStringOrdinal(path, name, gsOutputPath(folder), -1, TRUE) == CSTR_EQUAL;
}

// A file as the note of its read-only flag knows it: its volume and index, which a file made
// since may take again (Wine's file systems reuse them at once), its last write and its size.
struct FileIndex
{
    DWORD volume, high, low;
    FILETIME written;
    DWORD sizeHigh, sizeLow;
};

FileIndex indexOf(const BY_HANDLE_FILE_INFORMATION &file)
{
    return {file.dwVolumeSerialNumber, file.nFileIndexHigh, file.nFileIndexLow, file.ftLastWriteTime,
            file.nFileSizeHigh, file.nFileSizeLow};
}

// The flag goes back on the very file the run cleared it on, while it is still there (a kill
// before its removal); a file saved at the path since is not touched.
void putBackReadOnly(HKEY notes, const CString &path)
{
    FileIndex noted{};
    DWORD type = REG_NONE, size = sizeof noted;
    if (!isCanonical(path)
        || RegQueryValueExW(notes, path, nullptr, &type, reinterpret_cast<BYTE *>(&noted), &size) != ERROR_SUCCESS
        || type != REG_BINARY || size != sizeof noted)
        return;
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information;
    FileIndex found{};
    if (GetFileInformationByHandle(file, &information) && (found = indexOf(information), memcmp(&noted, &found, sizeof noted) == 0)) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = information.dwFileAttributes | FILE_ATTRIBUTE_READONLY;
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    CloseHandle(file);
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
    Registry readOnly;
    if (readOnly.mbOpen(run.mhGetKey(), kReadOnly, KEY_READ, FALSE))
        for (const CString &path : valueNames(readOnly.mhGetKey()))
            putBackReadOnly(readOnly.mhGetKey(), path);
    for (const wchar_t *part : {kChanges, kFiles, kReadOnly, kProcesses})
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
    for (const wchar_t *part : {kChanges, kFiles, kReadOnly, kProcesses, kTask, kOutputs, kLocalCopies, kKeptCopies})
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
std::vector<CString> claimEndedRuns(const std::function<bool(HKEY, const CString &)> &claimable)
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

// A run whose notes are all dropped leaves no key; one with a change it could not put back
// keeps it for the run after its host.
void removeEndedRun(const CString &runName)
{
    Registry runs;
    if (runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE) && !holdsNotes(runs.mhGetKey(), runName))
        RegDeleteTreeW(runs.mhGetKey(), runName);
}
} // namespace detail

using namespace detail;

namespace
{
void forgetValue(const wchar_t *part, const wchar_t *name)
{
    Lock lock;
    Registry notes;
    if (notes.mbOpen(HKEY_CURRENT_USER, currentRunKey(part), KEY_WRITE, FALSE))
        RegDeleteValueW(notes.mhGetKey(), name);
}
} // namespace

CString gsRunName(DWORD processId, const FILETIME &created)
{
    CString name;
    name.Format(L"%08lX-%08lX%08lX", processId, created.dwHighDateTime, created.dwLowDateTime);
    return name;
}

CString gsNewOwnFilePath(const CString &folder, const wchar_t *prefix)
{
    static std::atomic<unsigned long> lastFile{0};
    CString process = processName();
    process.Remove(L'-');
    const wchar_t *separator = folder.Right(1) == L"\\" ? L"" : L"\\";
    for (int tries = 0; tries < 1000; ++tries) {
        CString path;
        path.Format(L"%s%s%s%s%08lX.tmp", folder.GetString(), separator, prefix, process.GetString(), ++lastFile);
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            break;
        return path;
    }
    return CString();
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
    forgetValue(kFiles, path);
}

void gvNoteReadOnlyFile(const wchar_t *path, const BY_HANDLE_FILE_INFORMATION &file)
{
    Lock lock;
    Registry notes;
    FileIndex index = indexOf(file);
    if (notes.mbOpen(HKEY_CURRENT_USER, currentRunKey(kReadOnly), KEY_WRITE, TRUE))
        RegSetValueExW(notes.mhGetKey(), path, 0, REG_BINARY, reinterpret_cast<const BYTE *>(&index), sizeof index);
}

void gvForgetReadOnlyFile(const wchar_t *path)
{
    forgetValue(kReadOnly, path);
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

void gvSetProcessWait(ProcessWait wait)
{
    s_processWait = wait;
}
} // namespace RunJournal
