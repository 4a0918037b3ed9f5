#include "ClientProcess.h"
#include "VaultFixture.h"
#include "VaultFolder.h"
#include "ClientOutput.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>

namespace {

std::wstring FromUtf8(const std::string &bytes)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// The system's code and text for the last error of a call.
std::wstring LastErrorText()
{
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    SetErrorInfo(0, nullptr);
    return ClientOutput::Result(hr);
}

// What is in the pipe now, without waiting for more.
std::string WaitingOutput(HANDLE readEnd)
{
    DWORD available = 0;
    std::string bytes;
    if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available) {
        bytes.resize(available);
        DWORD n = 0;
        ReadFile(readEnd, bytes.data(), available, &n, nullptr);
        bytes.resize(n);
    }
    return bytes;
}

// Starts the command with its output and errors into a new pipe, whose end to read it hands back.
// A start that fails leaves no process, and says why in reason with what the program wrote before
// it ended: Wine's loader says there why it could not start a program.
bool Start(std::wstring command, PROCESS_INFORMATION &process, HANDLE &readEnd, std::wstring &reason)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        reason = L"no pipe for its output: " + LastErrorText();
        readEnd = nullptr;
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (!started)
        reason = LastErrorText();
    CloseHandle(writeEnd);
    if (!started) {
        reason += L"; it wrote \"" + FromUtf8(WaitingOutput(readEnd)) + L"\"";
        CloseHandle(readEnd);
        readEnd = nullptr;
    }
    return started;
}

std::string ReadToEnd(HANDLE readEnd)
{
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n)
        bytes.append(buffer, n);
    return bytes;
}

// The program's exit code once it has ended, or ~0 with a failure of the test.
unsigned long ExitCodeAtEnd(HANDLE process, const std::wstring &program)
{
    DWORD code = ~0ul;
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0)
        ADD_FAILURE() << "The end of " << program << " could not be awaited: " << LastErrorText();
    else if (!GetExitCodeProcess(process, &code))
        ADD_FAILURE() << "The exit code of " << program << " could not be read: " << LastErrorText();
    return code;
}

} // namespace

std::wstring TestFolder()
{
    wchar_t path[MAX_PATH];
    std::wstring folder(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

ClientRun RunProgram(const std::wstring &program, const std::wstring &arguments)
{
    // A start that failed ran nothing of the program, and a start under Wine fails now and then
    // on a busy machine: it is tried again a few times, and each failed one is told.
    constexpr int kStartAttempts = 3;
    ClientRun run{~0ul, L""};
    PROCESS_INFORMATION process{};
    HANDLE readEnd = nullptr;
    std::wstring failedStarts;
    for (int attempt = 1; !readEnd && attempt <= kStartAttempts; ++attempt) {
        std::wstring reason;
        if (!Start(L"\"" + program + L"\" " + arguments, process, readEnd, reason))
            failedStarts += L"\n  start " + std::to_wstring(attempt) + L": " + reason;
    }
    if (!readEnd) {
        ADD_FAILURE() << program << " did not start:" << failedStarts;
        return run;
    }
    if (!failedStarts.empty())
        std::printf("%s\n", (testing::Message() << program << " started only again:" << failedStarts).GetString().c_str());
    std::string bytes = ReadToEnd(readEnd);
    CloseHandle(readEnd);
    run.exitCode = ExitCodeAtEnd(process.hProcess, program);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.output = FromUtf8(bytes);
    // Standard output is in text mode: compare lines by their text.
    run.output.erase(std::remove(run.output.begin(), run.output.end(), L'\r'), run.output.end());
    return run;
}

ClientRun RunVaultClient(const std::wstring &arguments)
{
    return RunProgram(TestFolder() + L"vaultclient.exe", arguments);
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
