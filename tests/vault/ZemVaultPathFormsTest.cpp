// A get's target is told by what it reaches in every form a path may take (another drive letter, a
// share, \\?\ and \\.\, Wine's \\?\unix\, a device's name below or above the root): a target that
// cannot be told without opening a device is refused, never taken as outside the vault. The own
// copy is known by its record, so that a local folder that is gone is made again.
#include "VaultFixture.h"
#include "VaultSession.h"
#include <fstream>
#include <functional>

namespace {

class VaultPathForms : public VaultTest
{
protected:
    std::wstring OtherRecordsCopy(const std::wstring &target, const std::wstring &copy)
    {
        return L"The target '" + target + L"' is the local copy of another vault file, '" + copy
            + L"': a get writes only the file's own local copy.";
    }
    // F\\a.txt in two versions, "A one" and "A two", the second its local copy.
    void AddTwoVersions(CComPtr<IZemFile> &a)
    {
        a = AddFile(L"F\\a.txt", "A one");
        ASSERT_TRUE(a);
        ASSERT_EQ(S_OK, a->CheckOutFile(0, 0, 0));
        WriteLocal(L"F\\a.txt", "A two");
        ASSERT_EQ(S_OK, a->CheckInFile(0, CComBSTR(L"two"), 0, 0));
    }
    HRESULT BatchGet(long fileId)
    {
        CComPtr<IUnknown> utility;
        CComQIPtr<IZemBatchGet> get;
        HRESULT hr = mVault->OpenUtility(ZemUtil_BatchGet, &utility);
        if (SUCCEEDED(hr) && !(get = utility))
            hr = E_NOINTERFACE;
        if (SUCCEEDED(hr))
            hr = get->AddFileToGet(mVault, fileId, 0, CComVariant(0L));
        if (SUCCEEDED(hr))
            hr = get->PrepareGet(0, 0);
        return SUCCEEDED(hr) ? get->RunGet(0, nullptr) : hr;
    }
    // The refusal of an item whose local path leads through a link elsewhere than its own place.
    static std::wstring LeadsElsewhere(const std::wstring &path, const std::wstring &reached, bool isFolder = false)
    {
        return std::wstring(isFolder ? L"The local folder '" : L"The local copy '") + path + L"' leads on disk to '" + reached
            + L"', which is not the " + (isFolder ? L"folder" : L"file") + L"'s own place in the vault folder (a folder on its way, or the "
            + (isFolder ? L"folder" : L"copy") + L", is a link): it is left as it is.";
    }
    // Writes a file anywhere, parent folder made.
    static void WriteAnywhere(const std::wstring &path, const std::string &contents)
    {
        CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::wstring CannotBeTold(const std::wstring &target)
    {
        return L"The target '" + target
            + L"' cannot be told inside or outside the vault folder (the disk would open a device or a pipe, or a folder on the way has the vault folder's file index on another volume serial): a get writes only where it can tell.";
    }
};

// A file whose local folder a person deleted, or whose folder was renamed in the vault since, is got,
// checked out and its check-out undone as ever, alone or in a batch: the folder is made again.
TEST_F(VaultPathForms, AFileWhoseLocalFolderIsGoneIsGotCheckedOutAndUndone)
{
    CComPtr<IZemFile> file = AddFile(L"D1\\Deep\\d.txt", "one");
    ASSERT_TRUE(file);
    long fileId = 0;
    ASSERT_EQ(S_OK, file->FileId(&fileId));
    const std::wstring z = ThroughDriveZ(mRoot);
    ASSERT_FALSE(z.empty());
    std::wstring folder = L"D1";
    auto path = [&] { return mRoot + L"\\" + folder + L"\\Deep\\d.txt"; };
    const struct
    {
        const char *label;
        std::function<HRESULT()> act;
        bool checkedOut;  // afterwards
    } rows[] = {
        {"a get", [&] { return file->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr); }, false},
        {"a get to its path", [&] { return file->FetchLocalCopy(0, CComVariant(), CComVariant(path().c_str()), 0, nullptr); }, false},
        {"a get to its path through Z:",
         [&] {
             const std::wstring there = z + L"\\" + folder + L"\\Deep\\d.txt";
             return file->FetchLocalCopy(0, CComVariant(), CComVariant(there.c_str()), 0, nullptr);
         },
         false},
        {"a batch get", [&] { return BatchGet(fileId); }, false},
        {"a check-out", [&] { return file->CheckOutFile(0, 0, 0); }, true},
        {"an undone check-out", [&] { return file->UndoCheckOut(0, 0); }, false},
        {"a get after the folder's rename in the vault",
         [&] {
             HRESULT hr = Folder(L"D1")->RenameFolder(0, CComBSTR(L"D2"));
             folder = L"D2";
             return SUCCEEDED(hr) ? file->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr) : hr;
         },
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        RemoveTree(mRoot + L"\\" + folder);
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((mRoot + L"\\" + folder).c_str()));
        EXPECT_EQ(S_OK, row.act());
        EXPECT_EQ("one", ReadLocal(path()));
        long isLatest = 0, localVersion = 0;
        EXPECT_EQ(S_OK, file->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
        EXPECT_EQ(1, isLatest);
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        EXPECT_EQ(S_OK, file->IsCheckedOut(&checkedOut));
        EXPECT_EQ(row.checkedOut ? VARIANT_TRUE : VARIANT_FALSE, checkedOut);
        EXPECT_EQ(!row.checkedOut, (GetFileAttributesW(path().c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
    }
}

// A person's file where a folder of the local copy's path was: a get, a batch get and a check-out
// say which file stands in the way, and leave it.
TEST_F(VaultPathForms, AFileWhereTheLocalFolderWasIsNamed)
{
    CComPtr<IZemFile> file = AddFile(L"D1\\Deep\\d.txt", "one");
    ASSERT_TRUE(file);
    long fileId = 0;
    ASSERT_EQ(S_OK, file->FileId(&fileId));
    const struct
    {
        const char *label;
        std::function<HRESULT()> act;
    } calls[] = {
        {"a get", [&] { return file->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr); }},
        {"a get to its path",
         [&] {
             return file->FetchLocalCopy(0, CComVariant(), CComVariant((mRoot + L"\\D1\\Deep\\d.txt").c_str()), 0, nullptr);
         }},
        {"a batch get", [&] { return BatchGet(fileId); }},
        {"a check-out", [&] { return file->CheckOutFile(0, 0, 0); }},
    };
    for (const wchar_t *inTheWay : {L"D1", L"D1\\Deep"}) {
        SCOPED_TRACE(testing::Message() << "a file at " << inTheWay);
        DeleteFileW((mRoot + L"\\D1").c_str());
        RemoveTree(mRoot + L"\\D1");
        const std::wstring person = WriteLocal(inTheWay, "a person's");
        for (const auto &call : calls) {
            SCOPED_TRACE(call.label);
            EXPECT_EQ(E_ZEM_COULD_NOT_CREATE_LOCAL_FOLDER, call.act());
            EXPECT_EQ(L"The local folder '" + mRoot + L"\\D1\\Deep' cannot be made: the file '" + person
                          + L"' stands where a folder of that path is to be.",
                      ErrorDescription());
            EXPECT_EQ("a person's", ReadLocal(person));
            VARIANT_BOOL checkedOut = VARIANT_TRUE;
            EXPECT_EQ(S_OK, file->IsCheckedOut(&checkedOut));
            EXPECT_EQ(VARIANT_FALSE, checkedOut);
        }
    }
}

// A person's file where a folder of the local copy's path was: where the copy leads cannot be told,
// and a removal with the copy and a rename say so and leave the file and the record.
TEST_F(VaultPathForms, ALocalCopyWhosePlaceCannotBeToldIsLeftAndSaidSo)
{
    CComPtr<IZemFile> file = AddFile(L"D1\\Deep\\d.txt", "one");
    ASSERT_TRUE(file);
    long fileId = 0;
    ASSERT_EQ(S_OK, file->FileId(&fileId));
    RemoveTree(mRoot + L"\\D1");
    const std::wstring person = WriteLocal(L"D1", "a person's");
    const struct
    {
        const char *label;
        std::function<HRESULT()> act;
    } calls[] = {
        {"a removal with the local copy", [&] { return Folder(L"D1\\Deep")->RemoveFileFromFolder(0, fileId, 1); }},
        {"a rename", [&] { return file->RenameFile(0, CComBSTR(L"e.txt"), 0); }},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.label);
        EXPECT_EQ(E_INVALIDARG, call.act());
        EXPECT_EQ(L"The local copy '" + mRoot
                      + L"\\D1\\Deep\\d.txt' leads on disk to a place that cannot be told (a folder on its way is a file, or was replaced while it was looked at, or the disk would open a device or a pipe): it is left as it is.",
                  ErrorDescription());
        EXPECT_EQ("a person's", ReadLocal(person));
        EXPECT_TRUE(Found(L"D1\\Deep\\d.txt"));
    }
}

// A blank or a dot at the end of a step, as Windows takes it: it drops those of the last step and one
// dot of a folder's step, and nothing of a \\?\ path. A look-up and a get take each spelling alike:
// the own copy where Windows opens it, else no file (a get there refused, the copy left).
TEST_F(VaultPathForms, ALookUpAndAGetTakeATrailingBlankOrDotAsWindowsDoes)
{
    CComPtr<IZemFile> a;
    ASSERT_NO_FATAL_FAILURE(AddTwoVersions(a));
    const std::wstring aPath = mRoot + L"\\F\\a.txt";
    const std::wstring z = ThroughDriveZ(mRoot);
    ASSERT_FALSE(z.empty());
    const struct
    {
        std::wstring path;
        bool own;
    } rows[] = {
        {mRoot + L"\\F\\a.txt ", true},        {z + L"\\F\\a.txt. ", true},          {z + L"\\F.\\a.txt", true},
        {mRoot + L"\\F \\a.txt", false},       {z + L"\\F \\a.txt", false},          {z + L"\\F..\\a.txt", false},
        {L"\\\\?\\" + z + L"\\F\\a.txt ", false}, {L"\\\\?\\" + z + L"\\F \\a.txt", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "'" << row.path << "'");
        CComPtr<IZemFile> found;
        EXPECT_EQ(row.own ? S_OK : S_FALSE, mVault->LookUpFileByPath(CComBSTR(row.path.c_str()), nullptr, &found));
        EXPECT_EQ(row.own ? S_OK : E_INVALIDARG, a->FetchLocalCopy(0, CComVariant(1L), CComVariant(row.path.c_str()), 0, nullptr));
        EXPECT_EQ(row.own ? "A one" : "A two", ReadLocal(aPath));
        ASSERT_EQ(S_OK, a->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr));
    }
}

// Another record's checked-out copy, and the own copy, reached through each form of the root's path:
// where the disk can be walked to the root, the other copy is refused and the own one got; where it
// cannot be walked without opening a device, both are refused. Wine's COM9 leads here to the root,
// so that opening it as a step would reach the files.
TEST_F(VaultPathForms, AGetIsToldItsTargetThroughEveryFormOfAPath)
{
    CComPtr<IZemFile> a;
    ASSERT_NO_FATAL_FAILURE(AddTwoVersions(a));
    const std::wstring aPath = mRoot + L"\\F\\a.txt";
    CComPtr<IZemFile> b = AddFile(L"G\\b.txt", "B's text");
    ASSERT_TRUE(b);
    ASSERT_EQ(S_OK, b->CheckOutFile(0, 0, 0));
    const std::wstring bPath = WriteLocal(L"G\\b.txt", "B's work");
    const std::wstring z = ThroughDriveZ(mRoot);
    MappedDrive share(mRoot, "zemhost", "zemshare"), device(mRoot, "com9");
    ASSERT_FALSE(z.empty());
    ASSERT_FALSE(share.Letter().empty());
    ASSERT_FALSE(device.Letter().empty());
    const struct
    {
        const char *label;
        std::wstring root;  // the root's path in that form
        HRESULT answer;     // S_OK where the form can be walked
    } rows[] = {
        {"Wine's Z:", z, S_OK},
        {"a share", share.Letter(), S_OK},
        {"\\\\?\\ and a drive", L"\\\\?\\" + z, S_OK},
        {"\\\\?\\UNC\\", L"\\\\?\\UNC\\" + share.Letter().substr(2), S_OK},
        {"\\\\.\\ and a drive", L"\\\\.\\" + z, E_INVALIDARG},
        {"Wine's \\\\?\\unix\\", L"\\\\?\\unix" + z.substr(2), E_INVALIDARG},
        {"a device's name below the root", z + L"\\F\\COM9", E_INVALIDARG},
        {"a device's name with an extension below the root", z + L"\\F\\com9.txt", E_INVALIDARG},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const std::wstring other = row.root + L"\\G\\b.txt", own = row.root + L"\\F\\a.txt";
        const HRESULT refusal = SUCCEEDED(row.answer) ? E_ZEM_NAME_ALREADY_EXISTS : row.answer;
        EXPECT_EQ(refusal, a->FetchLocalCopy(0, CComVariant(), CComVariant(other.c_str()), 0, nullptr));
        EXPECT_EQ(SUCCEEDED(row.answer) ? OtherRecordsCopy(other, bPath) : CannotBeTold(other), ErrorDescription());
        EXPECT_EQ(refusal, a->FetchLocalCopy(0, CComVariant(), CComVariant((row.root + L"\\G").c_str()), 0, CComBSTR(L"b.txt")));
        EXPECT_EQ("B's work", ReadLocal(bPath));

        EXPECT_EQ(row.answer, a->FetchLocalCopy(0, CComVariant(1L), CComVariant(own.c_str()), 0, nullptr));
        if (FAILED(row.answer)) {
            EXPECT_EQ(CannotBeTold(own), ErrorDescription());
        }
        EXPECT_EQ(SUCCEEDED(row.answer) ? "A one" : "A two", ReadLocal(aPath));
        long isLatest = -1, localVersion = -1;
        EXPECT_EQ(S_OK, a->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
        EXPECT_EQ(SUCCEEDED(row.answer) ? 1 : 2, localVersion);
        ASSERT_EQ(S_OK, a->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr));
    }
    ASSERT_EQ(S_OK, b->CheckInFile(0, CComBSTR(L"work"), 0, 0));
    EXPECT_EQ("B's work", ReadLocal(bPath));
}

// Another record's checked-out copy and its archive as a get's target through the NT spelling, the
// global root, a link outside the vault to a folder inside it, a link in the own folder, and a pipe:
// none is written (the pipe never connected); the own copy through those spellings is got.
TEST_F(VaultPathForms, NoSpellingOrLinkCarriesAGetOntoAnotherRecordsCopyOrArchive)
{
    CComPtr<IZemFile> a = AddFile(L"F\\a.txt", "A one");
    ASSERT_TRUE(a);
    ASSERT_EQ(S_OK, a->CheckOutFile(0, 0, 0));
    const std::wstring aPath = WriteLocal(L"F\\a.txt", "A two");
    ASSERT_EQ(S_OK, a->CheckInFile(0, CComBSTR(L"two"), 0, 0));
    CComPtr<IZemFile> b = AddFile(L"G\\b.txt", "B's text");
    ASSERT_TRUE(b);
    ASSERT_EQ(S_OK, b->CheckOutFile(0, 0, 0));
    const std::wstring bPath = WriteLocal(L"G\\b.txt", "B's work");
    long bId = 0;
    ASSERT_EQ(S_OK, b->FileId(&bId));
    const std::wstring archives = mRoot + L"\\.zemvault\\archive", archiveName = std::to_wstring(bId) + L"_1";
    const std::wstring bArchive = archives + L"\\" + archiveName, outside = mRoot + L"_links";
    RemoveFromOutsideWine(outside);
    ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
    ASSERT_TRUE(LinkFromOutsideWine(outside + L"\\G", mRoot + L"\\G"));
    ASSERT_TRUE(LinkFromOutsideWine(outside + L"\\F", mRoot + L"\\F"));
    ASSERT_TRUE(LinkFromOutsideWine(outside + L"\\archive", archives));
    ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\F\\c.txt", bPath));
    const std::wstring pipeName = L"zemvault_get_" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW((L"\\\\.\\pipe\\" + pipeName).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0, 1,
                                   4096, 4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    OVERLAPPED connected = {};
    connected.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_FALSE(ConnectNamedPipe(pipe, &connected));
    ASSERT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());
    auto noRecord = [](const std::wstring &target) {
        return L"The target '" + target
            + L"' lies in the vault folder and is not the file's own local copy: a get there would leave a file that no record knows.";
    };
    const std::wstring nt = L"\\??\\", global = L"\\\\?\\GLOBALROOT\\??\\";
    const struct
    {
        const char *label;
        std::wstring target;
        const wchar_t *name;  // the new name a get to a folder gives
        HRESULT answer;
        std::wstring description;  // of a refusal
    } rows[] = {
        {"the NT spelling of the copy", nt + bPath, nullptr, E_ZEM_NAME_ALREADY_EXISTS, OtherRecordsCopy(nt + bPath, bPath)},
        {"the NT spelling of its folder", nt + mRoot + L"\\G", L"b.txt", E_ZEM_NAME_ALREADY_EXISTS,
         OtherRecordsCopy(nt + mRoot + L"\\G\\b.txt", bPath)},
        {"the NT spelling of the archive", nt + bArchive, nullptr, E_INVALIDARG, noRecord(nt + bArchive)},
        {"the global root to the copy", global + bPath, nullptr, E_INVALIDARG, CannotBeTold(global + bPath)},
        {"the global root to the archive", global + bArchive, nullptr, E_INVALIDARG, CannotBeTold(global + bArchive)},
        {"a link outside to the copy's folder", outside + L"\\G\\b.txt", nullptr, E_ZEM_NAME_ALREADY_EXISTS,
         OtherRecordsCopy(outside + L"\\G\\b.txt", bPath)},
        {"a link outside to the archive's folder", outside + L"\\archive\\" + archiveName, nullptr, E_INVALIDARG,
         noRecord(outside + L"\\archive\\" + archiveName)},
        {"a link in the own folder to the copy", mRoot + L"\\F\\c.txt", nullptr, E_ZEM_NAME_ALREADY_EXISTS,
         OtherRecordsCopy(mRoot + L"\\F\\c.txt", bPath)},
        {"the NT spelling of a pipe", nt + L"pipe\\" + pipeName, nullptr, E_INVALIDARG, CannotBeTold(nt + L"pipe\\" + pipeName)},
        {"the NT spelling of the own copy", nt + aPath, nullptr, S_OK, L""},
        {"a link outside to the own folder", outside + L"\\F\\a.txt", nullptr, S_OK, L""},
    };
    int overwritten = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.answer, a->FetchLocalCopy(0, CComVariant(1L), CComVariant(row.target.c_str()), 0, CComBSTR(row.name)));
        if (FAILED(row.answer)) {
            EXPECT_EQ(row.description, ErrorDescription());
        }
        EXPECT_EQ(SUCCEEDED(row.answer) ? "A one" : "A two", ReadLocal(aPath));
        overwritten += ReadLocal(bPath) != "B's work";
        overwritten += ReadLocal(bArchive) != "B's text";
        WriteLocal(L"G\\b.txt", "B's work");
        ASSERT_EQ(S_OK, a->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr));
    }
    EXPECT_EQ(0, overwritten);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(connected.hEvent, 0)) << "a get connected to the pipe";
    CancelIo(pipe);
    CloseHandle(connected.hEvent);
    CloseHandle(pipe);
    RemoveFromOutsideWine(mRoot + L"\\F\\c.txt");
    RemoveFromOutsideWine(outside);
}

// A record's folder replaced by a link to another record's folder holding a file of the same name:
// a get, an undone check-out, a check-in, a removal and a batch get of the first record are refused,
// and the other's checked-out work, its archive and the first one's own work stay as they were.
TEST_F(VaultPathForms, ARecordsFolderReplacedByALinkKeepsItsOperationsOffTheOtherRecordsWork)
{
    CComPtr<IZemFile> a = AddFile(L"F\\b.txt", "A's text");
    CComPtr<IZemFile> b = AddFile(L"G\\b.txt", "B's text");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_EQ(S_OK, a->CheckOutFile(0, 0, 0));
    ASSERT_EQ(S_OK, b->CheckOutFile(0, 0, 0));
    WriteLocal(L"F\\b.txt", "A's work");
    const std::wstring aPath = mRoot + L"\\F\\b.txt", bPath = WriteLocal(L"G\\b.txt", "B's work"), aside = mRoot + L"_F";
    RemoveTree(aside);
    long aId = 0, bId = 0;
    ASSERT_EQ(S_OK, a->FileId(&aId));
    ASSERT_EQ(S_OK, b->FileId(&bId));
    const std::wstring bArchive = mRoot + L"\\.zemvault\\archive\\" + std::to_wstring(bId) + L"_1";
    CComPtr<IZemFolder> f = Folder(L"F");
    ASSERT_TRUE(MoveFileW((mRoot + L"\\F").c_str(), aside.c_str()));
    ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\F", mRoot + L"\\G"));
    const std::wstring leads = L"The local copy '" + aPath + L"' leads on disk to '" + bPath
        + L"', which is not the file's own place in the vault folder (a folder on its way, or the copy, is a link): it is left as it is.";
    auto batchGet = [&] { return BatchGet(aId); };
    const struct
    {
        const char *label;
        std::function<HRESULT()> act;
        std::wstring description;
    } rows[] = {
        {"a get", [&] { return a->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr); }, OtherRecordsCopy(aPath, bPath)},
        {"an undone check-out", [&] { return a->UndoCheckOut(0, 0); }, OtherRecordsCopy(aPath, bPath)},
        {"a check-in", [&] { return a->CheckInFile(0, CComBSTR(L"in"), 0, 0); }, leads},
        {"a removal with its local copy", [&] { return f->RemoveFileFromFolder(0, aId, 1); }, leads},
        {"a batch get", batchGet, OtherRecordsCopy(aPath, bPath)},
    };
    int overwritten = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, row.act());
        EXPECT_EQ(row.description, ErrorDescription());
        overwritten += ReadLocal(bPath) != "B's work";
        overwritten += ReadLocal(bArchive) != "B's text";
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        EXPECT_EQ(S_OK, a->IsCheckedOut(&checkedOut));
        EXPECT_EQ(VARIANT_TRUE, checkedOut);
        WriteLocal(L"G\\b.txt", "B's work");
    }
    EXPECT_EQ(0, overwritten);
    ASSERT_TRUE(RemoveFromOutsideWine(mRoot + L"\\F"));
    ASSERT_TRUE(MoveFileW(aside.c_str(), (mRoot + L"\\F").c_str()));
    EXPECT_EQ("A's work", ReadLocal(aPath));
    long isLatest = -1, localVersion = -1;
    EXPECT_EQ(S_OK, b->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
    EXPECT_EQ(1, localVersion);
    EXPECT_EQ(S_OK, a->CheckInFile(0, CComBSTR(L"in"), 0, 0));
    EXPECT_EQ(S_OK, b->CheckInFile(0, CComBSTR(L"in"), 0, 0));
    EXPECT_EQ("B's work", ReadLocal(bPath));
}

// A record whose copy is current, its folder replaced by a link to another record's folder holding
// that record's read-only copy of the same name: a check-out is refused, and leaves the other's
// copy read-only and the record checked in.
TEST_F(VaultPathForms, ACheckOutThroughALinkLeavesTheOtherRecordsCopyAsItIs)
{
    CComPtr<IZemFile> a = AddFile(L"F\\a.txt", "A's text");
    CComPtr<IZemFile> c = AddFile(L"H\\a.txt", "C's text");
    ASSERT_TRUE(a);
    ASSERT_TRUE(c);
    const std::wstring cPath = mRoot + L"\\H\\a.txt";
    ASSERT_TRUE(RemoveFromOutsideWine(mRoot + L"\\F"));
    ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\F", mRoot + L"\\H"));
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, a->CheckOutFile(0, 0, 0));
    EXPECT_EQ(LeadsElsewhere(mRoot + L"\\F\\a.txt", cPath), ErrorDescription());
    EXPECT_NE(0u, GetFileAttributesW(cPath.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ("C's text", ReadLocal(cPath));
    VARIANT_BOOL checkedOut = VARIANT_TRUE;
    EXPECT_EQ(S_OK, a->IsCheckedOut(&checkedOut));
    EXPECT_EQ(VARIANT_FALSE, checkedOut);
    EXPECT_TRUE(RemoveFromOutsideWine(mRoot + L"\\F"));
}

// A record's folder replaced by a link to another record's folder, to a folder of the person's own
// outside the vault, or to the archive's folder, each holding a file of the record's name and one
// more: a rename, a move and a removal with the local copy of the record, and an add in place of
// the other file, are refused, and none of what the link leads to is moved, lost or made a record.
TEST_F(VaultPathForms, AFolderReplacedByALinkKeepsRenamesMovesRemovalsAndAddsInPlaceOffWhatItLeadsTo)
{
    CComPtr<IZemFile> c = AddFile(L"G\\a.txt", "C's text");
    CComPtr<IZemFile> d = AddFile(L"G\\b.txt", "D's text");
    ASSERT_TRUE(c);
    ASSERT_TRUE(d);
    ASSERT_EQ(S_OK, c->CheckOutFile(0, 0, 0));
    WriteLocal(L"G\\a.txt", "C's work");
    long cId = 0, dId = 0;
    ASSERT_EQ(S_OK, c->FileId(&cId));
    ASSERT_EQ(S_OK, d->FileId(&dId));
    const std::wstring archives = mRoot + L"\\.zemvault\\archive", outside = mRoot + L"_own";
    RemoveFromOutsideWine(outside);
    WriteAnywhere(outside + L"\\a.txt", "Mine");
    WriteAnywhere(outside + L"\\b.txt", "Mine too");
    const long h = FolderIdOf(L"H");
    const struct
    {
        const char *label;
        std::wstring linked, name, added;  // the folder the link leads to; the record's name, the added name
        std::string kept, keptAdded;       // what they hold there
        HRESULT answer;
    } rows[] = {
        {"a link to another record's folder", mRoot + L"\\G", L"a.txt", L"b.txt", "C's work", "D's text", E_ZEM_NAME_ALREADY_EXISTS},
        {"a link to a folder of the person's own", outside, L"a.txt", L"b.txt", "Mine", "Mine too", E_INVALIDARG},
        {"a link to the archive's folder", archives, std::to_wstring(cId) + L"_1", std::to_wstring(dId) + L"_1", "C's text",
         "D's text", E_ZEM_NAME_ALREADY_EXISTS},
    };
    int row = 0, lost = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring e = L"E" + std::to_wstring(++row), path = mRoot + L"\\" + e + L"\\" + r.name;
        const std::wstring reached = r.linked + L"\\" + r.name, reachedAdded = r.linked + L"\\" + r.added;
        CComPtr<IZemFile> file = AddFile(e + L"\\" + r.name, "R's text");
        ASSERT_TRUE(file);
        long id = 0;
        ASSERT_EQ(S_OK, file->FileId(&id));
        CComPtr<IZemFolder> folder = Folder(e);
        ASSERT_TRUE(RemoveFromOutsideWine(mRoot + L"\\" + e));
        ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\" + e, r.linked));
        const std::wstring addedPath = mRoot + L"\\" + e + L"\\" + r.added;
        const struct
        {
            const char *label;
            std::function<HRESULT()> act;
            std::wstring description;
        } acts[] = {
            {"a rename", [&] { return file->RenameFile(0, CComBSTR(L"r2.txt"), 0); }, LeadsElsewhere(path, reached)},
            {"a move", [&] { return file->MoveToFolder(0, FolderIdOf(e), h, 0); }, LeadsElsewhere(path, reached)},
            {"a removal with the local copy", [&] { return folder->RemoveFileFromFolder(0, id, 1); }, LeadsElsewhere(path, reached)},
            {"an add in place",
             [&] {
                 CComPtr<IZemFile> added;
                 return folder->AddLocalFile(0, CComBSTR(addedPath.c_str()), nullptr, 0, &added);
             },
             LeadsElsewhere(addedPath, reachedAdded)},
        };
        for (const auto &a : acts) {
            SCOPED_TRACE(a.label);
            EXPECT_EQ(r.answer, a.act());
            EXPECT_EQ(a.description, ErrorDescription());
            lost += ReadLocal(reached) != r.kept;
            lost += ReadLocal(reachedAdded) != r.keptAdded;
            lost += GetFileAttributesW((r.linked + L"\\r2.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
        }
        CComBSTR name;
        EXPECT_EQ(S_OK, file->FileName(&name));
        EXPECT_EQ(r.name, std::wstring(name));
        EXPECT_TRUE(Found(e + L"\\" + r.name));
        EXPECT_FALSE(Found(e + L"\\" + r.added));
        EXPECT_FALSE(Found(L"H\\" + r.name));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\H\\" + r.name));
        EXPECT_TRUE(RemoveFromOutsideWine(mRoot + L"\\" + e));
    }
    EXPECT_EQ(0, lost);
    EXPECT_EQ(S_OK, c->CheckInFile(0, CComBSTR(L"in"), 0, 0));
    EXPECT_EQ("C's work", ReadLocal(mRoot + L"\\G\\a.txt"));
    RemoveFromOutsideWine(outside);
}

// A folder's rename where its local folder, or a folder on its way, is a link: to another record's
// folder, into the vault's own folder (where the renamed folder's name is the archive's), or to a
// folder of the person's own. Refused, and the folder the link leads to stays where it is.
TEST_F(VaultPathForms, AFolderRenameThroughALinkMovesNothingItLeadsTo)
{
    CComPtr<IZemFile> c = AddFile(L"G\\a.txt", "C's text");
    ASSERT_TRUE(c);
    long cId = 0;
    ASSERT_EQ(S_OK, c->FileId(&cId));
    const std::wstring archive = mRoot + L"\\.zemvault\\archive\\" + std::to_wstring(cId) + L"_1";
    const std::wstring own = mRoot + L"_own";
    RemoveFromOutsideWine(own);
    WriteAnywhere(own + L"\\mine.txt", "Mine");
    CComPtr<IZemFolder> e = Folder(L"E"), inside = Folder(L"K\\archive"), j = Folder(L"J");
    for (const auto &[link, linked] : {std::make_pair(L"E", mRoot + L"\\G"), std::make_pair(L"K", mRoot + L"\\.zemvault"),
                                       std::make_pair(L"J", own)}) {
        ASSERT_TRUE(RemoveFromOutsideWine(mRoot + L"\\" + link));
        ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\" + link, linked));
    }
    const struct
    {
        const char *label;
        IZemFolder *folder;
        std::wstring path, reached;
        HRESULT answer;
    } rows[] = {
        {"a folder that is a link to another record's folder", e, mRoot + L"\\E", mRoot + L"\\G", E_ZEM_NAME_ALREADY_EXISTS},
        {"a folder whose parent is a link into the vault's own folder", inside, mRoot + L"\\K\\archive",
         mRoot + L"\\.zemvault\\archive", E_ZEM_NAME_ALREADY_EXISTS},
        {"a folder that is a link to a folder of the person's own", j, mRoot + L"\\J", own, E_INVALIDARG},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.answer, row.folder->RenameFolder(0, CComBSTR(L"moved")));
        EXPECT_EQ(LeadsElsewhere(row.path, row.reached, true), ErrorDescription());
        EXPECT_EQ("C's text", ReadLocal(archive));
        EXPECT_EQ("C's text", ReadLocal(mRoot + L"\\G\\a.txt"));
        CComBSTR name;
        EXPECT_EQ(S_OK, row.folder->FolderName(&name));
        EXPECT_EQ(row.path.substr(row.path.find_last_of(L'\\') + 1), std::wstring(name));
    }
    EXPECT_EQ("Mine", ReadLocal(own + L"\\mine.txt"));
    EXPECT_EQ(S_OK, c->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr));
    for (const wchar_t *link : {L"E", L"K", L"J"})
        EXPECT_TRUE(RemoveFromOutsideWine(mRoot + L"\\" + link));
    RemoveFromOutsideWine(own);
}

// A folder outside the vault that a second program swaps with a link to another record's folder, or
// to the archive's, while gets write there: a get writes the folder, or is refused, and never the
// other record's copy or archive (a bounded count of gets).
TEST_F(VaultPathForms, AFolderSwappedWithALinkDuringGetsNeverCarriesOneOntoAnotherRecordsWork)
{
    CComPtr<IZemFile> a = AddFile(L"F\\a.txt", "A's text");
    CComPtr<IZemFile> b = AddFile(L"G\\b.txt", "B's text");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_EQ(S_OK, b->CheckOutFile(0, 0, 0));
    const std::wstring bPath = WriteLocal(L"G\\b.txt", "B's work");
    long bId = 0;
    ASSERT_EQ(S_OK, b->FileId(&bId));
    const std::wstring archiveName = std::to_wstring(bId) + L"_1", archives = mRoot + L"\\.zemvault\\archive";
    const struct
    {
        const char *label;
        std::wstring linked, name, reached;  // the folder the link leads to, the target's name there, what it reaches
        std::string kept;
    } rows[] = {
        {"a link to the other record's folder", mRoot + L"\\G", L"b.txt", bPath, "B's work"},
        {"a link to the archive's folder", archives, archiveName, archives + L"\\" + archiveName, "B's text"},
    };
    const int gets = 100;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const std::wstring outside = mRoot + L"_swap", swapped = outside + L"\\sw", target = swapped + L"\\" + row.name;
        RemoveFromOutsideWine(outside);
        ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(swapped.c_str(), nullptr));
        ASSERT_TRUE(LinkFromOutsideWine(outside + L"\\ln", row.linked));
        ASSERT_TRUE(SwapFromOutsideWine(swapped, outside + L"\\ln"));
        int overwritten = 0, written = 0, refused = 0;
        for (int i = 0; i < gets; ++i) {
            HRESULT hr = a->FetchLocalCopy(0, CComVariant(), CComVariant(target.c_str()), 0, nullptr);
            written += hr == S_OK;
            refused += hr == E_ZEM_NAME_ALREADY_EXISTS || hr == E_INVALIDARG;
            if (ReadLocal(row.reached) != row.kept) {
                ++overwritten;
                WriteLocal(row.reached.substr(mRoot.size() + 1), row.kept);
            }
        }
        CloseHandle(CreateFileW((outside + L"\\stop").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        std::string swaps;
        for (int waited = 0; waited < 600 && ((swaps = ReadLocal(outside + L"\\swapped")).empty() || swaps.back() != '\n'); ++waited)
            Sleep(50);
        EXPECT_EQ(0, overwritten);
        EXPECT_EQ(gets, written + refused);
        EXPECT_LT(0, atoi(swaps.c_str())) << "the link and the folder were never swapped";
        RemoveFromOutsideWine(outside);
    }
    EXPECT_EQ("B's work", ReadLocal(bPath));
}

// A record's local folder that a second program swaps with a link to another record's folder (its
// copy checked out and writable, or checked in and read-only) while the record is got, checked out
// and checked in: none of them writes the other's copy, stores it as a version of the record, or
// changes its read-only attribute (a bounded count of operations).
TEST_F(VaultPathForms, AFolderSwappedWithALinkNeverCarriesGetsCheckOutsOrCheckInsOntoAnotherRecordsWork)
{
    CComPtr<IZemFile> a = AddFile(L"F\\a.txt", "A's text");
    CComPtr<IZemFile> b = AddFile(L"G\\a.txt", "B's text");
    CComPtr<IZemFile> c = AddFile(L"H\\a.txt", "C's text");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_TRUE(c);
    ASSERT_EQ(S_OK, b->CheckOutFile(0, 0, 0));
    WriteLocal(L"G\\a.txt", "B's work");
    const std::wstring aPath = mRoot + L"\\F\\a.txt", outside = mRoot + L"_swap";
    const struct
    {
        const char *label;
        std::wstring swapped, linked, other;  // the folder swapped, what the link leads to, the other's copy
        std::string kept;
        bool readOnly;  // the other's copy
    } rows[] = {
        {"the folder, with a link to a checked-out record's folder", mRoot + L"\\F", mRoot + L"\\G", mRoot + L"\\G\\a.txt",
         "B's work", false},
        {"the folder, with a link to a checked-in record's folder", mRoot + L"\\F", mRoot + L"\\H", mRoot + L"\\H\\a.txt",
         "C's text", true},
    };
    const int operations = 150;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        RemoveFromOutsideWine(outside);
        ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
        ASSERT_TRUE(LinkFromOutsideWine(outside + L"\\ln", row.linked));
        ASSERT_TRUE(SwapFromOutsideWine(outside + L"\\ln", row.swapped));
        int written = 0, changed = 0, answered = 0;
        for (int i = 0; i < operations; ++i) {
            HRESULT hr = i % 3 == 0 ? a->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr)
                       : i % 3 == 1 ? a->CheckOutFile(0, 0, 0)
                                    : a->CheckInFile(0, CComBSTR(L"in"), 0, 0);
            answered += hr == S_OK;
            if (ReadLocal(row.other) != row.kept) {
                ++written;
                WriteLocal(row.other.substr(mRoot.size() + 1), row.kept);
                SetFileAttributesW(row.other.c_str(), row.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
            }
            if (((GetFileAttributesW(row.other.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) != row.readOnly) {
                ++changed;
                SetFileAttributesW(row.other.c_str(), row.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
            }
        }
        CloseHandle(CreateFileW((outside + L"\\stop").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        std::string swaps;
        for (int waited = 0; waited < 600 && ((swaps = ReadLocal(outside + L"\\swapped")).empty() || swaps.back() != '\n'); ++waited)
            Sleep(50);
        EXPECT_EQ(0, written);
        EXPECT_EQ(0, changed);
        EXPECT_LT(0, answered);
        EXPECT_LT(0, atoi(swaps.c_str())) << "the link and the record's folder were never swapped";
        long version = 0;
        EXPECT_EQ(S_OK, a->CurrentVersion(&version));
        EXPECT_EQ(1, version) << "a check-in stored another copy";
        // The swap stops either way round: the record's folder is made again.
        RemoveFromOutsideWine(row.swapped);
        RemoveFromOutsideWine(outside);
        VARIANT_BOOL checkedOut = VARIANT_FALSE;
        ASSERT_EQ(S_OK, a->IsCheckedOut(&checkedOut));
        ASSERT_EQ(S_OK, checkedOut ? a->UndoCheckOut(0, 0) : a->FetchLocalCopy(0, CComVariant(), CComVariant(), 0, nullptr));
        ASSERT_EQ("A's text", ReadLocal(aPath));
    }
    EXPECT_EQ(S_OK, b->CheckInFile(0, CComBSTR(L"in"), 0, 0));
    EXPECT_EQ("B's work", ReadLocal(mRoot + L"\\G\\a.txt"));
}

// Each look at an item is followed by an open of it again by its path, which must still reach the
// item looked at: a get's write once the copy is looked at and kept, the place of the copy's folder
// once its final path is read, a rename's move once the copy is looked at. An item swapped in that
// moment (the copy for a person's file, the folder for a new one) is refused, and the person's file,
// the copy moved aside and the folder renamed are left as they are.
TEST_F(VaultPathForms, AnItemSwappedBetweenTheLookAndTheOpenIsRefused)
{
    using VaultRules::Between;
    const struct
    {
        const char *label;
        Between point;
        bool folderSwapped;  // else the copy, for a person's file
        bool rename;         // else a get of version 1
        HRESULT answer;
    } rows[] = {
        {"a get's write", Between::LookAndWrite, false, false, E_ZEM_IO_ERROR},
        {"the place of the copy's folder", Between::FinalPathAndFolder, true, false, E_INVALIDARG},
        {"a rename's move", Between::LookAndReopen, false, true, E_ZEM_IO_ERROR},
    };
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"F" + std::to_wstring(++row), path = mRoot + L"\\" + folder + L"\\a.txt";
        const std::wstring renamed = mRoot + L"\\" + folder + L"\\b.txt", aside = mRoot + L"\\" + folder + L"_aside";
        CComPtr<IZemFile> a = AddFile(folder + L"\\a.txt", "A one");
        ASSERT_TRUE(a);
        ASSERT_EQ(S_OK, a->CheckOutFile(0, 0, 0));
        WriteLocal(folder + L"\\a.txt", "A two");
        ASSERT_EQ(S_OK, a->CheckInFile(0, CComBSTR(L"two"), 0, 0));
        BeforeNextInTheVault(static_cast<long>(r.point), [&] {
            if (r.folderSwapped) {
                ASSERT_TRUE(MoveFileW((mRoot + L"\\" + folder).c_str(), aside.c_str()));
                ASSERT_TRUE(CreateDirectoryW((mRoot + L"\\" + folder).c_str(), nullptr));
            } else {
                ASSERT_TRUE(MoveFileW(path.c_str(), (aside + L".txt").c_str()));
                WriteAnywhere(path, "person's");
            }
        });
        EXPECT_EQ(r.answer, r.rename ? a->RenameFile(0, CComBSTR(L"b.txt"), 0)
                                     : a->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
        if (r.point == Between::LookAndWrite)
            EXPECT_EQ(L"'" + path + L"' was replaced while the get looked at it: it is left as it is.", ErrorDescription());
        else if (r.point == Between::FinalPathAndFolder)
            EXPECT_EQ(CannotBeTold(path), ErrorDescription());
        else
            EXPECT_EQ(L"The local copy '" + path + L"' cannot be moved to '" + renamed + L"': it was replaced while it was looked at.",
                      ErrorDescription());
        EXPECT_EQ(r.folderSwapped ? "<missing>" : "person's", ReadLocal(path));
        EXPECT_EQ("A two", ReadLocal(r.folderSwapped ? aside + L"\\a.txt" : aside + L".txt"));
        EXPECT_EQ("<missing>", ReadLocal(renamed));
    }
}

// A vault whose folder lies below a folder with a device's name (aux.d): the walk from another
// spelling stops at the root and never opens the folder above it, so that another record's copy is
// refused, a look-up finds the file, a batch add takes the folder, and a get, a check-out and its
// undo go on as anywhere.
class VaultBelowADeviceName : public VaultPathForms
{
protected:
    std::wstring VaultFolder(const std::wstring &fresh) override
    {
        mHolder = fresh;
        RemoveTree(L"\\\\?\\" + mHolder);
        // Made through \\?\, which takes aux.d as a name rather than the device.
        CreateDirectoryW(mHolder.c_str(), nullptr);
        CreateDirectoryW((L"\\\\?\\" + mHolder + L"\\aux.d").c_str(), nullptr);
        return mHolder + L"\\aux.d\\vault";
    }
    void TearDown() override
    {
        VaultTest::TearDown();
        RemoveTree(L"\\\\?\\" + mHolder);
    }

    std::wstring mHolder;
};

TEST_F(VaultBelowADeviceName, AnotherSpellingIsWalkedToTheRootAndNoFurther)
{
    CComPtr<IZemFile> a = AddFile(L"F\\a.txt", "A's text");
    CComPtr<IZemFile> b = AddFile(L"G\\b.txt", "B's text");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_EQ(S_OK, b->CheckOutFile(0, 0, 0));
    const std::wstring aPath = mRoot + L"\\F\\a.txt", bPath = WriteLocal(L"G\\b.txt", "B's work");
    const std::wstring z = ThroughDriveZ(mRoot);
    MappedDrive share(L"\\\\?\\" + mHolder + L"\\aux.d", "zemhost", "zemaux");
    ASSERT_FALSE(z.empty());
    ASSERT_FALSE(share.Letter().empty());
    const std::wstring source = mRoot + L"_s.txt";
    {
        std::ofstream(source.c_str(), std::ios::binary) << "s";
    }
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchAdd, &utility));
    CComQIPtr<IZemBatchAdd> adder(utility);
    ASSERT_TRUE(adder);
    const struct
    {
        const char *label;
        std::wstring root;
        const wchar_t *added;  // the folder a batch add makes through it
    } rows[] = {
        {"Wine's Z: through the folder", z, L"ByZ"},
        {"a share of the folder", share.Letter() + L"\\vault", L"ByShare"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const std::wstring other = row.root + L"\\G\\b.txt", own = row.root + L"\\F\\a.txt";
        CComPtr<IZemFile> found;
        EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(other.c_str()), nullptr, &found));
        EXPECT_EQ(S_OK, adder->QueueLocalFile(CComBSTR(source.c_str()), CComBSTR((row.root + L"\\" + row.added).c_str()), 0, nullptr, 1));
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, a->FetchLocalCopy(0, CComVariant(), CComVariant(other.c_str()), 0, nullptr));
        EXPECT_EQ(OtherRecordsCopy(other, bPath), ErrorDescription());
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS,
                  a->FetchLocalCopy(0, CComVariant(), CComVariant((row.root + L"\\G").c_str()), 0, CComBSTR(L"b.txt")));
        EXPECT_EQ("B's work", ReadLocal(bPath));

        RemoveTree(mRoot + L"\\F");
        EXPECT_EQ(S_OK, a->FetchLocalCopy(0, CComVariant(), CComVariant(own.c_str()), 0, nullptr));
        EXPECT_EQ("A's text", ReadLocal(aPath));
        ASSERT_EQ(S_OK, a->CheckOutFile(0, 0, 0));
        EXPECT_EQ(S_OK, a->FetchLocalCopy(0, CComVariant(), CComVariant(own.c_str()), 0, nullptr));
        RemoveTree(mRoot + L"\\F");
        EXPECT_EQ(S_OK, a->UndoCheckOut(0, 0));
        EXPECT_EQ("A's text", ReadLocal(aPath));
    }
    SAFEARRAY *results = nullptr;
    long count = 0;
    ASSERT_EQ(S_OK, adder->CommitAdd(0, &results, 0, 0, &count));
    SafeArrayDestroy(results);
    EXPECT_EQ(2, count);
    EXPECT_TRUE(Found(L"ByZ\\" + source.substr(source.find_last_of(L'\\') + 1)));
    EXPECT_TRUE(Found(L"ByShare\\" + source.substr(source.find_last_of(L'\\') + 1)));
    ASSERT_EQ(S_OK, b->CheckInFile(0, CComBSTR(L"work"), 0, 0));
    EXPECT_EQ("B's work", ReadLocal(bPath));
}

} // namespace
