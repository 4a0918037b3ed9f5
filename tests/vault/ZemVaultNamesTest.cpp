// Every name the vault takes is found again, and reaches no item but its own: not through a short
// name, not through a step that merely begins with dots, not through another drive letter.
#include "VaultFixture.h"
#include "VaultStore.h"
#include <algorithm>
#include <functional>

namespace {

class VaultNames : public VaultTest
{
protected:
    // The short name Windows gives a local item below the root.
    std::wstring ShortName(const std::wstring &relative)
    {
        wchar_t buffer[MAX_PATH];
        DWORD n = GetShortPathNameW((mRoot + L"\\" + relative).c_str(), buffer, MAX_PATH);
        std::wstring path(buffer, n < MAX_PATH ? n : 0);
        return path.substr(path.find_last_of(L'\\') + 1);
    }
    // Every way of giving an item in the root a name answers the same for the name, with the
    // description for a kind ("file", "folder"): a new folder, a folder path, an added file, a
    // folder's rename and a file's rename.
    void ExpectEveryNamingAnswers(const std::wstring &name, IZemFolder *renamedFolder, IZemFile *renamedFile,
                                  HRESULT expected, const std::function<std::wstring(const wchar_t *kind)> &description)
    {
        CComPtr<IZemFolder> root = Folder(L""), folder;
        CComPtr<IZemFile> added;
        const std::wstring source = WriteLocal(L"Elsewhere\\s.txt", "s");
        const struct
        {
            const char *label;
            const wchar_t *kind;
            HRESULT answer;
        } rows[] = {
            {"new folder", L"folder", root->CreateSubFolder(0, CComBSTR(name.c_str()), 0, &folder)},
            {"folder path", L"folder", root->CreateFolderPath(CComBSTR((name + L"\\x").c_str()), 0, &folder)},
            {"added file", L"file", root->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(name.c_str()), 0, &added)},
            {"renamed folder", L"folder", renamedFolder->RenameFolder(0, CComBSTR(name.c_str()))},
            {"renamed file", L"file", renamedFile->RenameFile(0, CComBSTR(name.c_str()), 0)},
        };
        for (const auto &row : rows)
            EXPECT_EQ(expected, row.answer) << row.label;
        EXPECT_EQ(description(L"file"), ErrorDescription());
    }
};

// The short name of the vault's own folder is that folder: an in-place add through it, then its
// removal with the local copy, would delete the state file.
TEST_F(VaultNames, TheShortNameOfTheVaultsOwnFolderIsNoName)
{
    const std::wstring name = ShortName(L".zemvault");
    ASSERT_FALSE(name.empty());
    ASSERT_NE(L".zemvault", name);
    CComPtr<IZemFolder> sub = Folder(L"Sub");
    CComPtr<IZemFile> file = AddFile(L"a.txt", "a");
    ExpectEveryNamingAnswers(name, sub, file, E_ZEM_INVALID_NAME,
                             [&](const wchar_t *kind) { return L"'" + name + L"' is not a valid " + kind + L" name."; });
    // Below another folder the same text is a name like any other.
    CComPtr<IZemFolder> folder;
    EXPECT_EQ(S_OK, sub->CreateSubFolder(0, CComBSTR(name.c_str()), 0, &folder));
    EXPECT_NE("<missing>", ReadLocal(mRoot + L"\\.zemvault\\state.zem"));
    EXPECT_EQ("a", ReadLocal(mRoot + L"\\a.txt"));
    EXPECT_TRUE(Login());
}

// A short name reaches the item of another record: a second record of one folder or file, whose
// rename or removal would take the first record's local items.
TEST_F(VaultNames, TheShortNameOfAnotherRecordsItemIsTaken)
{
    CComPtr<IZemFile> inFolder = AddFile(L"LongFolderName\\a.txt", "a");
    CComPtr<IZemFile> longFile = AddFile(L"LongFileName.txt", "long");
    CComPtr<IZemFile> other = AddFile(L"other.txt", "other");
    CComPtr<IZemFolder> root = Folder(L""), plain = Folder(L"Plain");
    for (const wchar_t *item : {L"LongFolderName", L"LongFileName.txt"}) {
        const std::wstring name = ShortName(item);
        SCOPED_TRACE(name);
        ASSERT_NE(item, name);
        ExpectEveryNamingAnswers(name, plain, other, E_ZEM_NAME_ALREADY_EXISTS, [&](const wchar_t *) {
            return L"The name '" + name + L"' reaches the local item of '" + item + L"'.";
        });
    }
    // Added in place through the short name, and the record's own rename to it.
    const std::wstring fileShort = ShortName(L"LongFileName.txt");
    CComPtr<IZemFile> added;
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS,
              root->AddLocalFile(0, CComBSTR((mRoot + L"\\" + fileShort).c_str()), nullptr, 0, &added));
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, longFile->RenameFile(0, CComBSTR(fileShort.c_str()), 0));

    // The plain names beside them, and a name that only differs in letter case.
    CComPtr<IZemFolder> folder;
    EXPECT_EQ(S_OK, root->CreateSubFolder(0, CComBSTR(L"LongFolderName2"), 0, &folder));
    EXPECT_EQ(S_OK, plain->RenameFolder(0, CComBSTR(L"Plainer")));
    EXPECT_EQ(S_OK, other->RenameFile(0, CComBSTR(L"LongOtherName.txt"), 0));
    EXPECT_EQ(S_OK, longFile->RenameFile(0, CComBSTR(L"LONGFILENAME.TXT"), 0));
    EXPECT_EQ(S_OK, root->AddLocalFile(0, CComBSTR(WriteLocal(L"inplace.txt", "i").c_str()), nullptr, 0, &added));
    EXPECT_TRUE(Found(L"LongFolderName\\a.txt"));
    EXPECT_EQ("a", ReadLocal(mRoot + L"\\LongFolderName\\a.txt"));
    EXPECT_EQ("long", ReadLocal(mRoot + L"\\LongFileName.txt"));
    EXPECT_EQ("other", ReadLocal(mRoot + L"\\LongOtherName.txt"));
    EXPECT_TRUE(Found(L"inplace.txt"));
}

// A file added in place through another spelling of its path is in place: kept as it is.
TEST_F(VaultNames, AFileAddedInPlaceThroughAnotherSpellingIsKept)
{
    const std::wstring path = WriteLocal(L"Parts\\a.txt", "a");
    const std::wstring z = ThroughDriveZ(path);
    ASSERT_FALSE(z.empty());
    CComPtr<IZemFile> added;
    EXPECT_EQ(S_OK, Folder(L"Parts")->AddLocalFile(0, CComBSTR(z.c_str()), nullptr, 0, &added));
    EXPECT_TRUE(Found(L"Parts\\a.txt"));
    EXPECT_EQ("a", ReadLocal(path));
    ASSERT_TRUE(added);
    EXPECT_EQ(S_OK, added->CheckInFile(0, CComBSTR(L"in place"), 0, 0));
}

// Every spelling of a file's own local copy is the own copy: a get of an old version leaves the copy
// of a file checked out here (the user's work) alone, and on a checked-in file the record knows the
// copy then holds the old version.
TEST_F(VaultNames, AGetThroughAnySpellingOfTheOwnCopyIsAGetOfTheOwnCopy)
{
    const std::wstring relative = L"LongFolderName\\LongFileName.txt";
    const std::wstring plain = mRoot + L"\\" + relative, folder = mRoot + L"\\LongFolderName";
    CComPtr<IZemFile> file = AddFile(relative, "one");
    ASSERT_TRUE(file);
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    WriteLocal(relative, "two");
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"two"), 0, 0));
    std::wstring slashes = plain;
    std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
    const std::wstring fileShort = ShortName(relative), folderShort = ShortName(L"LongFolderName"), z = ThroughDriveZ(plain);
    ASSERT_NE(L"LongFileName.txt", fileShort);
    ASSERT_NE(L"LongFolderName", folderShort);
    ASSERT_FALSE(z.empty());
    const struct
    {
        const char *label;
        std::wstring path;
    } rows[] = {
        {"plain", plain},
        {"a trailing dot", plain + L"."},
        {"a trailing blank", plain + L" "},
        {"a . step", folder + L"\\.\\LongFileName.txt"},
        {"a .. step", folder + L"\\..\\LongFolderName\\LongFileName.txt"},
        {"the file's short name", folder + L"\\" + fileShort},
        {"the folder's short name", mRoot + L"\\" + folderShort + L"\\LongFileName.txt"},
        {"forward slashes", slashes},
        {"the other drive letter", z},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        WriteLocal(relative, "unsaved work");
        EXPECT_EQ(S_OK, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(row.path.c_str()), 0, nullptr));
        EXPECT_EQ("unsaved work", ReadLocal(plain));
        ASSERT_EQ(S_OK, file->UndoCheckOut(0, 0));
        EXPECT_EQ("two", ReadLocal(plain));

        EXPECT_EQ(S_OK, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(row.path.c_str()), 0, nullptr));
        EXPECT_EQ("one", ReadLocal(plain));
        long isLatest = -1, localVersion = -1;
        EXPECT_EQ(S_OK, file->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
        EXPECT_EQ(0, isLatest);
        EXPECT_EQ(1, localVersion);
        ASSERT_EQ(S_OK, file->FetchLocalCopy(0, CComVariant(), CComVariant(plain.c_str()), 0, nullptr));
    }
    long version = 0;
    EXPECT_EQ(S_OK, file->CurrentVersion(&version));
    EXPECT_EQ(2, version);
}

// A file added in place through another spelling of its name is recorded under the name it has on
// disk, so that the record's local path is the file's.
TEST_F(VaultNames, AFileAddedInPlaceIsRecordedByItsNameOnDisk)
{
    WriteLocal(L"Parts\\LongFileName.txt", "long");
    WriteLocal(L"Parts\\dotted.txt", "dotted");
    const std::wstring shortName = ShortName(L"Parts\\LongFileName.txt");
    ASSERT_NE(L"LongFileName.txt", shortName);
    const struct
    {
        std::wstring spelling;
        const wchar_t *name;
        const char *contents;
    } rows[] = {
        {shortName, L"LongFileName.txt", "long"},
        {L"dotted.txt.", L"dotted.txt", "dotted"},
    };
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        CComPtr<IZemFile> added;
        ASSERT_EQ(S_OK, parts->AddLocalFile(0, CComBSTR((mRoot + L"\\Parts\\" + row.spelling).c_str()), nullptr, 0, &added));
        CComBSTR name;
        EXPECT_EQ(S_OK, added->FileName(&name));
        EXPECT_STREQ(row.name, name);
        EXPECT_TRUE(Found(L"Parts\\" + std::wstring(row.name)));
        EXPECT_EQ(row.contents, ReadLocal(mRoot + L"\\Parts\\" + row.name));
        EXPECT_EQ(S_OK, added->CheckInFile(0, CComBSTR(L"in place"), 0, 0));
    }
}

// A step that merely begins with dots is a name: the look-ups find what a rename, a copy, a move
// and a new folder named so made, and "." and ".." stay steps.
TEST_F(VaultNames, NamesThatBeginWithDotsAreFound)
{
    CComPtr<IZemFile> file = AddFile(L"a.txt", "one");
    CComPtr<IZemFolder> root = Folder(L""), copies = Folder(L"Copies"), sub = Folder(L"sub");
    const std::wstring source = WriteLocal(L"Elsewhere\\s.txt", "s");
    for (const wchar_t *name : {L"..x", L"..x.txt", L"...txt", L"....txt", L".. ..txt", L".a", L"plain.txt"}) {
        SCOPED_TRACE(name);
        const std::wstring n = name;
        ASSERT_EQ(S_OK, file->RenameFile(0, CComBSTR(name), 0));
        EXPECT_TRUE(Found(n));
        EXPECT_EQ("one", ReadLocal(mRoot + L"\\" + n));
        CComPtr<IZemFile> copy;
        ASSERT_EQ(S_OK, copies->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(name), 0, &copy));
        EXPECT_TRUE(Found(L"Copies\\" + n));
        ASSERT_EQ(S_OK, copy->MoveToFolder(0, FolderIdOf(L"Copies"), FolderIdOf(L"sub"), 0));
        EXPECT_TRUE(Found(L"sub\\" + n));
        EXPECT_FALSE(Found(L"Copies\\" + n));
        CComPtr<IZemFolder> folder, found;
        ASSERT_EQ(S_OK, sub->CreateSubFolder(0, CComBSTR((n + L"d").c_str()), 0, &folder));
        EXPECT_EQ(S_OK, mVault->LookUpFolderByPath(CComBSTR((mRoot + L"\\sub\\" + n + L"d").c_str()), &found));
        EXPECT_TRUE(Found(L"sub\\" + n + L"d\\..\\" + n));
    }
    // Steps of dots alone: the vault refuses them as names, and a path takes them as steps.
    for (const wchar_t *name : {L".", L"..", L"...", L".. ."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(E_ZEM_INVALID_NAME, file->RenameFile(0, CComBSTR(name), 0));
    }
    EXPECT_TRUE(Found(L"sub\\..\\plain.txt"));
    EXPECT_TRUE(Found(L"sub\\.\\..\\.\\plain.txt"));
    EXPECT_TRUE(Found(L"sub/../plain.txt"));
}

// The lock and the counts of changes are named from the folder whatever drive letter reaches it,
// even one mapped to the folder while the vault is in use: a process started after the mapping
// meets the same lock, and its change is seen. Another folder has another lock.
TEST_F(VaultNames, OneVaultHasOneLockThroughAnyDriveLetter)
{
    std::wstring before, after, mapped, other;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), VaultStore::LockName(mRoot, before));
    WriteLocal(L"Elsewhere\\x", "x");
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), VaultStore::LockName(mRoot + L"\\Elsewhere", other));
    EXPECT_NE(before, other);
    CComPtr<IZemDictionary> dictionary;
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"Race"), VARIANT_TRUE, &dictionary));
    MappedDrive drive(mRoot);
    ASSERT_FALSE(drive.Letter().empty());
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), VaultStore::LockName(drive.Letter() + L"\\", mapped));
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), VaultStore::LockName(mRoot, after));
    EXPECT_EQ(before, mapped);
    EXPECT_EQ(before, after);

    const std::wstring eventName = L"ZemLockTest_" + mName;
    HANDLE start = CreateEventW(nullptr, TRUE, TRUE, eventName.c_str());
    PROCESS_INFORMATION contender = StartContender(L"Race", 3, L"A", eventName);
    EXPECT_EQ(3u, Finish(contender));
    CloseHandle(start);
    CComBSTR text;
    VARIANT_BOOL found = VARIANT_FALSE;
    EXPECT_EQ(S_OK, dictionary->ReadText(2, &text, &found));
    EXPECT_EQ(VARIANT_TRUE, found);
    EXPECT_STREQ(L"A", text);
}

// A look-up by another spelling opens no device and no pipe: not a device's name met as a step of
// the path, in any case and with an extension, nor a pipe's path. Wine's COM9, and a server's share
// named pipe, lead here to the vault folder, so that opening them as a step would find the file.
TEST_F(VaultNames, ALookUpOpensNoDeviceAndNoPipe)
{
    AddFile(L"a.txt", "a");
    WriteLocal(L"F\\x.txt", "x");
    MappedDrive device(mRoot, "com9"), pipes(mRoot, "zemhost", "pipe"), share(mRoot, "zemhost", "files");
    ASSERT_FALSE(device.Letter().empty());
    ASSERT_FALSE(pipes.Letter().empty());
    ASSERT_FALSE(share.Letter().empty());
    for (const wchar_t *spelling : {L"F\\COM9\\a.txt", L"F\\com9.txt\\a.txt", L"F\\Com9.a.b\\a.txt", L"F\\COM9\\x\\..\\a.txt"}) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(Found(spelling));
    }
    EXPECT_TRUE(Found(L"F\\..\\a.txt"));
    const struct
    {
        std::wstring path;
        HRESULT answer;
    } shares[] = {
        {share.Letter() + L"\\a.txt", S_OK},
        {pipes.Letter() + L"\\a.txt", S_FALSE},
        {L"\\\\ZEMHOST\\PIPE\\a.txt", S_FALSE},
        {L"\\\\?\\UNC\\zemhost\\pipe\\a.txt", S_FALSE},
    };
    for (const auto &row : shares) {
        SCOPED_TRACE(row.path);
        CComPtr<IZemFile> file;
        EXPECT_EQ(row.answer, mVault->LookUpFileByPath(CComBSTR(row.path.c_str()), nullptr, &file));
    }

    int row = 0;
    for (const wchar_t *prefix : {L"\\\\?\\pipe\\", L"\\\\?\\PIPE\\", L"\\\\.\\pipe\\", L"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\"}) {
        for (const wchar_t *below : {L"", L"\\a.txt"}) {
            const std::wstring name = L"zemlookup_" + mName + L"_" + std::to_wstring(++row), path = prefix + name + below;
            SCOPED_TRACE(path);
            HANDLE pipe = CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
            OVERLAPPED connect = {};
            connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            EXPECT_FALSE(ConnectNamedPipe(pipe, &connect));
            EXPECT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());
            CComPtr<IZemFile> file;
            EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file));
            EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(connect.hEvent, 0));
            CancelIo(pipe);
            CloseHandle(pipe);
            CloseHandle(connect.hEvent);
        }
    }
}

// A get writes only its own local copy: a target that reaches another record's local copy (in
// another folder or its own, by letter case or a short name), checked-out work included, is refused
// and left as it was; so is a target in the vault folder that no record knows.
TEST_F(VaultNames, AGetWritesNoOtherRecordsCopyAndNoFileNoRecordKnows)
{
    CComPtr<IZemFile> a = AddFile(L"Parts\\a.txt", "A's text");
    AddFile(L"Other\\a.txt", "B's text");
    CComPtr<IZemFile> c = AddFile(L"Parts\\LongOtherName.txt", "C's text");
    ASSERT_EQ(S_OK, c->CheckOutFile(0, 0, 0));
    WriteLocal(L"Parts\\LongOtherName.txt", "C's work");
    const std::wstring cShort = ShortName(L"Parts\\LongOtherName.txt");
    ASSERT_NE(L"LongOtherName.txt", cShort);
    long otherFolder = FolderIdOf(L"Other");
    const std::wstring b = mRoot + L"\\Other\\a.txt", cPath = mRoot + L"\\Parts\\LongOtherName.txt";
    const std::wstring bTold = L"': a get writes only the file's own local copy.";
    const struct
    {
        const char *label;
        CComVariant target;
        const wchar_t *newName;
        HRESULT answer;
        std::wstring reached;  // the other record's copy, or the file no record knows
    } rows[] = {
        {"another folder by its id", CComVariant(otherFolder), nullptr, E_ZEM_NAME_ALREADY_EXISTS, b},
        {"another folder by its path", CComVariant((mRoot + L"\\Other").c_str()), nullptr, E_ZEM_NAME_ALREADY_EXISTS, b},
        {"another record's copy by its path", CComVariant(b.c_str()), nullptr, E_ZEM_NAME_ALREADY_EXISTS, b},
        {"a new name in the own folder", CComVariant(0L), L"LongOtherName.txt", E_ZEM_NAME_ALREADY_EXISTS, cPath},
        {"upper case", CComVariant((mRoot + L"\\Parts\\LONGOTHERNAME.TXT").c_str()), nullptr, E_ZEM_NAME_ALREADY_EXISTS, cPath},
        {"a short name", CComVariant((mRoot + L"\\Parts\\" + cShort).c_str()), nullptr, E_ZEM_NAME_ALREADY_EXISTS, cPath},
        {"a short name as the new name", CComVariant(0L), cShort.c_str(), E_ZEM_NAME_ALREADY_EXISTS, cPath},
        {"a name no record has", CComVariant(0L), L"fresh.txt", E_INVALIDARG, mRoot + L"\\Parts\\fresh.txt"},
        {"a path no record has", CComVariant((mRoot + L"\\Other\\fresh.txt").c_str()), nullptr, E_INVALIDARG,
         mRoot + L"\\Other\\fresh.txt"},
        {"the vault's own folder", CComVariant((mRoot + L"\\.zemvault\\x.txt").c_str()), nullptr, E_INVALIDARG,
         mRoot + L"\\.zemvault\\x.txt"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.answer, a->FetchLocalCopy(0, CComVariant(), row.target, 0, CComBSTR(row.newName)));
        const std::wstring description = ErrorDescription();
        EXPECT_NE(std::wstring::npos, description.find(row.answer == E_INVALIDARG ? L"a file that no record knows" : bTold.c_str()))
            << std::string(description.begin(), description.end());
        EXPECT_EQ("B's text", ReadLocal(b));
        EXPECT_EQ("C's work", ReadLocal(cPath));
        if (row.answer == E_INVALIDARG) {
            EXPECT_EQ("<missing>", ReadLocal(row.reached));
        }
    }
    ASSERT_EQ(S_OK, c->CheckInFile(0, CComBSTR(L"work"), 0, 0));
    EXPECT_EQ("C's work", ReadLocal(cPath));
    // Outside the vault folder a get makes a copy like any other.
    const std::wstring outside = mRoot + L"_get.txt";
    EXPECT_EQ(S_OK, a->FetchLocalCopy(0, CComVariant(), CComVariant(outside.c_str()), 0, nullptr));
    EXPECT_EQ("A's text", ReadLocal(outside));
    SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(outside.c_str());
}

} // namespace
