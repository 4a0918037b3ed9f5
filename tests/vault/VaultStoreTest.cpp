// The state file kept in memory: a change written by another connection is seen, the file is
// not read again otherwise, and a state too large to be one is refused unread.
#include "VaultFixture.h"

namespace {

class VaultStoreTest : public VaultTest
{
};

} // namespace

TEST_F(VaultStoreTest, AChangeOfAnotherConnectionIsSeen)
{
    CComPtr<IZemVaultEx> other = Login();
    ASSERT_TRUE(other);
    std::wstring path = mRoot + L"\\Parts\\a.kdxprt";
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &file));
    WriteLocal(L"Parts\\a.kdxprt", "a");
    CComPtr<IZemFolder> root, parts;
    ASSERT_EQ(S_OK, other->QueryRootFolder(&root));
    ASSERT_EQ(S_OK, root->CreateFolderPath(CComBSTR(L"Parts"), 0, &parts));
    CComPtr<IZemFile> added;
    ASSERT_EQ(S_OK, parts->AddLocalFile(0, CComBSTR(path.c_str()), nullptr, 0, &added));
    EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(L"C:\\nowhere\\x"), &folder, &file));
    // Names are found whatever their letter case, through the index of a read.
    EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\PARTS\\A.KDXPRT").c_str()), &folder, &file));
    long id = 0, addedId = 0;
    ASSERT_TRUE(file);
    file->FileId(&id);
    added->FileId(&addedId);
    EXPECT_EQ(addedId, id);
}

TEST_F(VaultStoreTest, AStateFileLargerThanAStateCanBeIsRefusedUnread)
{
    std::wstring state = mRoot + L"\\.zemvault\\state.zem";
    HANDLE handle = CreateFileW(state.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    LARGE_INTEGER size;
    size.QuadPart = (512ll << 20) + 1;
    ASSERT_TRUE(SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle));
    CloseHandle(handle);
    CComPtr<IZemFolder> root;
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, mVault->QueryRootFolder(&root));
    EXPECT_NE(std::wstring::npos, ErrorDescription().find(L"is larger than a vault state can be (536870913 bytes)"));
}

TEST(VaultCreation, ANameTheRegistryCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring root = std::wstring(temp) + L"LongNameVault_" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(root);
    for (const std::wstring &name : {std::wstring(256, L'n'), std::wstring(L"a\\b"), std::wstring()})
        EXPECT_EQ(E_INVALIDARG, ZemCreateVault(root.c_str(), name.c_str())) << name.size();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(root.c_str()));
}

// An add makes version 1 checked out; its first check-in gives that version the comment, and
// an add over a local file that is not in the vault is refused without touching it.
TEST_F(VaultStoreTest, AddedFilesAndTheFilesInTheirWay)
{
    CComPtr<IZemFile> file = AddFile(L"Docs\\a.txt", "a", false);
    ASSERT_TRUE(file);
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"first comment"), 0, 0));
    CComPtr<IDispatch> readerObject;
    ASSERT_EQ(S_OK, file->OpenCardReader(nullptr, &readerObject));
    CComQIPtr<IZemCardReader> reader(readerObject);
    long folderId = 0;
    file->FileFolderId(&folderId);
    SAFEARRAY *variables = nullptr, *configurations = nullptr;
    VersionDataRecord data = {};
    ASSERT_EQ(S_OK, reader->ReadVersionData(CComVariant(0L), folderId, &variables, &configurations, &data));
    EXPECT_EQ(1, data.mlVersion);
    EXPECT_STREQ(L"first comment", data.mbsComment);
    ClearVersionData(data);
    SafeArrayDestroy(variables);
    SafeArrayDestroy(configurations);

    std::wstring inTheWay = WriteLocal(L"Docs\\b.txt", "mine");
    std::wstring source = WriteLocal(L"Elsewhere\\b.txt", "new");
    CComPtr<IZemFile> added;
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, Folder(L"Docs")->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added));
    EXPECT_NE(std::wstring::npos, ErrorDescription().find(L"would be overwritten by the add"));
    EXPECT_EQ("mine", ReadLocal(inTheWay));
}
