/*
 * Redirects the delay-loading of three libraries to the build's client folder. The delay-load
 * helper calls the hook before loading; a module handle returned from it is used as the library,
 * and null leaves the load to the helper.
 */
#include "ClientLibrariesHook.h"

#include <windows.h>
#include <delayimp.h>

#include <cstring>

std::wstring gsBuildClientLibrariesFolder()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring bin(exe);
    bin.resize(bin.rfind(L'\\'));
    return bin.substr(0, bin.rfind(L'\\') + 1) + L"client\\";
}

namespace
{
// Every other library and notification is left to the standard routine.
FARPROC WINAPI loadFromClientFolder(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    for (const wchar_t *library : {L"Lexmund.dll", L"Rigmarel.dll", L"Quibbet.dll"})
    {
        if (lstrcmpiW(std::wstring(info->szDll, info->szDll + strlen(info->szDll)).c_str(), library) == 0)
            return reinterpret_cast<FARPROC>(LoadLibraryW((gsBuildClientLibrariesFolder() + library).c_str()));
    }
    return nullptr;
}
} // namespace

PfnDliHook __pfnDliNotifyHook2 = loadFromClientFolder;
