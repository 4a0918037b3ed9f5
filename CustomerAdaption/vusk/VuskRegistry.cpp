#include "VuskRegistry.h"

#include <vector>

#include <Registry.h>

bool VuskRegistry::mbReadString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, CString &sValue)
{
    Registry key;
    if (!key.mbOpen(hRoot, pszSubKey, KEY_QUERY_VALUE, FALSE))
        return false;
    // Unlike Registry::mbQueryString, any type reads: registry variables show the raw data as text.
    DWORD cbData = 0;
    if (RegQueryValueExW(key.mhGetKey(), pszName, nullptr, nullptr, nullptr, &cbData) != ERROR_SUCCESS)
        return false;
    // A zeroed buffer longer than the data, ended after the last whole character that was read:
    // data that is not a terminated string, or has an odd size, is never read past its end.
    std::vector<wchar_t> data(cbData / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key.mhGetKey(), pszName, nullptr, nullptr, reinterpret_cast<BYTE *>(data.data()),
                         &cbData) != ERROR_SUCCESS)
        return false;
    data[cbData / sizeof(wchar_t)] = L'\0';
    sValue = data.data();
    return true;
}

bool VuskRegistry::mbWrite(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, DWORD dwType,
                           const void *pData, DWORD cbData)
{
    HKEY hKey = nullptr;
    LONG lResult =
        RegCreateKeyExW(hRoot, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey, nullptr);
    if (lResult == ERROR_SUCCESS) {
        lResult = RegSetValueExW(hKey, pszName, 0, dwType, static_cast<const BYTE *>(pData), cbData);
        RegCloseKey(hKey);
    }
    // The registry returns its error rather than setting the last one, which the caller reads.
    SetLastError(static_cast<DWORD>(lResult));
    return lResult == ERROR_SUCCESS;
}

bool VuskRegistry::mbWriteString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, const wchar_t *pszText)
{
    return mbWrite(hRoot, pszSubKey, pszName, REG_SZ, pszText, static_cast<DWORD>((wcslen(pszText) + 1) * sizeof(wchar_t)));
}

bool VuskRegistry::mbWriteDword(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, DWORD dwValue)
{
    return mbWrite(hRoot, pszSubKey, pszName, REG_DWORD, &dwValue, sizeof dwValue);
}
