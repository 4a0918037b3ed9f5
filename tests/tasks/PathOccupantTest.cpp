// The file at an output's path, judged and then removed or set aside through one handle.
#include "RunJournalTesting.h"
#include <ImportPatch.h>
#include <PathOccupant.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class PathOccupantTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        mFolder = std::wstring(temp) + L"PathOccupantTest";
        CreateDirectoryW(mFolder.c_str(), nullptr);
        mPath = mFolder + L"\\out.pdf";
    }
    void TearDown() override
    {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((mFolder + L"\\*").c_str(), &found);
        for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found) != FALSE) {
            std::wstring path = mFolder + L"\\" + found.cFileName;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
        if (find != INVALID_HANDLE_VALUE)
            FindClose(find);
        RemoveDirectoryW(mFolder.c_str());
    }

    static void Write(const std::wstring &path, const char *contents)
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, contents, static_cast<DWORD>(strlen(contents)), &written, nullptr);
        CloseHandle(file);
    }
    static std::string Read(const std::wstring &path)
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "<missing>";
        char buffer[256];
        DWORD read = 0;
        ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
        CloseHandle(file);
        return std::string(buffer, read);
    }

    std::wstring mFolder, mPath;
};

// The removal's step that marks the file for deletion, refused as the system may refuse it, or
// where a kill comes: the run's notes then are an ended run's, and the file is as the kill left it.
enum class AtRemoval
{
    kDone,
    kRefused,
    kKilled
};
AtRemoval s_atRemoval = AtRemoval::kDone;
std::wstring s_removed;
DWORD s_attributesAtKill = 0;
decltype(&SetFileInformationByHandle) s_set = nullptr;

BOOL WINAPI stepOfRemoval(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (kind != FileDispositionInfo || s_atRemoval == AtRemoval::kDone)
        return s_set(file, kind, information, size);
    if (s_atRemoval == AtRemoval::kKilled) {
        s_attributesAtKill = GetFileAttributesW(s_removed.c_str());
        abandonCurrentRun();
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

DWORD notedReadOnlyFiles()
{
    std::vector<std::wstring> runs = subkeysOf(RunJournal::kRoot);
    DWORD count = 0;
    for (const std::wstring &run : runs) {
        HKEY notes = nullptr;
        DWORD values = 0;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(RunJournal::kRoot) + L"\\" + run + L"\\ReadOnly").c_str(), 0,
                          KEY_READ, &notes) != ERROR_SUCCESS)
            continue;
        RegQueryInfoKeyW(notes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(notes);
        count += values;
    }
    return count;
}
} // namespace

// A read-only copy's flag is cleared to remove it: put back when the removal fails, and noted
// meanwhile, so that after a kill before the removal the next run puts it back on that file; a
// file saved at the path since is not touched.
TEST_F(PathOccupantTest, AReadOnlyFlagClearedForARemovalOutlivesNoFailureOrKill)
{
    const struct
    {
        const char *name;
        AtRemoval atRemoval;
        bool savedSince; // a person saved a file of their own at the path after the kill
        HRESULT result;
    } cases[] = {{"removed", AtRemoval::kDone, false, S_OK},
                 {"refused", AtRemoval::kRefused, false, E_ACCESSDENIED},
                 {"killed", AtRemoval::kKilled, false, E_ACCESSDENIED},
                 {"killed, then a person's save", AtRemoval::kKilled, true, E_ACCESSDENIED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        Write(mPath, "PDF");
        LocalCopy copy;
        ASSERT_TRUE(copy.mbRead(mPath.c_str()));
        ASSERT_TRUE(SetFileAttributesW(mPath.c_str(), FILE_ATTRIBUTE_READONLY));
        s_removed = mPath;
        s_atRemoval = c.atRemoval;
        HRESULT hr = E_FAIL;
        {
            ImportPatch patch("SetFileInformationByHandle", reinterpret_cast<void *>(&stepOfRemoval));
            s_set = reinterpret_cast<decltype(s_set)>(patch.mpOriginal());
            ASSERT_TRUE(s_set);
            hr = glRemoveIfCopy(mPath.c_str(), copy);
        }
        EXPECT_EQ(c.result, hr);
        if (c.atRemoval == AtRemoval::kKilled) {
            // As the kill left it; then the next run.
            ASSERT_NE(INVALID_FILE_ATTRIBUTES, s_attributesAtKill);
            EXPECT_FALSE(s_attributesAtKill & FILE_ATTRIBUTE_READONLY);
            SetFileAttributesW(mPath.c_str(), s_attributesAtKill);
            if (c.savedSince) {
                DeleteFileW(mPath.c_str());
                Write(mPath, "a person's file");
            }
            RunJournal::gvRecoverAbandonedRuns();
        }
        EXPECT_EQ(0u, notedReadOnlyFiles());
        if (c.result == S_OK) {
            EXPECT_EQ("<missing>", Read(mPath));
        } else {
            EXPECT_EQ(c.savedSince ? "a person's file" : "PDF", Read(mPath));
            EXPECT_EQ(!c.savedSince, (GetFileAttributesW(mPath.c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
        }
        SetFileAttributesW(mPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(mPath.c_str());
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
}

// The copy the run noted is removed, read-only or not, through the handle that judged it: while it
// is judged, a save that replaces the file by a rename (as many editors save) fails and loses
// nothing. Another file at the path, even of the same size and last write, is left.
TEST_F(PathOccupantTest, ACopyIsJudgedAndRemovedThroughOneHandleThatNoSaveReplaces)
{
    const struct
    {
        const char *name;
        bool readOnly;
        const char *atPath; // what stands at the path when it is judged: the copy's bytes, or others
        HRESULT result;
    } cases[] = {{"the copy", false, "PDF", S_OK},
                 {"the copy, read-only", true, "PDF", S_OK},
                 {"another file", false, "pdf", S_FALSE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(mPath, "PDF");
        LocalCopy copy;
        ASSERT_TRUE(copy.mbRead(mPath.c_str()));
        if (strcmp(c.atPath, "PDF") != 0) {
            WIN32_FILE_ATTRIBUTE_DATA before{};
            ASSERT_TRUE(GetFileAttributesExW(mPath.c_str(), GetFileExInfoStandard, &before));
            Write(mPath, c.atPath);
            HANDLE file = CreateFileW(mPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            SetFileTime(file, nullptr, nullptr, &before.ftLastWriteTime);
            CloseHandle(file);
        }
        if (c.readOnly)
            SetFileAttributesW(mPath.c_str(), FILE_ATTRIBUTE_READONLY);
        std::wstring saved = mFolder + L"\\out.pdf.saving";
        Write(saved, "the person's save");

        PathOccupant occupant;
        ASSERT_EQ(S_OK, occupant.mlOpen(mPath.c_str()));
        EXPECT_FALSE(MoveFileExW(saved.c_str(), mPath.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(DeleteFileW(mPath.c_str()));
        EXPECT_EQ(c.result, occupant.mlRemoveIf(copy));
        occupant.mvClose();
        EXPECT_EQ(c.result == S_OK ? "<missing>" : c.atPath, Read(mPath));
        EXPECT_EQ("the person's save", Read(saved));
        SetFileAttributesW(mPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(mPath.c_str());
        DeleteFileW(saved.c_str());
    }
}

// The same through one call, which leaves a free path as it is and tells why a held file stays.
TEST_F(PathOccupantTest, ACopyIsRemovedByPathOnlyWhileNobodyHoldsIt)
{
    Write(mPath, "PDF");
    LocalCopy copy;
    ASSERT_TRUE(copy.mbRead(mPath.c_str()));
    HANDLE reader = CreateFileW(mPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), glRemoveIfCopy(mPath.c_str(), copy));
    CloseHandle(reader);
    EXPECT_EQ("PDF", Read(mPath));
    EXPECT_EQ(S_OK, glRemoveIfCopy(mPath.c_str(), copy));
    EXPECT_EQ("<missing>", Read(mPath));
    EXPECT_EQ(S_FALSE, glRemoveIfCopy(mPath.c_str(), copy));
}

// A set-aside is told its new name while the file is still at its path, so that a host killed
// before the rename has named it; a name taken after it was found free is never replaced.
TEST_F(PathOccupantTest, ASetAsideIsToldBeforeTheRenameAndReplacesNothing)
{
    const struct
    {
        const char *name;
        bool takenMeanwhile; // a person's file lands at the new name as it is told
    } cases[] = {{"a free name", false}, {"a name taken meanwhile", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(mPath, "the occupant");
        PathOccupant occupant;
        ASSERT_EQ(S_OK, occupant.mlOpen(mPath.c_str()));
        std::wstring told;
        bool atPathWhenTold = false, nameFreeWhenTold = false;
        CString aside;
        HRESULT hr = occupant.mlSetAside(aside, [&](const CString &name) {
            told = name.GetString();
            atPathWhenTold = Read(mPath) == "the occupant";
            nameFreeWhenTold = Read(told) == "<missing>";
            if (c.takenMeanwhile)
                Write(told, "the person's file");
        });
        occupant.mvClose();
        EXPECT_TRUE(atPathWhenTold);
        EXPECT_TRUE(nameFreeWhenTold);
        ASSERT_EQ(0u, told.find(mFolder + L"\\out (set aside "));
        if (c.takenMeanwhile) {
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), hr);
            EXPECT_EQ(L"", std::wstring(aside.GetString()));
            EXPECT_EQ("the person's file", Read(told));
            EXPECT_EQ("the occupant", Read(mPath));
        } else {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(told, std::wstring(aside.GetString()));
            EXPECT_EQ("the occupant", Read(told));
            EXPECT_EQ("<missing>", Read(mPath));
        }
        DeleteFileW(told.c_str());
        DeleteFileW(mPath.c_str());
    }
}

// Which holds of another program keep a file from being judged and moved: any that writes it, or
// renames or deletes it, or that shares neither reading nor deletion; a reader that shares both
// does not.
TEST_F(PathOccupantTest, AFileIsOpenedToBeMovedOnlyWhileNoHolderWritesOrKeepsItsName)
{
    const struct
    {
        const char *name;
        DWORD access, sharing;
        HRESULT result;
    } cases[] = {
        {"a reader sharing reading and deletion", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, S_OK},
        {"a reader sharing reading only", GENERIC_READ, FILE_SHARE_READ, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {"a reader sharing deletion only", GENERIC_READ, FILE_SHARE_DELETE, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {"an editor reading and writing, sharing both", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
         HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {"a writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
        {"a holder sharing nothing", GENERIC_READ, 0, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)},
    };
    Write(mPath, "PDF");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE holder = CreateFileW(mPath.c_str(), c.access, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        PathOccupant occupant;
        EXPECT_EQ(c.result, occupant.mlOpen(mPath.c_str()));
        occupant.mvClose();
        CloseHandle(holder);
    }
}
