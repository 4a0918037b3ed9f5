// The state file kept in memory: a change written by another connection is seen, the file is
// not read again otherwise, and a state too large to be one is refused unread.
#include "VaultFixture.h"
#include "VaultDiskWork.h"
#include "VaultSession.h"
#include "VaultStore.h"
#include <ImportPatch.h>
#include <wincrypt.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace {

std::wstring NameOf(const std::wstring &path)
{
    return path.substr(path.find_last_of(L'\\') + 1);
}

class VaultStoreTest : public VaultTest
{
protected:
    // A parent folder of the vault's own, which the drive-letter tests map: a letter mapped on a
    // folder changes the volume serial of everything below it, other tests' vaults' too.
    std::wstring VaultFolder(const std::wstring &fresh) override
    {
        mParent = fresh + L"_parent";
        RemoveTree(mParent);
        CreateDirectoryW(mParent.c_str(), nullptr);
        return mParent + L"\\" + NameOf(fresh);
    }
    // The copies' folders a letter maps go with the parent, once the letter has gone.
    void TearDown() override
    {
        VaultTest::TearDown();
        RemoveTree(mParent);
    }
    // A row of a drive letter moved at the settle: a file checked in to a folder of its own
    // (Parts<row>), a drive letter mapped on the vault's parent and a store opened through it, and
    // a folder for a copy of the vault, which the letter comes to map at the next settle.
    struct MovedLetter
    {
        long id = 0;
        std::wstring folder, copies, copy, letter;
        std::optional<MappedDrive> drive, moved;
        std::shared_ptr<VaultStore> store;
    };
    // The rows' files, checked in, by row from 1; 0 where the add failed. Under Wine a drive letter
    // moved changes the volume serial below it a moment later, and an add's walk meeting the root on
    // two serials is refused: rows that move a letter add every file before the first is mapped.
    std::vector<long> AddRowFiles(size_t rows)
    {
        std::vector<long> ids(rows);
        for (size_t row = 1; row <= rows; ++row) {
            CComPtr<IZemFile> file = AddFile(L"Parts" + std::to_wstring(row) + L"\\a.txt", "a");
            if (file)
                file->FileId(&ids[row - 1]);
        }
        return ids;
    }
    // ids: the rows' files.
    void MapLetter(const std::vector<long> &ids, int row, MovedLetter &m)
    {
        m.folder = mRoot + L"\\Parts" + std::to_wstring(row);
        m.id = ids.at(row - 1);
        ASSERT_NE(0, m.id);
        m.copies = mRoot + L"_copies" + std::to_wstring(row);
        m.copy = m.copies + L"\\" + mName;
        m.drive.emplace(mParent);
        m.letter = m.drive->Letter();
        ASSERT_FALSE(m.letter.empty());
        std::wstring error;
        ASSERT_EQ(S_OK, VaultStore::Open(m.letter + L"\\" + mName, m.store, error)) << error;
    }
    // The same, with a copy of the vault as it is now in the copies' folder.
    void MapLetterBesideACopy(const std::vector<long> &ids, int row, MovedLetter &m)
    {
        ASSERT_NO_FATAL_FAILURE(MapLetter(ids, row, m));
        CreateDirectoryW(m.copies.c_str(), nullptr);
        CopyTree(mRoot, m.copy);
    }
    static void MoveLetterAtTheNextSettle(MovedLetter &m)
    {
        VaultDiskWork::BeforeNextSettle([&m] {
            m.drive.reset();
            m.moved.emplace(m.copies);
        });
    }
    // The state as a store opened now through the vault's own path reads it.
    VaultState SavedState()
    {
        std::shared_ptr<VaultStore> vault;
        std::wstring error;
        VaultState saved;
        EXPECT_EQ(S_OK, VaultStore::Open(mRoot, vault, error)) << error;
        if (vault) {
            EXPECT_EQ(S_OK, vault->Read([&](const VaultState &state) {
                saved = state;
                return S_OK;
            }));
        }
        return saved;
    }
    // Once the call that settled: the letter maps the copies' folder, which goes.
    void EndMovedLetter(MovedLetter &m)
    {
        EXPECT_TRUE(m.moved && m.moved->Letter() == m.letter);
        m.moved.reset();
        m.store.reset();
        RemoveTree(m.copy);
        RemoveDirectoryW(m.copies.c_str());
    }

    std::wstring mParent;
};

// The SHA-256 of contents in lower-case hex, as the vault proves a file by; empty when it fails.
std::wstring Sha256Of(const std::string &contents)
{
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return std::wstring();
    std::unique_ptr<void, void (*)(void *)> context(reinterpret_cast<void *>(provider), [](void *p) {
        CryptReleaseContext(reinterpret_cast<HCRYPTPROV>(p), 0);
    });
    HCRYPTHASH created = 0;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &created))
        return std::wstring();
    std::unique_ptr<void, void (*)(void *)> hash(reinterpret_cast<void *>(created), [](void *h) {
        CryptDestroyHash(reinterpret_cast<HCRYPTHASH>(h));
    });
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptHashData(created, reinterpret_cast<const BYTE *>(contents.data()), static_cast<DWORD>(contents.size()), 0)
        || !CryptGetHashParam(created, HP_HASHVAL, digest, &size, 0))
        return std::wstring();
    std::wstring text;
    for (BYTE byte : digest)
        text += L"0123456789abcdef"[byte >> 4] + std::wstring(1, L"0123456789abcdef"[byte & 15]);
    return text;
}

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

// Two quick saves of states of one size leave the state file looking as it did: the same size and,
// within one tick of the file system's clock, the same write time. Another connection sees the
// second all the same, and its next write keeps it.
TEST_F(VaultStoreTest, ASaveThatLeavesTheStateFileLookingAsLoadedIsSeen)
{
    AddFile(L"Parts\\a.txt", "a");
    CComPtr<IZemVaultEx> other = Login();
    ASSERT_TRUE(other);
    const std::wstring a = mRoot + L"\\Parts\\a.txt", b = mRoot + L"\\Parts\\b.txt";
    const std::wstring state = mRoot + L"\\.zemvault\\state.zem";
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, other->LookUpFileByPath(CComBSTR(a.c_str()), &folder, &file));
    WIN32_FILE_ATTRIBUTE_DATA loaded, saved;
    ASSERT_TRUE(GetFileAttributesExW(state.c_str(), GetFileExInfoStandard, &loaded));

    CComPtr<IZemFile> mine;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(a.c_str()), nullptr, &mine));
    ASSERT_EQ(S_OK, mine->RenameFile(0, CComBSTR(L"b.txt"), 0));
    ASSERT_TRUE(GetFileAttributesExW(state.c_str(), GetFileExInfoStandard, &saved));
    ASSERT_EQ(loaded.nFileSizeLow, saved.nFileSizeLow);
    HANDLE handle = CreateFileW(state.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &loaded.ftLastWriteTime));
    CloseHandle(handle);

    file.Release();
    EXPECT_EQ(S_OK, other->LookUpFileByPath(CComBSTR(b.c_str()), &folder, &file));
    CComPtr<IZemFolder> root, made;
    ASSERT_EQ(S_OK, other->QueryRootFolder(&root));
    ASSERT_EQ(S_OK, root->CreateFolderPath(CComBSTR(L"Made"), 0, &made));
    file.Release();
    EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(b.c_str()), &folder, &file));
}

// A whole save can leave the state file at the size and write time loaded, and the journal of the
// state it replaced in place (its removal failed, or its writer was killed before it): the new
// lines of that journal do not pass for the only change, and no answered write is lost.
TEST_F(VaultStoreTest, AWholeSaveIsSeenThoughTheOldJournalGrewAndTheFileLooksAsLoaded)
{
    std::shared_ptr<VaultStore> reader, writer, fresh;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, reader, error)) << error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, writer, error)) << error;
    auto entries = [](const std::shared_ptr<VaultStore> &store) {
        std::wstring text;
        store->Read([&](const VaultState &state) {
            for (const auto &[key, value] : state.dictionaries.at(L"Probe"))
                text += std::to_wstring(key) + L"=" + value + L" ";
            return S_OK;
        });
        return text;
    };
    // Until the next generation has as many digits, so that the state keeps its size.
    long generation = 0;
    do {
        ASSERT_EQ(S_OK, writer->Write([&](VaultState &state) {
            state.dictionaries[L"Probe"] = {{1, L"x"}, {2, L"p"}};
            generation = state.generation + 1;
            return S_OK;
        }));
    } while (generation % 10 == 9);
    ASSERT_EQ(L"1=x 2=p ", entries(reader));
    WIN32_FILE_ATTRIBUTE_DATA loaded, saved;
    ASSERT_TRUE(GetFileAttributesExW(writer->StateFilePath().c_str(), GetFileExInfoStandard, &loaded));

    ASSERT_EQ(S_OK, writer->Change([](const VaultState &, std::vector<VaultChange> &changes) {
        changes.push_back(VaultChange::Entry(L"Probe", 1, L"y"));
        return S_OK;
    }));
    HANDLE journal = CreateFileW(writer->JournalFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, journal);
    ASSERT_EQ(S_OK, writer->Write([](VaultState &state) {
        state.dictionaries[L"Probe"][2] = L"q";
        return S_OK;
    }));
    CloseHandle(journal);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(writer->JournalFilePath().c_str()));
    HANDLE state = CreateFileW(writer->StateFilePath().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, state);
    EXPECT_TRUE(SetFileTime(state, nullptr, nullptr, &loaded.ftLastWriteTime));
    CloseHandle(state);
    ASSERT_TRUE(GetFileAttributesExW(writer->StateFilePath().c_str(), GetFileExInfoStandard, &saved));
    ASSERT_EQ(loaded.nFileSizeLow, saved.nFileSizeLow);

    EXPECT_EQ(L"1=y 2=q ", entries(reader));
    ASSERT_EQ(S_OK, reader->Write([](VaultState &state) {
        state.dictionaries[L"Probe"][3] = L"r";
        return S_OK;
    }));
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, fresh, error)) << error;
    EXPECT_EQ(L"1=y 2=q 3=r ", entries(fresh));
}

// The same folder through another drive letter is the same vault: a transaction through one path
// waits for one through the other, and neither write is lost.
TEST_F(VaultStoreTest, TwoPathsToOneFolderMeetOneLock)
{
    const std::wstring other = ThroughDriveZ(mRoot);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((other + L"\\.zemvault\\state.zem").c_str())) << other;
    std::shared_ptr<VaultStore> viaC, viaZ, fresh;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, viaC, error)) << error;
    ASSERT_EQ(S_OK, VaultStore::Open(other, viaZ, error)) << error;
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, entered);
    std::thread second;
    HRESULT secondResult = E_FAIL;
    DWORD waited = WAIT_FAILED;
    ASSERT_EQ(S_OK, viaC->Write([&](VaultState &state) {
        second = std::thread([&] {
            secondResult = viaZ->Write([&](VaultState &state) {
                SetEvent(entered);
                state.dictionaries[L"Probe"][2] = L"z";
                return S_OK;
            });
        });
        // Inside this transaction the other may not begin: the wait can only time out.
        waited = WaitForSingleObject(entered, 300);
        state.dictionaries[L"Probe"][1] = L"c";
        return S_OK;
    }));
    second.join();
    CloseHandle(entered);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), waited);
    EXPECT_EQ(S_OK, secondResult);
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, fresh, error)) << error;
    std::wstring entries;
    fresh->Read([&](const VaultState &state) {
        for (const auto &[key, value] : state.dictionaries.at(L"Probe"))
            entries += std::to_wstring(key) + L"=" + value + L" ";
        return S_OK;
    });
    EXPECT_EQ(L"1=c 2=z ", entries);
}

// Makes a file one byte larger than a state or journal may be.
void Oversize(const std::wstring &path)
{
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    LARGE_INTEGER size;
    size.QuadPart = (512ll << 20) + 1;
    ASSERT_TRUE(SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle));
    CloseHandle(handle);
}

TEST_F(VaultStoreTest, AStateOrJournalFileLargerThanOneCanBeIsRefusedUnread)
{
    Oversize(mRoot + L"\\.zemvault\\journal.zem");
    CComPtr<IZemVaultEx> vault;
    ASSERT_EQ(S_OK, vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, vault->LoginAuto(CComBSTR(mName.c_str()), 0));
    EXPECT_NE(std::wstring::npos, ErrorDescription().find(L"is larger than a vault journal can be (536870913 bytes)"));
    Oversize(mRoot + L"\\.zemvault\\state.zem");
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

namespace {

// Folders under the temp folder for vaults that others hold, or that hold others; removed after.
class VaultNesting : public VaultTest
{
protected:
    // No vault of the fixture's own: only the folders of this test's vaults.
    void SetUp() override
    {
        static int number = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        mBase = std::wstring(temp) + L"Nesting_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++number);
        RemoveTree(mBase);
        ASSERT_TRUE(CreateDirectoryW(mBase.c_str(), nullptr));
    }
    void TearDown() override
    {
        RemoveTree(mBase);
        for (const std::wstring &name : mNames)
            RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + name).c_str());
    }
    // Makes a vault in a folder below the base; its name is the folder's path, made a name.
    HRESULT Create(const std::wstring &relative)
    {
        std::wstring name = L"Nested_" + std::to_wstring(GetCurrentProcessId()) + L"_" + relative;
        std::replace(name.begin(), name.end(), L'\\', L'_');
        mNames.push_back(name);
        return ZemCreateVault((mBase + L"\\" + relative).c_str(), name.c_str());
    }

    std::wstring mBase;
    std::vector<std::wstring> mNames;
};

} // namespace

// A vault inside another's folder would be an item of the other, moved or removed with it; a vault
// that holds another's folder would make the other one of its items.
TEST_F(VaultNesting, AVaultInsideOrAboveAnotherIsRefusedBeforeAnythingIsWritten)
{
    ASSERT_EQ(S_OK, Create(L"Outer"));
    ASSERT_TRUE(CreateDirectoryW((mBase + L"\\Holder").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((mBase + L"\\Holder\\Deep").c_str(), nullptr));
    ASSERT_EQ(S_OK, Create(L"Holder\\Deep\\Inner"));
    const struct {
        const wchar_t *relative, *description;
    } refused[] = {
        {L"Outer\\Inner", L"The folder '{}\\Outer\\Inner' is inside the vault in '{}\\Outer'."},
        {L"Outer\\Parts\\Inner", L"The folder '{}\\Outer\\Parts\\Inner' is inside the vault in '{}\\Outer'."},
        {L"Holder", L"The folder '{}\\Holder' holds the vault in '{}\\Holder\\Deep\\Inner'."},
        {L"Holder\\Deep", L"The folder '{}\\Holder\\Deep' holds the vault in '{}\\Holder\\Deep\\Inner'."},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.relative);
        std::wstring description = r.description;
        for (size_t at; (at = description.find(L"{}")) != std::wstring::npos;)
            description.replace(at, 2, mBase);
        std::wstring folder = mBase + L"\\" + r.relative;
        bool existed = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
        EXPECT_EQ(E_FVC_VAULT_EXISTS, Create(r.relative));
        EXPECT_EQ(description, ErrorDescription());
        EXPECT_EQ(existed, GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\.zemvault").c_str()));
    }
    // Beside another vault, and over a folder of ordinary files.
    EXPECT_EQ(S_OK, Create(L"Beside"));
    ASSERT_TRUE(CreateDirectoryW((mBase + L"\\Plain").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((mBase + L"\\Plain\\Docs").c_str(), nullptr));
    EXPECT_EQ(S_OK, Create(L"Plain"));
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

namespace {

// Dictionary writes are small: they go to the journal, not into a rewrite of the state file.
class VaultJournalTest : public VaultTest
{
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &mDictionary));
    }
    void TearDown() override
    {
        mDictionary.Release();
        VaultTest::TearDown();
    }
    std::wstring StatePath() const { return mRoot + L"\\.zemvault\\state.zem"; }
    std::wstring JournalPath() const { return mRoot + L"\\.zemvault\\journal.zem"; }
    // The text of a key as a client that logs in now reads it; "<absent>" when it has none.
    std::wstring ReadAfresh(long key)
    {
        CComPtr<IZemVaultEx> vault = Login();
        CComPtr<IZemDictionary> dictionary;
        if (!vault || vault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &dictionary) != S_OK)
            return L"<no vault>";
        return Text(dictionary, key);
    }
    static std::wstring Text(IZemDictionary *dictionary, long key)
    {
        CComBSTR text;
        VARIANT_BOOL found = VARIANT_FALSE;
        HRESULT hr = dictionary->ReadText(key, &text, &found);
        return hr == S_OK ? std::wstring(text ? text.m_str : L"") : hr == S_FALSE ? L"<absent>" : L"<failed>";
    }

    CComPtr<IZemDictionary> mDictionary;
};

TEST_F(VaultJournalTest, DictionaryWritesLeaveTheStateFileAndAreSeenByOthers)
{
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IZemDictionary> seen;
    ASSERT_EQ(S_OK, other->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &seen));
    std::string state = ReadLocal(StatePath());
    VARIANT_BOOL wasSet = VARIANT_FALSE;
    ASSERT_EQ(S_OK, mDictionary->WriteText(2, CComBSTR(L"17")));
    ASSERT_EQ(S_OK, mDictionary->TestAndSetText(1, CComBSTR(L"Busy"), &wasSet));
    EXPECT_EQ(L"Busy", Text(seen, 1));
    ASSERT_EQ(S_OK, mDictionary->RemoveKey(1));
    EXPECT_EQ(state, ReadLocal(StatePath()));
    EXPECT_NE(std::string::npos, ReadLocal(JournalPath()).find("Entry\tVuskAddInDict\t2\t17\n"));
    // A client that read the vault before, and one that reads it whole.
    EXPECT_EQ(L"17", Text(seen, 2));
    EXPECT_EQ(L"<absent>", Text(seen, 1));
    EXPECT_EQ(L"17", ReadAfresh(2));
    EXPECT_EQ(L"<absent>", ReadAfresh(1));
    // A write of the whole state folds the journal in.
    CComPtr<IZemDictionary> scratch;
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"Other"), VARIANT_TRUE, &scratch));
    ASSERT_EQ(S_OK, mVault->RemoveDictionary(CComBSTR(L"Other")));
    EXPECT_EQ("<missing>", ReadLocal(JournalPath()));
    EXPECT_EQ(L"17", ReadAfresh(2));
    EXPECT_EQ(L"17", Text(seen, 2));
}

TEST_F(VaultJournalTest, TheJournalIsFoldedInOnceItOutgrowsTheState)
{
    std::wstring text(1000, L'x');
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(S_OK, mDictionary->WriteText(i % 10, CComBSTR((std::to_wstring(i) + text).c_str())));
    EXPECT_LT(ReadLocal(JournalPath()).size(), std::max<size_t>(ReadLocal(StatePath()).size(), 64 << 10) + 4096);
    EXPECT_EQ(L"199" + text, ReadAfresh(9));
}

TEST_F(VaultJournalTest, AnAppendCutShortIsLeftOutAndWrittenOver)
{
    ASSERT_EQ(S_OK, mDictionary->WriteText(2, CComBSTR(L"kept")));
    std::string journal = ReadLocal(JournalPath());
    // A record whose writer was killed before its closing line was complete.
    WriteLocal(L".zemvault\\journal.zem", journal + "Entry\tVuskAddInDict\t3\tlost\nEnd\t01");
    EXPECT_EQ(L"kept", ReadAfresh(2));
    EXPECT_EQ(L"<absent>", ReadAfresh(3));
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IZemDictionary> dictionary;
    ASSERT_EQ(S_OK, other->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &dictionary));
    ASSERT_EQ(S_OK, dictionary->WriteText(4, CComBSTR(L"after")));
    EXPECT_EQ(L"after", ReadAfresh(4));
    EXPECT_EQ(L"<absent>", ReadAfresh(3));
    EXPECT_EQ(std::string::npos, ReadLocal(JournalPath()).find("lost"));
}

TEST_F(VaultJournalTest, ADamagedRecordIsRefusedNeverReset)
{
    ASSERT_EQ(S_OK, mDictionary->WriteText(2, CComBSTR(L"first")));
    ASSERT_EQ(S_OK, mDictionary->WriteText(3, CComBSTR(L"second")));
    std::string journal = ReadLocal(JournalPath());
    journal[journal.find("first")] = 'F';
    WriteLocal(L".zemvault\\journal.zem", journal);
    CComPtr<IZemVaultEx> vault;
    ASSERT_EQ(S_OK, vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, vault->LoginAuto(CComBSTR(mName.c_str()), 0));
    std::wstring error = ErrorDescription();
    EXPECT_NE(std::wstring::npos, error.find(L"journal.zem' is damaged: its record 3 does not match its checksum")) << error;
    EXPECT_EQ(journal, ReadLocal(JournalPath()));
}

class VaultNoteTest : public VaultStoreTest
{
protected:
    void SetUp() override
    {
        VaultStoreTest::SetUp();
        std::shared_ptr<VaultStore> store;
        std::wstring error;
        ASSERT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
        store->Read([&](const VaultState &state) {
            mSaved = state.generation;
            return S_OK;
        });
    }
    // A step as this build notes it: its paths below the root; a removed file's size, last write and
    // content hash; Made, a created file's proof, the same.
    std::string Record(long generation, const wchar_t *kind, const std::wstring &path, const std::wstring &other = L"")
    {
        return VaultJournal::FieldsRecord(Fields(generation, kind, path, other));
    }
    std::vector<std::wstring> Fields(long generation, const wchar_t *kind, const std::wstring &path, const std::wstring &other = L"")
    {
        std::wstring size = L"-1", written = L"0", hash;
        WIN32_FILE_ATTRIBUTE_DATA data;
        std::wstring k = kind;
        if ((k == L"Remove" || k == L"Made") && GetFileAttributesExW((mRoot + L"\\" + path).c_str(), GetFileExInfoStandard, &data)) {
            size = std::to_wstring((static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            written = std::to_wstring((static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32)
                                      | data.ftLastWriteTime.dwLowDateTime);
            hash = Sha256Of(ReadLocal(mRoot + L"\\" + path));
        }
        return {std::to_wstring(generation), kind, path, other, L"0", size, written, hash};
    }
    // A step as the build before this one noted it: a 64-bit checksum in place of the hash.
    std::string ChecksumRecord(long generation, const wchar_t *kind, const std::wstring &path)
    {
        std::vector<std::wstring> fields = Fields(generation, kind, path);
        std::string contents = ReadLocal(mRoot + L"\\" + path);
        wchar_t checksum[20];
        _snwprintf(checksum, 20, L"%016llx",
                   static_cast<unsigned long long>(ContinueChecksum(ChecksumBasis, contents.data(), contents.size())));
        checksum[19] = 0;
        fields[7] = checksum;
        return VaultJournal::FieldsRecord(fields);
    }
    // A step as the build before this one noted it: no proof of a created file.
    std::string UnhashedRecord(long generation, const wchar_t *kind, const std::wstring &path)
    {
        return VaultJournal::FieldsRecord({std::to_wstring(generation), kind, path, L"", L"0", L"-1", L"0"});
    }
    // A step as the build before noted it: whole paths, nothing of a removed file.
    std::string OldRecord(long generation, const wchar_t *kind, const std::wstring &path, const std::wstring &other = L"")
    {
        return VaultJournal::FieldsRecord({std::to_wstring(generation), kind, mRoot + L"\\" + path,
                                           other.empty() ? other : mRoot + L"\\" + other, L"0"});
    }
    // Opens the vault with a new store, which settles the note.
    HRESULT Settle(std::wstring &error)
    {
        std::shared_ptr<VaultStore> store;
        return VaultStore::Open(mRoot, store, error);
    }
    static void WriteOutside(const std::wstring &path)
    {
        FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        WriteFile(file, "x", 1, &written, nullptr);
    }
    std::wstring NotePath() const { return mRoot + L"\\.zemvault\\diskwork.zem"; }
    long mSaved = 0;
};

// The note of disk work a dead writer left is settled against the saved state by the next
// transaction: the steps of the write whose save never happened are undone, those of the write
// that saved last are finished, older ones and a record cut short are left alone. A removed file
// goes only while its size and last write are the ones noted: one written at its path since is
// left, and the log beside the note tells it.
TEST_F(VaultNoteTest, ANoteOfDiskWorkLeftBehindIsSettledAgainstTheSavedState)
{
    for (const wchar_t *name : {L"moved.txt", L"made.txt", L"removed.txt", L"rewritten.txt", L"older.txt", L"cut.txt"})
        WriteLocal(name, "x");
    ASSERT_TRUE(CreateDirectoryW((mRoot + L"\\Made").c_str(), nullptr));
    std::string cut = Record(mSaved + 1, L"Create", L"cut.txt");
    std::string note = Record(mSaved + 1, L"Create", L"made.txt") + Record(mSaved + 1, L"Made", L"made.txt")
        + Record(mSaved + 1, L"MakeFolder", L"Made")
        + Record(mSaved + 1, L"Move", L"original.txt", L"moved.txt") + Record(mSaved, L"Remove", L"removed.txt")
        + Record(mSaved, L"Remove", L"rewritten.txt") + Record(mSaved - 1, L"Create", L"older.txt")
        + cut.substr(0, cut.size() - 3);
    WriteLocal(L".zemvault\\diskwork.zem", note);
    WriteLocal(L"rewritten.txt", "mine");

    std::wstring error;
    ASSERT_EQ(S_OK, Settle(error)) << error;
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\original.txt"));
    for (const wchar_t *gone : {L"moved.txt", L"made.txt", L"removed.txt", L".zemvault\\diskwork.zem"})
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\" + gone)) << gone;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((mRoot + L"\\Made").c_str()));
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\older.txt"));
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\cut.txt"));
    EXPECT_EQ("mine", ReadLocal(mRoot + L"\\rewritten.txt"));
    std::wstring rewritten = mRoot + L"\\rewritten.txt";
    std::string told = "'" + std::string(rewritten.begin(), rewritten.end())
        + "' is left: it is not shown to be the file whose removal was saved.\r\n";
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_EQ(log.size() - told.size(), log.find(told)) << log;
}

// A note the builds before left is settled by the same rules. Its removals, which they noted
// without size and last write or without a SHA-256, and its created files, which they never showed
// whole by a SHA-256, are left and told; so is a list of removals of theirs.
TEST_F(VaultNoteTest, ANoteOfTheBuildBeforeIsSettledAndLeavesItsRemovals)
{
    for (const wchar_t *name : {L"moved.txt", L"made.txt", L"removed.txt", L"older.txt", L"unhashed.txt", L"checksummed.txt",
                                L"checksum-removed.txt", L"listed.txt"})
        WriteLocal(name, "x");
    std::string note = OldRecord(mSaved + 1, L"Create", L"made.txt") + OldRecord(mSaved + 1, L"Move", L"original.txt", L"moved.txt")
        + OldRecord(mSaved, L"Remove", L"removed.txt") + OldRecord(mSaved - 1, L"Create", L"older.txt")
        + UnhashedRecord(mSaved + 1, L"Create", L"unhashed.txt") + UnhashedRecord(mSaved + 1, L"Create", L"unmade.txt")
        + ChecksumRecord(mSaved + 1, L"Create", L"checksummed.txt") + ChecksumRecord(mSaved + 1, L"Made", L"checksummed.txt")
        + ChecksumRecord(mSaved, L"Remove", L"checksum-removed.txt");
    WriteLocal(L".zemvault\\diskwork.zem", note);
    WriteLocal(L".zemvault\\removals.zem", ChecksumRecord(0, L"Remove", L"listed.txt"));

    std::wstring error;
    ASSERT_EQ(S_OK, Settle(error)) << error;
    EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\original.txt"));
    for (const wchar_t *gone : {L"moved.txt", L"unmade.txt", L".zemvault\\diskwork.zem", L".zemvault\\removals.zem"})
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\" + gone)) << gone;
    for (const wchar_t *kept : {L"made.txt", L"older.txt", L"removed.txt", L"unhashed.txt", L"checksummed.txt",
                                L"checksum-removed.txt", L"listed.txt"})
        EXPECT_EQ("x", ReadLocal(mRoot + L"\\" + kept)) << kept;
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    for (const wchar_t *told : {L"removed.txt", L"made.txt", L"unhashed.txt", L"checksummed.txt", L"checksum-removed.txt",
                                L"listed.txt"}) {
        std::wstring path = mRoot + L"\\" + told;
        EXPECT_NE(std::string::npos, log.find("'" + std::string(path.begin(), path.end()) + "' is left: ")) << log;
    }
}

// A created file goes only while it is the file the write showed whole: by its size, last write and
// content hash. One the write never showed whole (noted, perhaps never taken) is left too, and the
// log tells each.
TEST_F(VaultNoteTest, ACreatedFileGoesOnlyWhileItIsTheFileTheWriteMade)
{
    const struct
    {
        const char *label;
        bool shownWhole;
        std::function<void(const std::wstring &)> since;  // what happens to the file after its proof
        bool gone;
    } rows[] = {
        {"shown whole, untouched", true, [](const std::wstring &) {}, true},
        {"shown whole, then edited", true, [&](const std::wstring &path) { WriteLocal(NameOf(path), "edited by a person"); }, false},
        {"shown whole, then rewritten at its size and time", true,
         [&](const std::wstring &path) {
             WIN32_FILE_ATTRIBUTE_DATA data;
             ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
             WriteLocal(NameOf(path), "MADE BY THE VAULT");
             FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
             ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime));
         },
         false},
        {"never shown whole", false, [](const std::wstring &) {}, false},
    };
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        std::wstring name = L"made" + std::to_wstring(++row) + L".txt", path = mRoot + L"\\" + name;
        WriteLocal(name, "made by the vault");
        std::string note = Record(mSaved + 1, L"Create", name) + (r.shownWhole ? Record(mSaved + 1, L"Made", name) : "");
        r.since(path);
        std::string before = ReadLocal(path);
        WriteLocal(L".zemvault\\diskwork.zem", note);
        std::wstring error;
        ASSERT_EQ(S_OK, Settle(error)) << error;
        EXPECT_EQ(r.gone ? "<missing>" : before, ReadLocal(path));
        std::string told = "'" + std::string(path.begin(), path.end())
            + "' is left: it is not shown to be the file that an unfinished write made.\r\n";
        EXPECT_EQ(!r.gone, ReadLocal(mRoot + L"\\.zemvault\\diskwork.log").find(told) != std::string::npos);
    }
}

// Only the vault writes in its archive folder: an archive file that an unfinished write created and
// no record names goes with the write's undo, shown whole or not (killed while writing it, or before
// its proof was noted), and so does the file a check-in writes it through. One that a record names,
// or a file reached by another spelling of such a name, stays.
TEST_F(VaultNoteTest, AnArchiveFileOfAnUnfinishedWriteThatNoRecordNamesGoes)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.txt", "a");
    long id = 0;
    file->FileId(&id);
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
    long saved = 0;
    store->Read([&](const VaultState &state) {
        saved = state.generation;
        return S_OK;
    });
    store.reset();
    const std::wstring archive = L".zemvault\\archive\\", named = archive + std::to_wstring(id) + L"_1";
    const std::wstring unnamed = archive + std::to_wstring(id) + L"_2", otherFile = archive + std::to_wstring(id + 1) + L"_1";
    const std::wstring spelled = archive + L"0" + std::to_wstring(id) + L"_1";
    WriteLocal(unnamed, "cut sh");
    WriteLocal(unnamed + L".new", "cut short");
    WriteLocal(otherFile, "whole");
    WriteLocal(spelled, "x");
    WriteLocal(L".zemvault\\diskwork.zem", Record(saved + 1, L"Create", unnamed) + Record(saved + 1, L"Create", otherFile)
                                                 + Record(saved + 1, L"Made", otherFile) + Record(saved + 1, L"Create", named)
                                                 + Record(saved + 1, L"Create", spelled));

    ASSERT_EQ(S_OK, Settle(error)) << error;
    for (const std::wstring &gone : {unnamed, unnamed + L".new", otherFile, std::wstring(L".zemvault\\diskwork.zem")})
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\" + gone)) << gone;
    EXPECT_EQ("a", ReadLocal(mRoot + L"\\" + named));
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\" + spelled));
    EXPECT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    EXPECT_EQ("a", ReadLocal(mRoot + L"\\Parts\\a.txt"));
}

// A note or a list of removals written by hand, checksums and all, does not reach the vault's own
// files by any spelling, nor an item outside the vault through a link: it is refused as damaged.
TEST_F(VaultNoteTest, ANoteOrListOfRemovalsThatReachesTheVaultsOwnFilesIsRefused)
{
    const std::wstring outside = mRoot + L"_out";
    CreateDirectoryW(outside.c_str(), nullptr);
    WriteOutside(outside + L"\\victim.txt");
    ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\Own", mRoot + L"\\.zemvault"));
    ASSERT_TRUE(LinkFromOutsideWine(mRoot + L"\\Out", outside));
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW((mRoot + L"\\.zemvault").c_str(), buffer, MAX_PATH);
    std::wstring shortName = NameOf(std::wstring(buffer, n < MAX_PATH ? n : 0));
    ASSERT_NE(L".zemvault", shortName);
    const struct
    {
        const char *label;
        std::wstring path;
        const wchar_t *damage;
    } rows[] = {
        {"the state file", L".zemvault\\state.zem", L"names the vault's own file"},
        {"the state file through its folder's short name", shortName + L"\\state.zem", L"names the vault's own file"},
        {"the state file through a link to its folder", L"Own\\state.zem", L"names the vault's own file"},
        {"the vault's own folder", L".zemvault", L"names the vault's own file"},
        {"a file outside through a link", L"Out\\victim.txt", L"names an item outside the vault, reached through a link:"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        std::string note = Record(mSaved, L"Remove", r.path);
        std::wstring damage = L"its record 1 " + std::wstring(r.damage) + L" '" + mRoot + L"\\" + r.path + L"'";
        WriteLocal(L".zemvault\\diskwork.zem", note);
        std::wstring error;
        EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, Settle(error));
        EXPECT_EQ(L"The vault's note of unfinished disk work '" + NotePath() + L"' is damaged: " + damage
                      + L". None of its steps is settled.",
                  error);
        ASSERT_TRUE(DeleteFileW(NotePath().c_str()));
        const std::wstring list = mRoot + L"\\.zemvault\\removals.zem";
        WriteLocal(L".zemvault\\removals.zem", note);
        EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
        EXPECT_EQ("<missing>", ReadLocal(list));
        EXPECT_EQ(note, ReadLocal(list + L".damaged"));
        std::wstring told = L"The list of removals to try again is damaged (" + damage + L"): it is kept as '" + list
            + L".damaged', and the files it names are left.";
        std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
        EXPECT_NE(std::string::npos, log.find(std::string(told.begin(), told.end()))) << log;
        EXPECT_NE("<missing>", ReadLocal(mRoot + L"\\.zemvault\\state.zem"));
        EXPECT_EQ("x", ReadLocal(outside + L"\\victim.txt"));
        EXPECT_EQ(S_OK, Settle(error)) << error;
    }
    // Wine cannot remove a link to a folder: one left would stand in the way of a later vault of that name.
    RemoveFromOutsideWine(mRoot + L"\\Own");
    RemoveFromOutsideWine(mRoot + L"\\Out");
    RemoveFromOutsideWine(outside);
}

// A write tries again no more than a few removals of the list, and keeps the rest for the next; a
// list longer than one can be is set aside, told, and the files it names are left.
TEST_F(VaultNoteTest, AWriteTriesAgainAFewRemovalsAndKeepsTheRest)
{
    const size_t count = VaultDiskWork::RetriedByOneWrite + 6;
    std::string list, rest;
    for (size_t i = 0; i < count; ++i) {
        std::wstring name = L"r" + std::to_wstring(i) + L".txt";
        WriteLocal(name, "x");
        list += Record(0, L"Remove", name);
        if (i >= VaultDiskWork::RetriedByOneWrite)
            rest += Record(0, L"Remove", name);
    }
    const std::wstring path = mRoot + L"\\.zemvault\\removals.zem";
    WriteLocal(L".zemvault\\removals.zem", list);
    EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
    EXPECT_EQ(rest, ReadLocal(path));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\r" + std::to_wstring(VaultDiskWork::RetriedByOneWrite - 1) + L".txt"));
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\r" + std::to_wstring(VaultDiskWork::RetriedByOneWrite) + L".txt"));
    EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
    EXPECT_EQ("<missing>", ReadLocal(path));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\r" + std::to_wstring(count - 1) + L".txt"));

    WriteLocal(L"long.txt", "x");
    std::string entry = Record(0, L"Remove", L"long.txt"), longList;
    while (longList.size() <= VaultDiskWork::MaxRetryListBytes)
        longList += entry;
    WriteLocal(L".zemvault\\removals.zem", longList);
    EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
    EXPECT_EQ("<missing>", ReadLocal(path));
    EXPECT_EQ(longList.size(), ReadLocal(path + L".damaged").size());
    EXPECT_EQ("x", ReadLocal(mRoot + L"\\long.txt"));
    std::wstring told = L"The list of removals to try again is damaged (it is larger than such a list can be): it is kept as '"
        + path + L".damaged', and the files it names are left.";
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_NE(std::string::npos, log.find(std::string(told.begin(), told.end()))) << log;
}

// A folder where the log or the list of removals should be would lose their lines unseen: a write
// that would take disk steps, and the settle of a note, are refused with what is wrong until it goes.
TEST_F(VaultNoteTest, AFolderWhereTheLogOrTheListOfRemovalsShouldBeIsTold)
{
    const struct
    {
        const wchar_t *name;
        const wchar_t *what;
    } rows[] = {
        {L"diskwork.log", L"The vault's log of disk work"},
        {L"removals.zem", L"The vault's list of removals to try again"},
    };
    const std::wstring source = WriteLocal(L"Incoming\\a.txt", "a");
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const std::wstring folder = mRoot + L"\\.zemvault\\" + r.name;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring told = std::wstring(r.what) + L" '" + folder
            + L"' cannot be written: a folder stands in its place. No change can be made until it is removed.";
        CComPtr<IZemFolder> root;
        ASSERT_EQ(S_OK, mVault->QueryRootFolder(&root));
        CComPtr<IZemFile> added;
        EXPECT_EQ(E_ZEM_IO_ERROR, root->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added));
        EXPECT_EQ(told, ErrorDescription());
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\a.txt"));
        EXPECT_EQ("<missing>", ReadLocal(NotePath()));
        WriteLocal(L"made.txt", "x");
        std::string note = Record(mSaved + 1, L"Create", L"made.txt") + Record(mSaved + 1, L"Made", L"made.txt");
        WriteLocal(L".zemvault\\diskwork.zem", note);
        std::wstring error;
        EXPECT_EQ(E_ZEM_IO_ERROR, Settle(error));
        EXPECT_EQ(told, error);
        EXPECT_EQ("x", ReadLocal(mRoot + L"\\made.txt"));
        EXPECT_EQ(note, ReadLocal(NotePath()));
        ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));
        EXPECT_EQ(S_OK, Settle(error)) << error;
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\made.txt"));
    }
}

// A note that is damaged, or that names a path outside the vault, is refused with its description:
// not one of its steps is taken, and it stays for somebody to look at.
TEST_F(VaultNoteTest, ADamagedNoteOrOneNamingAPathOutsideTheVaultIsRefused)
{
    const std::wstring outside = mRoot + L"_outside.txt";
    std::string first = Record(mSaved + 1, L"Create", L"made.txt");
    std::string damaged = Record(mSaved + 1, L"Create", L"later.txt");
    damaged[damaged.find("later")] = 'L';
    const struct
    {
        const char *label;
        std::string note;
        std::wstring damage;
    } notes[] = {
        {"a record that fails its checksum", first + damaged, L"its record 2 does not match its checksum"},
        {"a record of no step", first + VaultJournal::FieldsRecord({std::to_wstring(mSaved + 1), L"Jump", L"made.txt", L"", L"0", L"-1", L"0"}),
         L"its record 2 is malformed"},
        {"a step up out of the root", first + Record(mSaved + 1, L"Create", L"..\\" + NameOf(outside)),
         L"its record 2 names a path outside the vault: '..\\" + NameOf(outside) + L"'"},
        {"a step that Windows takes for one up", first + Record(mSaved + 1, L"Create", L"Sub\\...\\..\\..\\" + NameOf(outside)),
         L"its record 2 names a path outside the vault: 'Sub\\...\\..\\..\\" + NameOf(outside) + L"'"},
        {"a move out of the root", first + Record(mSaved + 1, L"Move", L"made.txt", L"C:\\elsewhere.txt"),
         L"its record 2 names a path outside the vault: 'C:\\elsewhere.txt'"},
        {"a whole path outside the root, of the build before",
         first + VaultJournal::FieldsRecord({std::to_wstring(mSaved + 1), L"Create", outside, L"", L"0"}),
         L"its record 2 names a path outside the vault: '" + outside + L"'"},
    };
    for (const auto &n : notes) {
        SCOPED_TRACE(n.label);
        WriteLocal(L"made.txt", "x");
        WriteLocal(L"later.txt", "x");
        WriteOutside(outside);
        ASSERT_EQ("x", ReadLocal(outside));
        WriteLocal(L".zemvault\\diskwork.zem", n.note);
        std::wstring error;
        EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, Settle(error));
        EXPECT_EQ(L"The vault's note of unfinished disk work '" + NotePath() + L"' is damaged: " + n.damage
                      + L". None of its steps is settled.",
                  error);
        EXPECT_EQ("x", ReadLocal(mRoot + L"\\made.txt"));
        EXPECT_EQ("x", ReadLocal(mRoot + L"\\later.txt"));
        EXPECT_EQ("x", ReadLocal(outside));
        EXPECT_EQ(n.note, ReadLocal(NotePath()));
        DeleteFileW(NotePath().c_str());
    }
    DeleteFileW(outside.c_str());
    std::wstring error;
    EXPECT_EQ(S_OK, Settle(error)) << error;
}

} // namespace

// The lock is the folder's: a store whose drive letter comes to map another folder (a copy of the
// vault, as a share connected again or a mirror put back would) refuses every write and change, and
// every read that would read a file there, and the copy stays as it was.
TEST_F(VaultStoreTest, AStoreWhoseDriveLetterMapsAnotherFolderRefusesEveryWrite)
{
    AddFile(L"Parts\\a.txt", "a");
    const std::wstring copies = mRoot + L"_copies";
    const std::wstring copy = copies + L"\\" + mName;
    auto dictionary = [](const wchar_t *name) {
        return [name](const VaultState &, std::vector<VaultChange> &changes) {
            changes.push_back(VaultChange::Dictionary(name));
            return S_OK;
        };
    };
    std::shared_ptr<VaultStore> store;
    std::wstring letter;
    {
        MappedDrive drive(mParent);
        letter = drive.Letter();
        ASSERT_FALSE(letter.empty());
        std::wstring error;
        ASSERT_EQ(S_OK, VaultStore::Open(letter + L"\\" + mName, store, error)) << error;
        EXPECT_EQ(S_OK, store->Write([](VaultState &state) {
            state.name += L" still";
            return S_OK;
        }));
        EXPECT_EQ(S_OK, store->Change(dictionary(L"Kept")));
    }
    CreateDirectoryW(copies.c_str(), nullptr);
    CopyTree(mRoot, copy);
    const std::string copiedState = ReadLocal(copy + L"\\.zemvault\\state.zem");
    const std::string copiedJournal = ReadLocal(copy + L"\\.zemvault\\journal.zem");
    ASSERT_NE("<missing>", copiedJournal);

    MappedDrive moved(copies);
    ASSERT_EQ(letter, moved.Letter());
    const std::wstring told = L"The path '" + letter + L"\\" + mName
        + L"' no longer reaches the vault folder it was opened on: log in to the vault again.";
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, store->Change(dictionary(L"Lost")));
    EXPECT_EQ(told, store->LastError());
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, store->Write([](VaultState &state) {
        state.name += L" lost";
        return S_OK;
    }));
    EXPECT_EQ(told, store->LastError());
    EXPECT_EQ(copiedState, ReadLocal(copy + L"\\.zemvault\\state.zem"));
    EXPECT_EQ(copiedJournal, ReadLocal(copy + L"\\.zemvault\\journal.zem"));
    // Nothing is opened for writing there before the look: not even a journal the folder lacks.
    ASSERT_TRUE(DeleteFileW((copy + L"\\.zemvault\\journal.zem").c_str()));
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, store->Change(dictionary(L"Lost")));
    EXPECT_EQ(told, store->LastError());
    EXPECT_EQ("<missing>", ReadLocal(copy + L"\\.zemvault\\journal.zem"));
    // Nor is a file read there, whose holder would keep the other folder's saves from replacing
    // it: a read that finds the state file changed fails as the writes do.
    {
        std::shared_ptr<VaultStore> copied;
        std::wstring error;
        ASSERT_EQ(S_OK, VaultStore::Open(copy, copied, error)) << error;
        ASSERT_EQ(S_OK, copied->Write([](VaultState &state) {
            state.name += L" copied";
            return S_OK;
        }));
    }
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, store->Read([](const VaultState &) { return S_OK; }));
    EXPECT_EQ(told, store->LastError());
    // The vault itself, through the path it was registered under, holds what was answered.
    const VaultState saved = SavedState();
    EXPECT_EQ(mName + L" still", saved.name);
    EXPECT_EQ(1u, saved.dictionaries.count(L"Kept"));
}

// A settle is a write: a store whose drive letter comes to map another folder holding the vault
// (another process's, whose write may be running) does not settle the note it finds there. Its
// read fails as its writes do, and the other folder's note and files stay as they are.
TEST_F(VaultStoreTest, AStoreWhoseDriveLetterMapsAnotherFolderSettlesNoNoteThere)
{
    AddFile(L"Parts\\a.txt", "a");
    const std::wstring copies = mRoot + L"_copies";
    const std::wstring copy = copies + L"\\" + mName;
    std::shared_ptr<VaultStore> store;
    std::wstring letter;
    long generation = 0;
    {
        MappedDrive drive(mParent);
        letter = drive.Letter();
        ASSERT_FALSE(letter.empty());
        std::wstring error;
        ASSERT_EQ(S_OK, VaultStore::Open(letter + L"\\" + mName, store, error)) << error;
        ASSERT_EQ(S_OK, store->Read([&](const VaultState &state) {
            generation = state.generation;
            return S_OK;
        }));
    }
    CreateDirectoryW(copies.c_str(), nullptr);
    CopyTree(mRoot, copy);
    // The other folder's running write moved a copy and created a file; its save comes next.
    ASSERT_TRUE(MoveFileW((copy + L"\\Parts\\a.txt").c_str(), (copy + L"\\Parts\\b.txt").c_str()));
    const std::string note = VaultJournal::FieldsRecord({std::to_wstring(generation + 1), L"Move", L"Parts\\a.txt",
                                                         L"Parts\\b.txt", L"0", L"-1", L"0", L""});
    const std::wstring notePath = copy + L"\\.zemvault\\diskwork.zem";
    {
        FileHandle file(CreateFileW(notePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, note.data(), static_cast<DWORD>(note.size()), &written, nullptr));
    }
    // The other folder's state file is not the one the store loaded: it is read afresh.
    {
        FileHandle file(CreateFileW((copy + L"\\.zemvault\\state.zem").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        FILETIME earlier = {0, 0x01d00000};
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &earlier));
    }

    MappedDrive moved(copies);
    ASSERT_EQ(letter, moved.Letter());
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, store->Read([](const VaultState &) { return S_OK; }));
    EXPECT_EQ(L"The path '" + letter + L"\\" + mName + L"' no longer reaches the vault folder it was opened on: log in to the vault again.",
              store->LastError());
    EXPECT_EQ(note, ReadLocal(notePath));
    EXPECT_EQ("a", ReadLocal(copy + L"\\Parts\\b.txt"));
    EXPECT_EQ("<missing>", ReadLocal(copy + L"\\Parts\\a.txt"));
}

// A letter mapped on the vault's parent changes the serial of the root between the root's read and
// a walk up another spelling of a path: the walk meets the root on the new serial, reads the root
// again, and finds the file.
TEST_F(VaultStoreTest, AWalkThatMeetsTheRootOnANewSerialReadsTheRootAgain)
{
    CComPtr<IZemFile> added = AddFile(L"Parts\\a.txt", "a");
    ASSERT_TRUE(added);
    long id = 0, found = 0;
    ASSERT_EQ(S_OK, added->FileId(&id));
    const std::wstring other = ThroughDriveZ(mRoot + L"\\Parts\\a.txt");
    ASSERT_FALSE(other.empty());
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
    std::optional<MappedDrive> drive;
    VaultRules::BeforeNext(VaultRules::Between::RootAndWalk, [&] { drive.emplace(mParent); });
    EXPECT_EQ(S_OK, store->Read([&](const VaultState &state) {
        found = VaultRules::FileByPath(*store, state, other, nullptr);
        return S_OK;
    }));
    ASSERT_TRUE(drive && !drive->Letter().empty());
    EXPECT_EQ(id, found);
}

// A drive letter that comes to map another folder holding the vault between a transaction's look
// at its root and its settle: the settle still reads and settles the note of the folder its lock was
// named for, never the other folder's, whose dead write it would sort by the wrong state.
TEST_F(VaultStoreTest, ADriveLetterMovedBeforeTheSettleLeavesTheOtherFoldersNote)
{
    const struct
    {
        const char *label;
        std::function<HRESULT(VaultStore &)> call;
        HRESULT result;
    } calls[] = {
        {"a read", [](VaultStore &store) { return store.Read([](const VaultState &) { return S_OK; }); }, S_OK},
        {"a write that fails", [](VaultStore &store) { return store.Write([](VaultState &) { return E_ABORT; }); }, E_ABORT},
    };
    const std::vector<long> ids = AddRowFiles(std::size(calls));
    int row = 0;
    for (const auto &c : calls) {
        SCOPED_TRACE(c.label);
        MovedLetter m;
        ASSERT_NO_FATAL_FAILURE(MapLetter(ids, ++row, m));
        std::shared_ptr<VaultStore> other, copied;
        std::wstring error;
        CreateDirectoryW(m.copies.c_str(), nullptr);
        CopyTree(mRoot, m.copy);
        // The other folder's write, killed before its save, was to remove an archive its records name.
        ASSERT_EQ(S_OK, VaultStore::Open(m.copy, copied, error)) << error;
        const std::wstring archive = copied->ArchivePath(m.id, 1), notePath = m.copy + L"\\.zemvault\\diskwork.zem";
        VaultDiskWork::KillNextWriteAt(0);
        EXPECT_THROW(copied->Write([&](VaultState &) { return copied->DiskWork().RemoveAfterSave(archive); }),
                     VaultDiskWork::Killed);
        copied.reset();
        const std::string note = ReadLocal(notePath);
        ASSERT_NE("<missing>", note);
        // This folder's state moves on to the generation that other write would have saved, and
        // holds a note of its own to settle.
        ASSERT_EQ(S_OK, VaultStore::Open(mRoot, other, error)) << error;
        ASSERT_EQ(S_OK, other->Write([](VaultState &state) {
            state.name += L" moved on";
            return S_OK;
        }));
        WriteLocal(L".zemvault\\diskwork.zem", "");

        MoveLetterAtTheNextSettle(m);
        EXPECT_EQ(c.result, c.call(*m.store));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
        EXPECT_EQ(note, ReadLocal(notePath));
        EXPECT_EQ("a", ReadLocal(archive));
        EndMovedLetter(m);
    }
}

namespace {

// Every item below a folder by its path below it: its attributes and, of a file, its contents.
std::map<std::wstring, std::pair<DWORD, std::string>> TreeOf(const std::wstring &folder, const std::wstring &below = L"")
{
    std::map<std::wstring, std::pair<DWORD, std::string>> tree;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + below + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return tree;
    do {
        const std::wstring name = data.cFileName, item = below + L"\\" + name;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[item] = {data.dwFileAttributes, std::string()};
            tree.merge(TreeOf(folder, item));
            continue;
        }
        std::string contents;
        FileHandle file(CreateFileW((folder + item).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        contents.resize(data.nFileSizeLow);
        DWORD read = 0;
        ReadFile(file, contents.data(), data.nFileSizeLow, &read, nullptr);
        tree[item] = {data.dwFileAttributes, contents};
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return tree;
}

} // namespace

// A drive letter that comes to map a mirror of the vault once the settle has checked the vault
// folder: each step of the note is taken in the folder the note was read in, never by the root's
// path in the mirror, whose archives, local copies and log stay as they were.
TEST_F(VaultStoreTest, ADriveLetterMovedBeforeTheSettlesStepsLeavesTheMirrorAsItWas)
{
    const struct
    {
        const char *label;
        long killedAt;  // before the save (its steps undone) or after it (its removals finished)
        std::function<HRESULT(VaultDiskWork &, const std::wstring &folder, const std::wstring &archive)> steps;
        std::vector<std::pair<const wchar_t *, const char *>> settled;  // below the folder: contents
    } writes[] = {
        {"removals finished", -1,
         [](VaultDiskWork &disk, const std::wstring &folder, const std::wstring &archive) {
             HRESULT hr = disk.RemoveAfterSave(archive);
             return SUCCEEDED(hr) ? disk.RemoveAfterSave(folder + L"\\a.txt") : hr;
         },
         {{L"a.txt", "<missing>"}}},
        {"steps undone", 0,
         [](VaultDiskWork &disk, const std::wstring &folder, const std::wstring &) {
             HRESULT hr = disk.WillMakeFolder(folder + L"\\Made");
             if (SUCCEEDED(hr) && CreateDirectoryW((folder + L"\\Made").c_str(), nullptr))
                 hr = disk.WillCreate(folder + L"\\made.txt");
             if (SUCCEEDED(hr)) {
                 FileHandle made(CreateFileW((folder + L"\\made.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
                 DWORD written = 0;
                 WriteFile(made, "made", 4, &written, nullptr);
             }
             if (SUCCEEDED(hr))
                 hr = disk.SetReadOnly(folder + L"\\a.txt", false);
             FileHandle held(OpenFolder(folder));
             FileHandle item(OpenBelow(held, L"a.txt", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
             return SUCCEEDED(hr) ? disk.Move(item, held, folder + L"\\a.txt", held, folder + L"\\b.txt", L"The local copy") : hr;
         },
         {{L"a.txt", "a"}, {L"b.txt", "<missing>"}, {L"made.txt", "<missing>"}}},
    };
    const std::vector<long> ids = AddRowFiles(std::size(writes));
    int row = 0;
    for (const auto &w : writes) {
        SCOPED_TRACE(w.label);
        MovedLetter m;
        ASSERT_NO_FATAL_FAILURE(MapLetter(ids, ++row, m));
        std::shared_ptr<VaultStore> other;
        std::wstring error;
        ASSERT_EQ(S_OK, VaultStore::Open(mRoot, other, error)) << error;
        const std::wstring archive = other->ArchivePath(m.id, 1);
        VaultDiskWork::KillNextWriteAt(w.killedAt);
        EXPECT_THROW(other->Write([&](VaultState &) { return w.steps(other->DiskWork(), m.folder, archive); }),
                     VaultDiskWork::Killed);
        CreateDirectoryW(m.copies.c_str(), nullptr);
        CopyTree(mRoot, m.copy);
        const auto mirrored = TreeOf(m.copy);
        ASSERT_EQ(1u, mirrored.count(L"\\.zemvault\\diskwork.zem"));

        MoveLetterAtTheNextSettle(m);
        EXPECT_EQ(S_OK, m.store->Read([](const VaultState &) { return S_OK; })) << m.store->LastError();
        EXPECT_TRUE(mirrored == TreeOf(m.copy));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
        EXPECT_EQ(w.killedAt < 0 ? "<missing>" : "a", ReadLocal(archive));
        for (const auto &[item, contents] : w.settled)
            EXPECT_EQ(contents, ReadLocal(m.folder + L"\\" + item)) << NameOf(item);
        if (w.killedAt == 0) {
            EXPECT_TRUE(GetFileAttributesW((m.folder + L"\\a.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((m.folder + L"\\Made").c_str()));
        }
        EndMovedLetter(m);
    }
}

// A drive letter that comes to map a copy of the vault while a write runs, once the write has
// checked its root: at its settle (before the removals it tries again), before its first disk step,
// between its steps, or before its save. The write tries its removals again, notes and takes its
// steps and saves below the folder it checked: what it answers is in that vault's records and on its
// disk, and the copy, whose own answered write is in its records, stays as it was.
TEST_F(VaultNoteTest, ADriveLetterMovedWhileAWriteRunsLeavesTheOtherVaultAsItWas)
{
    enum class Moved { AtTheSettle, BeforeTheSteps, BetweenTheSteps, BeforeTheSave };
    const struct
    {
        const char *label;
        Moved moved;
        HRESULT result;
    } rows[] = {
        {"moved at the settle, before the removals tried again", Moved::AtTheSettle, S_OK},
        {"moved before its first step", Moved::BeforeTheSteps, S_OK},
        {"moved between its steps", Moved::BetweenTheSteps, S_OK},
        {"moved between its steps, the write failing", Moved::BetweenTheSteps, E_ABORT},
        {"moved between the check and the save", Moved::BeforeTheSave, S_OK},
    };
    const std::vector<long> ids = AddRowFiles(std::size(rows));
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        MovedLetter m;
        ASSERT_NO_FATAL_FAILURE(MapLetterBesideACopy(ids, ++row, m));
        // Each vault answered a write of its own since.
        for (const auto &[root, mark] : {std::make_pair(m.copy, L" copied"), std::make_pair(mRoot, L" moved on")}) {
            std::shared_ptr<VaultStore> store;
            std::wstring error;
            ASSERT_EQ(S_OK, VaultStore::Open(root, store, error)) << error;
            ASSERT_EQ(S_OK, store->Write([mark = mark](VaultState &state) {
                state.name += mark;
                return S_OK;
            }));
        }
        // Both hold a removal to try again, of a file no record names.
        const std::wstring retried = NameOf(m.folder) + L"\\r.txt", list = L".zemvault\\removals.zem";
        WriteLocal(retried, "r");
        WriteLocal(list, Record(0, L"Remove", retried));
        for (const std::wstring &file : {retried, list})
            ASSERT_TRUE(CopyFileW((mRoot + L"\\" + file).c_str(), (m.copy + L"\\" + file).c_str(), TRUE));
        if (r.moved == Moved::AtTheSettle) {
            WriteLocal(L".zemvault\\diskwork.zem", "");
            MoveLetterAtTheNextSettle(m);
        }
        const auto copied = TreeOf(m.copy);
        const std::wstring viaLetter = m.letter + L"\\" + mName, local = m.folder + L"\\a.txt";
        const std::wstring archiveViaLetter = m.store->ArchivePath(m.id, 1), archive = mRoot + archiveViaLetter.substr(viaLetter.size());
        const std::wstring answered = L" answered " + std::to_wstring(row);
        const bool stepped = r.moved != Moved::BeforeTheSave;
        EXPECT_EQ(r.result, m.store->Write([&](VaultState &state) {
            VaultDiskWork &disk = m.store->DiskWork();
            auto move = [&] {
                m.drive.reset();
                m.moved.emplace(m.copies);
            };
            if (r.moved == Moved::BeforeTheSteps || r.moved == Moved::BeforeTheSave)
                move();
            HRESULT hr = stepped ? disk.SetReadOnly(viaLetter + local.substr(mRoot.size()), false) : S_OK;
            if (r.moved == Moved::BetweenTheSteps)
                move();
            if (SUCCEEDED(hr) && stepped)
                hr = disk.RemoveAfterSave(archiveViaLetter);
            state.files.erase(m.id);
            state.name += answered;
            return FAILED(hr) ? hr : r.result;
        }));
        EXPECT_TRUE(copied == TreeOf(m.copy));
        const VaultState state = SavedState();
        const bool saved = SUCCEEDED(r.result);
        EXPECT_NE(std::wstring::npos, state.name.find(L" moved on")) << state.name;
        EXPECT_EQ(saved, state.name.find(answered) != std::wstring::npos) << state.name;
        EXPECT_EQ(saved ? 0u : 1u, state.files.count(m.id));
        EXPECT_EQ(saved && stepped ? "<missing>" : "a", ReadLocal(archive));
        EXPECT_EQ(saved && stepped, !(GetFileAttributesW(local.c_str()) & FILE_ATTRIBUTE_READONLY));
        for (const std::wstring &gone : {retried, list, std::wstring(L".zemvault\\diskwork.zem")})
            EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\" + gone)) << gone;
        EndMovedLetter(m);
    }
}

// A drive letter that comes to map a copy of the vault once a write has checked its root, just
// before an add or a check-in makes its archive file, whose name the copy's own answered add or
// check-in gave an archive file there: the file is made new in the vault the write checked, and the
// copy stays as it was, byte for byte.
TEST_F(VaultStoreTest, ADriveLetterMovedBeforeAnArchiveFileIsMadeLeavesTheOtherVaultsArchives)
{
    enum class Call { Add, AddInPlace, CheckIn };
    const struct
    {
        const char *label;
        Call call;
    } rows[] = {
        {"an add of a file outside", Call::Add},
        {"an add in place", Call::AddInPlace},
        {"a check-in", Call::CheckIn},
    };
    const std::vector<long> ids = AddRowFiles(std::size(rows));
    for (size_t row = 1; row <= std::size(rows); ++row)
        ASSERT_TRUE(AddFile(L"Parts" + std::to_wstring(row) + L"\\c.txt", "c", false));
    const std::wstring key = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + mName + L"_through";
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        MovedLetter m;
        ASSERT_NO_FATAL_FAILURE(MapLetterBesideACopy(ids, ++row, m));
        // The call by a vault object logged in to the vault folder at root, writing text; made: the
        // file whose archive file it makes, the same in both vaults, learnt by the copy's call (the
        // other's object refuses once its letter maps the copy).
        long made = 0;
        auto call = [&](const std::wstring &root, const std::string &text) {
            CComPtr<IZemVaultEx> vault;
            EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Location", REG_SZ, root.c_str(),
                                                     static_cast<DWORD>((root.size() + 1) * sizeof(wchar_t))));
            EXPECT_EQ(S_OK, vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER));
            HRESULT hr = vault->LoginAuto(CComBSTR((mName + L"_through").c_str()), 0);
            RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
            const std::wstring folder = root + L"\\" + NameOf(m.folder), outside = mParent + L"\\source.txt";
            const std::wstring written = r.call == Call::Add ? outside : folder + (r.call == Call::CheckIn ? L"\\c.txt" : L"\\n.txt");
            SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_NORMAL);
            std::ofstream(written.c_str(), std::ios::binary | std::ios::trunc) << text;
            CComPtr<IZemFolder> top, parts;
            CComPtr<IZemFile> file;
            long id = 0;
            if (SUCCEEDED(hr) && r.call == Call::CheckIn) {
                hr = vault->LookUpFileByPath(CComBSTR(written.c_str()), nullptr, &file);
                if (hr == S_OK && SUCCEEDED(hr = file->FileId(&id)))
                    hr = file->CheckInFile(0, CComBSTR(L"in"), 0, 0);
            } else {
                if (SUCCEEDED(hr))
                    hr = vault->QueryRootFolder(&top);
                if (SUCCEEDED(hr))
                    hr = top->FindSubFolder(CComBSTR(NameOf(m.folder).c_str()), &parts);
                if (SUCCEEDED(hr))
                    hr = parts->AddLocalFile(0, CComBSTR(written.c_str()), CComBSTR(L"n.txt"), 0, &file);
                if (SUCCEEDED(hr))
                    file->FileId(&id);
            }
            made = made ? made : id;
            return hr;
        };
        ASSERT_EQ(S_OK, call(m.copy, "the copy's text"));
        const auto copied = TreeOf(m.copy);
        BeforeNextInTheVault(static_cast<long>(VaultRules::Between::RootAndArchiveFile), [&m] {
            m.drive.reset();
            m.moved.emplace(m.copies);
        });
        EXPECT_EQ(S_OK, call(m.letter + L"\\" + mName, "this vault's text"));
        EXPECT_TRUE(copied == TreeOf(m.copy));
        const VaultState saved = SavedState();
        ASSERT_EQ(1u, saved.files.count(made));
        EXPECT_EQ("this vault's text", ReadLocal(mRoot + L"\\.zemvault\\archive\\" + std::to_wstring(made) + L"_"
                                                 + std::to_wstring(saved.files.at(made).LatestVersion())));
        EndMovedLetter(m);
    }
}

// A file that stands where an add's or a check-in's archive file, or the file it is written as, is to
// be, named by no record, is what a dead write left (only the vault writes in its archive): it goes,
// and the call writes its own archive file whole, never through the leftover's bytes.
TEST_F(VaultStoreTest, AFileLeftWhereAnArchiveFileIsToBeGoesBeforeItIsMade)
{
    CComPtr<IZemFile> checkedOut = AddFile(L"Parts\\c.txt", "c", false);
    ASSERT_TRUE(checkedOut);
    long id = 0;
    ASSERT_EQ(S_OK, checkedOut->FileId(&id));
    const std::wstring archives = mRoot + L"\\.zemvault\\archive\\";
    const std::wstring added = archives + std::to_wstring(SavedState().nextId) + L"_1", checkedIn = archives + std::to_wstring(id) + L"_2";
    // The add's archive file itself, the check-in's as it is written.
    const std::wstring left[] = {added, checkedIn + L".new"};
    for (const std::wstring &path : left)
        std::ofstream(path.c_str(), std::ios::binary) << "left by a dead write";
    const std::wstring local = WriteLocal(L"Parts\\n.txt", "n");
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, Folder(L"Parts")->AddLocalFile(0, CComBSTR(local.c_str()), nullptr, 0, &file));
    long addedId = 0;
    ASSERT_EQ(S_OK, file->FileId(&addedId));
    EXPECT_EQ(added, archives + std::to_wstring(addedId) + L"_1");
    EXPECT_EQ("n", ReadLocal(added));
    WriteLocal(L"Parts\\c.txt", "c changed");
    EXPECT_EQ(S_OK, checkedOut->CheckInFile(0, CComBSTR(L"in"), 0, 0));
    EXPECT_EQ("c changed", ReadLocal(checkedIn));
    EXPECT_EQ("<missing>", ReadLocal(left[1]));
    long version = 0;
    EXPECT_EQ(S_OK, checkedOut->CurrentVersion(&version));
    EXPECT_EQ(2, version);
}

// A file whose removal is noted is held from the note until it goes, keeping writers and movers
// out: what its proof read is what goes. One that another program holds open for writing when the
// removal is noted is proven again when the removal is finished: written since, it stays.
TEST_F(VaultStoreTest, AFileWhoseRemovalIsNotedIsHeldUntilItGoes)
{
    const std::wstring held = WriteLocal(L"held.txt", "one"), written = WriteLocal(L"written.txt", "one");
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
    std::optional<FileHandle> writer;
    writer.emplace(CreateFileW(written.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer->Valid());
    DWORD openError = ERROR_SUCCESS, moveError = ERROR_SUCCESS;
    ASSERT_EQ(S_OK, store->Write([&](VaultState &) {
        for (const std::wstring &path : {held, written})
            if (HRESULT hr = store->DiskWork().RemoveAfterSave(path); FAILED(hr))
                return hr;
        FileHandle other(CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
        openError = other.Valid() ? ERROR_SUCCESS : GetLastError();
        moveError = MoveFileW(held.c_str(), (held + L".moved").c_str()) ? ERROR_SUCCESS : GetLastError();
        DWORD bytes = 0;
        WriteFile(*writer, "ONE", 3, &bytes, nullptr);
        writer.reset();
        return S_OK;
    }));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), openError);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), moveError);
    EXPECT_EQ("<missing>", ReadLocal(held));
    EXPECT_EQ("<missing>", ReadLocal(held + L".moved"));
    EXPECT_EQ("ONE", ReadLocal(written));
    std::string told = "'" + std::string(written.begin(), written.end())
        + "' is left: it is not shown to be the file whose removal was saved.\r\n";
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_NE(std::string::npos, log.find(told)) << log;
}

namespace {
// The system refuses to mark the file of this name for deletion, as it may (a file mapped as an
// image, a file system that says no).
const wchar_t kRefusedName[] = L"readonly.txt";
decltype(&SetFileInformationByHandle) s_setInformation = nullptr;

BOOL WINAPI refuseDisposition(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    wchar_t path[MAX_PATH * 2] = L"";
    DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, 0);
    std::wstring name(path, length < MAX_PATH * 2 ? length : 0);
    if (kind == FileDispositionInfo && name.size() >= wcslen(kRefusedName)
        && _wcsicmp(name.c_str() + name.size() - wcslen(kRefusedName), kRefusedName) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return s_setInformation(file, kind, information, size);
}
} // namespace

// A read-only file whose removal the system refuses keeps its read-only flag, which the removal
// cleared to mark it, and its contents.
TEST_F(VaultStoreTest, AReadOnlyFileWhoseRemovalIsRefusedStaysReadOnly)
{
    const std::wstring path = WriteLocal(kRefusedName, "one");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
    {
        ImportPatch patch("SetFileInformationByHandle", reinterpret_cast<void *>(&refuseDisposition));
        s_setInformation = reinterpret_cast<decltype(s_setInformation)>(patch.mpOriginal());
        ASSERT_TRUE(s_setInformation);
        store->Write([&](VaultState &) { return store->DiskWork().RemoveAfterSave(path); });
    }
    EXPECT_EQ("one", ReadLocal(path));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}
