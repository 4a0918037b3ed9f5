// The registry helper of the dispatch commands and of registry variables.
#pragma once

#include <afx.h>

class VuskRegistry
{
public:
    virtual ~VuskRegistry() = default;

    // Reads a value of any type as wide text, which ends at the first NUL of the data.
    bool mbReadString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, CString &sValue);
    // Create or open the key and write REG_SZ (with its NUL) or REG_DWORD; on failure the last error is
    // the registry's.
    bool mbWriteString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, const wchar_t *pszText);
    bool mbWriteDword(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, DWORD dwValue);

private:
    static bool mbWrite(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszName, DWORD dwType, const void *pData,
                        DWORD cbData);
};
