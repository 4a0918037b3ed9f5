/*
 * Starts this same executable again with a filter that picks one test. The caller gets a process
 * handle, which glEndCode waits on and closes, so it takes each handle only once. Running a test
 * does both in turn.
 */
#include "OwnProcess.h"
#include <string>

HANDLE ghStartTestInOwnProcess(const wchar_t *test, const wchar_t *debug, DWORD *processId)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test;
    wchar_t ownDebug[256] = L"";
    bool hadDebug = GetEnvironmentVariableW(L"WINEDEBUG", ownDebug, 256) > 0;
    // The child inherits this process's environment, so the value is set here around the creation
    // and then put back; null removes the variable.
    if (debug)
        SetEnvironmentVariableW(L"WINEDEBUG", debug);
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION created = {};
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created);
    if (debug)
        SetEnvironmentVariableW(L"WINEDEBUG", hadDebug ? ownDebug : nullptr);
    if (!started)
        return nullptr;
    CloseHandle(created.hThread);
    if (processId)
        *processId = created.dwProcessId;
    return created.hProcess;
}

DWORD glRunTestInOwnProcess(const wchar_t *test, const wchar_t *debug, DWORD *processId)
{
    HANDLE process = ghStartTestInOwnProcess(test, debug, processId);
    if (!process)
        return GetLastError() ? GetLastError() : 1;
    return glEndCode(process);
}

DWORD glEndCode(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    // Stays 1 if the exit code can't be read, so that this doesn't pass for success.
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}
