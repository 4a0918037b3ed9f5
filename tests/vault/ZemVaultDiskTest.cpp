// The vault's records and the local copies on disk stay in step: a name the file system cannot
// hold, a local move that fails and a local copy another program is writing change no record.
#include "VaultFixture.h"
#include "VaultErrors.h"
#include "VaultStore.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace {

class VaultDisk : public VaultTest
{
protected:
    // The names in a local folder below the root as the disk holds them, sorted.
    std::vector<std::wstring> NamesOnDisk(const std::wstring &relative)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((mRoot + L"\\" + relative + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
            if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
                names.push_back(data.cFileName);
        while (FindNextFileW(find, &data));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::wstring ArchivePath(IZemFile *file, long version)
    {
        long id = 0;
        file->FileId(&id);
        return mRoot + L"\\.zemvault\\archive\\" + std::to_wstring(id) + L"_" + std::to_wstring(version);
    }
};

std::wstring FolderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring NameOf(const std::wstring &path)
{
    return path.substr(path.find_last_of(L'\\') + 1);
}

// Another program's handle on a local copy; a writer appends at the end.
class LocalHandle
{
public:
    LocalHandle(const std::wstring &path, DWORD access, DWORD share)
        : mHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        LARGE_INTEGER end = {};
        SetFilePointerEx(mHandle, end, nullptr, FILE_END);
    }
    LocalHandle(const LocalHandle &) = delete;
    LocalHandle &operator=(const LocalHandle &) = delete;
    ~LocalHandle() { Release(); }
    bool Valid() const { return mHandle != INVALID_HANDLE_VALUE; }
    void Append(const std::string &bytes)
    {
        DWORD written = 0;
        WriteFile(mHandle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    void Release()
    {
        if (Valid())
            CloseHandle(mHandle);
        mHandle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE mHandle;
};

// A name as a failure shows it: a long one by its length.
std::wstring Printable(const std::wstring &name)
{
    return name.size() > 40 ? std::to_wstring(name.size()) + L" characters" : L"'" + name + L"'";
}

TEST_F(VaultDisk, NamesTheFileSystemCannotHoldAreRefusedAndChangeNothing)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.txt", "one");
    CComPtr<IZemFolder> folder = Folder(L"Parts");
    const std::wstring refused[] = {
        L"CON", L"con", L"Con.txt", L"con .txt", L"con.tar.gz", L"PRN", L"prn.log", L"AUX", L"aux.h", L"NUL",
        L"nul.txt", L"COM1", L"com5.dat", L"COM9", L"LPT1", L"lpt4.txt", L"LPT9", L"CONIN$", L"conout$", L"CONIN$.txt",
        L"CONOUT$.log", L"COM\u00b9", L"lpt\u00b2.txt", L"Com\u00b3", L"CLOCK$", L"clock$.txt", L"a.", L"a..", L"a ", L"a. ",
        L"a.txt.", L"a.txt ", std::wstring(256, L'n'), std::wstring(300, L'n'),
    };
    for (const std::wstring &name : refused) {
        EXPECT_EQ(E_ZEM_INVALID_NAME, file->RenameFile(0, CComBSTR(name.c_str()), 0)) << Printable(name);
        EXPECT_EQ(E_ZEM_INVALID_NAME, folder->RenameFolder(0, CComBSTR(name.c_str()))) << Printable(name);
        // Windows drops the trailing dot or blank: the path reaches a.txt itself.
        EXPECT_EQ(name == L"a.txt." || name == L"a.txt ", Found(L"Parts\\" + name)) << Printable(name);
        EXPECT_FALSE(Found(name + L"\\a.txt")) << Printable(name);
    }
    CComBSTR kept;
    EXPECT_EQ(S_OK, file->FileName(&kept));
    EXPECT_STREQ(L"a.txt", kept);
    EXPECT_TRUE(Found(L"Parts\\a.txt"));
    EXPECT_EQ("one", ReadLocal(mRoot + L"\\Parts\\a.txt"));
}

TEST_F(VaultDisk, NamesNextToTheRefusedOnesAreRenamedOnDisk)
{
    CComPtr<IZemFile> file = AddFile(L"a.txt", "one");
    std::wstring before = L"a.txt";
    // The longest name whose local path the look-ups take.
    std::wstring longest(MAX_PATH - 1 - (mRoot.size() + 1), L'n');
    for (const std::wstring &name : {std::wstring(L"COM10"), std::wstring(L"LPT0.txt"), std::wstring(L"console.txt"),
                                     std::wstring(L".a"), std::wstring(L"CONIN"), std::wstring(L"conin$x.txt"),
                                     std::wstring(L".zemvault2"), std::wstring(L"COM\u2074"), std::wstring(L"LPT\u00b9x"),
                                     std::wstring(L"CLOCK"), std::wstring(L"clock$x.txt"), longest}) {
        EXPECT_EQ(S_OK, file->RenameFile(0, CComBSTR(name.c_str()), 0)) << Printable(name);
        EXPECT_EQ("one", ReadLocal(mRoot + L"\\" + name)) << Printable(name);
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\" + before)) << Printable(name);
        EXPECT_TRUE(Found(name)) << Printable(name);
        before = name;
    }
}

// The vault's own folder, in any letter case, is never made, named or reached as an item of the
// vault: the first save would take what was put there, and a rename would move the vault away.
TEST_F(VaultDisk, TheVaultsOwnFolderIsNoItemInAnyLetterCase)
{
    CComPtr<IZemFolder> root = Folder(L""), sub = Folder(L"Sub");
    CComPtr<IZemFile> inRoot = AddFile(L"a.txt", "a");
    const std::wstring source = WriteLocal(L"Elsewhere\\journal.zem", "j");
    for (const wchar_t *name : {L".zemvault", L".ZemVault", L".ZEMVAULT"}) {
        SCOPED_TRACE(name);
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        EXPECT_EQ(E_ZEM_INVALID_NAME, root->CreateSubFolder(0, CComBSTR(name), 0, &folder));
        EXPECT_EQ(E_ZEM_INVALID_NAME, root->CreateFolderPath(CComBSTR((std::wstring(name) + L"\\x").c_str()), 0, &folder));
        EXPECT_EQ(E_ZEM_INVALID_NAME, root->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(name), 0, &file));
        EXPECT_EQ(E_ZEM_INVALID_NAME, sub->RenameFolder(0, CComBSTR(name)));
        EXPECT_EQ(E_ZEM_INVALID_NAME, inRoot->RenameFile(0, CComBSTR(name), 0));
        EXPECT_EQ(L"'" + std::wstring(name) + L"' is not a valid file name.", ErrorDescription());
        // In any other folder it is a name like any other, but it moves into the root no more.
        CComPtr<IZemFile> named = AddFile(L"Sub\\" + std::wstring(name), "n");
        ASSERT_TRUE(named);
        EXPECT_EQ(E_ZEM_INVALID_NAME, named->MoveToFolder(0, FolderIdOf(L"Sub"), FolderIdOf(L""), 0));
        EXPECT_EQ(S_OK, named->RenameFile(0, CComBSTR(L"plain.txt"), 0));
        EXPECT_EQ(S_OK, named->MoveToFolder(0, FolderIdOf(L"Sub"), FolderIdOf(L""), 0));
        EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\plain.txt").c_str()), nullptr, &file));
        CComPtr<IZemFolder> removed;
        ASSERT_EQ(S_OK, mVault->QueryRootFolder(&removed));
        long id = 0;
        named->FileId(&id);
        EXPECT_EQ(S_OK, removed->RemoveFileFromFolder(0, id, TRUE));
    }
    CComPtr<IZemFolder> inSub;
    EXPECT_EQ(S_OK, sub->CreateSubFolder(0, CComBSTR(L".ZemVault"), 0, &inSub));
    EXPECT_EQ("j", ReadLocal(source));
    EXPECT_NE("<missing>", ReadLocal(mRoot + L"\\.zemvault\\state.zem"));
    EXPECT_TRUE(Login());
}

// A local path longer than the look-ups by path take would leave the vault unable to find its own
// item: a name that makes one is refused, and the longest one that fits is found.
TEST_F(VaultDisk, ANameWhoseLocalPathIsLongerThanTheLookUpsTakeIsRefused)
{
    CComPtr<IZemFile> file = AddFile(L"F\\a.txt", "a");
    CComPtr<IZemFile> deep = AddFile(L"D\\deep.txt", "d");
    CComPtr<IZemFile> moving = AddFile(L"m.txt", "m");
    CComPtr<IZemFolder> f = Folder(L"F"), d = Folder(L"D");
    const std::wstring source = WriteLocal(L"Elsewhere\\s.txt", "s");
    // A name that brings a path below the root to the longest length, and one character more.
    wchar_t fill = L'n';
    auto name = [&](size_t otherCharacters, size_t over) {
        return std::wstring(MAX_PATH - 1 - (mRoot.size() + 1) - otherCharacters + over, fill);
    };
    const struct
    {
        const char *label;
        size_t otherCharacters;     // of the longest path, besides the name
        std::function<HRESULT(const std::wstring &)> attempt;
        std::function<std::wstring(const std::wstring &)> found;  // what a look-up then finds below the root
    } rows[] = {
        {"file renamed", 2, [&](const std::wstring &n) { return file->RenameFile(0, CComBSTR(n.c_str()), 0); },
         [](const std::wstring &n) { return L"F\\" + n; }},
        {"folder renamed above a file", 9, [&](const std::wstring &n) { return d->RenameFolder(0, CComBSTR(n.c_str())); },
         [](const std::wstring &n) { return n + L"\\deep.txt"; }},
        {"file added under a new name", 2,
         [&](const std::wstring &n) {
             CComPtr<IZemFile> added;
             return f->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(n.c_str()), 0, &added);
         },
         [](const std::wstring &n) { return L"F\\" + n; }},
        {"file moved into a deep folder", 6,
         [&](const std::wstring &n) {
             CComPtr<IZemFolder> target;
             HRESULT hr = Folder(L"")->CreateFolderPath(CComBSTR(n.c_str()), 0, &target);
             long from = FolderIdOf(L""), to = 0;
             if (SUCCEEDED(hr))
                 hr = target->FolderId(&to);
             return SUCCEEDED(hr) ? moving->MoveToFolder(0, from, to, 0) : hr;
         },
         [](const std::wstring &n) { return n + L"\\m.txt"; }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        ++fill;
        std::wstring over = name(row.otherCharacters, 1), longest = name(row.otherCharacters, 0);
        EXPECT_EQ(E_ZEM_INVALID_NAME, row.attempt(over));
        EXPECT_EQ(S_OK, row.attempt(longest));
        EXPECT_TRUE(Found(row.found(longest)));
        EXPECT_EQ(MAX_PATH - 1, (mRoot + L"\\" + row.found(longest)).size());
    }
    // A folder whose own path would be longer is refused as it is made.
    CComPtr<IZemFolder> made;
    EXPECT_EQ(E_ZEM_INVALID_NAME, Folder(L"")->CreateFolderPath(CComBSTR(name(0, 1).c_str()), 0, &made));
    EXPECT_EQ(L"The local path '" + mRoot + L"\\" + name(0, 1) + L"' would be longer than 259 characters.", ErrorDescription());
}

// A rename that changes letter case only meets the local copy itself, never an item in its way,
// and the disk gets the new case (a move onto the item itself leaves it as it was).
TEST_F(VaultDisk, ARenameOfLetterCaseOnlyIsNoItemInTheWay)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.txt", "one");
    ASSERT_EQ(S_OK, file->RenameFile(0, CComBSTR(L"A.TXT"), 0));
    CComBSTR name;
    ASSERT_EQ(S_OK, file->FileName(&name));
    EXPECT_STREQ(L"A.TXT", name);
    EXPECT_EQ("one", ReadLocal(mRoot + L"\\Parts\\A.TXT"));
    EXPECT_EQ(std::vector<std::wstring>{L"A.TXT"}, NamesOnDisk(L"Parts"));
    ASSERT_EQ(S_OK, file->RenameFile(0, CComBSTR(L"a.Txt"), 0));
    EXPECT_EQ(std::vector<std::wstring>{L"a.Txt"}, NamesOnDisk(L"Parts"));
    EXPECT_TRUE(Found(L"Parts\\a.txt"));
}

// On a disk that tells letter case (Wine on a Linux disk) another program's file may have the new
// spelling of a case-only rename: it is in the way like any other, and kept.
TEST_F(VaultDisk, ARenameOfLetterCaseOnlyLeavesAnotherFileOfThatSpelling)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\twin.txt", "mine");
    ASSERT_TRUE(WriteFromOutsideWine(mRoot + L"\\Parts", "TWIN.TXT", "stranger"));
    if (ReadLocal(mRoot + L"\\Parts\\twin.txt") != "mine")
        GTEST_SKIP() << "The disk does not tell letter case.";
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, file->RenameFile(0, CComBSTR(L"TWIN.TXT"), 0));
    EXPECT_EQ(L"The local item '" + mRoot + L"\\Parts\\TWIN.TXT' is not in the vault and stands in the way.",
              ErrorDescription());
    CComBSTR name;
    ASSERT_EQ(S_OK, file->FileName(&name));
    EXPECT_STREQ(L"twin.txt", name);
    EXPECT_EQ((std::vector<std::wstring>{L"TWIN.TXT", L"twin.txt"}), NamesOnDisk(L"Parts"));
    EXPECT_EQ("stranger", ReadLocal(mRoot + L"\\Parts\\TWIN.TXT"));
    EXPECT_EQ("mine", ReadLocal(mRoot + L"\\Parts\\twin.txt"));
}

enum class Operation { RenameFile, MoveFile, RenameFolder };
enum class Obstacle { CopyHeldOpen, UnknownLocalFolder, UnknownLocalFile, StateNotSaved };

struct LocalMoveCase
{
    const char *label;
    Operation operation;
    Obstacle obstacle;
};

// A local move that cannot be made, or that would overwrite a local item the vault does not know,
// fails the call; a state that cannot be saved takes the local move back. Either way the record
// and the disk stay as they were.
TEST_F(VaultDisk, ALocalMoveThatFailsChangesNoRecordAndLeavesTheLocalCopy)
{
    const LocalMoveCase cases[] = {
        {"file renamed, copy held open", Operation::RenameFile, Obstacle::CopyHeldOpen},
        {"file renamed onto an unknown local folder", Operation::RenameFile, Obstacle::UnknownLocalFolder},
        {"file renamed onto an unknown local file", Operation::RenameFile, Obstacle::UnknownLocalFile},
        {"file renamed, state not saved", Operation::RenameFile, Obstacle::StateNotSaved},
        {"file moved, copy held open", Operation::MoveFile, Obstacle::CopyHeldOpen},
        {"file moved onto an unknown local folder", Operation::MoveFile, Obstacle::UnknownLocalFolder},
        {"file moved onto an unknown local file", Operation::MoveFile, Obstacle::UnknownLocalFile},
        {"file moved, state not saved", Operation::MoveFile, Obstacle::StateNotSaved},
        {"folder renamed onto an unknown local folder", Operation::RenameFolder, Obstacle::UnknownLocalFolder},
        {"folder renamed onto an unknown local file", Operation::RenameFolder, Obstacle::UnknownLocalFile},
        {"folder renamed, state not saved", Operation::RenameFolder, Obstacle::StateNotSaved},
    };
    std::wstring unsaved = mRoot + L"\\.zemvault\\state.zem.new";
    int row = 0;
    for (const LocalMoveCase &c : cases) {
        SCOPED_TRACE(c.label);
        std::wstring n = std::to_wstring(++row);
        std::wstring from = L"From" + n + L"\\a.txt";
        std::wstring to = c.operation == Operation::RenameFile ? L"From" + n + L"\\b.txt"
                        : c.operation == Operation::MoveFile   ? L"To" + n + L"\\a.txt"
                                                               : L"Renamed" + n + L"\\a.txt";
        CComPtr<IZemFile> file = AddFile(from, "one");
        long fromId = FolderIdOf(FolderOf(from));
        long toId = c.operation == Operation::MoveFile ? FolderIdOf(FolderOf(to)) : 0;
        // What moves on disk: the file, or the folder that holds it.
        std::wstring moving = mRoot + L"\\" + (c.operation == Operation::RenameFolder ? FolderOf(from) : from);
        std::wstring target = mRoot + L"\\" + (c.operation == Operation::RenameFolder ? FolderOf(to) : to);

        CComPtr<IZemFolder> folder = Folder(FolderOf(from));
        // A reader that lets nobody delete (or rename) the copy.
        std::optional<LocalHandle> holder;
        if (c.obstacle == Obstacle::CopyHeldOpen) {
            ASSERT_TRUE(holder.emplace(mRoot + L"\\" + from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE).Valid());
        } else if (c.obstacle == Obstacle::UnknownLocalFile) {
            WriteLocal(target.substr(mRoot.size() + 1), "mine");
        } else {
            ASSERT_TRUE(CreateDirectoryW((c.obstacle == Obstacle::StateNotSaved ? unsaved : target).c_str(), nullptr));
        }

        HRESULT hr = c.operation == Operation::RenameFile ? file->RenameFile(0, CComBSTR(NameOf(to).c_str()), 0)
                   : c.operation == Operation::MoveFile   ? file->MoveToFolder(0, fromId, toId, 0)
                                                          : folder->RenameFolder(0, CComBSTR(FolderOf(to).c_str()));
        std::wstring description = ErrorDescription();
        holder.reset();
        RemoveDirectoryW(unsaved.c_str());

        if (c.obstacle == Obstacle::StateNotSaved) {
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), hr);
        } else if (c.obstacle != Obstacle::CopyHeldOpen) {
            EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, hr);
            EXPECT_EQ(L"The local item '" + target + L"' is not in the vault and stands in the way.", description);
        } else {
            EXPECT_EQ(E_ZEM_IO_ERROR, hr);
            EXPECT_NE(std::wstring::npos, description.find(L"'" + moving + L"'")) << description;
            EXPECT_NE(std::wstring::npos, description.find(L"'" + target + L"'")) << description;
        }
        EXPECT_TRUE(Found(from));
        EXPECT_FALSE(Found(to));
        EXPECT_EQ("one", ReadLocal(mRoot + L"\\" + from));
        if (c.obstacle == Obstacle::UnknownLocalFile)
            EXPECT_EQ("mine", ReadLocal(target));
        else
            EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\" + to));
    }
}

// A check-in meets another program still writing the local copy, which it releases soon after.
TEST_F(VaultDisk, CheckInWaitsForAWriterThatReleasesTheLocalCopy)
{
    const struct {
        const char *label;
        DWORD share;
    } writers[] = {{"a writer that lets others read", FILE_SHARE_READ}, {"a writer that shares nothing", 0}};
    int row = 0;
    for (const auto &w : writers) {
        SCOPED_TRACE(w.label);
        std::wstring name = L"a" + std::to_wstring(++row) + L".txt";
        CComPtr<IZemFile> file = AddFile(name, "one");
        ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        LocalHandle writer(mRoot + L"\\" + name, GENERIC_WRITE, w.share);
        ASSERT_TRUE(writer.Valid());
        writer.Append(" two");
        std::thread finish([&] {
            Sleep(200);
            writer.Append(" three");
            writer.Release();
        });
        HRESULT hr = file->CheckInFile(0, CComBSTR(L"appended"), 0, 0);
        finish.join();
        EXPECT_EQ(S_OK, hr);
        long version = 0;
        EXPECT_EQ(S_OK, file->CurrentVersion(&version));
        EXPECT_EQ(2, version);
        EXPECT_EQ("one two three", ReadLocal(ArchivePath(file, 2)));
    }
}

TEST_F(VaultDisk, CheckInOfALocalCopyAWriterKeepsOpenFailsAndChangesNothing)
{
    CComPtr<IZemFile> file = AddFile(L"a.txt", "one");
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    std::wstring local = mRoot + L"\\a.txt";
    LocalHandle writer(local, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(writer.Valid());
    writer.Append(" two");
    EXPECT_EQ(E_ZEM_IO_ERROR, file->CheckInFile(0, CComBSTR(L"appended"), 0, 0));
    EXPECT_EQ(L"The local copy '" + local + L"' is in use by another program.", ErrorDescription());
    long version = 0;
    EXPECT_EQ(S_OK, file->CurrentVersion(&version));
    EXPECT_EQ(1, version);
    VARIANT_BOOL checkedOut = VARIANT_FALSE;
    EXPECT_EQ(S_OK, file->IsCheckedOut(&checkedOut));
    EXPECT_EQ(VARIANT_TRUE, checkedOut);
    EXPECT_EQ("<missing>", ReadLocal(ArchivePath(file, 2)));
    EXPECT_EQ("<missing>", ReadLocal(ArchivePath(file, 2) + L".new"));

    writer.Release();
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"appended"), 0, 0));
    EXPECT_EQ("one two", ReadLocal(ArchivePath(file, 2)));
}

// ---------------------------------------------------------------- disk work and the save

// Ends the next write in this process as a kill would at a point of its disk work: n > 0 before its
// n-th disk step, 0 before its save, -1 after it (the test seam of ZemVault.dll).
void KillNextWriteAt(long point)
{
    using Seam = void(WINAPI *)(long);
    auto seam = reinterpret_cast<Seam>(GetProcAddress(GetModuleHandleW(L"ZemVault.dll"), "ZemVaultKillNextWriteAt"));
    ASSERT_NE(nullptr, seam);
    seam(point);
}

constexpr long NoKill = LONG_MIN;

// A folder of a vault by its path below the root, looked up without writing.
CComPtr<IZemFolder> FolderIn(IZemVaultEx *vault, const std::wstring &relative)
{
    CComPtr<IZemFolder> folder;
    EXPECT_EQ(S_OK, vault->QueryRootFolder(&folder));
    for (size_t pos = 0; folder && pos < relative.size();) {
        size_t slash = relative.find(L'\\', pos);
        std::wstring part = relative.substr(pos, slash == std::wstring::npos ? std::wstring::npos : slash - pos);
        pos = slash == std::wstring::npos ? relative.size() : slash + 1;
        CComPtr<IZemFolder> child;
        EXPECT_EQ(S_OK, folder->FindSubFolder(CComBSTR(part.c_str()), &child)) << part;
        folder = child;
    }
    return folder;
}

long IdOf(IZemFolder *folder)
{
    long id = 0;
    if (folder)
        folder->FolderId(&id);
    return id;
}

// One call that changes records and disk, repeatable until it succeeds.
struct DiskCall
{
    const char *label;
    std::function<HRESULT(IZemVaultEx *)> call;
};

class VaultDiskSave : public VaultDisk
{
protected:
    // A file of two versions, its local copy the second.
    CComPtr<IZemFile> AddTwoVersions(const std::wstring &relative, const std::string &first, const std::string &second)
    {
        CComPtr<IZemFile> file = AddFile(relative, first);
        EXPECT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        WriteLocal(relative, second);
        EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"second"), 0, 0));
        return file;
    }
    CComPtr<IZemFile> FileIn(IZemVaultEx *vault, const std::wstring &relative)
    {
        CComPtr<IZemFile> file;
        EXPECT_EQ(S_OK, vault->LookUpFileByPath(CComBSTR((mRoot + L"\\" + relative).c_str()), nullptr, &file)) << relative;
        return file;
    }

    // Files and folders for each call, named by a prefix; each call finds its items by path.
    std::vector<DiskCall> Calls(const std::wstring &p)
    {
        AddFile(p + L"Rename\\a.txt", "one");
        AddFile(p + L"Move\\a.txt", "one");
        Folder(p + L"MoveTo");
        AddFile(p + L"Folder\\a.txt", "one");
        CComPtr<IZemFile> removed = AddFile(p + L"Remove\\a.txt", "one");
        removed->CheckOutFile(0, 0, 0);
        WriteLocal(p + L"Remove\\a.txt", "two");
        removed->CheckInFile(0, CComBSTR(L"second"), 0, 0);
        CComPtr<IZemFile> changed = AddFile(p + L"CheckIn\\a.txt", "one");
        changed->CheckOutFile(0, 0, 0);
        WriteLocal(p + L"CheckIn\\a.txt", "two");
        AddFile(p + L"FirstCheckIn\\a.txt", "one", false);
        AddFile(p + L"CheckOut\\a.txt", "one");
        CComPtr<IZemFile> got = AddFile(p + L"Get\\a.txt", "one");
        got->CheckOutFile(0, 0, 0);
        WriteLocal(p + L"Get\\a.txt", "two");
        got->CheckInFile(0, CComBSTR(L"second"), 0, 0);
        Folder(p + L"Empty");
        WriteLocal(L"Incoming\\" + p + L"new.txt", "new");
        std::wstring incoming = mRoot + L"\\Incoming\\" + p + L"new.txt";
        Folder(p + L"Add");
        return {
            {"an add", [=](IZemVaultEx *v) {
                 CComPtr<IZemFile> added;
                 return FolderIn(v, p + L"Add")->AddLocalFile(0, CComBSTR(incoming.c_str()), nullptr, 0, &added);
             }},
            {"a removal of a file of two versions and its local copy", [=](IZemVaultEx *v) {
                 CComPtr<IZemFile> file = FileIn(v, p + L"Remove\\a.txt");
                 long id = 0;
                 file->FileId(&id);
                 return FolderIn(v, p + L"Remove")->RemoveFileFromFolder(0, id, 1);
             }},
            {"a rename of a file", [=](IZemVaultEx *v) { return FileIn(v, p + L"Rename\\a.txt")->RenameFile(0, CComBSTR(L"b.txt"), 0); }},
            {"a move of a file", [=](IZemVaultEx *v) {
                 return FileIn(v, p + L"Move\\a.txt")->MoveToFolder(0, IdOf(FolderIn(v, p + L"Move")), IdOf(FolderIn(v, p + L"MoveTo")), 0);
             }},
            {"a rename of a folder", [=](IZemVaultEx *v) { return FolderIn(v, p + L"Folder")->RenameFolder(0, CComBSTR((p + L"Renamed").c_str())); }},
            {"a check-in of a changed file", [=](IZemVaultEx *v) { return FileIn(v, p + L"CheckIn\\a.txt")->CheckInFile(0, CComBSTR(L"c"), 0, 0); }},
            {"the first check-in of an added file", [=](IZemVaultEx *v) {
                 return FileIn(v, p + L"FirstCheckIn\\a.txt")->CheckInFile(0, CComBSTR(L"c"), 0, 0);
             }},
            {"a check-out", [=](IZemVaultEx *v) { return FileIn(v, p + L"CheckOut\\a.txt")->CheckOutFile(0, 0, 0); }},
            {"a get of an earlier version", [=](IZemVaultEx *v) {
                 return FileIn(v, p + L"Get\\a.txt")->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr);
             }},
            {"a new folder path", [=](IZemVaultEx *v) {
                 CComPtr<IZemFolder> root, made;
                 v->QueryRootFolder(&root);
                 return root->CreateFolderPath(CComBSTR((p + L"New\\Sub").c_str()), 0, &made);
             }},
            {"a removal of a folder", [=](IZemVaultEx *v) { return FolderIn(v, p + L"Empty")->DeleteFolder(0); }},
        };
    }

    // Removes a file and its local copy below the root in a write that ends as a kill at a point would.
    void RemoveKilledAt(long point, IZemFile *file, const std::wstring &relative)
    {
        long id = 0;
        file->FileId(&id);
        CComPtr<IZemFolder> folder = Folder(FolderOf(relative));
        KillNextWriteAt(point);
        EXPECT_EQ(E_UNEXPECTED, folder->RemoveFileFromFolder(0, id, 1));
        KillNextWriteAt(NoKill);
    }

    // The records as a new store reads them (no generation: a failed write leaves it as it was).
    std::wstring Records()
    {
        std::shared_ptr<VaultStore> store;
        std::wstring error, text;
        EXPECT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
        if (store)
            store->Read([&](const VaultState &state) {
                for (const auto &[id, f] : state.folders)
                    text += L"folder " + std::to_wstring(id) + L" in " + std::to_wstring(f.parentId) + L" " + f.name + L"\n";
                for (const auto &[id, f] : state.files)
                    text += L"file " + std::to_wstring(id) + L" in " + std::to_wstring(f.folderId) + L" " + f.name + L" v"
                        + std::to_wstring(f.LatestVersion()) + L" local v" + std::to_wstring(f.localVersion) + L" out "
                        + std::to_wstring(f.checkOutUser) + L"\n";
                return S_OK;
            });
        return text;
    }

    // The local copies and archived versions of the records that cannot be read.
    std::vector<std::wstring> UnreadableRecordFiles()
    {
        std::shared_ptr<VaultStore> store;
        std::wstring error;
        std::vector<std::wstring> unreadable;
        EXPECT_EQ(S_OK, VaultStore::Open(mRoot, store, error)) << error;
        if (store)
            store->Read([&](const VaultState &state) {
                for (const auto &[id, f] : state.files) {
                    std::wstring local = L"\\" + f.name;
                    for (long folder = f.folderId; state.folders.at(folder).parentId; folder = state.folders.at(folder).parentId)
                        local = L"\\" + state.folders.at(folder).name + local;
                    if (ReadLocal(mRoot + local) == "<missing>")
                        unreadable.push_back(local);
                    for (const VaultVersion &v : f.versions)
                        if (ReadLocal(store->ArchivePath(id, v.version)) == "<missing>")
                            unreadable.push_back(local + L" v" + std::to_wstring(v.version));
                }
                return S_OK;
            });
        return unreadable;
    }

    // Every local item and archive file below the root: read-only or not, and its contents.
    std::map<std::wstring, std::string> Disk(const std::wstring &folder = std::wstring())
    {
        std::map<std::wstring, std::string> items;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((mRoot + folder + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return items;
        do {
            std::wstring name = found.cFileName, relative = folder + L"\\" + name;
            if (name == L"." || name == L".." || relative == L"\\.zemvault\\state.zem" || relative == L"\\.zemvault\\journal.zem")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                items[relative] = "<folder>";
                items.merge(Disk(relative));
            } else {
                items[relative] = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? "read-only " : "writable ")
                    + ReadLocal(mRoot + relative);
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return items;
    }
};

// A save that fails (the state file held by a reader that keeps writers out, as a backup program
// would) leaves records and disk as they were, and the same call succeeds once the file is free.
TEST_F(VaultDiskSave, AWriteWhoseSaveFailsLeavesRecordsAndDiskAsTheyWere)
{
    for (const DiskCall &c : Calls(L"H")) {
        SCOPED_TRACE(c.label);
        std::wstring records = Records();
        auto disk = Disk();
        std::optional<LocalHandle> reader;
        ASSERT_TRUE(reader.emplace(mRoot + L"\\.zemvault\\state.zem", GENERIC_READ, FILE_SHARE_READ).Valid());
        EXPECT_EQ(E_ZEM_IO_ERROR, c.call(mVault));
        reader.reset();
        EXPECT_EQ(disk, Disk());
        EXPECT_EQ(records, Records());
        EXPECT_EQ(S_OK, c.call(mVault));
        EXPECT_NE(disk, Disk());
    }
}

// A write killed between its disk work and its save: the next transaction, of a new connection or
// of the one that was writing, undoes the disk work; a step noted but not taken is no harm.
TEST_F(VaultDiskSave, AWriteKilledBeforeItsSaveIsUndoneByTheNextTransaction)
{
    const struct {
        const char *label;
        long point;
        bool sameConnection;
    } kills[] = {
        {"killed before its save, a new connection next", 0, false},
        {"killed before its first disk step, the same connection next", 1, true},
    };
    int round = 0;
    for (const auto &k : kills) {
        SCOPED_TRACE(k.label);
        for (const DiskCall &c : Calls(L"K" + std::to_wstring(++round))) {
            SCOPED_TRACE(c.label);
            std::wstring records = Records();
            auto disk = Disk();
            KillNextWriteAt(k.point);
            EXPECT_EQ(E_UNEXPECTED, c.call(mVault));
            KillNextWriteAt(NoKill);
            CComPtr<IZemVaultEx> next = k.sameConnection ? mVault : Login();
            CComPtr<IZemFolder> root;
            ASSERT_EQ(S_OK, next->QueryRootFolder(&root));
            EXPECT_EQ(disk, Disk());
            EXPECT_EQ(records, Records());
            EXPECT_EQ(S_OK, c.call(next));
        }
    }
}

// Killed after its save, a removal is finished by the next transaction: nothing of the file stays.
TEST_F(VaultDiskSave, ARemovalKilledAfterItsSaveIsFinishedByTheNextTransaction)
{
    CComPtr<IZemFile> file = AddFile(L"Parts\\a.txt", "one");
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    WriteLocal(L"Parts\\a.txt", "two");
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"second"), 0, 0));
    std::wstring first = ArchivePath(file, 1), second = ArchivePath(file, 2);
    RemoveKilledAt(-1, file, L"Parts\\a.txt");
    EXPECT_EQ("one", ReadLocal(first));
    CComPtr<IZemVaultEx> next = Login();
    EXPECT_FALSE(Found(L"Parts\\a.txt"));
    EXPECT_EQ("<missing>", ReadLocal(first));
    EXPECT_EQ("<missing>", ReadLocal(second));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\Parts\\a.txt"));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
}

// A removal killed before its save leaves its note. Another program that holds it (a backup or
// scanning program) keeps every call from saving over it, so that its steps never look saved;
// once let go, the removal is undone. A read-only note is the vault's own to clear.
TEST_F(VaultDiskSave, TheNoteOfADeadWriteIsNeverSavedOver)
{
    const struct
    {
        const char *label;
        DWORD share;
        bool readOnly;
    } holds[] = {
        {"held by a reader that shares nothing", 0, false},
        {"held by a reader that shares reading only", FILE_SHARE_READ, false},
        {"made read-only", 0, true},
    };
    const std::wstring note = mRoot + L"\\.zemvault\\diskwork.zem";
    int row = 0;
    for (const auto &h : holds) {
        SCOPED_TRACE(h.label);
        std::wstring relative = L"Held" + std::to_wstring(++row) + L"\\a.txt";
        CComPtr<IZemFile> file = AddFile(relative, "one");
        CComPtr<IZemDictionary> scratch;
        ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"Scratch"), VARIANT_TRUE, &scratch));
        RemoveKilledAt(0, file, relative);
        // A pointer, not an optional: GCC takes an optional's handle for one never set.
        std::unique_ptr<LocalHandle> holder;
        if (h.readOnly)
            ASSERT_TRUE(SetFileAttributesW(note.c_str(), FILE_ATTRIBUTE_READONLY));
        else
            ASSERT_TRUE((holder = std::make_unique<LocalHandle>(note, GENERIC_READ, h.share))->Valid());
        HRESULT hr = mVault->RemoveDictionary(CComBSTR(L"Scratch"));
        if (!h.readOnly) {
            EXPECT_EQ(E_ZEM_LOCKED, hr);
            EXPECT_EQ(L"The vault's note of unfinished disk work '" + note
                          + L"' is in use by another program: no change can be made until it lets the note go.",
                      ErrorDescription());
            CComPtr<IZemFile> found;
            EXPECT_EQ(E_ZEM_LOCKED, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\" + relative).c_str()), nullptr, &found));
            holder.reset();
            hr = mVault->RemoveDictionary(CComBSTR(L"Scratch"));
        }
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"Scratch")));
        EXPECT_EQ("<missing>", ReadLocal(note));
        EXPECT_TRUE(Found(relative));
        EXPECT_EQ("one", ReadLocal(ArchivePath(file, 1)));
        EXPECT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        EXPECT_EQ("one", ReadLocal(mRoot + L"\\" + relative));
    }
}

// A rename of letter case only passes through a name of its own, each move noted: killed between
// them (as a settle killed after the first move of its undo leaves it too), before its save or
// after it, the item is found under the record's name with the person's work in it.
TEST_F(VaultDiskSave, ARenameOfLetterCaseOnlyKilledHalfWayLeavesTheItemUnderTheRecordsName)
{
    const struct
    {
        const char *label;
        long point;
        const wchar_t *name;
    } kills[] = {
        {"killed between its two moves", 2, L"a.txt"},
        {"killed before its save", 0, L"a.txt"},
        {"killed after its save", -1, L"A.TXT"},
    };
    int row = 0;
    for (const auto &k : kills) {
        SCOPED_TRACE(k.label);
        std::wstring folder = L"Case" + std::to_wstring(++row);
        CComPtr<IZemFile> file = AddFile(folder + L"\\a.txt", "one");
        ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        WriteLocal(folder + L"\\a.txt", "unsaved work");
        KillNextWriteAt(k.point);
        EXPECT_EQ(E_UNEXPECTED, file->RenameFile(0, CComBSTR(L"A.TXT"), 0));
        KillNextWriteAt(NoKill);
        CComPtr<IZemVaultEx> next = Login();
        CComPtr<IZemFile> found = FileIn(next, folder + L"\\a.txt");
        ASSERT_TRUE(found);
        CComBSTR name;
        EXPECT_EQ(S_OK, found->FileName(&name));
        EXPECT_STREQ(k.name, name);
        EXPECT_EQ(std::vector<std::wstring>{k.name}, NamesOnDisk(folder));
        EXPECT_EQ(S_OK, found->CheckInFile(0, CComBSTR(L"kept"), 0, 0));
        EXPECT_EQ("unsaved work", ReadLocal(ArchivePath(found, 2)));
    }
}

// The paths a killed write noted that it created or removed below the root, outside the vault's own
// folder, each with whether only a move names it.
std::map<std::wstring, bool> NotedPaths(const std::string &note)
{
    std::vector<std::string> records;
    size_t consumed = 0;
    std::wstring damage;
    std::map<std::wstring, bool> paths;
    EXPECT_EQ(S_OK, VaultJournal::ReadRecords(note, records, consumed, damage)) << damage;
    for (const std::string &record : records) {
        std::vector<std::wstring> fields;
        EXPECT_TRUE(VaultJournal::ReadFieldsRecord(record, fields));
        if (fields.size() < 4 || fields[1] == L"Attributes" || fields[1] == L"Made")
            continue;
        for (const std::wstring &path : {fields[2], fields[3]})
            if (!path.empty() && !VaultStore::IsOwnFolderName(path.substr(0, path.find(L'\\'))))
                paths.emplace(path, true).first->second &= fields[1] == L"Move";
    }
    return paths;
}

// Whether a path is another or lies below it, in any letter case.
bool IsWithin(const std::wstring &path, const std::wstring &other)
{
    return path.size() >= other.size() && (path.size() == other.size() || path[other.size()] == L'\\')
        && CompareStringOrdinal(path.c_str(), static_cast<int>(other.size()), other.c_str(), static_cast<int>(other.size()), TRUE)
               == CSTR_EQUAL;
}

// A writer of each kind is killed at each of its disk steps in turn, before its save and after it,
// and a person puts a file of their own at each path it created or removed: a new file where nothing
// is, one inside a folder, their edit of a file the write made or was to remove. The next call
// settles the write: every answered call is kept, every record's versions can be read and its local
// copy too (unless a file of the person's stands at its path, or at its folder's), the person's
// files are as they wrote them, and the vault opens and takes writes.
TEST_F(VaultDiskSave, AWriteKilledAtEveryDiskStepKeepsAnsweredCallsAndAPersonsFiles)
{
    using Call = std::function<HRESULT(IZemVaultEx *)>;
    const struct
    {
        const char *label;
        std::function<Call(const std::wstring &)> setUp;  // makes a writer's items under a prefix
    } kinds[] = {
        {"add", [&](const std::wstring &p) -> Call {
             Folder(p + L"Add");
             std::wstring source = WriteLocal(L"Incoming\\" + p + L"new.txt", "new");
             return [=](IZemVaultEx *v) {
                 CComPtr<IZemFile> added;
                 return FolderIn(v, p + L"Add")->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added);
             };
         }},
        {"batch add", [&](const std::wstring &p) -> Call {
             std::wstring first = WriteLocal(L"Incoming\\" + p + L"b1.txt", "b1"),
                          second = WriteLocal(L"Incoming\\" + p + L"b2.txt", "b2");
             return [=](IZemVaultEx *v) {
                 CComPtr<IUnknown> utility;
                 CComPtr<IZemBatchAdd> adder;
                 HRESULT hr = v->OpenUtility(ZemUtil_BatchAdd, &utility);
                 if (SUCCEEDED(hr))
                     hr = utility->QueryInterface(&adder);
                 for (const auto &[path, folder] : {std::make_pair(first, p + L"Batch\\Sub"), std::make_pair(second, p + L"Batch")})
                     if (SUCCEEDED(hr))
                         hr = adder->QueueLocalFile(CComBSTR(path.c_str()), CComBSTR((mRoot + L"\\" + folder).c_str()), 0, nullptr, 1);
                 SAFEARRAY *results = nullptr;
                 long count = 0;
                 if (SUCCEEDED(hr))
                     hr = adder->CommitAdd(0, &results, 0, 0, &count);
                 if (results)
                     SafeArrayDestroy(results);
                 return hr;
             };
         }},
        {"check-in", [&](const std::wstring &p) -> Call {
             CComPtr<IZemFile> file = AddFile(p + L"CheckIn\\a.txt", "one");
             file->CheckOutFile(0, 0, 0);
             WriteLocal(p + L"CheckIn\\a.txt", "two");
             return [=](IZemVaultEx *v) { return FileIn(v, p + L"CheckIn\\a.txt")->CheckInFile(0, CComBSTR(L"c"), 0, 0); };
         }},
        {"get of an earlier version", [&](const std::wstring &p) -> Call {
             CComPtr<IZemFile> file = AddFile(p + L"Get\\a.txt", "one");
             file->CheckOutFile(0, 0, 0);
             WriteLocal(p + L"Get\\a.txt", "two");
             file->CheckInFile(0, CComBSTR(L"second"), 0, 0);
             return [=](IZemVaultEx *v) { return FileIn(v, p + L"Get\\a.txt")->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr); };
         }},
        {"check-out", [&](const std::wstring &p) -> Call {
             AddFile(p + L"CheckOut\\a.txt", "one");
             return [=](IZemVaultEx *v) { return FileIn(v, p + L"CheckOut\\a.txt")->CheckOutFile(0, 0, 0); };
         }},
        {"removal of a file", [&](const std::wstring &p) -> Call {
             CComPtr<IZemFile> file = AddFile(p + L"Remove\\a.txt", "one");
             file->CheckOutFile(0, 0, 0);
             WriteLocal(p + L"Remove\\a.txt", "two");
             file->CheckInFile(0, CComBSTR(L"second"), 0, 0);
             return [=](IZemVaultEx *v) {
                 CComPtr<IZemFile> removed = FileIn(v, p + L"Remove\\a.txt");
                 long id = 0;
                 removed->FileId(&id);
                 return FolderIn(v, p + L"Remove")->RemoveFileFromFolder(0, id, 1);
             };
         }},
        {"removal of a folder", [&](const std::wstring &p) -> Call {
             Folder(p + L"Empty");
             return [=](IZemVaultEx *v) { return FolderIn(v, p + L"Empty")->DeleteFolder(0); };
         }},
        {"rename", [&](const std::wstring &p) -> Call {
             AddFile(p + L"Rename\\a.txt", "one");
             return [=](IZemVaultEx *v) { return FileIn(v, p + L"Rename\\a.txt")->RenameFile(0, CComBSTR(L"b.txt"), 0); };
         }},
        {"rename of a folder", [&](const std::wstring &p) -> Call {
             AddFile(p + L"Folder\\a.txt", "one");
             return [=](IZemVaultEx *v) { return FolderIn(v, p + L"Folder")->RenameFolder(0, CComBSTR((p + L"Renamed").c_str())); };
         }},
        {"case-only rename", [&](const std::wstring &p) -> Call {
             AddFile(p + L"Case\\a.txt", "one");
             return [=](IZemVaultEx *v) { return FileIn(v, p + L"Case\\a.txt")->RenameFile(0, CComBSTR(L"A.TXT"), 0); };
         }},
        {"move", [&](const std::wstring &p) -> Call {
             AddFile(p + L"Move\\a.txt", "one");
             Folder(p + L"MoveTo");
             return [=](IZemVaultEx *v) {
                 return FileIn(v, p + L"Move\\a.txt")->MoveToFolder(0, IdOf(FolderIn(v, p + L"Move")), IdOf(FolderIn(v, p + L"MoveTo")), 0);
             };
         }},
    };
    const std::wstring note = mRoot + L"\\.zemvault\\diskwork.zem";
    int walked = 0;
    std::map<std::wstring, std::string> persons;  // the person's files, by path, of every point walked
    // Kills the writer of a kind at a point; false when the write ran whole, past its last disk step.
    auto walk = [&](size_t kind, long point) {
        SCOPED_TRACE("killed at " + std::to_string(point));
        Call call = kinds[kind].setUp(L"W" + std::to_wstring(kind) + L"_" + std::to_wstring(point + 1) + L"_");
        std::wstring records = Records();
        KillNextWriteAt(point);
        HRESULT hr = call(mVault);
        KillNextWriteAt(NoKill);
        if (point > 0 && hr == S_OK)
            return false;
        EXPECT_EQ(E_UNEXPECTED, hr);
        for (const auto &[relative, moved] : NotedPaths(ReadLocal(note))) {
            std::wstring path = mRoot + L"\\" + relative;
            DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                path += L"\\person.txt";
            else if (attributes != INVALID_FILE_ATTRIBUTES && moved)
                continue;  // the item the write moves
            if (GetFileAttributesW(FolderOf(path).c_str()) == INVALID_FILE_ATTRIBUTES)
                continue;
            persons[path] = "the person's file at " + std::string(relative.begin(), relative.end());
            WriteLocal(path.substr(mRoot.size() + 1), persons[path]);
        }
        CComPtr<IZemVaultEx> next = Login();
        CComPtr<IZemFolder> root;
        EXPECT_TRUE(next && SUCCEEDED(next->QueryRootFolder(&root)));
        EXPECT_EQ("<missing>", ReadLocal(note));
        if (point == -1)
            EXPECT_NE(records, Records());
        else
            EXPECT_EQ(records, Records());
        for (const std::wstring &unreadable : UnreadableRecordFiles())
            EXPECT_TRUE(std::any_of(persons.begin(), persons.end(),
                                    [&](const auto &person) { return IsWithin(mRoot + unreadable, person.first); }))
                << unreadable;
        for (const auto &[path, contents] : persons)
            EXPECT_EQ(contents, ReadLocal(path)) << path;
        if (next) {
            EXPECT_EQ(S_FALSE, next->RemoveDictionary(CComBSTR(L"None")));
        }
        ++walked;
        return true;
    };
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        SCOPED_TRACE(kinds[kind].label);
        int before = walked;
        // Each disk step in turn until the write takes no more, then its save: before it and after it.
        for (long point = 1; walk(kind, point); ++point) {
        }
        walk(kind, 0);
        walk(kind, -1);
        printf("[          ] %s: killed at %d points\n", kinds[kind].label, walked - before);
    }
    printf("[          ] %d points walked\n", walked);
}

// An add killed once its local copy was whole takes back only the file it made, by its size, last
// write and content hash: a person's edit of that copy, a file a person saved where the copy was
// noted but never made, and a file written between two settles (the first undid the add but could
// not remove its note, as when another program took it meanwhile) are theirs, left and told.
TEST_F(VaultDiskSave, AKilledAddTakesBackOnlyTheFileItMade)
{
    const struct
    {
        const char *label;
        long point;
        bool settledBefore;  // a settle undid the add but left its note
    } rows[] = {
        {"the whole local copy edited", 2, false},
        {"a file saved where the copy was noted but never made", 1, false},
        {"a file written between two settles", 0, true},
    };
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        std::wstring folder = L"Killed" + std::to_wstring(++row), target = mRoot + L"\\" + folder + L"\\new.txt";
        const std::wstring source = WriteLocal(L"Incoming\\" + folder + L".txt", "the vault's copy");
        CComPtr<IZemFolder> into = Folder(folder);
        CComPtr<IZemFile> added;
        KillNextWriteAt(r.point);
        EXPECT_EQ(E_UNEXPECTED, into->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(L"new.txt"), 0, &added));
        KillNextWriteAt(NoKill);
        const std::wstring note = mRoot + L"\\.zemvault\\diskwork.zem";
        if (r.settledBefore) {
            std::string kept = ReadLocal(note);
            EXPECT_TRUE(Login());
            EXPECT_EQ("<missing>", ReadLocal(target));
            WriteLocal(L".zemvault\\diskwork.zem", kept);
        }
        WriteLocal(folder + L"\\new.txt", "the person's own file");
        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        EXPECT_EQ("the person's own file", ReadLocal(target));
        EXPECT_EQ("<missing>", ReadLocal(note));
        EXPECT_FALSE(Found(folder + L"\\new.txt"));
        std::string told = "'" + std::string(target.begin(), target.end())
            + "' is left: it is not shown to be the file that an unfinished write made.\r\n";
        std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
        EXPECT_NE(std::string::npos, log.find(told)) << log;
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, into->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(L"new.txt"), 0, &added));
    }
}

// A get writes a file's own local copy in place: killed halfway through, before its save or after,
// the next transaction leaves the former copy or the whole new one, never a mix the records call
// current, and a check-out then hands out the latest version's bytes. A copy somebody wrote over
// since the kill is theirs.
TEST_F(VaultDiskSave, AGetKilledWhileItWritesLeavesTheFormerCopyOrTheWholeNewOne)
{
    constexpr long HalfwayThroughKeeping = -2, HalfwayThroughGetting = -3;
    std::string first(200000, '\0'), second(150000, '\0');
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>('a' + i % 23);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<char>('A' + i % 19);
    const std::string edit = "the person's own edit";
    auto named = [&](const std::string &contents) {
        return contents == first ? "version 1" : contents == second ? "version 2" : contents == edit ? "the edit"
            : contents == "<missing>" ? "missing" : "a mix";
    };
    const struct
    {
        const char *label;
        long point;
        bool copyThere, edited;
        const char *left;
        long localVersion;
    } rows[] = {
        {"killed halfway through keeping the former copy", HalfwayThroughKeeping, true, false, "version 2", 2},
        {"killed halfway through writing the new copy", HalfwayThroughGetting, true, false, "version 2", 2},
        {"killed with the new copy whole, before the save", 0, true, false, "version 2", 2},
        {"killed after the save", -1, true, false, "version 1", 1},
        {"no copy there, killed halfway through writing", HalfwayThroughGetting, false, false, "missing", 0},
        {"no copy there, killed after the save", -1, false, false, "version 1", 1},
        {"killed halfway through writing, the copy edited since", HalfwayThroughGetting, true, true, "the edit", 2},
    };
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"Got" + std::to_wstring(++row), relative = folder + L"\\big.bin", copy = mRoot + L"\\" + relative;
        CComPtr<IZemFile> file = AddTwoVersions(relative, first, second);
        if (!r.copyThere) {
            SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(DeleteFileW(copy.c_str()));
        }
        KillNextWriteAt(r.point);
        EXPECT_EQ(E_UNEXPECTED, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
        KillNextWriteAt(NoKill);
        if (r.edited) {
            SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
            WriteLocal(relative, edit);
        }
        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        EXPECT_STREQ(r.left, named(ReadLocal(copy)));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
        WIN32_FIND_DATAW found;
        HANDLE kept = FindFirstFileW((mRoot + L"\\" + folder + L"\\~zemkept*").c_str(), &found);
        EXPECT_EQ(INVALID_HANDLE_VALUE, kept) << "a kept copy is left";
        if (kept != INVALID_HANDLE_VALUE)
            FindClose(kept);
        CComPtr<IZemFile> again;
        ASSERT_EQ(S_OK, next->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &again));
        long isLatest = 0, localVersion = 0;
        EXPECT_EQ(S_OK, again->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
        EXPECT_EQ(r.localVersion, localVersion);
        if (r.edited) {
            std::string told = "'" + std::string(copy.begin(), copy.end())
                + "' is left: it is not shown to be what an unfinished get wrote there, and the copy that get wrote over goes.\r\n";
            std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
            EXPECT_NE(std::string::npos, log.find(told)) << log;
            continue;
        }
        EXPECT_EQ(S_OK, again->CheckOutFile(0, 0, 0));
        EXPECT_STREQ("version 2", named(ReadLocal(copy)));
    }
}

// The bytes of a version of a size, each version's its own.
std::string VersionBytes(size_t size, char first, int period)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(first + i % period);
    return bytes;
}

// The names of the files in a folder that match a pattern.
std::vector<std::wstring> FileNames(const std::wstring &folder, const wchar_t *pattern = L"*")
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// The names of the kept copies in a local folder.
std::vector<std::wstring> KeptCopies(const std::wstring &folder)
{
    return FileNames(folder, L"~zemkept*");
}

// Bytes compared, told by their sizes and the first place they differ.
testing::AssertionResult SameBytes(const std::string &got, const std::string &want)
{
    const size_t differ = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first - got.begin();
    if (got == want)
        return testing::AssertionSuccess() << "the same " << got.size() << " bytes";
    return testing::AssertionFailure() << got.size() << " bytes where " << want.size() << " were wanted, the first difference at " << differ;
}

std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

// The version a file's records name for its local copy.
long LocalVersion(IZemFile *file)
{
    long isLatest = -1, localVersion = -1;
    EXPECT_EQ(S_OK, file->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
    return localVersion;
}

// The log's line of a local copy whose give-back waits while another program holds it.
std::string WaitingLine(const std::wstring &copy, const std::wstring &kept)
{
    return Narrow(L"'" + copy + L"' cannot be given back the copy an unfinished get wrote over: it is kept as '" + kept + L"' beside it ("
                  + WindowsErrorText(ERROR_SHARING_VIOLATION) + L"); every write tries again, and until then no record names a version for it.\r\n");
}

// A get, a check-out that fetches and an undo of a check-out, killed halfway through writing the
// local copy, which another program then holds (an editor: reading, sharing reading only; an
// indexer: sharing reading and writing, not deleting), or the kept copy (a scanner sharing
// nothing, so that it cannot be read to compare): the next transaction cannot give the copy
// back, keeps the copy it wrote over and the step, and the records name no version of the copy;
// what would write over it, check it in or move it is refused, saying so and what to do. Once it is let go, the next
// write gives it back, and the check-out hands out the latest version whole, the check-in of the
// person's edit stores that edit.
TEST_F(VaultDiskSave, ACopyHeldAfterAKilledGetIsGivenBackOnceItIsLetGo)
{
    constexpr long HalfwayThroughGetting = -3;
    const std::string first = VersionBytes(200000, 'a', 23), second = VersionBytes(150000, 'A', 19), edit = VersionBytes(170000, '0', 7);
    enum Call { Get, CheckOut, Undo };
    const struct
    {
        const char *label;
        Call call;
        DWORD share;
        bool keptHeld;
    } rows[] = {
        {"a get, an editor holding the copy", Get, FILE_SHARE_READ, false},
        {"a get, an indexer holding the copy", Get, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a check-out, an editor holding the copy", CheckOut, FILE_SHARE_READ, false},
        {"a check-out, an indexer holding the copy", CheckOut, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"an undo of a check-out, an editor holding the copy", Undo, FILE_SHARE_READ, false},
        {"an undo of a check-out, an indexer holding the copy", Undo, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a get, a scanner holding the kept copy", Get, 0, true},
    };
    const std::wstring log = mRoot + L"\\.zemvault\\diskwork.log";
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"Held" + std::to_wstring(++row), relative = folder + L"\\big.bin", copy = mRoot + L"\\" + relative;
        CComPtr<IZemFile> file = AddTwoVersions(relative, first, second);
        if (r.call == CheckOut) {
            ASSERT_EQ(S_OK, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
        }
        if (r.call == Undo) {
            ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
            WriteLocal(relative, edit);
        }
        const std::string former = ReadLocal(copy);
        KillNextWriteAt(HalfwayThroughGetting);
        EXPECT_EQ(E_UNEXPECTED, r.call == Get        ? file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr)
                                : r.call == CheckOut ? file->CheckOutFile(0, 0, 0)
                                                     : file->UndoCheckOut(0, 0));
        KillNextWriteAt(NoKill);
        const std::string torn = ReadLocal(copy);
        ASSERT_FALSE(SameBytes(torn, former));
        const std::vector<std::wstring> kept = KeptCopies(mRoot + L"\\" + folder);
        ASSERT_EQ(1u, kept.size());
        const std::wstring keptPath = mRoot + L"\\" + folder + L"\\" + kept[0];
        LocalHandle holder(r.keptHeld ? keptPath : copy, GENERIC_READ, r.share);
        ASSERT_TRUE(holder.Valid());

        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        CComPtr<IZemFile> again;
        ASSERT_EQ(S_OK, next->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &again));
        long isLatest = -1, localVersion = -1;
        EXPECT_EQ(S_OK, again->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
        EXPECT_EQ(0, localVersion);
        EXPECT_EQ(0, isLatest);
        EXPECT_TRUE(SameBytes(ReadLocal(copy), torn));
        if (!r.keptHeld) {
            EXPECT_TRUE(SameBytes(ReadLocal(keptPath), former));
        }
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
        EXPECT_NE(std::string::npos, ReadLocal(log).find(WaitingLine(copy, kept[0]))) << ReadLocal(log);
        const std::wstring refused = L"The local copy '" + copy
            + L"' waits to be given back the copy an unfinished get wrote over: another program holds it, or the copy kept beside it ("
            + WindowsErrorText(ERROR_SHARING_VIOLATION)
            + L"). Once that program closes it, the next write gives it back; until then it is neither written over, checked in nor moved.";
        EXPECT_EQ(E_ZEM_IO_ERROR, r.call == Undo ? again->CheckInFile(0, CComBSTR(L"edit"), 0, 0) : again->CheckOutFile(0, 0, 0));
        EXPECT_EQ(refused, ErrorDescription());
        EXPECT_EQ(E_ZEM_IO_ERROR, again->RenameFile(0, CComBSTR(L"renamed.bin"), 0));
        EXPECT_EQ(refused, ErrorDescription());
        EXPECT_TRUE(SameBytes(ReadLocal(copy), torn));

        holder.Release();
        if (r.call == Undo) {
            ASSERT_EQ(S_OK, again->CheckInFile(0, CComBSTR(L"edit"), 0, 0));
            EXPECT_TRUE(SameBytes(ReadLocal(copy), edit));
            EXPECT_TRUE(SameBytes(ReadLocal(ArchivePath(again, 3)), edit));
        } else {
            ASSERT_EQ(S_OK, again->CheckOutFile(0, 0, 0));
            EXPECT_TRUE(SameBytes(ReadLocal(copy), second));
            EXPECT_EQ(2, LocalVersion(again));
            ASSERT_EQ(S_OK, again->CheckInFile(0, CComBSTR(L"unchanged"), 0, 0));
            EXPECT_EQ("<missing>", ReadLocal(ArchivePath(again, 3)));
        }
        EXPECT_EQ(std::vector<std::wstring>(), KeptCopies(mRoot + L"\\" + folder));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\removals.zem"));
    }
}

// A settle, or a write that tries a waiting give-back again, killed while it gives a local copy
// back what an unfinished get wrote over, or once the copy is whole and before the kept copy goes:
// the next transaction recognises what the kill left, gives the copy back whole and only then
// removes the kept copy.
TEST_F(VaultDiskSave, AGiveBackKilledHalfwayIsFinishedByTheNextTransaction)
{
    constexpr long HalfwayThroughGetting = -3, HalfwayThroughGivingBack = -4, GivenBack = -5;
    const std::string first = VersionBytes(200000, 'a', 23), second = VersionBytes(150000, 'A', 19);
    const struct
    {
        const char *label;
        long version;  // fetched over the copy of the other
        long getKilledAt, giveBackKilledAt;
        bool heldFirst;  // the copy held at the first settle, the give-back then killed in the next write
    } rows[] = {
        {"a larger version, the get cut short", 1, HalfwayThroughGetting, HalfwayThroughGivingBack, false},
        {"a larger version, the get whole before its save", 1, 0, HalfwayThroughGivingBack, false},
        {"a smaller version, the get cut short", 2, HalfwayThroughGetting, HalfwayThroughGivingBack, false},
        {"a smaller version, the get whole before its save", 2, 0, HalfwayThroughGivingBack, false},
        {"a larger version, the copy held at the settle", 1, 0, HalfwayThroughGivingBack, true},
        {"a larger version, the copy given back, the kept copy not yet gone", 1, 0, GivenBack, false},
        {"a smaller version, the copy held at the settle, then given back", 2, 0, GivenBack, true},
    };
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"GivenBack" + std::to_wstring(++row), relative = folder + L"\\big.bin",
                           copy = mRoot + L"\\" + relative;
        CComPtr<IZemFile> file = AddTwoVersions(relative, first, second);
        const long formerVersion = r.version == 1 ? 2 : 1;
        ASSERT_EQ(S_OK, file->FetchLocalCopy(0, CComVariant(formerVersion), CComVariant(), 0, nullptr));
        const std::string former = formerVersion == 1 ? first : second;
        KillNextWriteAt(r.getKilledAt);
        EXPECT_EQ(E_UNEXPECTED, file->FetchLocalCopy(0, CComVariant(r.version), CComVariant(), 0, nullptr));
        const std::vector<std::wstring> kept = KeptCopies(mRoot + L"\\" + folder);
        ASSERT_EQ(1u, kept.size());
        if (r.heldFirst) {
            // This process's store settles again only once another has written.
            KillNextWriteAt(NoKill);
            LocalHandle holder(copy, GENERIC_READ, FILE_SHARE_READ);
            CComPtr<IZemVaultEx> settled = Login();
            ASSERT_TRUE(settled);
        }
        // The settle of the first transaction after the kill, or the write that tries again.
        KillNextWriteAt(r.giveBackKilledAt);
        CComPtr<IZemFile> seen;
        EXPECT_EQ(E_UNEXPECTED, r.heldFirst ? file->CheckOutFile(0, 0, 0) : mVault->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &seen));
        KillNextWriteAt(NoKill);
        const std::string halfway = ReadLocal(copy);
        if (r.giveBackKilledAt == GivenBack) {
            EXPECT_TRUE(SameBytes(halfway, former));
        } else if (r.getKilledAt == 0) {
            EXPECT_FALSE(SameBytes(halfway, former));
        }
        EXPECT_EQ(0, halfway.compare(0, 1 << 16, former, 0, 1 << 16));
        EXPECT_TRUE(SameBytes(ReadLocal(mRoot + L"\\" + folder + L"\\" + kept[0]), former));

        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        const std::wstring incoming = WriteLocal(L"Incoming\\" + folder + L".txt", "another file");
        CComPtr<IZemFile> added, again;
        ASSERT_EQ(S_OK, FolderIn(next, folder)->AddLocalFile(0, CComBSTR(incoming.c_str()), nullptr, 0, &added));
        EXPECT_TRUE(SameBytes(ReadLocal(copy), former));
        EXPECT_EQ(std::vector<std::wstring>(), KeptCopies(mRoot + L"\\" + folder));
        ASSERT_EQ(S_OK, next->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &again));
        EXPECT_EQ(r.heldFirst ? 0 : formerVersion, LocalVersion(again));
        ASSERT_EQ(S_OK, again->CheckOutFile(0, 0, 0));
        EXPECT_TRUE(SameBytes(ReadLocal(copy), second));
        ASSERT_EQ(S_OK, again->UndoCheckOut(0, 0));
    }
}

// A kept copy another program holds when the get that kept it is saved stays, and the write after
// it is let go removes it; meanwhile gets of versions of the same size keep copies of their own, so
// that none gives the copy back what another get kept.
TEST_F(VaultDiskSave, AKeptCopyHeldAtTheSaveIsNoLaterGetsAndGoesOnceLetGo)
{
    const std::string first = VersionBytes(100000, 'a', 23), second = VersionBytes(100000, 'A', 19);
    const std::wstring folder = mRoot + L"\\Kept", copy = folder + L"\\same.bin";
    CComPtr<IZemFile> file = AddTwoVersions(L"Kept\\same.bin", first, second);
    // Saved, its kept copy not yet removed: the next transaction removes it.
    KillNextWriteAt(-1);
    EXPECT_EQ(E_UNEXPECTED, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
    KillNextWriteAt(NoKill);
    const std::vector<std::wstring> kept = KeptCopies(folder);
    ASSERT_EQ(1u, kept.size());
    const std::wstring keptPath = folder + L"\\" + kept[0];
    auto holder = std::make_unique<LocalHandle>(keptPath, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(holder->Valid());
    CComPtr<IZemVaultEx> next = Login();
    ASSERT_TRUE(next);
    CComPtr<IZemFile> again;
    ASSERT_EQ(S_OK, next->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &again));
    const std::wstring told = L"'" + keptPath + L"', the copy a get kept, is left, named by no record: it cannot be removed now ("
        + WindowsErrorText(ERROR_SHARING_VIOLATION) + L"); every write tries again.\r\n";
    const std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_NE(std::string::npos, log.find(Narrow(told))) << log;

    const struct
    {
        long version;
        const std::string &bytes;
    } gets[] = {{1, first}, {2, second}, {2, second}, {1, first}};
    for (const auto &g : gets) {
        SCOPED_TRACE("a get of version " + std::to_string(g.version));
        ASSERT_EQ(S_OK, again->FetchLocalCopy(0, CComVariant(g.version), CComVariant(), 0, nullptr)) << Narrow(ErrorDescription());
        EXPECT_TRUE(SameBytes(ReadLocal(copy), g.bytes));
        EXPECT_EQ(g.version, LocalVersion(again));
        EXPECT_EQ(std::vector<std::wstring>{kept[0]}, KeptCopies(folder));
    }
    ASSERT_EQ(S_OK, again->CheckOutFile(0, 0, 0));
    EXPECT_TRUE(SameBytes(ReadLocal(copy), second));
    ASSERT_EQ(S_OK, again->UndoCheckOut(0, 0));
    holder.reset();
    ASSERT_EQ(S_OK, again->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
    EXPECT_TRUE(SameBytes(ReadLocal(copy), first));
    EXPECT_EQ(std::vector<std::wstring>(), KeptCopies(folder));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\removals.zem"));
}

// A get whose save fails once it has written the local copy, which an indexer holds meanwhile
// (reading, sharing reading and writing, not deleting): its undo cannot give the copy back, which
// waits, and no reader (of this login or another, while the state file still cannot be written)
// is told a version of it, though the failed write could not save that either; once the copy is
// let go, a check-out hands out the latest version.
TEST_F(VaultDiskSave, AFailedGetWhoseCopyIsHeldLeavesItsGiveBackWaiting)
{
    const std::string first = VersionBytes(120000, 'a', 23), second = VersionBytes(90000, 'A', 19);
    const std::wstring copy = mRoot + L"\\Failed\\big.bin";
    CComPtr<IZemFile> file = AddTwoVersions(L"Failed\\big.bin", first, second);
    auto indexer = std::make_unique<LocalHandle>(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(indexer->Valid());
    {
        // Keeps the state file from being replaced.
        LocalHandle reader(mRoot + L"\\.zemvault\\state.zem", GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader.Valid());
        EXPECT_EQ(E_ZEM_IO_ERROR, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
        EXPECT_EQ(0, LocalVersion(file));
        EXPECT_EQ(0, LocalVersion(FileIn(Login(), L"Failed\\big.bin")));
    }
    EXPECT_TRUE(SameBytes(ReadLocal(copy), first));
    const std::vector<std::wstring> kept = KeptCopies(mRoot + L"\\Failed");
    ASSERT_EQ(1u, kept.size());
    const std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_NE(std::string::npos, log.find(WaitingLine(copy, kept[0]))) << log;
    EXPECT_EQ(E_ZEM_IO_ERROR, file->CheckOutFile(0, 0, 0));
    CComPtr<IZemVaultEx> next = Login();
    ASSERT_TRUE(next);
    CComPtr<IZemFile> again;
    ASSERT_EQ(S_OK, next->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &again));
    EXPECT_EQ(0, LocalVersion(again));
    indexer.reset();
    ASSERT_EQ(S_OK, again->CheckOutFile(0, 0, 0));
    EXPECT_TRUE(SameBytes(ReadLocal(copy), second));
    EXPECT_EQ(std::vector<std::wstring>(), KeptCopies(mRoot + L"\\Failed"));
}

// The log's line of a give-back that can no longer be done, its kept copy set aside.
std::string SetAsideLine(const std::wstring &copy, const std::wstring &why, const std::wstring &aside)
{
    return Narrow(L"'" + copy + L"' cannot be given back the copy an unfinished get wrote over: " + why + L"; that copy is kept as '" + aside
                  + L"' beside it.\r\n");
}

// A get killed halfway through writing a local copy that an editor then holds, so that its
// give-back waits; then what makes the give-back impossible: the file removed from the vault
// keeping its copy (the copy then left, deleted or renamed by the user, and a file added again at
// its path), or, the file still in the vault, its copy deleted or renamed. Within two writes the
// step ends, the copy the get wrote over (version 2's bytes) set aside beside the file under a
// name that says what it is, told in the log; a file added again at that path is another record,
// which no step of the old one holds back: its check-in goes.
TEST_F(VaultDiskSave, AGiveBackThatCanNoLongerBeDoneEndsAndSetsTheFormerCopyAside)
{
    constexpr long HalfwayThroughGetting = -3;
    const std::string first = VersionBytes(200000, 'a', 23), second = VersionBytes(150000, 'A', 19), mine = "a file of my own";
    enum class Then { Nothing, Delete, Rename };
    const struct
    {
        const char *label;
        bool removed;
        Then then;
    } rows[] = {
        {"the file removed from the vault keeping its copy", true, Then::Nothing},
        {"the file removed keeping its copy, the copy then deleted", true, Then::Delete},
        {"the file removed keeping its copy, the copy then renamed", true, Then::Rename},
        {"the copy deleted", false, Then::Delete},
        {"the copy renamed", false, Then::Rename},
    };
    const std::wstring removals = mRoot + L"\\.zemvault\\removals.zem", log = mRoot + L"\\.zemvault\\diskwork.log";
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"Ended" + std::to_wstring(++row), relative = folder + L"\\big.bin", copy = mRoot + L"\\" + relative,
                           renamed = mRoot + L"\\" + folder + L"\\torn.bin", aside = L"big (before an unfinished get).bin";
        CComPtr<IZemFile> file = AddTwoVersions(relative, first, second);
        long id = 0;
        file->FileId(&id);
        KillNextWriteAt(HalfwayThroughGetting);
        EXPECT_EQ(E_UNEXPECTED, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
        KillNextWriteAt(NoKill);
        const std::string torn = ReadLocal(copy);
        auto editor = std::make_unique<LocalHandle>(copy, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(editor->Valid());
        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        ASSERT_NE("<missing>", ReadLocal(removals));
        if (r.removed) {
            ASSERT_EQ(S_OK, FolderIn(next, folder)->RemoveFileFromFolder(0, id, 0)) << Narrow(ErrorDescription());
        }
        editor.reset();
        SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (r.then == Then::Delete) {
            ASSERT_TRUE(DeleteFileW(copy.c_str()));
        }
        if (r.then == Then::Rename) {
            ASSERT_TRUE(MoveFileW(copy.c_str(), renamed.c_str()));
        }
        for (int write = 0; write < 2; ++write)
            EXPECT_EQ(S_FALSE, next->RemoveDictionary(CComBSTR(L"None")));

        EXPECT_EQ("<missing>", ReadLocal(removals));
        EXPECT_EQ(std::vector<std::wstring>(), KeptCopies(mRoot + L"\\" + folder));
        EXPECT_TRUE(SameBytes(ReadLocal(mRoot + L"\\" + folder + L"\\" + aside), second));
        const std::wstring why = r.removed ? L"its file was removed from the vault" : L"the copy is gone from its place";
        EXPECT_NE(std::string::npos, ReadLocal(log).find(SetAsideLine(copy, why, aside))) << ReadLocal(log);
        if (r.then == Then::Rename) {
            EXPECT_TRUE(SameBytes(ReadLocal(renamed), torn));
        }
        if (r.removed) {
            if (r.then != Then::Nothing)
                WriteLocal(relative, mine);
            CComPtr<IZemFile> added;
            ASSERT_EQ(S_OK, FolderIn(next, folder)->AddLocalFile(0, CComBSTR(copy.c_str()), nullptr, 0, &added)) << Narrow(ErrorDescription());
            EXPECT_EQ(S_OK, added->CheckInFile(0, CComBSTR(L"again"), 0, 0)) << Narrow(ErrorDescription());
            EXPECT_TRUE(SameBytes(ReadLocal(ArchivePath(added, 1)), r.then == Then::Nothing ? torn : mine));
        } else {
            CComPtr<IZemFile> again = FileIn(next, relative);
            EXPECT_EQ(0, LocalVersion(again));
            ASSERT_EQ(S_OK, again->CheckOutFile(0, 0, 0)) << Narrow(ErrorDescription());
            EXPECT_TRUE(SameBytes(ReadLocal(copy), second));
        }
        EXPECT_EQ("<missing>", ReadLocal(removals));
    }
}

// Every kind of step the list of steps to try again keeps, left there by a program that held its
// file, then made impossible once the program let go: its file deleted, or its folder renamed by
// hand. Within two writes none is left; a kept copy whose folder was renamed stays there with the
// bytes the get wrote over, and the log says where it went.
TEST_F(VaultDiskSave, EveryStepLeftToTryAgainEndsOnceItCanNoLongerBeDone)
{
    constexpr long HalfwayThroughGetting = -3;
    const std::string first = VersionBytes(120000, 'a', 23), second = VersionBytes(90000, 'A', 19);
    enum class Step { LocalCopyRemoval, ArchiveFileRemoval, KeptCopyRemoval, GiveBack };
    enum class Impossible { FileDeleted, FolderRenamed };
    const struct
    {
        const char *label;
        Step step;
        Impossible impossible;
    } rows[] = {
        {"a local copy's removal, the copy deleted", Step::LocalCopyRemoval, Impossible::FileDeleted},
        {"a local copy's removal, its folder renamed", Step::LocalCopyRemoval, Impossible::FolderRenamed},
        {"an archive file's removal, the archive file deleted", Step::ArchiveFileRemoval, Impossible::FileDeleted},
        {"a kept copy's removal, the kept copy deleted", Step::KeptCopyRemoval, Impossible::FileDeleted},
        {"a kept copy's removal, its folder renamed", Step::KeptCopyRemoval, Impossible::FolderRenamed},
        {"a give-back, the kept copy deleted", Step::GiveBack, Impossible::FileDeleted},
        {"a give-back, its folder renamed", Step::GiveBack, Impossible::FolderRenamed},
    };
    const std::wstring removals = mRoot + L"\\.zemvault\\removals.zem", log = mRoot + L"\\.zemvault\\diskwork.log";
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"Impossible" + std::to_wstring(++row), relative = folder + L"\\big.bin",
                           copy = mRoot + L"\\" + relative, moved = mRoot + L"\\" + folder + L"Moved";
        CComPtr<IZemFile> file = AddTwoVersions(relative, first, second);
        long id = 0;
        file->FileId(&id);
        std::wstring held = r.step == Step::ArchiveFileRemoval ? ArchivePath(file, 1) : copy;
        if (r.step == Step::KeptCopyRemoval || r.step == Step::GiveBack) {
            KillNextWriteAt(r.step == Step::KeptCopyRemoval ? -1 : HalfwayThroughGetting);
            EXPECT_EQ(E_UNEXPECTED, file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
            KillNextWriteAt(NoKill);
            const std::vector<std::wstring> kept = KeptCopies(mRoot + L"\\" + folder);
            ASSERT_EQ(1u, kept.size());
            if (r.step == Step::KeptCopyRemoval)
                held = mRoot + L"\\" + folder + L"\\" + kept[0];
        }
        const std::wstring gone = r.step == Step::GiveBack ? mRoot + L"\\" + folder + L"\\" + KeptCopies(mRoot + L"\\" + folder)[0] : held;
        {
            LocalHandle holder(held, GENERIC_READ, FILE_SHARE_READ);
            ASSERT_TRUE(holder.Valid());
            if (r.step == Step::LocalCopyRemoval || r.step == Step::ArchiveFileRemoval) {
                EXPECT_EQ(S_OK, FolderIn(mVault, folder)->RemoveFileFromFolder(0, id, 1));
            } else {
                EXPECT_TRUE(Login());
            }
            ASSERT_NE("<missing>", ReadLocal(removals));
        }
        if (r.impossible == Impossible::FileDeleted) {
            SetFileAttributesW(gone.c_str(), FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(DeleteFileW(gone.c_str()));
        } else {
            ASSERT_TRUE(MoveFileW((mRoot + L"\\" + folder).c_str(), moved.c_str()));
        }
        for (int write = 0; write < 2; ++write)
            EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
        EXPECT_EQ("<missing>", ReadLocal(removals));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
        if (r.step == Step::GiveBack && r.impossible == Impossible::FolderRenamed) {
            const std::wstring kept = NameOf(gone);
            EXPECT_TRUE(SameBytes(ReadLocal(moved + L"\\" + kept), second));
            const std::wstring told = L"'" + copy + L"' cannot be given back the copy an unfinished get wrote over: its folder is gone. If"
                                      L" it was renamed or moved, that copy went with it, as '" + kept + L"'.\r\n";
            EXPECT_NE(std::string::npos, ReadLocal(log).find(Narrow(told))) << ReadLocal(log);
        }
    }
}

// A get over a copy an editor holds (reading, sharing reading only) fails before it writes a byte:
// nothing waits to be given back, the records still name the copy's version, and the undo of a
// check-out that failed so leaves the copy to be checked in as it is.
TEST_F(VaultDiskSave, AGetOverACopyAnEditorHoldsLeavesItAndItsVersionAsTheyWere)
{
    const std::string first = VersionBytes(120000, 'a', 23), second = VersionBytes(90000, 'A', 19);
    struct Row
    {
        const wchar_t *name;
        bool checkedOut;  // the get is a check-out's undo, which a check-in follows
    } rows[] = {{L"get.bin", false}, {L"undo.bin", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.name);
        const std::wstring relative = std::wstring(L"Held\\") + row.name, copy = mRoot + L"\\" + relative;
        CComPtr<IZemFile> file = AddTwoVersions(relative, first, second);
        if (row.checkedOut)
            ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        {
            LocalHandle editor(copy, GENERIC_READ, FILE_SHARE_READ);
            ASSERT_TRUE(editor.Valid());
            EXPECT_EQ(E_ZEM_IO_ERROR, row.checkedOut ? file->UndoCheckOut(0, 0) : file->FetchLocalCopy(0, CComVariant(1L), CComVariant(), 0, nullptr));
            EXPECT_EQ(std::vector<std::wstring>(), KeptCopies(mRoot + L"\\Held"));
            EXPECT_EQ(2, LocalVersion(FileIn(Login(), relative)));
            if (row.checkedOut)
                EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"as it was"), 0, 0));
        }
        EXPECT_TRUE(SameBytes(ReadLocal(copy), second));
        VARIANT_BOOL checkedOut = VARIANT_TRUE;
        EXPECT_EQ(S_OK, FileIn(Login(), relative)->IsCheckedOut(&checkedOut));
        EXPECT_EQ(VARIANT_FALSE, checkedOut);
    }
    EXPECT_EQ(std::string::npos, ReadLocal(mRoot + L"\\.zemvault\\diskwork.log").find("cannot be given back"));
}

// A process killed at a random moment while it gets one version after the other to a file's own
// local copy: the next transaction leaves the version the records name, whole.
TEST_F(VaultDiskSave, AProcessKilledWhileItGetsLeavesTheVersionTheRecordsName)
{
    std::string first(4 << 20, '\0'), second(3 << 20, '\0');
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>('a' + i % 23);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<char>('A' + i % 19);
    CComPtr<IZemFile> file = AddFile(L"Killed\\big.bin", first);
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    WriteLocal(L"Killed\\big.bin", second);
    ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"second"), 0, 0));
    const std::wstring copy = mRoot + L"\\Killed\\big.bin", note = mRoot + L"\\.zemvault\\diskwork.zem";
    const unsigned seed = GetTickCount();
    std::mt19937 random(seed);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
        const std::wstring eventName = L"ZemVaultGetter_" + mName + L"_" + std::to_wstring(trial);
        HANDLE start = CreateEventW(nullptr, TRUE, TRUE, eventName.c_str());
        ASSERT_NE(nullptr, start);
        PROCESS_INFORMATION getter = StartContender(L"get " + mName + L" \"" + copy + L"\" " + eventName);
        // Killed once a get is under way, a moment into it.
        for (DWORD deadline = GetTickCount() + 60000; GetFileAttributesW(note.c_str()) == INVALID_FILE_ATTRIBUTES
                                                       && WaitForSingleObject(getter.hProcess, 0) == WAIT_TIMEOUT && GetTickCount() < deadline;)
            Sleep(1);
        Sleep(std::uniform_int_distribution<DWORD>(0, 40)(random));
        TerminateProcess(getter.hProcess, 9);
        EXPECT_EQ(9u, Finish(getter));
        CloseHandle(start);
        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        CComPtr<IZemFile> again;
        ASSERT_EQ(S_OK, next->LookUpFileByPath(CComBSTR(copy.c_str()), nullptr, &again));
        long isLatest = 0, localVersion = 0;
        EXPECT_EQ(S_OK, again->QueryLocalCopy(CComVariant(), &isLatest, &localVersion));
        const std::string held = ReadLocal(copy);
        EXPECT_TRUE(localVersion == 1 ? held == first : localVersion == 2 && held == second)
            << "local version " << localVersion << ", " << held.size() << " bytes";
        WIN32_FIND_DATAW found;
        HANDLE kept = FindFirstFileW((mRoot + L"\\Killed\\~zemkept*").c_str(), &found);
        EXPECT_EQ(INVALID_HANDLE_VALUE, kept) << "a kept copy is left";
        if (kept != INVALID_HANDLE_VALUE)
            FindClose(kept);
    }
}

// The proof a write notes of a file it made is the SHA-256 of its contents, in hex.
TEST_F(VaultDiskSave, AWriteNotesTheSha256OfAFileItMade)
{
    const std::wstring source = WriteLocal(L"Incoming\\x.txt", "x");
    CComPtr<IZemFolder> into = Folder(L"Proved");
    CComPtr<IZemFile> added;
    KillNextWriteAt(2);
    EXPECT_EQ(E_UNEXPECTED, into->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added));
    KillNextWriteAt(NoKill);
    const std::string note = ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem");
    EXPECT_NE(std::string::npos, note.find("2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881")) << note;
    EXPECT_TRUE(Login());
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\Proved\\x.txt"));
}

// A killed add's copy that another program holds, keeping its removal out, is left named by no
// record, and the log tells it; once let go it is a file like any other.
TEST_F(VaultDiskSave, AKilledAddsCopyThatCannotBeRemovedIsLeftAndTold)
{
    const std::wstring source = WriteLocal(L"Incoming\\held.txt", "the vault's copy");
    const std::wstring target = mRoot + L"\\Held\\held.txt";
    CComPtr<IZemFolder> into = Folder(L"Held");
    CComPtr<IZemFile> added;
    KillNextWriteAt(2);
    EXPECT_EQ(E_UNEXPECTED, into->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added));
    KillNextWriteAt(NoKill);
    {
        LocalHandle reader(target, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader.Valid());
        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
    }
    EXPECT_EQ("the vault's copy", ReadLocal(target));
    EXPECT_FALSE(Found(L"Held\\held.txt"));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
    std::string told = "'" + std::string(target.begin(), target.end()) + "' is left, named by no record: it cannot be removed now (";
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_NE(std::string::npos, log.find(told)) << log;
}

// A removal killed after its save is finished however late the next transaction comes, but a file
// somebody wrote at the local copy's path since is theirs: it is left, and the log beside the
// note tells it.
TEST_F(VaultDiskSave, ARemovalFinishedLateLeavesAFileWrittenAtItsPathSince)
{
    CComPtr<IZemFile> file = AddFile(L"Late\\a.txt", "one");
    RemoveKilledAt(-1, file, L"Late\\a.txt");
    const std::wstring local = WriteLocal(L"Late\\a.txt", "my own new file");
    CComPtr<IZemVaultEx> next = Login();
    EXPECT_FALSE(Found(L"Late\\a.txt"));
    EXPECT_EQ("<missing>", ReadLocal(ArchivePath(file, 1)));
    EXPECT_EQ("my own new file", ReadLocal(local));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
    std::string told = "'" + std::string(local.begin(), local.end())
        + "' is left: it is not shown to be the file whose removal was saved.\r\n";
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_EQ(log.size() - told.size(), log.find(told)) << log;
}

// A local copy that another program holds open when its removal is finished stays on disk, named
// by no record, and the log beside the note tells it; the next write once it is let go removes it,
// so that the same name can be added again.
TEST_F(VaultDiskSave, ALocalCopyHeldOpenWhenItsRemovalIsFinishedGoesWithTheNextWrite)
{
    CComPtr<IZemFile> file = AddFile(L"Open\\a.txt", "one");
    long id = 0;
    file->FileId(&id);
    const std::wstring local = mRoot + L"\\Open\\a.txt";
    const std::wstring source = WriteLocal(L"Incoming\\a.txt", "new");
    CComPtr<IZemFolder> open = Folder(L"Open");
    {
        LocalHandle reader(local, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader.Valid());
        EXPECT_EQ(S_OK, open->RemoveFileFromFolder(0, id, 1));
        EXPECT_EQ("one", ReadLocal(local));
        CComPtr<IZemFile> added;
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, open->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added));
    }
    EXPECT_FALSE(Found(L"Open\\a.txt"));
    std::string told = "'" + std::string(local.begin(), local.end()) + "' is left, named by no record: it cannot be removed now (";
    std::string log = ReadLocal(mRoot + L"\\.zemvault\\diskwork.log");
    EXPECT_NE(std::string::npos, log.find(told)) << log;
    EXPECT_NE("<missing>", ReadLocal(mRoot + L"\\.zemvault\\removals.zem"));
    CComPtr<IZemFile> added;
    EXPECT_EQ(S_OK, open->AddLocalFile(0, CComBSTR(source.c_str()), nullptr, 0, &added));
    EXPECT_EQ("new", ReadLocal(local));
    EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\removals.zem"));
}

// A removal left to try again goes no further than what it noted: a file written at the path since
// is somebody's own (one of the same size whose last write was set back too, as a tool that restores
// times leaves it), and a copy added again in place, while it was held or once let go, is the vault's
// again (the add's own write keeps it).
TEST_F(VaultDiskSave, ARemovalLeftToTryAgainKeepsWhatIsNoLongerItsToRemove)
{
    enum class AddedInPlace { No, WhileHeld, OnceLetGo, RewrittenAtItsSizeAndTime };
    const struct
    {
        const char *label;
        AddedInPlace added;
        const char *kept;
    } rows[] = {
        {"a file written at its path since", AddedInPlace::No, "my own new file"},
        {"a file written at its path since at its size and last write", AddedInPlace::RewrittenAtItsSizeAndTime, "ONE"},
        {"the copy added again in place while held", AddedInPlace::WhileHeld, "one"},
        {"the copy added again in place once let go", AddedInPlace::OnceLetGo, "one"},
    };
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        std::wstring relative = L"Open" + std::to_wstring(++row) + L"\\a.txt";
        const std::wstring local = mRoot + L"\\" + relative;
        CComPtr<IZemFile> file = AddFile(relative, "one");
        long id = 0;
        file->FileId(&id);
        CComPtr<IZemFolder> folder = Folder(FolderOf(relative));
        CComPtr<IZemFile> added;
        {
            LocalHandle reader(local, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_TRUE(reader.Valid());
            EXPECT_EQ(S_OK, folder->RemoveFileFromFolder(0, id, 1));
            if (r.added == AddedInPlace::WhileHeld) {
                EXPECT_EQ(S_OK, folder->AddLocalFile(0, CComBSTR(local.c_str()), nullptr, 0, &added));
            }
        }
        if (r.added == AddedInPlace::No)
            WriteLocal(relative, r.kept);
        if (r.added == AddedInPlace::RewrittenAtItsSizeAndTime) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExW(local.c_str(), GetFileExInfoStandard, &data));
            WriteLocal(relative, r.kept);
            FileHandle file(CreateFileW(local.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime));
        }
        if (r.added == AddedInPlace::OnceLetGo) {
            EXPECT_EQ(S_OK, folder->AddLocalFile(0, CComBSTR(local.c_str()), nullptr, 0, &added));
        }
        EXPECT_EQ(S_FALSE, mVault->RemoveDictionary(CComBSTR(L"None")));
        EXPECT_EQ(r.kept, ReadLocal(local));
        EXPECT_EQ(r.added == AddedInPlace::WhileHeld || r.added == AddedInPlace::OnceLetGo, Found(relative));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\removals.zem"));
    }
}

// The files in the vault's archive folder that no record names, as a new store reads the records.
std::vector<std::wstring> ArchiveLeftovers(const std::wstring &root)
{
    std::shared_ptr<VaultStore> store;
    std::wstring error;
    std::vector<std::wstring> left;
    EXPECT_EQ(S_OK, VaultStore::Open(root, store, error)) << error;
    const std::wstring folder = root + L"\\.zemvault\\archive";
    if (store)
        store->Read([&](const VaultState &) {
            for (const std::wstring &name : FileNames(folder))
                if (store->IsUnnamedArchive(folder + L"\\" + name))
                    left.push_back(name);
            return S_OK;
        });
    return left;
}

// A check-in or an add killed with its new archive file written under the name it is made under
// (before its rename) or under its own (before its save), the file then held by another program
// (an indexer, a backup agent: reading, sharing reading and writing, not removal) while the next
// transaction settles the write, and let go before the next write or only after it: the next
// check-in of that file, or the next add, succeeds with its bytes whole, an add of a new file too,
// and after two writes nothing the dead write left stays in the archive.
TEST_F(VaultDiskSave, AnArchiveFileAKilledWriteLeftAndAnotherProgramHeldKeepsNoWriteOut)
{
    constexpr long ArchiveWritten = -6;
    const std::string first = VersionBytes(200000, 'a', 23), second = VersionBytes(150000, 'A', 19);
    const struct
    {
        const char *label;
        bool add;
        long point;
        bool heldAtTheNextWrite;
    } rows[] = {
        {"a check-in killed before its rename", false, ArchiveWritten, false},
        {"a check-in killed before its save", false, 0, false},
        {"an add killed before its rename", true, ArchiveWritten, false},
        {"an add killed before its save", true, 0, false},
        {"a check-in killed before its rename, held at the next check-in", false, ArchiveWritten, true},
        {"an add killed before its rename, held at the next add", true, ArchiveWritten, true},
        {"an add killed before its save, held at the next add", true, 0, true},
    };
    const std::wstring archive = mRoot + L"\\.zemvault\\archive";
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring folder = L"Left" + std::to_wstring(++row), relative = folder + L"\\big.bin";
        CComPtr<IZemFolder> into = Folder(folder);
        const std::wstring source = WriteLocal(L"Incoming\\" + folder + L".bin", second);
        CComPtr<IZemFile> file, added;
        if (!r.add) {
            file = AddFile(relative, first);
            ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
            WriteLocal(relative, second);
        }
        const std::vector<std::wstring> before = FileNames(archive);
        KillNextWriteAt(r.point);
        EXPECT_EQ(E_UNEXPECTED, r.add ? into->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(L"big.bin"), 0, &added)
                                      : file->CheckInFile(0, CComBSTR(L"second"), 0, 0));
        KillNextWriteAt(NoKill);
        std::vector<std::wstring> left;
        for (const std::wstring &name : FileNames(archive))
            if (std::find(before.begin(), before.end(), name) == before.end())
                left.push_back(name);
        ASSERT_EQ(1u, left.size());
        EXPECT_EQ(r.point == ArchiveWritten, left[0].size() > 4 && left[0].substr(left[0].size() - 4) == L".new") << left[0];
        auto holder = std::make_unique<LocalHandle>(archive + L"\\" + left[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(holder->Valid());

        CComPtr<IZemVaultEx> next = Login();
        ASSERT_TRUE(next);
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\diskwork.zem"));
        if (!r.heldAtTheNextWrite)
            holder.reset();
        if (r.add) {
            CComPtr<IZemFolder> again = FolderIn(next, folder);
            ASSERT_EQ(S_OK, again->AddLocalFile(0, CComBSTR(source.c_str()), CComBSTR(L"big.bin"), 0, &added));
            EXPECT_TRUE(SameBytes(ReadLocal(ArchivePath(added, 1)), second));
        } else {
            CComPtr<IZemFile> again = FileIn(next, relative);
            ASSERT_EQ(S_OK, again->CheckInFile(0, CComBSTR(L"second"), 0, 0));
            EXPECT_TRUE(SameBytes(ReadLocal(ArchivePath(again, 2)), second));
            EXPECT_TRUE(SameBytes(ReadLocal(ArchivePath(again, 1)), first));
        }
        CComPtr<IZemFile> other;
        const std::wstring another = WriteLocal(L"Incoming\\" + folder + L"other.txt", "another file");
        ASSERT_EQ(S_OK, FolderIn(next, folder)->AddLocalFile(0, CComBSTR(another.c_str()), nullptr, 0, &other));
        EXPECT_EQ("another file", ReadLocal(ArchivePath(other, 1)));
        holder.reset();
        EXPECT_EQ(S_OK, other->CheckInFile(0, CComBSTR(L"first"), 0, 0));
        EXPECT_EQ(S_OK, other->CheckOutFile(0, 0, 0));
        EXPECT_EQ(std::vector<std::wstring>(), ArchiveLeftovers(mRoot));
        EXPECT_EQ("<missing>", ReadLocal(mRoot + L"\\.zemvault\\removals.zem"));
        EXPECT_EQ(std::vector<std::wstring>(), UnreadableRecordFiles());
    }
}

} // namespace
