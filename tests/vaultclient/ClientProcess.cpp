#include "ClientProcess.h"
#include "VaultFixture.h"
#include "VaultFolder.h"
#include <windows.h>
#include <algorithm>

namespace {

std::wstring TestFolder()
{
    wchar_t path[MAX_PATH];
    std::wstring folder(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring FromUtf8(const std::string &bytes)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

} // namespace

ClientRun RunVaultClient(const std::wstring &arguments)
{
    ClientRun run{~0ul, L""};
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    std::wstring command = L"\"" + TestFolder() + L"vaultclient.exe\" " + arguments;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        std::string bytes;
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n)
            bytes.append(buffer, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        run.output = FromUtf8(bytes);
        // Standard output is in text mode: compare lines by their text.
        run.output.erase(std::remove(run.output.begin(), run.output.end(), L'\r'), run.output.end());
    }
    CloseHandle(readEnd);
    return run;
}

void VaultFolderTest::SetUp()
{
    static int number = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    mName = mPrefix + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++number);
    mFolder = VaultFolderPath(std::wstring(temp) + mName);
    RemoveTree(mFolder);
}

void VaultFolderTest::TearDown()
{
    RemoveTree(mFolder);
    std::wstring key = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + mName;
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}
