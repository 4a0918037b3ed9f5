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
    std::vector<wchar_t> data(cbData / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key.mhGetKey(), pszName, nullptr, nullptr, reinterpret_cast<BYTE *>(data.data()),
                         &cbData) != ERROR_SUCCESS)
        return false;
    data[cbData / sizeof(wchar_t)] = L'\0';
    sValue = data.data();
    return true;
}
