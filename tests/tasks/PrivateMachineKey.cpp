/*
 * Gives the test process a machine registry of its own. A global test environment creates a key
 * under HKEY_CURRENT_USER, fills it with the real printers, then redirects HKEY_LOCAL_MACHINE to
 * it, so later machine-key writes, including those of gvSetClientLocation, land there. Tear-down
 * lifts the redirection and deletes the key.
 */
#include "PrivateMachineKey.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace
{
const std::wstring kProductKey = L"Software\\Kadrix\\Applications\\Malvetta Enterprise";

std::wstring privateKeyPath()
{
    // The process id keeps test programs running at once apart: process 4242 uses Machine-4242, in
    // set-up and tear-down alike.
    return L"Software\\HarnockTests\\Machine-" + std::to_wstring(GetCurrentProcessId());
}

// The printers that the set-up installs stay listed for the tests (the spooler reads them from the
// machine key): their keys go into the private key too.
void copyPrinters(HKEY privateKey)
{
    const wchar_t print[] = L"System\\CurrentControlSet\\Control\\Print";
    HKEY source = nullptr, target = nullptr;
    // A failure here is silent: the tests then run without the printers.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, print, 0, KEY_READ, &source) == ERROR_SUCCESS &&
        RegCreateKeyExW(privateKey, print, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) == ERROR_SUCCESS)
        RegCopyTreeW(source, nullptr, target);
    if (source)
        RegCloseKey(source);
    if (target)
        RegCloseKey(target);
}

class PrivateMachineKey : public testing::Environment
{
public:
    void SetUp() override
    {
        // The machine's name lives under HKEY_LOCAL_MACHINE too: the private key carries it.
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
        // Goes in as the capacity with the terminator, comes back as the length without it: "PC1"
        // gives 3, hence (3 + 1) * 2 = 8 bytes written below.
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        ASSERT_TRUE(GetComputerNameW(computer, &size));
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, privateKeyPath().c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // Must precede the redirection, after which HKEY_LOCAL_MACHINE would no longer show the
        // real printers.
        copyPrinters(key);
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, key));
        // The redirection holds its own reference to the key.
        RegCloseKey(key);
        gvSetClientLocation(gsBuildClientFolder().c_str());
        for (const wchar_t *name : {L"ComputerName", L"ActiveComputerName"}) {
            std::wstring path = std::wstring(L"System\\CurrentControlSet\\Control\\ComputerName\\") + name;
            ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), L"ComputerName", REG_SZ, computer,
                                                     (size + 1) * sizeof(wchar_t)));
        }
    }

    void TearDown() override
    {
        // Null restores the real machine key.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, privateKeyPath().c_str());
    }
};

// Registered before main runs; googletest owns and deletes the object.
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new PrivateMachineKey);
} // namespace

void gvSetClientLocation(const wchar_t *folder)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    // The stored size counts the terminator; removing an absent value is no error.
    if (folder)
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Location", 0, REG_SZ, reinterpret_cast<const BYTE *>(folder),
                                                DWORD((wcslen(folder) + 1) * sizeof(wchar_t))));
    else
        RegDeleteValueW(key, L"Location");
    RegCloseKey(key);
}

// The build passes the folder as a host path; Wine's drive Z: is the host's root.
std::wstring gsBuildClientFolder()
{
    std::string host = CLIENT_DIR;
    std::wstring folder = L"Z:";
    // "/opt/client" becomes "Z:\opt\client\".
    for (char c : host)
        folder += c == '/' ? L'\\' : wchar_t(c);
    return folder + L"\\";
}
