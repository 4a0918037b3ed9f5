// The maker's libraries as the add-ins bind them: lazily, through a delay-load hook that loads each
// by full path from the vault client's installation folder.
#pragma once

#include <windows.h>
#include <string>

namespace makerlibs_test {

// The stand-in client's installation folder (the build's client folder), ending with a backslash.
std::wstring gsClientFolder();

// The full path of the module that is loaded under that name, or empty.
std::wstring gsLoadedModulePath(const wchar_t *pszName);

// A fresh empty folder below the temporary folder, ending with a backslash.
std::wstring gsMakeTempFolder(const wchar_t *pszName);

// Writes bytes to a file, creating its folder.
void gvWriteFile(const std::wstring &path, const std::string &bytes);

} // namespace makerlibs_test
