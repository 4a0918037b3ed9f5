// The stand-in's registration in the prefix (its own year and others, the 32-bit view) and the
// cloud launcher's start program.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <set>

#include "KrdxProcess.h"

namespace {

// Runs KRDX.EXE as a child process with install and uninstall switches and judges the outcome from
// outside, through its exit code, HKLM, COM's ProgID lookup and the type library loader. The
// fixture's tests change registrations that belong to the whole machine, so they depend on running
// one at a time and on the reinstall after each. The launcher test compares process lists taken
// before and after a launch, then reaches the new process through the running object table.
// Registry reads turn every failure into one marker text, so absence can be compared like a value.
std::wstring ReadMachineText(const std::wstring &key, const wchar_t *name, REGSAM view = KEY_WOW64_64KEY)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS)
        return L"<missing>";
    wchar_t value[MAX_PATH * 2] = L"";
    DWORD size = sizeof(value);
    // A null name reads the key's default value. The size goes in and out in bytes, and anything
    // that is not REG_SZ or does not fit the 520 characters counts as missing.
    LONG rc = RegGetValueW(handle, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS ? value : L"<missing>";
}

// Returns the child's exit code, or the Windows error when it could not be started. A child still
// running after 30 seconds yields STILL_ACTIVE (259), so a caller expecting 0 fails instead of
// hanging.
DWORD RunProgram(const std::wstring &commandLine)
{
    // CreateProcessW may write into the command line, so it needs a buffer of its own.
    std::wstring line = commandLine;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return GetLastError();
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring Installer()
{
    return TestProgramFolder() + L"\\KRDX.EXE";
}

std::wstring ClassId()
{
    wchar_t text[64];
    StringFromGUID2(CLSID_KrdxApplication, text, 64);
    return text;
}

class KrdxInstallationTest : public testing::Test {
protected:
    // Whatever a test installed, the program's own year is registered again afterwards.
    void TearDown() override { EXPECT_EQ(0u, RunProgram(Installer() + L" /install")); }
};

TEST_F(KrdxInstallationTest, TheOwnYearIsRegisteredWithItsClassServerAndTypeLibrary)
{
    ASSERT_EQ(0u, RunProgram(Installer() + L" /install"));
    // The plain and the versioned ProgID must lead to one class. Both versions used here are the
    // year less 1992: 33 for 2025, 28 for 2020.
    for (const wchar_t *progId : {L"Krdx.Application", L"Krdx.Application.33"}) {
        CLSID clsid = {};
        EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
        EXPECT_TRUE(IsEqualCLSID(CLSID_KrdxApplication, clsid));
    }
    const std::wstring key = L"SOFTWARE\\Classes\\CLSID\\" + ClassId();
    EXPECT_EQ(Installer(), ReadMachineText(key + L"\\LocalServer32", nullptr));
    EXPECT_EQ(L"Krdx.Application.33", ReadMachineText(key + L"\\ProgID", nullptr));
    EXPECT_EQ(TestProgramFolder() + L"\\", ReadMachineText(L"SOFTWARE\\Kadrix\\Kadrix 2025\\Setup", L"Kadrix Folder"));
    ITypeLib *library = nullptr;
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_Krdx, 33, 0, 0, &library));
    ITypeInfo *info = nullptr;
    EXPECT_EQ(S_OK, library->GetTypeInfoOfGuid(DIID_DKrdxEvents, &info));
    info->Release();
    library->Release();
}

TEST_F(KrdxInstallationTest, AnotherYearGetsItsOwnCopyProgIdAndVersion)
{
    ASSERT_EQ(0u, RunProgram(Installer() + L" /install 2020 2"));
    const std::wstring copy = TestProgramFolder() + L"\\Kadrix 2020\\KRDX.EXE";
    CLSID clsid = {};
    EXPECT_EQ(S_OK, CLSIDFromProgID(L"Krdx.Application.28", &clsid));
    EXPECT_EQ(TestProgramFolder() + L"\\Kadrix 2020\\",
              ReadMachineText(L"SOFTWARE\\Kadrix\\Kadrix 2020\\Setup", L"Kadrix Folder"));
    // Both years share one class id, so the latest install takes over LocalServer32. This is the
    // state TearDown has to undo.
    EXPECT_EQ(copy, ReadMachineText(L"SOFTWARE\\Classes\\CLSID\\" + ClassId() + L"\\LocalServer32", nullptr));
    ITypeLib *library = nullptr;
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_Krdx, 28, 0, 0, &library));
    library->Release();
    {
        KrdxProcess process(L"/B", copy);
        IKrdx *app = nullptr;
        ASSERT_EQ(S_OK, process.Attach(&app));
        BSTR revision = nullptr;
        ASSERT_EQ(S_OK, app->AppRevisionNumber(&revision));
        // 28 comes from the year 2020 and the middle 2 from the second install argument.
        EXPECT_STREQ(L"28.2.0", revision);
        SysFreeString(revision);
        // Exit is requested while the pointer is still held, and the wait comes before the
        // uninstall because Windows will not delete a running executable.
        app->AppExit();
        app->Release();
        process.WaitForExit(10000);
    }
    ASSERT_EQ(0u, RunProgram(Installer() + L" /uninstall 2020"));
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(L"Krdx.Application.28", &clsid));
    EXPECT_EQ(L"<missing>", ReadMachineText(L"SOFTWARE\\Kadrix\\Kadrix 2020\\Setup", L"Kadrix Folder"));
}

TEST_F(KrdxInstallationTest, TheSetupKeyCanLiveInThe32BitViewOnly)
{
    ASSERT_EQ(0u, RunProgram(Installer() + L" /install 2021 /view32"));
    const std::wstring setup = L"SOFTWARE\\Kadrix\\Kadrix 2021\\Setup";
    EXPECT_EQ(TestProgramFolder() + L"\\Kadrix 2021\\", ReadMachineText(setup, L"Kadrix Folder", KEY_WOW64_32KEY));
    // 64-bit Windows keeps separate SOFTWARE views, so the same path must be absent here. The
    // uninstall below is given the same switch as the install.
    EXPECT_EQ(L"<missing>", ReadMachineText(setup, L"Kadrix Folder", KEY_WOW64_64KEY));
    ASSERT_EQ(0u, RunProgram(Installer() + L" /uninstall 2021 /view32"));
    EXPECT_EQ(L"<missing>", ReadMachineText(setup, L"Kadrix Folder", KEY_WOW64_32KEY));
}

std::set<DWORD> ApplicationProcesses()
{
    DWORD ids[1024], bytes = 0;
    std::set<DWORD> found;
    if (!EnumProcesses(ids, sizeof(ids), &bytes))
        return found;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (process == nullptr)
            continue;
        HMODULE module = nullptr;
        DWORD needed = 0;
        wchar_t name[MAX_PATH] = L"";
        // The first module is the executable itself, so room for one handle is enough. When this
        // fails the name stays empty and matches nothing.
        if (EnumProcessModules(process, &module, sizeof(module), &needed))
            GetModuleBaseNameW(process, module, name, MAX_PATH);
        CloseHandle(process);
        if (_wcsicmp(name, L"krdx.exe") == 0)
            found.insert(ids[i]);
    }
    return found;
}

TEST(CloudLauncher, StartsTheApplicationInTheModeItIsAskedFor)
{
    const struct {
        const wchar_t *argument;
        VARIANT_BOOL regression;
    } cases[] = {{L"/RVorn", VARIANT_TRUE}, {L"/BVorn", VARIANT_FALSE}};
    const std::wstring launcher = TestProgramFolder() + L"\\..\\launcher\\BRVSTART.exe";
    for (const auto &c : cases) {
        // A child inherits the environment as it stands at launch, so the variable has to be set
        // before the launcher runs.
        SetEnvironmentVariableW(L"QLXDesktopLauncherExtraCommandLineArguments", c.argument);
        const std::set<DWORD> before = ApplicationProcesses();
        ASSERT_EQ(0u, RunProgram(L"\"" + launcher + L"\" -run \"QLXDesktopLauncher.exe\" -object \"-Url=https://space "
                                                    L"--AppName=\\\"QLXTRMB_AP\\\" -tenant=T1"));
        DWORD started = 0;
        for (int i = 0; i < 100 && started == 0; ++i) {
            for (DWORD id : ApplicationProcesses())
                if (before.count(id) == 0)
                    started = id;
            PumpFor(50);
        }
        ASSERT_NE(0u, started);
        HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, started);
        IRunningObjectTable *table = nullptr;
        ASSERT_EQ(S_OK, GetRunningObjectTable(0, &table));
        wchar_t name[64];
        _snwprintf(name, 64, L"Kadrix_PID_%lu", started);
        IMoniker *moniker = nullptr;
        CreateItemMoniker(L"", name, &moniker);
        IUnknown *object = nullptr;
        // The process can be listed before it has registered its object, so the lookup is
        // repeated. For process id 4242 the name is Kadrix_PID_4242.
        for (int i = 0; i < 100 && table->GetObject(moniker, &object) != S_OK; ++i)
            PumpFor(50);
        moniker->Release();
        table->Release();
        ASSERT_NE(nullptr, object);
        IKrdxPtr app(object);
        object->Release();
        _variant_t result;
        ASSERT_EQ(S_OK, app->AppRunCommand(60029, _variant_t(), &result));
        EXPECT_EQ(c.regression, V_BOOL(&result));
        app->AppExit();
        app = nullptr;
        WaitForSingleObject(handle, 10000);
        CloseHandle(handle);
    }
    SetEnvironmentVariableW(L"QLXDesktopLauncherExtraCommandLineArguments", nullptr);
    EXPECT_EQ(2u, RunProgram(L"\"" + launcher + L"\""));
}

} // namespace
