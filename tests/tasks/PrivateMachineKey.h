#pragma once
// The tests run with HKEY_LOCAL_MACHINE of their process redirected to a private key, so that
// they can set the vault client's installation settings without touching the prefix's machine
// keys that other tests read at the same time.
#include <string>

// Sets (or, with null, removes) the client's installation folder, value "Location".
void gvSetClientLocation(const wchar_t *folder);
// The stand-in client's installation folder of this build, ending with a backslash.
std::wstring gsBuildClientFolder();

// While it lives, HKEY_LOCAL_MACHINE is the prefix's own again (for a test that starts a program
// registered there), with the client's installation folder of this build recorded in it.
class RealMachineKey
{
public:
    RealMachineKey();
    ~RealMachineKey();
    RealMachineKey(const RealMachineKey &) = delete;
    RealMachineKey &operator=(const RealMachineKey &) = delete;
};
