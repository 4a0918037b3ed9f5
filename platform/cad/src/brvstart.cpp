// BRVSTART.exe: the cloud launcher's start program. Like the real launcher it starts the CAD
// application on the tenant's behalf and ends: the application's regression mode comes from the
// environment variable QLXDesktopLauncherExtraCommandLineArguments ("/RVorn" or "/BVorn").
//   BRVSTART.exe -run "QLXDesktopLauncher.exe" -object "-Url=... -tenant=... -3DRegistryURL=..."
#include <windows.h>

#include <string>

namespace {

std::wstring ReadMachineText(const std::wstring &key, const wchar_t *name)
{
    wchar_t value[MAX_PATH * 2];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// The application's program as its class registers it.
std::wstring ApplicationProgram()
{
    const std::wstring clsid = ReadMachineText(L"SOFTWARE\\Classes\\Krdx.Application\\CLSID", nullptr);
    return clsid.empty() ? std::wstring()
                         : ReadMachineText(L"SOFTWARE\\Classes\\CLSID\\" + clsid + L"\\LocalServer32", nullptr);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    bool run = false, object = false;
    for (int i = 1; i < argc; ++i) {
        run = run || (_wcsicmp(argv[i], L"-run") == 0 && i + 1 < argc);
        object = object || (_wcsicmp(argv[i], L"-object") == 0 && i + 1 < argc);
    }
    if (!run || !object) {
        fwprintf(stderr, L"usage: BRVSTART.exe -run PROGRAM -object ARGUMENTS\n");
        return 2;
    }
    wchar_t extra[64] = L"";
    GetEnvironmentVariableW(L"QLXDesktopLauncherExtraCommandLineArguments", extra, ARRAYSIZE(extra));
    const std::wstring program = ApplicationProgram();
    if (program.empty()) {
        fwprintf(stderr, L"The CAD application is not installed.\n");
        return 1;
    }
    std::wstring commandLine = program + (_wcsnicmp(extra, L"/R", 2) == 0 ? L" /R" : L" /B");
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINIMIZED;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fwprintf(stderr, L"The CAD application could not be started (%lu).\n", GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
