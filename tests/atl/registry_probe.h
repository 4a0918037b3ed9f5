// Reads what registration left in the registry, for exact checks.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

struct RegValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;

    std::wstring Text() const;  // REG_SZ without its terminator
    DWORD Number() const;       // REG_DWORD
};

bool KeyExists(HKEY root, const std::wstring &path);
RegValue ReadValue(HKEY root, const std::wstring &path, const wchar_t *name);
int CountSubkeys(HKEY root, const std::wstring &path);
int CountValues(HKEY root, const std::wstring &path);
void DeleteTree(HKEY root, const std::wstring &path);
void CreateKey(HKEY root, const std::wstring &path);
