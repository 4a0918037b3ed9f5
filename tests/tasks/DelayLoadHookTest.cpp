#include "PrivateMachineKey.h"
#include <DelayLoadHook.h>
#include <Lexmund.h>
#include <gtest/gtest.h>
#include <string>

namespace
{
constexpr DWORD kModuleNotFound = VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND);
// Set in a child run of this program: the mode of the missing-library case it carries out.
constexpr wchar_t kChildVariable[] = L"HARNOCK_DELAYLOAD_CHILD";

std::wstring modulePath(HMODULE module)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.rfind(L'\\') + 1);
}

// A fresh folder below the temporary folder.
std::wstring makeTempFolder(const wchar_t *name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

HMODULE preLoad(const char *library)
{
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.szDll = library;
    return reinterpret_cast<HMODULE>(DelayLoadHook(dliNotePreLoadLibrary, &info));
}

// Restores the build's client folder after a test that points elsewhere.
class DelayLoadHookTest : public testing::Test
{
protected:
    void TearDown() override { gvSetClientLocation(gsBuildClientFolder().c_str()); }
};
} // namespace

TEST_F(DelayLoadHookTest, LeavesOtherNotificationsAndLibrariesToTheStandardRoutine)
{
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.szDll = "Lexmund.dll";
    for (unsigned notification : {dliStartProcessing, dliNotePreGetProcAddress, dliFailLoadLib, dliFailGetProc,
                                  dliNoteEndProcessing})
        EXPECT_EQ(nullptr, DelayLoadHook(notification, &info)) << notification;

    for (const char *library : {"Quibbet.dll", "Trellicon.dll", "Lexmund", "Lexmund.dll.old", "xRigmarel.dll",
                                "kernel32.dll"})
        EXPECT_EQ(nullptr, preLoad(library)) << library;
}

TEST_F(DelayLoadHookTest, LoadsBothLibrariesByFullPathFromTheClientFolder)
{
    std::wstring client = makeTempFolder(L"harnock-client-");
    std::wstring lexmund = gsBuildClientFolder() + L"Lexmund.dll";
    ASSERT_TRUE(CopyFileW(lexmund.c_str(), (client + L"Lexmund.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(lexmund.c_str(), (client + L"Rigmarel.dll").c_str(), FALSE));
    // The folder as the installer may write it, without the closing backslash.
    gvSetClientLocation(client.substr(0, client.size() - 1).c_str());

    struct
    {
        const char *asked;
        const wchar_t *loaded;
    } const cases[] = {
        {"Lexmund.dll", L"Lexmund.dll"},   {"LEXMUND.DLL", L"Lexmund.dll"},   {"lexMund.Dll", L"Lexmund.dll"},
        {"Rigmarel.dll", L"Rigmarel.dll"}, {"RIGMAREL.dll", L"Rigmarel.dll"},
    };
    for (const auto &test : cases)
    {
        SCOPED_TRACE(test.asked);
        HMODULE module = preLoad(test.asked);
        ASSERT_NE(nullptr, module);
        EXPECT_EQ(client + test.loaded, modulePath(module));
        FreeLibrary(module);
    }
    DeleteFileW((client + L"Lexmund.dll").c_str());
    DeleteFileW((client + L"Rigmarel.dll").c_str());
    RemoveDirectoryW(client.c_str());
}

TEST_F(DelayLoadHookTest, TheDelayLoadRoutineBindsLexmundFromTheClientFolder)
{
    EXPECT_STREQ(L"Converted Files", TSS_internal(113, L"TS", L"Harnock", L"Converted Files"));
    HMODULE lexmund = GetModuleHandleW(L"Lexmund.dll");
    ASSERT_NE(nullptr, lexmund);
    EXPECT_EQ(gsBuildClientFolder() + L"Lexmund.dll", modulePath(lexmund));
}

// This program runs the child case below again with a Lexmund.dll planted in its working folder
// and on its PATH. Its client folder lacks the library (mode "missing") or is not set at all
// (mode "unset"): the hook must raise the routine's missing-module exception rather than let the
// routine search for the bare name and bind the planted library.
TEST_F(DelayLoadHookTest, NeverFallsBackToTheBareLibraryName)
{
    std::wstring planted = makeTempFolder(L"harnock-plant-");
    ASSERT_TRUE(CopyFileW((gsBuildClientFolder() + L"Lexmund.dll").c_str(), (planted + L"Lexmund.dll").c_str(), FALSE));
    wchar_t path[4096];
    DWORD pathLength = GetEnvironmentVariableW(L"PATH", path, 4096);
    SetEnvironmentVariableW(L"PATH", (planted + L";" + std::wstring(path, pathLength)).c_str());

    std::wstring program = modulePath(nullptr);
    for (const wchar_t *mode : {L"missing", L"unset"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(mode)));
        SetEnvironmentVariableW(kChildVariable, mode);
        std::wstring command = L"\"" + program + L"\" --gtest_filter=DelayLoadHookChild.*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   planted.c_str(), &startup, &process))
            << "error " << GetLastError();
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        EXPECT_EQ(kModuleNotFound, exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(kChildVariable, nullptr);
    SetEnvironmentVariableW(L"PATH", std::wstring(path, pathLength).c_str());
    DeleteFileW((planted + L"Lexmund.dll").c_str());
    RemoveDirectoryW(planted.c_str());
}

namespace
{
LONG WINAPI exitWithExceptionCode(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD &record = *exception->ExceptionRecord;
    // The routine's exception carries the delay-load information of the library asked for.
    bool lexmund = record.NumberParameters == 1 &&
                   lstrcmpiA(reinterpret_cast<PDelayLoadInfo>(record.ExceptionInformation[0])->szDll,
                             "Lexmund.dll") == 0;
    ExitProcess(lexmund ? record.ExceptionCode : 1);
}
} // namespace

TEST(DelayLoadHookChild, RaisesWhenTheClientFolderLacksTheLibrary)
{
    wchar_t mode[16];
    if (!GetEnvironmentVariableW(kChildVariable, mode, 16))
        GTEST_SKIP() << "runs only as the child of NeverFallsBackToTheBareLibraryName";
    if (wcscmp(mode, L"unset") == 0)
        gvSetClientLocation(nullptr);
    else
        gvSetClientLocation(folderOf(modulePath(nullptr)).append(L"no-client\\").c_str());
    SetUnhandledExceptionFilter(exitWithExceptionCode);

    TSS_internal(113, L"TS", L"Harnock", L"Converted Files");
    ADD_FAILURE() << "a library was bound from " << testing::PrintToString(modulePath(GetModuleHandleW(L"Lexmund.dll")));
}
