/*
 * Gives the tests their folders, files and module paths. Temporary folders carry the process id,
 * so two runs at once don't share string files.
 */
#include <windows.h>
#include <shlobj.h>
#include <fstream>
#include "ClientLibraries.h"
#include <ClientLibrariesHook.h>

namespace makerlibs_test {

std::wstring gsClientFolder()
{
    return gsBuildClientLibrariesFolder();
}

std::wstring gsLoadedModulePath(const wchar_t *pszName)
{
    HMODULE module = GetModuleHandleW(pszName);
    // GetModuleHandleW finds only what is already loaded, so asking for the path can't load the
    // library and spoil the check.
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
    // Missing parents are created too, so "GB\\Harnock.txt" can be written before GB exists.
    SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace makerlibs_test
