#include "RunJournalTesting.h"
#include <gtest/gtest.h>
#include <string>

bool runNoted(const CString &run)
{
    HKEY handle = nullptr;
    bool found = RegOpenKeyExW(HKEY_CURRENT_USER, CString(RunJournal::kRoot) + L"\\" + run, 0, KEY_READ, &handle)
        == ERROR_SUCCESS;
    if (found)
        RegCloseKey(handle);
    return found;
}

CString deadRun()
{
    return RunJournal::gsRunName(GetCurrentProcessId(), FILETIME{1, 0});
}

void moveRun(const CString &from, const CString &to)
{
    HKEY runs = nullptr, moved = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, RunJournal::kRoot, 0, KEY_ALL_ACCESS, &runs));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(runs, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &moved, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCopyTreeW(runs, from, moved));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(runs, from));
    RegCloseKey(moved);
    RegCloseKey(runs);
}

void abandonRun(const CString &run)
{
    moveRun(run, deadRun());
}

void abandonCurrentRun()
{
    abandonRun(RunJournal::gsCurrentRunName());
}


// A process of this program that never runs a line: a stand-in for an application left running.
PROCESS_INFORMATION startIdleProcess()
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION created = {};
    EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                               &created));
    CloseHandle(created.hThread);
    return created;
}
