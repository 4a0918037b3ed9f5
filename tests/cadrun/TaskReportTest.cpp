// The final report of a run: status, text and attachments as the vault receives them.
#include "VaultFixture.h"
#include <CHarnock.h>
#include <TaskStatus.h>
#include <comdef.h>

namespace
{
class TaskReportTest : public VaultTest
{
protected:
    // CreateInstance hands back an object with no reference counted; mHolder takes the first one
    // and so keeps mAddIn alive until the fixture goes.
    void SetUp() override
    {
        VaultTest::SetUp();
        ASSERT_EQ(S_OK, CComObject<CHarnock>::CreateInstance(&mAddIn));
        mHolder = mAddIn->GetUnknown();
    }

    // Writes the type into the setup before launching, then has mAddIn load it from the launched
    // instance, so a test can report on the result straight away.
    CComPtr<IZemTaskInstance> instance(long type)
    {
        CComPtr<IZemTaskSetup> setup;
        mVault->OpenTaskSetup(CComBSTR(L"Task"), VARIANT_TRUE, &setup);
        setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(type));
        CComPtr<IZemTaskInstance> launched;
        EXPECT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Task"), &launched));
        unsigned long loaded = 0;
        EXPECT_EQ(S_OK, mAddIn->mlLoadTaskType(launched, true, &loaded));
        return launched;
    }

    // Builds files in memory only: each pair is the file's own version and its listed version, ids
    // count up from 10 and the folder is 2. The attachment test relies on these numbers.
    static ZemManager::FileList sources(std::vector<std::pair<unsigned long, long>> versions)
    {
        ZemManager::FileList files;
        unsigned long id = 10;
        for (auto &version : versions)
        {
            auto file = std::make_shared<ZemManager::File>();
            file->fileId = id++;
            file->folderId = 2;
            file->version = version.first;
            file->listedVersion = version.second;
            files.push_back(file);
        }
        return files;
    }

    CComObject<CHarnock> *mAddIn = nullptr;
    CComPtr<IUnknown> mHolder;
};
} // namespace

// Type 1 fails even with S_OK and a source file in hand, while types 2 and 3 finish on the same
// input. A failing HRESULT is stored with the status and leaves the text empty.
TEST_F(TaskReportTest, StatusAndTextFollowTheResultAndTheTaskType)
{
    struct Case
    {
        long type;
        HRESULT result;
        bool withFiles;
        long status;
        const wchar_t *text;
    } cases[] = {
        {1, 1, false, e_statusFailed, L"No file selected."},
        {1, S_OK, true, e_statusFailed, L"No file converted."},
        {2, S_OK, true, e_statusFinished, L""},
        {3, S_OK, true, e_statusFinished, L""},
        {1, E_FAIL, true, e_statusFailed, L""},
    };
    for (const Case &c : cases)
    {
        // A fresh instance for each case, so no status or text carries over from the one before.
        CComPtr<IZemTaskInstance> task = instance(c.type);
        ZemManager::FileList files = c.withFiles ? sources({{3, -1}}) : ZemManager::FileList();
        EXPECT_EQ(c.result, mAddIn->mlReportTaskResult(task, c.result, files)) << c.type << " " << c.result;
        long status = 0, hr = 0;
        CComBSTR text;
        task->ReadInstanceStatus(&status);
        task->ReadStatusText(&hr, &text);
        EXPECT_EQ(c.status, status) << c.type << " " << c.result;
        EXPECT_EQ(c.result, hr);
        // An empty text may come back as a null BSTR, which counts as equal to L"".
        EXPECT_STREQ(c.text, text.m_str ? text.m_str : L"") << c.type << " " << c.result;
    }
}

TEST_F(TaskReportTest, SourcesAreAttachedWithTheirListedVersionWhenTheirOwnIsUnknown)
{
    CComPtr<IZemTaskInstance> task = instance(2);
    // The version -1, cast to unsigned, means unknown: the first file is attached with its listed
    // version 4, the second keeps its own 2 although 7 is listed.
    EXPECT_EQ(S_OK, mAddIn->mlReportTaskResult(task, S_OK, sources({{static_cast<unsigned long>(-1), 4}, {2, 7}})));
    SAFEARRAY *attachments = nullptr;
    ASSERT_EQ(S_OK, task->ReadStatusAttachments(&attachments));
    ASSERT_TRUE(attachments);
    TaskAttachmentRecord *records = nullptr;
    SafeArrayAccessData(attachments, reinterpret_cast<void **>(&records));
    ASSERT_EQ(2u, attachments->rgsabound[0].cElements);
    EXPECT_EQ(10, records[0].mlFileID);
    EXPECT_EQ(1, records[0].mlKind);
    EXPECT_EQ(2, records[0].mlFolderID);
    EXPECT_EQ(4, records[0].mlVersion);
    EXPECT_EQ(2, records[1].mlVersion);
    // The array must be unlocked first, as SafeArrayDestroy refuses a locked one; records is
    // invalid from here on.
    SafeArrayUnaccessData(attachments);
    SafeArrayDestroy(attachments);
}

TEST_F(TaskReportTest, ACancelledInstanceGetsNoReport)
{
    CComPtr<IZemTaskInstance> task = instance(1);
    CComBSTR id;
    task->ReadInstanceId(&id);
    mTesting->SetInstanceStatus(id, e_statusCancelRequested);
    // S_OK goes in and 1 (S_FALSE) comes out, which tells the caller that the cancel request was
    // seen.
    EXPECT_EQ(1, mAddIn->mlReportTaskResult(task, S_OK, sources({{1, 1}})));
    long hr = 0;
    CComBSTR text;
    task->ReadStatusText(&hr, &text);
    EXPECT_EQ(0, hr);
}
