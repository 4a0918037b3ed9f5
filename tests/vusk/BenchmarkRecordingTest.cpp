// What the vault commands hand the benchmark recorder when Chronel.dll is in the client's folder,
// read back from the recorder's file.
#include <gtest/gtest.h>

#include <sstream>

#include "BenchmarkScenarioLoader.h"
#include "SettingsLight.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
// Points the product's Location value at the build's client folder, gets the recorder out of
// Chronel.dll and lets it write to a log beside the vault. Tests run commands and compare the log
// through Lines.
class BenchmarkRecordingTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        // The client's folder of this build holds Chronel.dll.
        wchar_t exe[MAX_PATH] = {};
        // The last two path parts are replaced: a program at C:\x\bin\tests.exe gives
        // C:\x\client\.
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring bin(exe);
        bin = bin.substr(0, bin.rfind(L'\\'));
        std::wstring client = bin.substr(0, bin.rfind(L'\\') + 1) + L"client\\";
        // The size is in bytes and includes the terminating null, as REG_SZ data requires.
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, gszProductKey, L"Location", REG_SZ, client.c_str(),
                        DWORD((client.size() + 1) * sizeof(wchar_t)));
        // GetModuleHandleW below finds only a DLL that is already loaded, so the loader has to
        // come first, and the Location value before the loader.
        BenchmarkScenarioLoader loader;
        auto get = reinterpret_cast<PfnGetChronel>(GetProcAddress(GetModuleHandleW(L"Chronel.dll"), "GetChronel"));
        ASSERT_TRUE(get);
        mRecorder = get();
        mLog = mRoot + L"_chronel.log";
        // A log left by an earlier run would add its lines to this test's.
        DeleteFileW(mLog.c_str());
        mRecorder->SetLogFile(mLog);
        mRecorder->SetEnabled(true);
        // The file is added directly to the vault, not by a command, so it leaves no line in the
        // log although the recorder is already on.
        AddFile(L"Proj\\a.txt", "a");
    }
    void TearDown() override
    {
        // The recorder belongs to the DLL and not to the fixture, so it is switched off before its
        // log is deleted.
        mRecorder->SetEnabled(false);
        DeleteFileW(mLog.c_str());
        VaultCommandTest::TearDown();
    }
    // The recorded lines without their time.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        // No log means that nothing was recorded, which is a valid answer and not an error.
        if (GetFileAttributesW(mLog.c_str()) == INVALID_FILE_ATTRIBUTES)
            return lines;
        std::istringstream text(ReadLocal(mLog));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Everything up to the first tab is the time. In a line without a tab, find gives
            // npos, and npos + 1 wraps to 0, so the whole line is kept.
            lines.push_back(line.substr(line.find('\t') + 1));
        }
        // Each call consumes the log, so a second call returns only what was recorded since the
        // first.
        DeleteFileW(mLog.c_str());
        return lines;
    }

    ChronelRecorder *mRecorder = nullptr;
    std::wstring mLog;
};
} // namespace

TEST_F(BenchmarkRecordingTest, CheckOutAndCheckInAreRecorded)
{
    const std::wstring path = Path(L"Proj\\a.txt");
    // Each wide character is cut to one byte, which keeps the path intact only while it is plain
    // ASCII.
    const std::string p(path.begin(), path.end());
    UiDriver ui;
    // The two check-ins differ only in the last argument: true is recorded as 104 and false as 40.
    // Only the check-outs write a scenario line inside their file set.
    Run({LockRec(path), UnlockRec(path, L"c", true), LockRec(path), UnlockRec(path, L"c", false)});
    EXPECT_EQ((std::vector<std::string>{"BeginFileSet\t" + p + "\t0\t0",
                                        "FileSetScenario\tChecking out the file through dispatch\t" + p + "\t1",
                                        "EndFileSet", "BeginFileSet\t" + p + "\t104\t0", "EndFileSet",
                                        "BeginFileSet\t" + p + "\t0\t0",
                                        "FileSetScenario\tChecking out the file through dispatch\t" + p + "\t1",
                                        "EndFileSet", "BeginFileSet\t" + p + "\t40\t0", "EndFileSet"}),
              Lines());
}

// Enabling recording for another vault leaves this one out. Its check-out then writes nothing,
// while the check-in still writes its file set.
TEST_F(BenchmarkRecordingTest, CheckOutsOfAVaultNotRecordedAreLeftOut)
{
    const std::wstring path = Path(L"Proj\\a.txt");
    mRecorder->SetVaultEnabled(L"C:\\another vault", true);
    UiDriver ui;
    Run({LockRec(path), UnlockRec(path, L"c", false)});
    const std::string p(path.begin(), path.end());
    EXPECT_EQ((std::vector<std::string>{"BeginFileSet\t" + p + "\t40\t0", "EndFileSet"}), Lines());
    // The list of vaults is kept in the recorder, which outlives this test, so its own vault is
    // turned on again.
    mRecorder->SetVaultEnabled(mRoot, true);
}

// With the recorder off the log stays empty, yet the commands do their work: the new folder must
// exist afterwards.
TEST_F(BenchmarkRecordingTest, ADisabledRecorderIsAskedNothingElse)
{
    mRecorder->SetEnabled(false);
    Folder(L"Proj");
    UiDriver ui;
    Run({LockRec(Path(L"Proj\\a.txt")), UnlockRec(Path(L"Proj\\a.txt"), L"c", false), CreateFolderRec(Path(L"Proj\\New"))});
    EXPECT_TRUE(Lines().empty());
    CComPtr<IZemFolder> created;
    EXPECT_EQ(S_OK, mVault->LookUpFolderByPath(CComBSTR(Path(L"Proj\\New").c_str()), &created));
}

// The folder line names the parent, Proj, and not the folder New made in it, whereas the delete
// line names the deleted file itself. Both carry the vault's root as a separate field.
TEST_F(BenchmarkRecordingTest, VaultFolderAndDeleteScenarios)
{
    Folder(L"Proj");
    UiDriver ui;
    Run({CreateFolderRec(Path(L"Proj\\New")), DeleteRec(Path(L"Proj\\a.txt"), true)});
    const std::string root(mRoot.begin(), mRoot.end());
    EXPECT_EQ((std::vector<std::string>{
                  "FolderScenario\tAdd new folder through dispatch\t" + root + "\\Proj\t" + root + "\t8",
                  "DeleteScenario\tDeleting file through Dispatch\t" + root + "\\Proj\\a.txt\t" + root + "\t1"}),
              Lines());
}

TEST_F(BenchmarkRecordingTest, ACheckOutKeptBeforeAStateChangeIsRecordedAndRefreshes)
{
    const std::wstring path = Path(L"Proj\\a.txt");
    const std::string p(path.begin(), path.end());
    CComPtr<IZemFile> file;
    mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file);
    // This check-out goes straight to the vault, so the lines expected below can come only from
    // the command that finds the file already held by the user.
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    mRecorder->SetVaultEnabled(mRoot, true);
    // The flag must be set before Run, since it makes the check-out command keep the user's own
    // check-out instead of treating it as an error.
    f.mRun.mbBeforeEvent = true;
    UiDriver ui;
    Run({LockRec(path)});
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
    EXPECT_EQ((std::vector<std::string>{"BeginFileSet\t" + p + "\t0\t0",
                                        "FileSetScenario\tChecking out the file through dispatch\t" + p + "\t1",
                                        "EndFileSet"}),
              Lines());
}
