#pragma once
// The tests run with HKEY_LOCAL_MACHINE of their process redirected to a private key, so that
// they can set the vault client's installation settings without touching the prefix's machine
// keys that other tests read at the same time.
#include <string>

// Sets (or, with null, removes) the client's installation folder, value "Location".
void gvSetClientLocation(const wchar_t *folder);
// The stand-in client's installation folder of this build, ending with a backslash.
std::wstring gsBuildClientFolder();
