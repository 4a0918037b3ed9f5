#include "VuskRegistry.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace
{
struct KeyCloser
{
    void operator()(HKEY hKey) const { RegCloseKey(hKey); }
};
typedef std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> KeyHolder;
} // namespace

bool VuskRegistry::mbReadString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, CString &sValue)
{
    HKEY hOpened = nullptr;
    if (RegOpenKeyExW(hRoot, pszSubKey, 0, KEY_QUERY_VALUE, &hOpened) != ERROR_SUCCESS)
        return false;
    KeyHolder key(hOpened);
    DWORD cbData = 0;
    if (RegQueryValueExW(key.get(), pszName, nullptr, nullptr, nullptr, &cbData) != ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> data(cbData / sizeof(wchar_t) + 1);
    if (RegQueryValueExW(key.get(), pszName, nullptr, nullptr, reinterpret_cast<BYTE *>(data.data()), &cbData) !=
        ERROR_SUCCESS)
        return false;
    data[cbData / sizeof(wchar_t)] = L'\0';
    sValue = data.data();
    return true;
}
