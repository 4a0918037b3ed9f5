/*
 * Loads the recorder library, drives the recorder it exports and compares the log file with the
 * expected lines. The recorder is one object for the whole process, so its log file and its on or
 * off state carry over from test to test; each test therefore sets its own file and deletes any
 * old one first. Some calls go through the virtual table by position, which ties the tests to the
 * order of the virtual functions.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Chronel.h"
#include "ClientLibraries.h"

using namespace makerlibs_test;

namespace {

// As the dispatch add-in finds it: by full path in the client's folder, through its export.
ChronelRecorder *loadRecorder()
{
    std::wstring path = gsClientFolder() + L"Chronel.dll";
    // Loading it again yields the same module, and the handle is never freed, so the recorder
    // stays valid for all tests.
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module)
        return nullptr;
    auto get = reinterpret_cast<PfnGetChronel>(GetProcAddress(module, "GetChronel"));
    return get ? get() : nullptr;
}

// The lines of the log without their time stamps.
std::vector<std::string> logLines(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_EQ(23u, line.find('\t')) << line; // "yyyy-mm-dd hh:mm:ss.mmm"
        // Skips the 23 characters of the stamp and the tab, and drops the carriage return that
        // binary mode leaves at the end. For EndFileSet the line has 24 + 10 + 1 = 35 characters,
        // and 35 - 25 gives 10.
        lines.push_back(line.substr(24, line.size() - 25));
    }
    return lines;
}

// The object starts with the pointer to its virtual table, and the position counts from 0. A
// virtual function inserted earlier in the class would shift the later positions.
void *slot(ChronelRecorder *recorder, int position)
{
    return (*reinterpret_cast<void ***>(recorder))[position];
}

TEST(Chronel, RecordsTheScenariosOfTheCommandsToItsFile)
{
    ChronelRecorder *recorder = loadRecorder();
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder, loadRecorder());
    std::wstring log = gsMakeTempFolder(L"Chronel") + L"bench.log";
    DeleteFileW(log.c_str());
    recorder->SetLogFile(log);
    recorder->SetEnabled(true);

    // The positions the add-in calls, reached by position as its compiler does.
    using IsEnabledFn = bool (*)(ChronelRecorder *);
    using LogFolderFn = void (*)(ChronelRecorder *, std::wstring, std::wstring, std::wstring, int);
    using EndFileSetFn = void (*)(ChronelRecorder *);
    // Calling a member through a plain function pointer works where the object is passed as an
    // ordinary first argument, as on 64-bit Windows.
    EXPECT_TRUE(reinterpret_cast<IsEnabledFn>(slot(recorder, 18))(recorder));
    reinterpret_cast<LogFolderFn>(slot(recorder, 0))(recorder, L"Add new folder through dispatch", L"C:\\Vault\\Parent",
                                                     L"C:\\Vault", 8);

    ChronelRecorder::Paths one{L"C:\\Vault\\a.kdxprt"};
    recorder->LogAddScenario(L"Adding new file through Dispatch", L"C:\\Vault\\a.kdxprt", L"C:\\Vault", L"C:\\Vault", 8, 0);
    recorder->LogDeleteScenario(L"Deleting file through Dispatch", one, L"C:\\Vault", true);
    recorder->LogMoveFolderScenario(L"Moving Local Folder", L"C:\\x", L"C:\\y", L"C:\\Vault", 8);
    recorder->LogMoveFileScenario(L"Moving this file", L"C:\\Vault\\a.kdxprt", L"C:\\Vault\\Sub", L"C:\\Vault", 8, 0);
    recorder->LogRenameScenario(L"Renaming this file", L"C:\\Vault\\a.kdxprt", L"b.kdxprt", L"C:\\Vault", 8);
    // Given as b then a, but expected in the log as a then b, joined by a bar.
    recorder->BeginFileSet({L"C:\\Vault\\b.kdxprt", L"C:\\Vault\\a.kdxprt"}, 1025, 0);
    recorder->LogFileSetScenario(L"Checking out the file through dispatch", one, 1);
    reinterpret_cast<EndFileSetFn>(slot(recorder, 25))(recorder);

    // The list is compared as a whole, so order and number of lines count too. Fields are
    // separated by tabs, and the true passed to LogDeleteScenario appears as 1.
    EXPECT_EQ((std::vector<std::string>{
                  "FolderScenario\tAdd new folder through dispatch\tC:\\Vault\\Parent\tC:\\Vault\t8",
                  "AddScenario\tAdding new file through Dispatch\tC:\\Vault\\a.kdxprt\tC:\\Vault\tC:\\Vault\t8\t0",
                  "DeleteScenario\tDeleting file through Dispatch\tC:\\Vault\\a.kdxprt\tC:\\Vault\t1",
                  "MoveFolderScenario\tMoving Local Folder\tC:\\x\tC:\\y\tC:\\Vault\t8",
                  "MoveFileScenario\tMoving this file\tC:\\Vault\\a.kdxprt\tC:\\Vault\\Sub\tC:\\Vault\t8\t0",
                  "RenameScenario\tRenaming this file\tC:\\Vault\\a.kdxprt\tb.kdxprt\tC:\\Vault\t8",
                  "BeginFileSet\tC:\\Vault\\a.kdxprt|C:\\Vault\\b.kdxprt\t1025\t0",
                  "FileSetScenario\tChecking out the file through dispatch\tC:\\Vault\\a.kdxprt\t1",
                  "EndFileSet",
              }),
              logLines(log));
}

TEST(Chronel, DisabledRecorderWritesNothingAndVaultsCanBeLimited)
{
    ChronelRecorder *recorder = loadRecorder();
    ASSERT_TRUE(recorder);
    std::wstring log = gsMakeTempFolder(L"ChronelOff") + L"bench.log";
    // The file must be gone at the start, or the check at the end would find an old one.
    DeleteFileW(log.c_str());
    recorder->SetLogFile(log);

    recorder->SetEnabled(true);
    EXPECT_TRUE(recorder->IsVaultEnabled(L"C:\\Vault"));
    // Naming one vault limits recording to it: C:\Vault passed before and is refused now. The name
    // matches without regard to case, and an empty path is refused.
    recorder->SetVaultEnabled(L"D:\\Other", true);
    EXPECT_TRUE(recorder->IsVaultEnabled(L"d:\\other"));
    EXPECT_FALSE(recorder->IsVaultEnabled(L"C:\\Vault"));
    EXPECT_FALSE(recorder->IsVaultEnabled(std::wstring()));

    recorder->SetEnabled(false);
    EXPECT_FALSE(recorder->IsEnabled());
    // Switching the recorder off overrides the vault's own setting.
    EXPECT_FALSE(recorder->IsVaultEnabled(L"D:\\Other"));
    recorder->LogText(L"not written");
    // The file must not even exist, so neither setting its name nor enabling the recorder may
    // create it.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(log.c_str()));
    // Switched on again because the recorder outlives this test.
    recorder->SetEnabled(true);
}

} // namespace
