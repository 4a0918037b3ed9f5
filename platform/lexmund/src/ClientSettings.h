// The vault client's settings that Lexmund reads on its own when nobody told it.
#pragma once

#include <windows.h>
#include <string>

namespace lexmund {

// Product key below HKCU and HKLM.
extern const wchar_t kProductKey[];

// The client's language code ("GB" when none is set; "S" counts as "GB").
std::wstring gsClientLanguage();

// The string-file folder, ending with a backslash.
std::wstring gsClientStringFolder();

// The client's installation folder (the folder of Lexmund.dll), ending with a backslash.
std::wstring gsInstallationFolder();

// The folder with a backslash at its end (an empty folder stays empty).
std::wstring gsWithBackslash(std::wstring folder);

// A string value of a registry key; empty when the key or the value is missing.
std::wstring gsRegString(HKEY hRoot, const wchar_t *pszSubKey, const wchar_t *pszValue);

} // namespace lexmund
