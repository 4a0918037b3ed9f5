// One open registry key and the Win32 result of the last registry call made through it. Nothing
// is cached: every operation calls the registry directly.
#pragma once

#include <afx.h>

class Registry {
public:
    Registry() = default;
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;
    virtual ~Registry();

    // Attributes
    HKEY mhGetKey() const { return m_hKey; }
    LONG mlGetLastResult() const { return m_lLastResult; }

    // Operations. Each returns true on success; a failed open leaves the object without a key.
    // Closes the key held before; with create and a subkey, creates or opens the subkey, otherwise
    // opens it (a null subkey opens the root itself).
    bool mbOpen(HKEY hRoot, const wchar_t *pszSubKey, REGSAM access, BOOL bCreate);
    // REG_SZ as it is, REG_EXPAND_SZ expanded; data without a terminator still reads.
    bool mbQueryString(const wchar_t *pszName, CString &result);
    // A 4-byte REG_DWORD, or REG_DWORD_BIG_ENDIAN turned into native order.
    bool mbQueryDWord(const wchar_t *pszName, DWORD *pResult);
    bool mbQueryStringList(const wchar_t *pszName, CStringList &result);
    bool mbSetStringList(const wchar_t *pszName, const CStringList &list);
    bool mbSetString(const wchar_t *pszName, const wchar_t *pszText);

private:
    void mvClose();
    bool mbStore(LONG result);
    // Type and size of a value, read without its data.
    bool mbQueryInfo(const wchar_t *pszName, DWORD &type, DWORD &size);

    HKEY m_hKey = nullptr;
    LONG m_lLastResult = ERROR_SUCCESS;
};
