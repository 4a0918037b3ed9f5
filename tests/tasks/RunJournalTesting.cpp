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

std::vector<std::wstring> subkeysOf(const std::wstring &path)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    DWORD length = 256;
    for (DWORD index = 0; RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = 256)
        names.push_back(name);
    RegCloseKey(key);
    return names;
}
