/*
 * Reads the client's language and folders from the registry, with built-in values as the last
 * resort. gsRegString reports any failure as an empty string, and the other functions take an
 * empty string as the signal to try their next source.
 */
#include <windows.h>
#include "ClientSettings.h"

// The linker places this symbol at the start of the module that holds this code, so its address
// serves as the module handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace lexmund {

const wchar_t kProductKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise";

std::wstring gsWithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

namespace {

std::wstring productSubKey(const wchar_t *pszBelow)
{
    return std::wstring(kProductKey) + L"\\" + pszBelow;
}

} // namespace

std::wstring gsRegString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszValue)
{
    wchar_t buffer[1024] = {};
    DWORD cb = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(hRoot, pszSubKey, pszValue, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buffer, &cb)
        != ERROR_SUCCESS)
        return std::wstring();
    return buffer;
}

std::wstring gsClientLanguage()
{
    std::wstring language = gsRegString(HKEY_CURRENT_USER, productSubKey(L"Vaults\\_-Global\\Settings").c_str(), L"0");
    if (language.empty() || _wcsicmp(language.c_str(), L"S") == 0)
        language = gsRegString(HKEY_LOCAL_MACHINE, kProductKey, L"DefaultLanguage");
    if (language.empty() || _wcsicmp(language.c_str(), L"S") == 0)
        language = L"GB";
    return language;
}

std::wstring gsInstallationFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path, MAX_PATH);
    std::wstring folder(path);
    // Keeps the final backslash: "C:\App\x.dll" becomes "C:\App\". Without a backslash, npos + 1
    // wraps to 0 and the folder is empty.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring gsClientStringFolder()
{
    std::wstring folder = gsRegString(HKEY_LOCAL_MACHINE, kProductKey, L"LanFileDir");
    if (!folder.empty())
        return gsWithBackslash(folder);
    std::wstring shared = gsRegString(HKEY_LOCAL_MACHINE, kProductKey, L"SharedLocation");
    if (!shared.empty())
        return gsWithBackslash(shared) + L"LanFiles\\";
    return gsInstallationFolder() + L"LanFiles\\";
}

} // namespace lexmund
