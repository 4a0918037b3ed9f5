// Folders and files through the vault's interfaces, as the add-ins use them.
#include "VaultFixture.h"

namespace {

// Drives one vault per test through the COM interfaces and checks three things against each other:
// the HRESULT, the out values, and the bytes left on disk below mRoot. Most tests add a file, then
// take it through check-out, a local edit and check-in or undo, reading the local copy back.
// S_FALSE is a normal answer here, for a path that is no vault file or a walk that is not
// finished, so results are compared with exact codes. The locking and permission tests also switch
// user or computer through IZemVaultTesting, which makes the order of their steps matter.
class VaultFiles : public VaultTest
{
};

TEST_F(VaultFiles, AddedFileIsFoundByPathWithItsFolder)
{
    CComPtr<IZemFile> added = AddFile(L"Parts\\a.kdxprt", "one");
    ASSERT_TRUE(added);
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    // The path is upper-cased so that the look-up has to match without regard to letter case,
    // while the folder must still report its path as it was added, ending in Parts.
    std::wstring path = mRoot + L"\\PARTS\\A.KDXPRT";
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &file));
    long fileId = 0, addedId = 0, folderId = 0, version = 0;
    EXPECT_EQ(S_OK, file->FileId(&fileId));
    EXPECT_EQ(S_OK, added->FileId(&addedId));
    EXPECT_EQ(addedId, fileId);
    EXPECT_EQ(S_OK, file->CurrentVersion(&version));
    EXPECT_EQ(1, version);
    CComBSTR local;
    EXPECT_EQ(S_OK, folder->FolderLocalPath(&local));
    EXPECT_STREQ((mRoot + L"\\Parts").c_str(), local);
    EXPECT_EQ(S_OK, folder->FolderId(&folderId));
    EXPECT_LT(1, folderId);
}

TEST_F(VaultFiles, PathsThatAreNoVaultFilesAnswerFalse)
{
    AddFile(L"a.kdxprt", "one");
    // In order: a name never added, a real name in the wrong folder, a path outside the root, the
    // vault's own state file, and the root, which is a folder and not a file.
    const std::wstring paths[] = {mRoot + L"\\b.kdxprt", mRoot + L"\\Parts\\a.kdxprt", L"C:\\elsewhere\\a.kdxprt",
                                  mRoot + L"\\.zemvault\\state.zem", mRoot};
    for (const std::wstring &path : paths) {
        // Declared inside the loop so that each look-up starts from null pointers; a pointer kept
        // from an earlier pass would spoil the null checks, and ATL asserts on taking the address
        // of a filled CComPtr.
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        // S_FALSE passes the SUCCEEDED macro, so a caller has to compare with S_OK or test the
        // pointer before using it.
        EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &file)) << path;
        EXPECT_EQ(nullptr, file.p);
        EXPECT_EQ(nullptr, folder.p);
    }
    CComPtr<IZemFile> file;
    // The null path is what is refused here: a null folder argument is allowed, as later tests
    // pass one and get S_OK. The file argument is required.
    EXPECT_EQ(E_INVALIDARG, mVault->LookUpFileByPath(nullptr, nullptr, &file));
    EXPECT_EQ(E_POINTER, mVault->LookUpFileByPath(CComBSTR(L"x"), nullptr, nullptr));
}

TEST_F(VaultFiles, CheckInOfAChangedFileMakesANewVersion)
{
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one");
    std::wstring local = mRoot + L"\\a.kdxprt";
    // A checked-in file's local copy is read-only, so the test checks the file out before it
    // writes new contents.
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(local.c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    long user = 0, loggedIn = 0;
    EXPECT_EQ(S_OK, file->CheckedOutByUser(&user));
    EXPECT_EQ(S_OK, mVault->QueryLoggedInUserId(&loggedIn));
    EXPECT_EQ(loggedIn, user);
    WriteLocal(L"a.kdxprt", "two");
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"second"), 0, 0));
    long version = 0;
    EXPECT_EQ(S_OK, file->CurrentVersion(&version));
    EXPECT_EQ(2, version);
    EXPECT_EQ(S_OK, file->CheckedOutByUser(&user));
    // User id 0 means that nobody holds the file.
    EXPECT_EQ(0, user);

    // An unchanged check-in only releases the file.
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"same"), 0, 0));
    EXPECT_EQ(S_OK, file->CurrentVersion(&version));
    EXPECT_EQ(2, version);

    // Version 1 can still be fetched, to any path.
    std::wstring copy = mRoot + L"\\..\\" + mName + L"_copy.kdxprt";
    CComVariant one(1L), target(copy.c_str());
    ASSERT_EQ(S_OK, file->FetchLocalCopy(0, one, target, 0, nullptr));
    EXPECT_EQ("one", ReadLocal(copy));
    // DeleteFileW fails on a read-only file, so the attributes are cleared first.
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(copy.c_str());
}

TEST_F(VaultFiles, CheckOutRulesAnswerTheVaultsCodes)
{
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one");
    long other = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Other"), &other));
    // Nobody holds the file yet, and the answer is the same as when another user holds it: the
    // caller has no check-out to end.
    EXPECT_EQ(E_ZEM_FILE_NOT_LOCKED_BY_YOU, file->CheckInFile(0, CComBSTR(L"x"), 0, 0));
    EXPECT_EQ(E_ZEM_FILE_NOT_LOCKED_BY_YOU, file->UndoCheckOut(0, 0));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    // A second check-out by the holder is refused too, with a different code from the one another
    // user gets below.
    EXPECT_EQ(E_ZEM_FILE_IS_LOCKED, file->CheckOutFile(0, 0, 0));

    // A separate login carries the other user, so the first session keeps its own user and its
    // check-out.
    CComPtr<IZemVaultEx> second = Login();
    CComPtr<IZemVaultTesting> testing;
    second->QueryInterface(&testing);
    ASSERT_EQ(S_OK, testing->SetLoggedInUser(CComBSTR(L"Other")));
    CComPtr<IZemFile> seen;
    ASSERT_EQ(S_OK, second->LookUpFileByPath(CComBSTR((mRoot + L"\\a.kdxprt").c_str()), nullptr, &seen));
    EXPECT_EQ(E_ZEM_LOCKED_BY_ANOTHER_USER, seen->CheckOutFile(0, 0, 0));
    EXPECT_EQ(E_ZEM_FILE_NOT_LOCKED_BY_YOU, seen->CheckInFile(0, CComBSTR(L"x"), 0, 0));
    EXPECT_EQ(E_ZEM_LOCKED_BY_ANOTHER_USER, seen->RenameFile(0, CComBSTR(L"b.kdxprt"), 0));
    EXPECT_NE(std::wstring::npos, ErrorDescription().find(L"checked out by"));

    // The same user on another computer.
    CComPtr<IZemVaultEx> third = Login();
    CComPtr<IZemVaultTesting> testing3;
    third->QueryInterface(&testing3);
    ASSERT_EQ(S_OK, testing3->SetComputerName(CComBSTR(L"ELSEWHERE")));
    CComPtr<IZemFile> there;
    ASSERT_EQ(S_OK, third->LookUpFileByPath(CComBSTR((mRoot + L"\\a.kdxprt").c_str()), nullptr, &there));
    // The user matches but the computer does not, which has its own code. The third login still
    // has the original user, or this would answer as the second one did.
    EXPECT_EQ(E_ZEM_LOCKED_ON_OTHER_COMPUTER, there->CheckInFile(0, CComBSTR(L"x"), 0, 0));
    CComBSTR computer;
    EXPECT_EQ(S_OK, there->CheckedOutOnComputer(&computer));
    // MAX_COMPUTERNAME_LENGTH leaves out the terminating null, hence the extra element. The name
    // expected is that of the machine which made the check-out, not ELSEWHERE.
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(name, &size);
    EXPECT_STREQ(name, computer);
}

TEST_F(VaultFiles, UndoCheckOutRestoresTheLocalCopy)
{
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one");
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    std::wstring local = WriteLocal(L"a.kdxprt", "changed");
    ASSERT_EQ(S_OK, file->UndoCheckOut(0, 0));
    EXPECT_EQ("one", ReadLocal(local));
    // Starts as true so that the final check passes only if the call really writes false.
    VARIANT_BOOL checkedOut = VARIANT_TRUE;
    EXPECT_EQ(S_OK, file->IsCheckedOut(&checkedOut));
    EXPECT_EQ(VARIANT_FALSE, checkedOut);
}

TEST_F(VaultFiles, AddingANameTwiceIsRefusedAndChangesNothing)
{
    AddFile(L"a.kdxprt", "one");
    std::wstring other = WriteLocal(L"other.kdxprt", "other");
    CComPtr<IZemFile> file;
    // The new name differs from the stored one only in letter case, which still counts as the same
    // name.
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, Folder(L"")->AddLocalFile(0, CComBSTR(other.c_str()), CComBSTR(L"A.KDXPRT"), 0, &file));
    EXPECT_EQ(nullptr, file.p);
    EXPECT_EQ("one", ReadLocal(mRoot + L"\\a.kdxprt"));
    EXPECT_EQ(E_ZEM_LOCAL_FILE_NOT_FOUND,
              Folder(L"")->AddLocalFile(0, CComBSTR((mRoot + L"\\missing.txt").c_str()), nullptr, 0, &file));
    EXPECT_EQ(E_ZEM_INVALID_NAME, Folder(L"")->AddLocalFile(0, CComBSTR(other.c_str()), CComBSTR(L"a:b"), 0, &file));
    EXPECT_EQ(E_INVALIDARG, Folder(L"")->AddLocalFile(0, nullptr, nullptr, 0, &file));
}

TEST_F(VaultFiles, RenameMoveAndRemoveKeepVaultAndDiskInStep)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.kdxprt", "one");
    AddFile(L"Parts\\b.kdxprt", "two");
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, file->RenameFile(0, CComBSTR(L"b.kdxprt"), 0));
    ASSERT_EQ(S_OK, file->RenameFile(0, CComBSTR(L"c.kdxprt"), 0));
    EXPECT_EQ("one", ReadLocal(mRoot + L"\\Parts\\c.kdxprt"));
    long from = 0, to = 0, fileId = 0;
    Folder(L"Parts")->FolderId(&from);
    Folder(L"Archive")->FolderId(&to);
    // The two folder ids are swapped on purpose: the file is in Parts, so naming Archive as the
    // folder it leaves fails. The source comes first, then the destination.
    EXPECT_EQ(E_ZEM_FOLDER_NOT_FOUND, file->MoveToFolder(0, to, from, 0));
    ASSERT_EQ(S_OK, file->MoveToFolder(0, from, to, 0));
    EXPECT_EQ("one", ReadLocal(mRoot + L"\\Archive\\c.kdxprt"));
    CComPtr<IZemFile> moved;
    EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Archive\\c.kdxprt").c_str()), nullptr, &moved));
    file->FileId(&fileId);
    // With 1 as the last argument the local copy goes along with the record, as the next check
    // shows.
    ASSERT_EQ(S_OK, Folder(L"Archive")->RemoveFileFromFolder(0, fileId, 1));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\Archive\\c.kdxprt"));
    // The interface pointer outlives the record, so calls through it answer that the file is not
    // found.
    EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, file->CheckOutFile(0, 0, 0));
    EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, Folder(L"Archive")->RemoveFileFromFolder(0, fileId, 1));
}

// A folder with a file checked out at or below it keeps its name; a folder whose name merely begins
// with its name is another folder.
TEST_F(VaultFiles, AFolderIsRenamedUnlessAFileAtOrBelowItIsCheckedOut)
{
    // Passing false leaves the added file checked out, which is what blocks the renames of Parts
    // and Top.
    AddFile(L"Parts\\a.txt", "a", false);
    AddFile(L"Top\\Deeper\\b.txt", "b", false);
    // "Parts\a.txt" begins with "Part" but not with "Part\", so a lock test that compared bare
    // text would wrongly refuse this rename.
    EXPECT_EQ(S_OK, Folder(L"Part")->RenameFolder(0, CComBSTR(L"Piece")));
    EXPECT_EQ(S_OK, Folder(L"To")->RenameFolder(0, CComBSTR(L"Toe")));
    EXPECT_EQ(E_ZEM_FILE_IS_LOCKED, Folder(L"Parts")->RenameFolder(0, CComBSTR(L"Parts2")));
    EXPECT_EQ(E_ZEM_FILE_IS_LOCKED, Folder(L"Top")->RenameFolder(0, CComBSTR(L"Top2")));
    EXPECT_TRUE(Found(L"Parts\\a.txt"));
    EXPECT_TRUE(Found(L"Top\\Deeper\\b.txt"));
}

TEST_F(VaultFiles, WalksGoOnWhileThePositionAnswersFalse)
{
    AddFile(L"Top\\one.txt", "1");
    AddFile(L"Top\\two.txt", "2");
    Folder(L"Top\\Sub");
    CComPtr<IZemFolder> top = Folder(L"Top");
    CComPtr<IZemPosition> position;
    ASSERT_EQ(S_OK, top->FirstFilePosition(&position));
    std::vector<std::wstring> names;
    VARIANT_BOOL atEnd = VARIANT_TRUE;
    // PositionIsNull answers S_FALSE while items remain and S_OK at the end, and NextFile moves
    // the position on. With two files it is asked three times: S_FALSE, S_FALSE, S_OK. The ASSERT
    // inside leaves the test if NextFile fails, so the loop cannot spin on a position that stays
    // put.
    while (position->PositionIsNull(&atEnd) == S_FALSE) {
        EXPECT_EQ(VARIANT_FALSE, atEnd);
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, top->NextFile(position, &file));
        CComBSTR name;
        file->FileName(&name);
        names.push_back(name.m_str);
    }
    EXPECT_EQ(VARIANT_TRUE, atEnd);
    EXPECT_EQ((std::vector<std::wstring>{L"one.txt", L"two.txt"}), names);
    CComPtr<IZemFile> none;
    // Reading past the end is S_FALSE, not an error.
    EXPECT_EQ(S_FALSE, top->NextFile(position, &none));
    CComPtr<IZemFolder> sub;
    EXPECT_EQ(E_INVALIDARG, top->NextSubFolder(position, &sub));  // a position of files
    CComPtr<IZemPosition> folders;
    ASSERT_EQ(S_OK, top->FirstSubFolderPosition(&folders));
    // The out argument may be null, because the return code alone tells whether the walk is over.
    EXPECT_EQ(S_FALSE, folders->PositionIsNull(nullptr));
    ASSERT_EQ(S_OK, top->NextSubFolder(folders, &sub));
    EXPECT_EQ(S_OK, folders->PositionIsNull(nullptr));
}

TEST_F(VaultFiles, LocalCopiesTellTheirVersion)
{
    CComPtr<IZemFile> file = AddFile(L"a.txt", "one");
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    WriteLocal(L"a.txt", "two");
    ASSERT_EQ(S_OK, file->CheckInFile(0, nullptr, 0, 0));
    long latest = 0, local = 0;
    // A target of 0 stands for the file's own local copy, both in the query and in the get below.
    CComVariant own(0L);
    EXPECT_EQ(S_OK, file->QueryLocalCopy(own, &latest, &local));
    // The first out value is a flag and the second a version number: 1 and 2 mean that the copy is
    // the latest and holds version 2.
    EXPECT_EQ(1, latest);
    EXPECT_EQ(2, local);
    std::wstring path = mRoot + L"\\a.txt";
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    EXPECT_EQ(S_OK, file->QueryLocalCopy(own, &latest, &local));
    // Without a local copy both values are 0; an outdated copy would give 0 with its own version
    // number.
    EXPECT_EQ(0, latest);
    EXPECT_EQ(0, local);
    // An empty version variant fetches the latest version, so "two" comes back and not "one".
    ASSERT_EQ(S_OK, file->FetchLocalCopy(0, CComVariant(), own, 0, nullptr));
    EXPECT_EQ("two", ReadLocal(path));
}

TEST_F(VaultFiles, DeniedFolderAnswersPermissionDenied)
{
    CComPtr<IZemFile> file = AddFile(L"Secret\\a.txt", "one");
    long other = 0, folderId = 0, fileId = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Other"), &other));
    Folder(L"Secret")->FolderId(&folderId);
    file->FileId(&fileId);
    // The denial has to come before the switch of user, because mAdmin acts as whoever is logged
    // in, as the last check of this test shows.
    ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(folderId, other, ZemPerm_Read | ZemPerm_CheckOut));
    ASSERT_EQ(S_OK, mTesting->SetLoggedInUser(CComBSTR(L"Other")));
    CComPtr<IZemFile> seen;
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Secret\\a.txt").c_str()), nullptr, &seen));
    // This pointer was obtained before the switch, yet the call is refused: rights are checked
    // against the current user at the call, not when the file was looked up.
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, file->CheckOutFile(0, 0, 0));
    VARIANT_BOOL allowed = VARIANT_TRUE;
    // A missing right is reported through the out value, with S_OK as the return code. The denial
    // on Secret does not reach up to the root, which still allows reading.
    EXPECT_EQ(S_OK, Folder(L"Secret")->HasFolderPermission(ZemPerm_Read, fileId, &allowed));
    EXPECT_EQ(VARIANT_FALSE, allowed);
    EXPECT_EQ(S_OK, Folder(L"")->HasFolderPermission(ZemPerm_Read, 0, &allowed));
    EXPECT_EQ(VARIANT_TRUE, allowed);
    // Only the administrator sets the vault up.
    long id = 0;
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, mAdmin->CreateUser(CComBSTR(L"Third"), &id));
}

} // namespace
