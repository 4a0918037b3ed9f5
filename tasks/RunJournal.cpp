#include "RunJournal.h"
#include <Registry.h>
#include <cwchar>
#include <vector>

namespace RunJournal
{
const wchar_t kRoot[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock\\Runs";

namespace
{
constexpr wchar_t kChanges[] = L"Changes";
constexpr wchar_t kFiles[] = L"Files";
constexpr wchar_t kKeyName[] = L"Key";
constexpr wchar_t kValueName[] = L"Value";
constexpr wchar_t kRestore[] = L"Restore";
constexpr wchar_t kWritten[] = L"Written";

// One change's subkey: key and value name, without the separators a key name cannot hold.
CString changeName(const wchar_t *key, const wchar_t *value)
{
    CString name;
    name.Format(L"%s|%s", key, value ? value : L"");
    name.Replace(L'\\', L'/');
    return name;
}

CString currentRunKey(const wchar_t *part)
{
    CString path;
    path.Format(L"%s\\%s\\%s", kRoot, gsCurrentRunName().GetString(), part);
    return path;
}

bool sameTime(const FILETIME &a, const FILETIME &b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Alive unless it is known to have ended: a process that cannot be looked at counts as alive.
bool isRunAlive(const CString &runName)
{
    wchar_t *end = nullptr;
    DWORD processId = wcstoul(runName, &end, 16);
    if (!end || *end != L'-')
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    FILETIME creation, exit, kernel, user;
    DWORD code = 0;
    bool alive = GetProcessTimes(process, &creation, &exit, &kernel, &user) && GetExitCodeProcess(process, &code)
        && code == STILL_ACTIVE && gsRunName(processId, creation) == runName;
    CloseHandle(process);
    return alive;
}

std::vector<CString> subkeyNames(HKEY key)
{
    std::vector<CString> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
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

// Puts a value back when it still holds what the run wrote; someone who changed it since wins.
void restoreChange(HKEY change)
{
    CString key = readText(change, kKeyName);
    RawRegistryValue hasValueName, restore, written, current;
    if (key.IsEmpty() || !RawRegistryValue::mbRead(change, kValueName, hasValueName)
        || !RawRegistryValue::mbRead(change, kRestore, restore) || !RawRegistryValue::mbRead(change, kWritten, written))
        return;
    CString valueName = readText(change, kValueName);
    const wchar_t *value = hasValueName.exists ? valueName.GetString() : nullptr;
    Registry target;
    if (target.mbOpen(HKEY_CURRENT_USER, key, KEY_READ | KEY_WRITE, FALSE)
        && RawRegistryValue::mbRead(target.mhGetKey(), value, current) && current == written)
        restore.mbWrite(target.mhGetKey(), value);
}

void recoverRun(HKEY runs, const CString &runName)
{
    Registry run;
    if (run.mbOpen(runs, runName, KEY_READ, FALSE)) {
        Registry changes;
        if (changes.mbOpen(run.mhGetKey(), kChanges, KEY_READ, FALSE))
            for (const CString &name : subkeyNames(changes.mhGetKey())) {
                Registry change;
                if (change.mbOpen(changes.mhGetKey(), name, KEY_READ, FALSE))
                    restoreChange(change.mhGetKey());
            }
        Registry files;
        if (files.mbOpen(run.mhGetKey(), kFiles, KEY_READ, FALSE)) {
            wchar_t path[MAX_PATH + 1];
            for (DWORD index = 0;; ++index) {
                DWORD length = MAX_PATH + 1;
                LONG result = RegEnumValueW(files.mhGetKey(), index, path, &length, nullptr, nullptr, nullptr, nullptr);
                if (result == ERROR_MORE_DATA)
                    continue;
                if (result != ERROR_SUCCESS)
                    break;
                DeleteFileW(path);
            }
        }
    }
    RegDeleteTreeW(runs, runName);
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
    FILETIME creation{}, exit, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    return gsRunName(GetCurrentProcessId(), creation);
}

void gvNoteRegistryChange(const wchar_t *key, const wchar_t *value, const RawRegistryValue &restore,
                          const RawRegistryValue &written)
{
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
    Registry changes;
    if (changes.mbOpen(HKEY_CURRENT_USER, currentRunKey(kChanges), KEY_WRITE, FALSE))
        RegDeleteKeyW(changes.mhGetKey(), changeName(key, value));
}

void gvNoteFile(const wchar_t *path)
{
    Registry files;
    if (files.mbOpen(HKEY_CURRENT_USER, currentRunKey(kFiles), KEY_WRITE, TRUE))
        RawRegistryValue::moText(L"").mbWrite(files.mhGetKey(), path);
}

void gvForgetFile(const wchar_t *path)
{
    Registry files;
    if (files.mbOpen(HKEY_CURRENT_USER, currentRunKey(kFiles), KEY_WRITE, FALSE))
        RegDeleteValueW(files.mhGetKey(), path);
}

bool gbFindLiveRestore(const wchar_t *key, const wchar_t *value, const RawRegistryValue &current,
                       RawRegistryValue &restore)
{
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
    Registry runs;
    if (!runs.mbOpen(HKEY_CURRENT_USER, kRoot, KEY_READ | KEY_WRITE, FALSE))
        return;
    for (const CString &runName : subkeyNames(runs.mhGetKey()))
        if (!isRunAlive(runName))
            recoverRun(runs.mhGetKey(), runName);
}
} // namespace RunJournal
