/*
 * Reads and writes typed values of one registry key. mbOpen supplies the key the other operations
 * work on, and their results pass through mbStore, which records the code for mlGetLastResult.
 * Queries first ask mbQueryInfo for type and size, then read the data into a buffer of that size.
 * A value of the wrong type makes a query return false while the last result is still
 * ERROR_SUCCESS.
 */
#include "Registry.h"

#include <vector>

Registry::~Registry()
{
    mvClose();
}

void Registry::mvClose()
{
    if (!m_hKey)
        return;
    m_lLastResult = RegCloseKey(m_hKey);
    m_hKey = nullptr;
}

bool Registry::mbStore(LONG result)
{
    m_lLastResult = result;
    return result == ERROR_SUCCESS;
}

bool Registry::mbOpen(HKEY hRoot, const wchar_t *pszSubKey, REGSAM access, BOOL bCreate)
{
    // The old key goes even if the new open fails; the close result stored here is overwritten by
    // mbStore below.
    mvClose();
    HKEY hKey = nullptr;
    LONG result;
    if (bCreate && pszSubKey)
        result = RegCreateKeyExW(hRoot, pszSubKey, 0, const_cast<wchar_t *>(L""), REG_OPTION_NON_VOLATILE, access,
            nullptr, &hKey, nullptr);
    else
        result = RegOpenKeyExW(hRoot, pszSubKey, 0, access, &hKey);
    if (!mbStore(result))
        return false;
    m_hKey = hKey;
    return true;
}

bool Registry::mbQueryInfo(const wchar_t *pszName, DWORD &type, DWORD &size)
{
    type = REG_NONE;
    size = 0;
    return mbStore(RegQueryValueExW(m_hKey, pszName, nullptr, &type, nullptr, &size));
}

bool Registry::mbQueryString(const wchar_t *pszName, CString &result)
{
    DWORD type, size;
    if (!mbQueryInfo(pszName, type, size) || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Room for an odd byte count and a terminator the data may lack.
    std::vector<wchar_t> text((size + 1) / 2 + 1, L'\0');
    // The buffer size goes in with the call, so a value that grew since the size query fails with
    // ERROR_MORE_DATA instead of overrunning the buffer.
    DWORD read = size;
    if (!mbStore(RegQueryValueExW(m_hKey, pszName, nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &read)))
        return false;
    // Rounds up as the allocation did: 5 bytes give 4 characters of room, and the terminator lands
    // at index 3, the last one.
    text[(read + 1) / 2] = L'\0';
    if (type != REG_EXPAND_SZ) {
        result = read ? text.data() : L"";
        return true;
    }
    // The first call only measures; the length it returns includes the terminator.
    DWORD length = ExpandEnvironmentStringsW(text.data(), nullptr, 0);
    if (length == 0)
        return false;
    std::vector<wchar_t> expanded(length, L'\0');
    if (ExpandEnvironmentStringsW(text.data(), expanded.data(), length) == 0)
        return false;
    result = expanded.data();
    return true;
}

bool Registry::mbQueryDWord(const wchar_t *pszName, DWORD *pResult)
{
    DWORD type, size;
    if (!mbQueryInfo(pszName, type, size) || size != sizeof(DWORD))
        return false;
    if (type != REG_DWORD && type != REG_DWORD_BIG_ENDIAN)
        return false;
    DWORD value = 0;
    if (!mbStore(RegQueryValueExW(m_hKey, pszName, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size)))
        return false;
    *pResult = type == REG_DWORD_BIG_ENDIAN ? _byteswap_ulong(value) : value;
    return true;
}

bool Registry::mbQueryStringList(const wchar_t *pszName, CStringList &result)
{
    result.RemoveAll();
    DWORD type, size;
    if (!mbQueryInfo(pszName, type, size) || type != REG_MULTI_SZ)
        return false;
    // An empty list is stored as a single NUL, 2 bytes, so anything below 3 bytes holds no string.
    if (size < 3)
        return true;
    // Two NUL characters beyond the data end the walk even when the data lacks them.
    std::vector<wchar_t> data((size + 1) / 2 + 2, L'\0');
    DWORD read = size;
    if (!mbStore(RegQueryValueExW(m_hKey, pszName, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &read)))
        return false;
    const wchar_t *text = data.data();
    do {
        result.AddTail(CString(text));
        text += wcslen(text) + 1;
    } while (*text);
    return true;
}

bool Registry::mbSetStringList(const wchar_t *pszName, const CStringList &list)
{
    std::vector<wchar_t> data;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CString &text = list.GetNext(pos);
        // The extra character copies each string's own terminator.
        data.insert(data.end(), text.GetString(), text.GetString() + text.GetLength() + 1);
    }
    // The closing NUL ends the list: "a" and "bc" become 6 characters, 12 bytes, and an empty list
    // just this one.
    data.push_back(L'\0');
    return mbStore(RegSetValueExW(m_hKey, pszName, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(data.data()),
        static_cast<DWORD>(data.size() * sizeof(wchar_t))));
}

bool Registry::mbSetString(const wchar_t *pszName, const wchar_t *pszText)
{
    const wchar_t *text = pszText ? pszText : L"";
    return mbStore(RegSetValueExW(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
        static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))));
}
