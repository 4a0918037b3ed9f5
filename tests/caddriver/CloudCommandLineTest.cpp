// The launcher command line of the cloud edition, built from the machine's launcher folder and
// the user's server values.
#include <KXManager.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace
{
constexpr wchar_t kLauncherKey[] = L"SOFTWARE\\Velquist Marenne\\QLXConnectors\\QLXDesktopLauncher";
constexpr wchar_t kServersKey[] = L"Software\\Velquist Marenne\\KADRIXVORN\\Servers\\NIMBREL";
constexpr wchar_t kAddInKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock";

void setText(HKEY root, const wchar_t *key, const wchar_t *name, const wchar_t *value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// Creates an empty file, or empties an existing one; the handle is closed at once so that TearDown
// can delete the file.
void touch(const std::wstring &path)
{
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

class CloudCommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The blank in the name makes the test depend on correct quoting, and the process id keeps
        // test processes running side by side apart.
        mFolder = std::wstring(temp) + L"launcher " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(mFolder.c_str(), nullptr);
        for (const wchar_t *file : {L"\\Nimbrel.dat", L"\\QLXDesktopLauncher.exe", L"\\BRVSTART.exe"})
            touch(mFolder + file);
        setText(HKEY_LOCAL_MACHINE, kLauncherKey, L"Path", mFolder.c_str());
        // Each value carries its own name, such as x-Tenant, so a mix-up between them would show
        // in the command line.
        for (const wchar_t *name : {L"SpaceURL", L"MyAppsURL", L"RegistryURL", L"Tenant"})
            setText(HKEY_CURRENT_USER, kServersKey, name, (std::wstring(L"x-") + name).c_str());
    }
    void TearDown() override
    {
        // The trees go from their upper key down, not just the keys SetUp wrote. Missing keys and
        // files are ignored, which lets a case delete some of them first.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velquist Marenne");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velquist Marenne");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kAddInKey);
        // RemoveDirectoryW only removes an empty folder, so the files have to go before it.
        for (const wchar_t *file : {L"\\Nimbrel.dat", L"\\QLXDesktopLauncher.exe", L"\\BRVSTART.exe"})
            DeleteFileW((mFolder + file).c_str());
        RemoveDirectoryW(mFolder.c_str());
    }

    // Uses a new manager for every call, so nothing one manager keeps can carry over into the next
    // case.
    CString commandLine()
    {
        KXManager manager;
        CString line;
        manager.mvGetCloudCommandLine(line, CLSID_NULL);
        return line;
    }

    std::wstring mFolder;
};
} // namespace

TEST_F(CloudCommandLineTest, ACompleteInstallationGivesTheLauncherCommandLine)
{
    // A null value removes the variable, so what is read back below can only have been set by this
    // call.
    SetEnvironmentVariableW(L"QLXDesktopLauncherExtraCommandLineArguments", nullptr);
    // The text after -object is itself quoted, so the quotes around the application name have to
    // appear with a backslash before them.
    std::wstring expected = L"\"" + mFolder + L"\\BRVSTART.exe\" -run \"QLXDesktopLauncher.exe\" -object \"-Url=x-SpaceURL"
                            L" --AppName=\\\"QLXTRMB_AP\\\" -MyAppsURL=x-MyAppsURL -tenant=x-Tenant"
                            L" -3DRegistryURL=x-RegistryURL";
    EXPECT_STREQ(expected.c_str(), commandLine().GetString());
    // No package level and no program version: regression mode.
    wchar_t arguments[32] = {};
    GetEnvironmentVariableW(L"QLXDesktopLauncherExtraCommandLineArguments", arguments, 32);
    EXPECT_STREQ(L"/RVorn", arguments);
}

TEST_F(CloudCommandLineTest, AnythingMissingOrUnsafeGivesTheNormalStart)
{
    // An empty command line is the sign for the normal start. A quote inside a value would end the
    // quoted -object text early: the tenant used here would add a second -run switch. A line break
    // is refused in the same way.
    struct Case
    {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"switched off", [] {
             // The complete installation has no such value and still gets the launcher, so a
             // missing switch counts as on and only the 0 turns it off.
             HKEY key = nullptr;
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAddInKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
             DWORD off = 0;
             RegSetValueExW(key, L"EnableTaskOnZKC", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&off), sizeof(off));
             RegCloseKey(key);
         }},
        {"no launcher folder", [] { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velquist Marenne"); }},
        {"no tenant", [] { RegDeleteKeyValueW(HKEY_CURRENT_USER, kServersKey, L"Tenant"); }},
        {"a quote in a value", [] { setText(HKEY_CURRENT_USER, kServersKey, L"Tenant", L"t\" -run \"calc.exe"); }},
        {"a line break in a value", [] { setText(HKEY_CURRENT_USER, kServersKey, L"SpaceURL", L"a\r\nb"); }},
        {"no start program", [this] { DeleteFileW((mFolder + L"\\BRVSTART.exe").c_str()); }},
    };
    for (const Case &c : cases)
    {
        // Rebuilds the complete installation first, so that each case differs from it by its own
        // change alone and the order of the cases does not matter.
        TearDown();
        SetUp();
        c.change();
        EXPECT_TRUE(commandLine().IsEmpty()) << c.what;
    }
}
