// A get's target is told by what it reaches in every form a path may take (another drive letter, a
// share, \\?\ and \\.\, Wine's \\?\unix\, a device's name below or above the root): a target that
// cannot be told without opening a device is refused, never taken as outside the vault. The own
// copy is known by its record, so that a local folder that is gone is made again.
#include "VaultFixture.h"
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
