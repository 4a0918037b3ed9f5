// The task's file lists written into a task instance and read back.
#include "TaskVaultFixture.h"

namespace
{
// The fixture launches a task instance and prepares a manager on the test vault, then each test
// stores a file list in the instance and checks it from two sides. StoredText shows the raw XML,
// so the stored form itself is pinned, while mlReadFileList shows what the parser makes of it.
// Selections live under __selection_list and outputs under __output_list.
class ZemManagerFileListTest : public TaskVaultTest
{
protected:
    void SetUp() override
    {
        TaskVaultTest::SetUp();
        // The printer name is what the kind 2 list is expected to return as each record's extra.
        mInstance = LaunchTask({{L"__type", _variant_t(1L)}, {L"__printer_prname", _variant_t(L"File printer")}});
        ASSERT_TRUE(mInstance);
        ASSERT_EQ(S_OK, mManager.mlInit(mVault, 1, false));
    }

    // The stored XML without the line breaks and indentation the DOM may put between elements.
    std::wstring StoredText(const wchar_t *name)
    {
        _variant_t value;
        EXPECT_EQ(S_OK, mInstance->ReadInstanceValue(_bstr_t(name), &value));
        // A value that isn't text becomes a marker that matches no expected XML, so the comparison
        // fails instead of reading a wrong union member. Spaces are kept, since only line breaks
        // and tabs are dropped.
        std::wstring text = value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"<not text>", compact;
        for (wchar_t c : text)
            if (c != L'\r' && c != L'\n' && c != L'\t')
                compact += c;
        return compact;
    }

    static ZemManager::FilePtr Source(unsigned long id, const wchar_t *path, const wchar_t *configuration)
    {
        auto file = std::make_shared<ZemManager::File>();
        file->fileId = id;
        file->folderId = 12;
        file->path = path;
        file->version = 3;
        file->configuration = configuration;
        return file;
    }

    CComPtr<IZemTaskInstance> mInstance;
    ZemManager mManager;
};
} // namespace

TEST_F(ZemManagerFileListTest, TheSelectionListRoundTripsAndKeepsTheHighestId)
{
    // The highest 32-bit id checks the signed round trip: 4294967295 is stored as -1 and must read
    // back as 4294967295. The ampersand and angle brackets check XML escaping, and the second
    // record an empty configuration.
    ZemManager::FileList selection = {Source(4294967295u, L"C:\\V\\a & b.kdxprt", L"Default"),
                                      Source(7, L"C:\\V\\<c>.kdxdrw", L"")};
    const struct { long kind; const wchar_t *extra; } kinds[] = {{0, nullptr}, {1, nullptr}, {2, L"File printer"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        ASSERT_EQ(S_OK, mManager.mlWriteFileList(mInstance, k.kind, &selection));
        // Position 0 makes this a prefix check, so nothing may precede the root element.
        EXPECT_EQ(0u, StoredText(L"__selection_list").find(L"<sels><sel><doc_id>-1</doc_id><proj_id>12</proj_id>"));
        std::vector<ZemManager::File> read;
        ASSERT_EQ(S_OK, mManager.mlReadFileList(mInstance, read, false));
        ASSERT_EQ(2u, read.size());
        EXPECT_EQ(4294967295u, read[0].fileId);
        EXPECT_EQ(12u, read[0].folderId);
        EXPECT_EQ(3u, read[0].version);
        EXPECT_STREQ(L"C:\\V\\a & b.kdxprt", read[0].path);
        EXPECT_STREQ(L"Default", read[0].configuration);
        EXPECT_STREQ(L"", read[1].configuration);
        EXPECT_STREQ(k.extra ? k.extra : L"", read[1].extra);
        EXPECT_STREQ(L"C:\\V\\<c>.kdxdrw", read[1].path);
    }
}

TEST_F(ZemManagerFileListTest, TheOutputListNamesTheSourceAndTheOutput)
{
    ZemManager::FilePtr source = Source(5, L"C:\\V\\a.kdxprt", L"");
    // The current file must be set before the output is recorded, because the record takes its
    // source id and path from it.
    mManager.mvSetCurrentFile(source);
    mManager.mvRecordSavedFile(L"C:\\Out\\saved.pdf", L"Sheet1");
    // A missing file yields S_FALSE and adds no record, which is why one row is expected below.
    ASSERT_EQ(S_FALSE, mManager.mlCheckInFile(L"C:\\does-not-exist.log"));
    // A null list makes the manager write its own recorded outputs.
    ASSERT_EQ(S_OK, mManager.mlWriteFileList(mInstance, 1, nullptr));
    std::vector<ZemManager::File> read;
    ASSERT_EQ(S_OK, mManager.mlReadFileList(mInstance, read, true));
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(5u, read[0].fileId);
    EXPECT_STREQ(L"C:\\V\\a.kdxprt", read[0].path);
    EXPECT_STREQ(L"Sheet1", read[0].configuration);
    // An informational record in a convert list: its (empty) path is the extra.
    EXPECT_STREQ(L"", read[0].extra);
}

TEST_F(ZemManagerFileListTest, ReadingTable)
{
    // Ids parse leniently: " 42abc" gives 42 and "x" gives 0. With a repeated doc_id the last
    // wins, an empty sel still counts as a record, and Path is not path. Loose text inside a sel,
    // malformed XML or a DOCTYPE fails the whole read with no records.
    const struct
    {
        const wchar_t *text;
        HRESULT expected;
        size_t records;
        unsigned long firstId;
    } cases[] = {
        {L"<sels/>", S_OK, 0, 0},
        {L"<sels><sel><doc_id> 42abc</doc_id><Path>x</Path></sel></sels>", S_OK, 1, 42},
        {L"<sels><sel><doc_id>1</doc_id><doc_id>2</doc_id></sel><sel/></sels>", S_OK, 2, 2},
        {L"<sels><sel><doc_id>x</doc_id></sel></sels>", S_OK, 1, 0},
        {L"<sels><sel>text<doc_id>1</doc_id></sel></sels>", E_POINTER, 0, 0},
        {L"not xml", E_POINTER, 0, 0},
        {L"<!DOCTYPE sels [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><sels><sel><path>&e;</path></sel></sels>",
         E_POINTER, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (&c - cases));
        ASSERT_EQ(S_OK, mInstance->WriteInstanceValue(_bstr_t(L"__selection_list"), _variant_t(c.text)));
        std::vector<ZemManager::File> read;
        EXPECT_EQ(c.expected, mManager.mlReadFileList(mInstance, read, false));
        ASSERT_EQ(c.records, read.size());
        if (c.records) {
            EXPECT_EQ(c.firstId, read[0].fileId);
            EXPECT_STREQ(L"", read[0].path);
        }
    }
    // An instance without the list gives S_FALSE and leaves the caller's vector as it was, here
    // with its one element.
    std::vector<ZemManager::File> read(1);
    CComPtr<IZemTaskInstance> other = LaunchTask({});
    EXPECT_EQ(S_FALSE, mManager.mlReadFileList(other, read, false));
    EXPECT_EQ(1u, read.size());
}

TEST_F(ZemManagerFileListTest, AnEmptyListAndOneWithOnlyTheLogFileAreEmpty)
{
    ZemManager::FileList none;
    ASSERT_EQ(S_OK, mManager.mlWriteFileList(mInstance, 0, &none));
    EXPECT_EQ(0u, StoredText(L"__selection_list").find(L"<sels/>"));
    std::wstring log = Local(L"Logs\\task.log");
    WriteLocal(L"Logs\\task.log", "log");
    // The log has to exist for this to succeed and be recorded; the output list then leaves that
    // record out.
    ASSERT_EQ(S_OK, mManager.mlCheckInFile(log.c_str()));
    ASSERT_EQ(S_OK, mManager.mlWriteFileList(mInstance, 1, nullptr));
    EXPECT_EQ(0u, StoredText(L"__output_list").find(L"<sels/>"));
    EXPECT_EQ(E_POINTER, mManager.mlWriteFileList(nullptr, 1, nullptr));
}
