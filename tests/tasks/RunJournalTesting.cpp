/*
 * Helpers that let tests inspect and rearrange run journals, kept as registry keys under
 * HKEY_CURRENT_USER, and find files left on disk. To fake a killed host, the current run's name
 * goes to abandonRun, which asks deadRun for a target name and has moveRun shift the whole key
 * there. The lookups return an empty list when nothing can be opened or found. The handles they
 * open are closed before they return, except the process handle from startIdleProcess.
 */
#include "RunJournalTesting.h"
#include <KeptCopy.h>
#include <regex>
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
    // The process id is real, but the creation time is 100 ns after the start of 1601, so the pair
    // matches no live process.
    return RunJournal::gsRunName(GetCurrentProcessId(), FILETIME{1, 0});
}

void moveRun(const CString &from, const CString &to)
{
    HKEY runs = nullptr, moved = nullptr;
    // ASSERT_EQ returns from this function only, so a caller carries on after a fatal failure
    // here.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, RunJournal::kRoot, 0, KEY_ALL_ACCESS, &runs));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(runs, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &moved, nullptr));
    // The copy has to come before the delete, which removes the source key itself with its values
    // and subkeys. A target key that already exists is opened, so the copied notes are added to
    // what it holds.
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
    // The program path is quoted because it may contain spaces and no separate application name is
    // passed. CreateProcessW may write to the command line, so it gets the string's own buffer.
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
    // The call overwrites length with the name's length, so it is reset to the full buffer size
    // before the next one. 256 holds the longest key name, 255 characters, and its terminator.
    for (DWORD index = 0; RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = 256)
        names.push_back(name);
    RegCloseKey(key);
    return names;
}

std::vector<std::wstring> setAsideBeside(const std::wstring &path)
{
    // Without a backslash, npos + 1 wraps to 0 and the folder is empty. A dot in the folder part,
    // or one that starts the file name, begins no extension: in C:\a.b\part, name is 7 and dot is
    // 4, so the extension is empty.
    size_t name = path.rfind(L'\\') + 1, dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot <= name)
        dot = path.size();
    std::wstring stem = path.substr(0, dot), extension = path.substr(dot), folder = path.substr(0, name);
    // A trailing number is accepted from 2 to 99 without a leading zero; " 1" and " 02" do not
    // match.
    const std::wregex form(L" \\(set aside \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2} UTC( [2-9]| [1-9]\\d)?\\)");
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((stem + L" (set aside *)" + extension).c_str(), &entry);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &entry)) {
        std::wstring candidate = folder + entry.cFileName;
        // The search pattern accepts any text after "set aside", so the part between stem and
        // extension is checked again. The size test comes first because the subtractions below are
        // unsigned and would wrap for a shorter name.
        if (candidate.size() > stem.size() + extension.size()
            && candidate.compare(candidate.size() - extension.size(), extension.size(), extension) == 0
            && std::regex_match(candidate.substr(stem.size(), candidate.size() - stem.size() - extension.size()), form))
            found.push_back(candidate);
    }
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    return found;
}

// The kept copies in the task add-in's folder for them.
std::vector<std::wstring> keptCopies()
{
    std::wstring folder = KeptCopy::msFolder().GetString();
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\hrk*.tmp").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        paths.push_back(folder + L"\\" + found.cFileName);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    return paths;
}
