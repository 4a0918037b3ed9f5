#include <windows.h>
#include <delayimp.h>
#include <shlobj.h>
#include <fstream>
#include "ClientLibraries.h"

namespace makerlibs_test {

std::wstring gsClientFolder()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring bin(exe);
    bin.resize(bin.rfind(L'\\'));
    return bin.substr(0, bin.rfind(L'\\') + 1) + L"client\\";
}

std::wstring gsLoadedModulePath(const wchar_t *pszName)
{
    HMODULE module = GetModuleHandleW(pszName);
    if (!module)
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring gsMakeTempFolder(const wchar_t *pszName)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"makerlibs_" + std::to_wstring(GetCurrentProcessId()) + L"\\" +
                          pszName + L"\\";
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder;
}

void gvWriteFile(const std::wstring &path, const std::string &bytes)
{
    SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace makerlibs_test

namespace {

// As the add-ins' hook: the maker's libraries come from the client's folder by full path; every
// other library and notification is left to the standard routine.
FARPROC WINAPI DelayLoadHook(unsigned dliNotify, PDelayLoadInfo pdli)
{
    if (dliNotify != dliNotePreLoadLibrary)
        return nullptr;
    for (const char *name : {"Lexmund.dll", "Rigmarel.dll", "Quibbet.dll"}) {
        if (_stricmp(pdli->szDll, name) != 0)
            continue;
        std::wstring path = makerlibs_test::gsClientFolder();
        for (const char *c = name; *c; ++c)
            path += static_cast<wchar_t>(*c);
        return reinterpret_cast<FARPROC>(LoadLibraryW(path.c_str()));
    }
    return nullptr;
}

} // namespace

PfnDliHook __pfnDliNotifyHook2 = DelayLoadHook;
