#include "DelayLoadHook.h"

#include <shlwapi.h>

#include "SettingsLight.h"

namespace
{
const wchar_t *const gszClientLibraries[] = {L"Lexmund.dll", L"Rigmarel.dll", L"Quibbet.dll"};

// The delay-load routine would retry a failed load by the bare name through the search order,
// which binds whatever library of that name lies in the process's folders: raise the routine's
// own missing-module exception instead.
[[noreturn]] void raiseModuleNotFound(PDelayLoadInfo pInfo, DWORD dwError)
{
    pInfo->dwLastError = dwError;
    ULONG_PTR arguments[] = {reinterpret_cast<ULONG_PTR>(pInfo)};
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), EXCEPTION_NONCONTINUABLE, 1,
                   arguments);
    ExitProcess(ERROR_MOD_NOT_FOUND);
}
} // namespace

FARPROC WINAPI DelayLoadHook(unsigned notification, PDelayLoadInfo pInfo)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    CString sName(pInfo->szDll);
    for (const wchar_t *pszLibrary : gszClientLibraries) {
        if (sName.CompareNoCase(pszLibrary) != 0)
            continue;
        CString sPath = SettingsLight().moGetPath(e_installationFolder5) + pszLibrary;
        bool bRelative = PathIsRelativeW(sPath);
        HMODULE hModule = bRelative ? nullptr : LoadLibraryW(sPath);
        if (!hModule)
            raiseModuleNotFound(pInfo, bRelative ? ERROR_MOD_NOT_FOUND : GetLastError());
        return reinterpret_cast<FARPROC>(hModule);
    }
    return nullptr;
}
