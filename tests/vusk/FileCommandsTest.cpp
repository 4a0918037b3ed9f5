// The file and folder commands on real files in the prefix and on the stand-in vault.
#include <gtest/gtest.h>

#include "CmdCopyFile.h"
#include "Registry.h"
#include "SettingsLight.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
// Adds a directory on disk, outside the vault, to the vault fixture, so that commands can be given
// paths of both sorts.
class FileCommandsTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        // A sibling of the vault's root, not a folder in it: a root of C:\v would give C:\v_local.
        // The path begins with the same characters as the root, so a command has to look at whole
        // path parts to tell the two apart. The base SetUp must have run, since it is what makes
        // mRoot usable.
        mLocal = mRoot + L"_local";
        CreateDirectoryW(mLocal.c_str(), nullptr);
    }
    void TearDown() override
    {
        RemoveTree(mLocal);
        VaultCommandTest::TearDown();
    }
    std::wstring Local(const std::wstring &name) const { return mLocal + L"\\" + name; }
    // Creates the file, or replaces one of that name, and returns its full path. A name such as
    // out\a.txt needs its folder to exist already.
    std::wstring WriteOutside(const std::wstring &name, const std::string &text)
    {
        std::wstring path = Local(name);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
        CloseHandle(h);
        return path;
    }
    // Looks the file up afresh on each call. The result code is dropped and a failed lookup is
    // told by the null pointer, so callers use the result as a yes or no.
    CComPtr<IZemFile> VaultFile(const std::wstring &relative)
    {
        CComPtr<IZemFile> file;
        mVault->LookUpFileByPath(CComBSTR(Path(relative).c_str()), nullptr, &file);
        return file;
    }

    std::wstring mLocal;
};
} // namespace

TEST_F(FileCommandsTest, LocalCopyKeepsTheNameBehindABackslashAndOverwrites)
{
    std::wstring source = WriteOutside(L"a.txt", "new");
    CreateDirectoryW(Local(L"out").c_str(), nullptr);
    // Same name as the source but other contents, so reading "new" afterwards proves that the file
    // was replaced.
    WriteOutside(L"out\\a.txt", "old");
    UiDriver ui;
    Run({CopyRec(source, Local(L"out\\"))});
    EXPECT_EQ("new", ReadLocal(Local(L"out\\a.txt")));
    // Also set for a copy that stays entirely on disk.
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
}

TEST_F(FileCommandsTest, BareCopyTargetIsTheCurrentDirectory)
{
    std::wstring source = WriteOutside(L"a.txt", "x");
    CreateDirectoryW(Local(L"cwd").c_str(), nullptr);
    wchar_t saved[MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the checks. Windows does not remove a directory that is some process's current one, so the
    // cleanup depends on it too.
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(Local(L"cwd").c_str());
    UiDriver ui;
    Run({CopyRec(source, L"copy.txt")});
    SetCurrentDirectoryW(saved);
    EXPECT_EQ("x", ReadLocal(Local(L"cwd\\copy.txt")));
    // The bare name must not be taken as relative to the source's folder.
    EXPECT_FALSE(Exists(Local(L"copy.txt")));
}

TEST_F(FileCommandsTest, CopyIntoAVaultFolderAddsTheFile)
{
    Folder(L"Export");
    std::wstring source = WriteOutside(L"a.txt", "x");
    UiDriver ui;
    Run({CopyRec(source, Path(L"Export\\b.txt"))});
    EXPECT_TRUE(VaultFile(L"Export\\b.txt"));
}

TEST_F(FileCommandsTest, FailedCopiesSayWhy)
{
    Folder(L"Export");
    UiDriver ui;
    // One answer is queued for each of the four message boxes expected below.
    for (int i = 0; i < 4; i++)
        ui.OnMessageBox(IDOK);
    std::wstring missing = Local(L"missing.txt"), source = WriteOutside(L"a.txt", "x");
    // A target folder that is not there is named; a missing source is named even then.
    Run({CopyRec(missing, Local(L"x.txt")), CopyRec(missing, Path(L"Export\\x.txt")),
         CopyRec(source, Local(L"none\\x.txt")), CopyRec(missing, Local(L"none\\x.txt"))});
    // Asserted, since the lines below index the boxes in the order of the commands.
    ASSERT_EQ(4u, ui.MessageBoxes().size());
    // A position of 0 means that the text starts this way; what follows the line break is left out
    // of the comparison.
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error copying file : " + missing + L"\n"));
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
    EXPECT_EQ(UINT(MB_ICONWARNING), ui.MessageBoxes()[0].icon);
    // A copy into the vault has its own wording, with a cause and without a path in the first
    // line.
    EXPECT_EQ(0u, ui.MessageBoxes()[1].text.find(L"Error copying file\nCause:"));
    EXPECT_EQ(0u, ui.MessageBoxes()[2].text.find(L"Error copying file : " + Local(L"none\\x.txt") + L"\n"));
    EXPECT_EQ(0u, ui.MessageBoxes()[3].text.find(L"Error copying file : " + missing + L"\n"));
    // Set although none of the four copies succeeded.
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
}

TEST_F(FileCommandsTest, ACopyWhoseDestinationCannotBeLookedUpFailsQuietly)
{
    std::wstring source = WriteOutside(L"a.txt", "x");
    Folder(L"Export");
    // Set after Folder() has prepared the target, so that the failure meets the command's own
    // lookup of the destination folder.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"LookUpFolderByPath"), E_FAIL, 1));
    UiDriver ui;
    f.mvAdd(CopyRec(source, Path(L"Export\\b.txt")));
    // Executed directly, because the return value is the only sign of this failure: no message
    // appears and no file arrives.
    EXPECT_FALSE(f.mAction.mCommands.GetHead()->mbExecute(f.mRun));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_FALSE(VaultFile(L"Export\\b.txt"));
}

// Only a DWORD of 0 switches the setting off. A missing value, any other number such as 5, and a
// string holding "0" all read as true.
TEST_F(FileCommandsTest, ClearDuplicateVarsSwitch)
{
    const std::wstring key = std::wstring(gszProductKey) + L"\\Namespace";
    const struct
    {
        const wchar_t *type; // null: no value
        DWORD data;
        bool expected;
    } cases[] = {{nullptr, 0, true}, {L"dword", 0, false}, {L"dword", 5, true}, {L"string", 0, true}};
    for (const auto &c : cases) {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &h, nullptr));
        // Clears a value left from before, so that the case without a value really has none.
        RegDeleteValueW(h, L"ClearDuplicateVarsForDispatch");
        // The type is tested for null first, as wcscmp needs a string. The text case stores 4
        // bytes: the character 0 and its terminator, two bytes each.
        if (c.type && !wcscmp(c.type, L"dword"))
            RegSetValueExW(h, L"ClearDuplicateVarsForDispatch", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&c.data), 4);
        else if (c.type)
            RegSetValueExW(h, L"ClearDuplicateVarsForDispatch", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"0"), 4);
        EXPECT_EQ(c.expected, gbReadClearDuplicateVars()) << (c.type ? c.type : L"none") << " " << c.data;
        // Removed again so that other tests do not read the setting.
        RegDeleteValueW(h, L"ClearDuplicateVarsForDispatch");
        RegCloseKey(h);
    }
}

TEST_F(FileCommandsTest, LocalMoveAndRename)
{
    WriteOutside(L"a.txt", "x");
    CreateDirectoryW(Local(L"sub").c_str(), nullptr);
    UiDriver ui;
    // The same name in another case in the same folder: nothing to do.
    Run({MoveRec(Local(L"a.txt"), Local(L"A.TXT"))});
    EXPECT_TRUE(Exists(Local(L"a.txt")));
    // This is the check that tells: Windows finds a.txt under either spelling, so the file would
    // seem to be there even after a rename.
    EXPECT_FALSE(f.mAction.mbRefreshNeeded);
    Run({MoveRec(Local(L"a.txt"), Local(L"sub\\b.txt"))});
    EXPECT_EQ("x", ReadLocal(Local(L"sub\\b.txt")));
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
}

TEST_F(FileCommandsTest, ABareMoveWithoutACurrentFolderStaysInTheCurrentDirectory)
{
    WriteOutside(L"a.txt", "x");
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(mLocal.c_str());
    // An id meant to belong to no folder, so the run has no current folder to put in front of the
    // bare names.
    f.mRun.mlFolderId = 987654;
    UiDriver ui;
    Run({MoveRec(L"a.txt", L"b.txt")});
    // Put back before the checks, so that the cleanup can remove mLocal.
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ("x", ReadLocal(Local(L"b.txt")));
}

TEST_F(FileCommandsTest, VaultRenameAndMove)
{
    AddFile(L"Proj\\a.txt", "a");
    Folder(L"Other");
    UiDriver ui;
    Run({MoveRec(Path(L"Proj\\a.txt"), Path(L"Other\\b.txt"))});
    EXPECT_FALSE(VaultFile(L"Proj\\a.txt"));
    // A new name in the old folder would mean that the rename was done but not the move.
    EXPECT_FALSE(VaultFile(L"Proj\\b.txt"));
    EXPECT_TRUE(VaultFile(L"Other\\b.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(FileCommandsTest, MoveBetweenVaultAndDiskIsRefused)
{
    AddFile(L"Proj\\a.txt", "a");
    WriteOutside(L"c.txt", "c");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    // Tried in both directions, and each attempt gets a message of its own. The sources must still
    // be there afterwards.
    Run({MoveRec(Path(L"Proj\\a.txt"), Local(L"a.txt")), MoveRec(Local(L"c.txt"), Path(L"Proj\\c.txt"))});
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error moving/renaming file", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Error moving/renaming file", ui.MessageBoxes()[1].text);
    EXPECT_TRUE(VaultFile(L"Proj\\a.txt"));
    EXPECT_TRUE(Exists(Local(L"c.txt")));
}

TEST_F(FileCommandsTest, VaultRenameOntoAnExistingNameFailsWithTheVaultsCause)
{
    AddFile(L"Proj\\a.txt", "a");
    AddFile(L"Proj\\b.txt", "b");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    // The target is a bare name, and it meets the b.txt that already stands in the source's
    // folder.
    Run({MoveRec(Path(L"Proj\\a.txt"), L"b.txt")});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error moving/renaming file\nCause:"));
    EXPECT_TRUE(VaultFile(L"Proj\\a.txt"));
}

TEST_F(FileCommandsTest, MoveFolderOnDisk)
{
    CreateDirectoryW(Local(L"d1").c_str(), nullptr);
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    // The first move succeeds without a message, so the single box belongs to the second, whose
    // source does not exist.
    Run({MoveFolderRec(Local(L"d1"), Local(L"d2")), MoveFolderRec(Local(L"none"), Local(L"d3"))});
    EXPECT_TRUE(Exists(Local(L"d2")));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error moving/renaming folder", ui.MessageBoxes()[0].text);
    // Unlike a file move on disk, a folder move on disk leaves this flag unset.
    EXPECT_FALSE(f.mAction.mbRefreshNeeded);
}

TEST_F(FileCommandsTest, DeleteOnDiskAndFromTheVault)
{
    std::wstring local = WriteOutside(L"ro.txt", "x");
    // DeleteFile refuses a read-only file, so the command has to clear the attribute for the
    // delete to succeed.
    SetFileAttributesW(local.c_str(), FILE_ATTRIBUTE_READONLY);
    AddFile(L"Proj\\a.txt", "a");
    UiDriver ui;
    // Not in the vault: fails silently.
    Run({DeleteRec(local, false), DeleteRec(Local(L"other.txt"), true), DeleteRec(Path(L"Proj\\a.txt"), true)});
    EXPECT_FALSE(Exists(local));
    EXPECT_FALSE(VaultFile(L"Proj\\a.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A file that is not there fails the delete without a word, on disk as in the vault.
TEST_F(FileCommandsTest, DeletingWhatIsNotThereFailsSilently)
{
    Folder(L"Proj");
    UiDriver ui;
    for (bool fromVault : {false, true}) {
        f.mvAdd(DeleteRec(fromVault ? Path(L"Proj\\none.txt") : Local(L"none.txt"), fromVault));
        // Each pass adds a command to the same action, so the tail is the one just added.
        EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun)) << fromVault;
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(FileCommandsTest, CreateFolders)
{
    Folder(L"Proj");
    CreateDirectoryW(Local(L"there").c_str(), nullptr);
    UiDriver ui;
    // A folder that already exists, on disk or in the vault, is no error: "there" was made
    // beforehand and Proj\Sub is asked for twice, yet no box may appear.
    Run({CreateFolderRec(Local(L"new")), CreateFolderRec(Local(L"there")), CreateFolderRec(Path(L"Proj\\Sub")),
         CreateFolderRec(Path(L"Proj\\Sub")), CreateFolderRec(L"Top")});
    EXPECT_TRUE(Exists(Local(L"new")));
    CComPtr<IZemFolder> sub, top;
    EXPECT_EQ(S_OK, mVault->LookUpFolderByPath(CComBSTR(Path(L"Proj\\Sub").c_str()), &sub));
    // A bare name is created in the run's current folder (here the root).
    EXPECT_EQ(S_OK, mVault->LookUpFolderByPath(CComBSTR(Path(L"Top").c_str()), &top));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
}

TEST_F(FileCommandsTest, LocalCreateInAMissingParentSaysSo)
{
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    // Windows creates only the last folder of a path, so with "no" missing the call fails.
    Run({CreateFolderRec(Local(L"no\\such"))});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error creating folder", ui.MessageBoxes()[0].text);
}
