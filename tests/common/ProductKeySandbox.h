// Gives each test an empty vault-client product key in HKLM (both registry views) and HKCU of the
// real registry, and puts back what the prefix held there when the tests end. A backup left by a
// run that died is put back first.
#pragma once

#include <windows.h>

#include <string>

class ProductKeySandbox {
public:
    // Moves whatever the prefix holds aside; call once before the tests.
    static void mvSaveAll();
    // Puts it back; call once after the tests.
    static void mvRestoreAll();
    // Empties the product keys of all views.
    static void mvClear();

    // Writes a string value below the product key ("" = the product key itself).
    static void mvSetString(HKEY root, REGSAM view, const std::wstring &subkey, const wchar_t *name,
        const std::wstring &value);
    static std::wstring msGetString(HKEY root, REGSAM view, const std::wstring &subkey, const wchar_t *name);
    static bool mbKeyExists(HKEY root, REGSAM view, const std::wstring &subkey);
};
