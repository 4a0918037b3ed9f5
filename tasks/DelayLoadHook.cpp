#include "DelayLoadHook.h"
#include <SettingsLight.h>
#include <shlwapi.h>

namespace
{
const wchar_t *const kClientLibraries[] = {L"Lexmund.dll", L"Rigmarel.dll"};

const wchar_t *clientLibraryAsked(const char *asked)
{
    for (const wchar_t *library : kClientLibraries)
    {
        CString name(asked);
        if (name.CompareNoCase(library) == 0)
            return library;
    }
    return nullptr;
}

// The delay-load routine would retry a failed load by the bare name through the search order,
// which would bind whatever library of that name is planted in the process's folders. Raise
// the routine's own missing-module exception instead, so that no search happens.
void raiseModuleNotFound(PDelayLoadInfo info, DWORD error)
{
    info->dwLastError = error;
    ULONG_PTR arguments[] = {reinterpret_cast<ULONG_PTR>(info)};
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), EXCEPTION_NONCONTINUABLE,
                   1, arguments);
}
} // namespace

FARPROC WINAPI DelayLoadHook(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    const wchar_t *library = clientLibraryAsked(info->szDll);
    if (!library)
        return nullptr;

    CString path = SettingsLight().moGetPath(e_installationFolder5) + library;
    // Without an installation folder the path would be a bare name again.
    bool relative = PathIsRelativeW(path);
    HMODULE module = relative ? nullptr : LoadLibraryW(path);
    if (!module)
        raiseModuleNotFound(info, relative ? ERROR_MOD_NOT_FOUND : GetLastError());
    return reinterpret_cast<FARPROC>(module);
}

PfnDliHook __pfnDliNotifyHook2 = DelayLoadHook;
