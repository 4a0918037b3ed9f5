#include "ClientLibraryLoader.h"

#include <shlwapi.h>

#include "SettingsLight.h"

namespace
{
const wchar_t *clientLibraryAsked(const char *asked, std::initializer_list<const wchar_t *> libraries)
{
    CString name(asked);
    for (const wchar_t *library : libraries)
    {
        if (name.CompareNoCase(library) == 0)
            return library;
    }
    return nullptr;
}

// The delay-load routine would retry a failed load by the bare name through the search order,
// which would bind whatever library of that name is planted in the process's folders. Raise
// the routine's own missing-module exception instead, so that no search happens.
[[noreturn]] void raiseModuleNotFound(PDelayLoadInfo info, DWORD error)
{
    info->dwLastError = error;
    ULONG_PTR arguments[] = {reinterpret_cast<ULONG_PTR>(info)};
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), EXCEPTION_NONCONTINUABLE, 1,
                   arguments);
    // A non-continuable exception does not come back; should a handler try, nothing was bound.
    ExitProcess(ERROR_MOD_NOT_FOUND);
}
} // namespace

FARPROC ClientLibraryLoader(unsigned notification, PDelayLoadInfo info,
                            std::initializer_list<const wchar_t *> libraries)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    const wchar_t *library = clientLibraryAsked(info->szDll, libraries);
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
