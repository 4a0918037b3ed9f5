#include "ChangeKiller.h"
#include <ImportPatch.h>
#include <shlobj.h>
#include <atomic>
#include <cstring>

namespace
{
std::atomic<long> s_counted{0};
std::atomic<long> s_killAt{0};
std::atomic<bool> s_endOnceStarted{false};
UINT s_exitCode = 0;
void (*s_action)() = nullptr;
std::atomic<void (*)()> s_atStart{nullptr};

void change()
{
    // The counter goes up before it is compared, so the first change is number 1 and a target of 0
    // matches none. Changes the action itself makes count on from there and do not call it again.
    if (++s_counted != s_killAt)
        return;
    if (s_action)
        s_action();
    else
        TerminateProcess(GetCurrentProcess(), s_exitCode);
}

bool isDevice(const wchar_t *path)
{
    return path && wcsncmp(path, L"\\\\.\\", 4) == 0;
}

decltype(&CreateFileW) o_CreateFileW;
HANDLE WINAPI h_CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                            DWORD flags, HANDLE model)
{
    const DWORD writing = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE;
    // A read-only open counts too when its disposition may create or empty the file: GENERIC_READ
    // with OPEN_ALWAYS is a change even if the file is there, with OPEN_EXISTING it is not.
    if (!isDevice(path) && ((access & writing) || disposition != OPEN_EXISTING))
        change();
    return o_CreateFileW(path, access, share, security, disposition, flags, model);
}

decltype(&WriteFile) o_WriteFile;
BOOL WINAPI h_WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    // Output to pipes and consoles also goes through WriteFile, but leaves nothing on disk.
    if (GetFileType(file) == FILE_TYPE_DISK)
        change();
    return o_WriteFile(file, data, size, written, overlapped);
}

decltype(&SHCreateDirectoryExW) o_SHCreateDirectoryExW;
int WINAPI h_SHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES *security)
{
    // One call counts once, however many missing parent folders it makes.
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        change();
    return o_SHCreateDirectoryExW(window, path, security);
}

decltype(&GetTempFileNameW) o_GetTempFileNameW;
UINT WINAPI h_GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name)
{
    // Without a number of its own the call creates the file.
    if (unique == 0)
        change();
    return o_GetTempFileNameW(folder, prefix, unique, name);
}

decltype(&CreateProcessW) o_CreateProcessW;
BOOL WINAPI h_CreateProcessW(LPCWSTR application, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                             LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                             LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION created)
{
    // The exchange empties the slot before the action runs, so a process the action starts does
    // not call it again.
    if (void (*action)() = s_atStart.exchange(nullptr))
        action();
    change();
    BOOL started = o_CreateProcessW(application, line, process, thread, inherit, flags, environment, folder, startup,
                                    created);
    // The process exists before its creation returns (under Wine only after its start-up, seconds
    // under load): a kill here is one the caller cannot see coming.
    if (started && s_endOnceStarted)
        TerminateProcess(GetCurrentProcess(), s_exitCode);
    // Where a process start is the only change, target 1 ends this process with no child made,
    // target 2 with the child existing. A failed creation counts once.
    if (started)
        change();
    return started;
}

decltype(&RegCreateKeyExW) o_RegCreateKeyExW;
LSTATUS WINAPI h_RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR type, DWORD options, REGSAM access,
                                 const LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    HKEY existing = nullptr;
    // The caller's 32/64-bit view flags are kept, since the same path can exist in one registry
    // view and be missing in the other.
    if (RegOpenKeyExW(key, subKey, 0, KEY_READ | (access & KEY_WOW64_RES), &existing) == ERROR_SUCCESS)
        RegCloseKey(existing);
    else
        change();
    return o_RegCreateKeyExW(key, subKey, reserved, type, options, access, security, result, disposition);
}

struct Hook
{
    const char *name;
    void *hook;
    void **original;
};

template <class F>
Hook hook(const char *name, F *replacement, F **original)
{
    return {name, reinterpret_cast<void *>(replacement), reinterpret_cast<void **>(original)};
}

// A call that always changes something; one instance per function (Id).
template <int Id, class R, class... A>
struct Counted
{
    // DeleteFileW and RemoveDirectoryW have the same signature: without Id they would share this
    // pointer, and both would be forwarded to whichever was patched last.
    static inline R(WINAPI *original)(A...) = nullptr;
    static R WINAPI call(A... arguments)
    {
        change();
        return original(arguments...);
    }
};

// The function pointer serves only to deduce R and A; its value is not used.
template <int Id, class R, class... A>
Hook counted(const char *name, R(WINAPI *)(A...))
{
    return hook(name, &Counted<Id, R, A...>::call, &Counted<Id, R, A...>::original);
}

const Hook kHooks[] = {
    hook("CreateFileW", h_CreateFileW, &o_CreateFileW),
    hook("WriteFile", h_WriteFile, &o_WriteFile),
    counted<0>("DeleteFileW", &DeleteFileW),
    counted<1>("RemoveDirectoryW", &RemoveDirectoryW),
    counted<2>("CreateDirectoryW", &CreateDirectoryW),
    hook("SHCreateDirectoryExW", h_SHCreateDirectoryExW, &o_SHCreateDirectoryExW),
    counted<3>("MoveFileExW", &MoveFileExW),
    counted<4>("MoveFileW", &MoveFileW),
    counted<5>("CopyFileW", &CopyFileW),
    counted<6>("SetFileAttributesW", &SetFileAttributesW),
    hook("GetTempFileNameW", h_GetTempFileNameW, &o_GetTempFileNameW),
    hook("CreateProcessW", h_CreateProcessW, &o_CreateProcessW),
    hook("RegCreateKeyExW", h_RegCreateKeyExW, &o_RegCreateKeyExW),
    counted<7>("RegSetValueExW", &RegSetValueExW),
    counted<8>("RegDeleteValueW", &RegDeleteValueW),
    counted<9>("RegDeleteKeyW", &RegDeleteKeyW),
    counted<10>("RegDeleteTreeW", &RegDeleteTreeW),
    counted<11>("RegCopyTreeW", &RegCopyTreeW),
    counted<12>("SetFileInformationByHandle", &SetFileInformationByHandle),
};

// Every import of the program by one of the names above goes to its counting stand-in.
void patchImports()
{
    for (const Hook &hook : kHooks)
        *hook.original = ImportPatch::gpPatch(hook.name, hook.hook);
}

void patchImportsOnce()
{
    // A local static is initialised once, even if two threads arrive together, so later armings
    // leave the stored originals alone.
    static const bool patched = (patchImports(), true);
    (void)patched;
}
} // namespace

void ChangeKiller::gvArm(long change, UINT exitCode)
{
    patchImportsOnce();
    s_exitCode = exitCode;
    s_counted = 0;
    // The target is stored after the exit code, so a change that hits it finds the code in place.
    s_killAt = change;
}

void ChangeKiller::gvActAt(long change, void (*action)())
{
    s_action = action;
    gvArm(change, 0);
}

void ChangeKiller::gvActAtProcessStart(void (*action)())
{
    patchImportsOnce();
    s_atStart = action;
}

void ChangeKiller::gvEndOnceAProcessStarted(UINT exitCode)
{
    // Target 0 switches the counted kill off, leaving the process start as the trigger.
    gvArm(0, exitCode);
    s_endOnceStarted = true;
}

long ChangeKiller::glCounted()
{
    return s_counted;
}
