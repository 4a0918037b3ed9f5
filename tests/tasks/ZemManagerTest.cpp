// ZemManager's file records: recording outputs against the stand-in vault, paths, counting,
// result attachments, configured files and the task type.
#include "TaskVaultFixture.h"
#include <KeptCopy.h>
#include <NoticePipeServer.h>
#include <ZemErrorCodes.h>
#include <fstream>

namespace
{
// Each test starts with a manager initialised on the fixture's vault with replacing off, one
// current source file, and a log that keeps its entries so they can be compared.
class ZemManagerTest : public TaskVaultTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines below already use the inherited vault and
        // its sample files.
        TaskVaultTest::SetUp();
        ASSERT_EQ(S_OK, mManager.mlInit(mVault, 1, false));
        // Only the path of the source is filled in here; a test that needs its file and folder ids
        // sets them itself.
        mSource = std::make_shared<ZemManager::File>();
        mSource->path = Sample(L"Parts\\bracket.kdxprt").path.c_str();
        mManager.mvSetCurrentFile(mSource);
        mManager.mvSetLog(&mLog);
    }

    // Returns the vault calls made since the last time and empties the log, so two checks in a row
    // never see the same call twice.
    std::vector<std::wstring> Calls()
    {
        auto calls = CallLog();
        mTesting->ClearCallLog();
        return calls;
    }

    // Unpacks the notices in the order the server lists them. A request that fails to decode still
    // adds an entry, so the size of the result equals the number of requests.
    std::vector<std::wstring> NoticedPaths(const NoticePipeServer &server)
    {
        std::vector<std::wstring> paths;
        for (const auto &request : server.Requests()) {
            DWORD code = 0;
            std::wstring path;
            EXPECT_TRUE(NoticePipeServer::Decode(request, code, path));
            EXPECT_EQ(1u, code);
            paths.push_back(path);
        }
        return paths;
    }

    ZemManager mManager;
    // Shared with the manager, and through it with the outputs recorded while this source is
    // current.
    ZemManager::FilePtr mSource;
    RecordingLog mLog;
};
} // namespace

// Slashes become backslashes, inner runs shrink to one and a trailing separator goes, except after
// a drive: "C:\" keeps it and "C:" gains it. A double separator at the start stays double only
// when written with backslashes.
TEST(ZemManagerPathTest, NormalizePathTable)
{
    const struct { const wchar_t *in, *out; } cases[] = {
        {L"", L""},
        {L"C:/Vault//Parts\\\\a.pdf", L"C:\\Vault\\Parts\\a.pdf"},
        {L"C:\\Vault\\", L"C:\\Vault"},
        {L"C:\\", L"C:\\"},
        {L"C:", L"C:\\"},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"\\Vault\\a", L"Vault\\a"},
        {L"//server/share", L"\\server\\share"},
    };
    // The message carries the input's length, which differs in each row and so names it: 9 is
    // "C:\Vault\".
    for (const auto &c : cases)
        EXPECT_STREQ(c.out, goNormalizePath(c.in)) << std::wstring(c.in).size();
}

// A shared beginning is not enough: "C:\Vault2\a.pdf" matches all 8 characters of "C:\Vault", but
// a '2' follows instead of a separator. Case is ignored, the root counts as under itself, and an
// empty root holds nothing.
TEST(ZemManagerPathTest, UnderTheRootOnlyAtASeparator)
{
    const struct { const wchar_t *path, *root; bool under; } cases[] = {
        {L"C:\\Vault\\a.pdf", L"C:\\Vault", true},
        {L"c:\\vAULT\\a.pdf", L"C:\\Vault", true},
        {L"C:\\Vault", L"C:\\Vault", true},
        {L"C:\\Vault2\\a.pdf", L"C:\\Vault", false},
        {L"C:\\Vaul", L"C:\\Vault", false},
        {L"C:\\a.pdf", L"C:\\", true},
        {L"C:\\a.pdf", L"", false},
        // Either separator, and dot steps, name the same folders on both sides.
        {L"C:/Vault/a.pdf", L"C:\\Vault", true},
        {L"C:\\Vault/Out/a.pdf", L"C:/Vault/", true},
        {L"C:\\Vault\\..\\Vault2\\a.pdf", L"C:\\Vault", false},
        {L"C:\\Other\\..\\Vault\\a.pdf", L"C:\\Vault", true},
    };
    // The pointer difference is the row's index from 0, so a failure that prints 3 is the
    // "C:\Vault2" row.
    for (const auto &c : cases)
        EXPECT_EQ(c.under, gbIsPathUnderRoot(c.path, c.root)) << (&c - cases);
}

// Eight calls leave five records: the repeated file, the empty path and the overlong path add
// none. Records are checked by index, since they keep the order of the calls.
TEST_F(ZemManagerTest, RecordingOutputsTable)
{
    const SampleFile &plate = Sample(L"Parts\\Brackets\\plate.kdxprt");
    const SampleFile &drawing = Sample(L"Drawings\\bracket.kdxdrw");
    // Checked out ahead of the manager, so that recording it meets a file that is already checked
    // out and must accept it as it is.
    ASSERT_EQ(S_OK, drawing.file->CheckOutFile(drawing.folderId, 0, 0));
    std::wstring stale = WriteLocal(L"Out\\stale.pdf", "old");
    // DeleteFileW refuses a read-only file, so the stale copy can only disappear if the attribute
    // is dealt with first.
    SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_READONLY);
    std::wstring given = mRoot + L"\\Out\\..\\Out/new.pdf";
    // The server has to be serving before the first output is recorded, because the notices are
    // sent during the recording calls.
    NoticePipeServer server;
    ASSERT_TRUE(server.Serving());

    mManager.mvRecordOutputFile(plate.path.c_str(), L"Default");       // vault file, not checked out
    mManager.mvRecordOutputFile(drawing.path.c_str(), L"Sheet1");      // vault file, checked out already
    mManager.mvRecordOutputFile(stale.c_str(), L"");                   // new, a read-only stale copy
    // The informational record has the same path as the output after it, yet does not make that
    // output count as a duplicate.
    mManager.mvRecordSavedFile(given.c_str(), L"Saved");               // informational
    mManager.mvRecordOutputFile(given.c_str(), L"A");                  // new, given with '/' and ".."
    // Differs from the path before it in case, separators and the ".." step, but names the same
    // file. The first record wins, so the label stays "A".
    mManager.mvRecordOutputFile((mRoot + L"\\OUT\\NEW.PDF").c_str(), L"B"); // the same file again
    mManager.mvRecordOutputFile(L"", L"");
    // 3 + 300 + 4 = 307 characters, more than the 260 of MAX_PATH. It is not recorded but leaves a
    // log entry, unlike the empty path, which leaves none.
    mManager.mvRecordOutputFile((L"C:\\" + std::wstring(300, L'x') + L".pdf").c_str(), L"");

    const auto &outputs = mManager.mvGetOutputs();
    ASSERT_EQ(5u, outputs.size());
    EXPECT_EQ((unsigned long)plate.fileId, outputs[0].fileId);
    EXPECT_EQ((unsigned long)plate.folderId, outputs[0].folderId);
    EXPECT_EQ(1u, outputs[0].version);
    EXPECT_TRUE(outputs[0].checkedOut);
    EXPECT_TRUE(outputs[0].underVaultRoot);
    EXPECT_EQ(mSource, outputs[0].owner);
    // Asks the vault itself, so the flag in the record is not taken at its word.
    VARIANT_BOOL checkedOut = VARIANT_FALSE;
    ASSERT_EQ(S_OK, plate.file->IsCheckedOut(&checkedOut));
    EXPECT_EQ(VARIANT_TRUE, checkedOut);
    EXPECT_TRUE(outputs[1].checkedOut);
    // A file id of 0 marks an output that the vault does not hold.
    EXPECT_EQ(0u, outputs[2].fileId);
    EXPECT_FALSE(outputs[2].checkedOut);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(stale.c_str()));
    EXPECT_TRUE(outputs[3].informational);
    EXPECT_STREQ(given.c_str(), outputs[3].extra);
    // The record keeps the path as it was given; the notices carry the resolved one.
    EXPECT_STREQ(given.c_str(), outputs[4].path);
    EXPECT_STREQ(L"A", outputs[4].label);
    EXPECT_TRUE(outputs[4].underVaultRoot);
    // Three notices for each new output, of its canonical path.
    std::wstring canonical = mRoot + L"\\Out/new.pdf";
    // Six notices in all: the two vault files, the informational record, the repeat and the
    // rejected paths send none.
    EXPECT_EQ((std::vector<std::wstring>{stale, stale, stale, canonical, canonical, canonical}), NoticedPaths(server));
    // The stale copy the vault does not know is named as it goes.
    ASSERT_EQ(2u, mLog.entries.size());
    EXPECT_EQ((RecordingLog::Entry{S_OK, L"Deleted '" + stale + L"', which the vault does not know, before the output "
                                                                L"was written there."}),
              mLog.entries[0]);
    EXPECT_EQ(E_ZEM_PATH_TOO_LONG, mLog.entries[1].hr);
}

TEST_F(ZemManagerTest, ReplaceOutputDeletesTheVaultFileWithFourNotices)
{
    // Initialises the manager a second time, now with replacing on.
    ASSERT_EQ(S_OK, mManager.mlInit(mVault, 1, true));
    const SampleFile &plate = Sample(L"Parts\\Brackets\\plate.kdxprt");
    NoticePipeServer server;
    mManager.mvRecordOutputFile(plate.path.c_str(), L"");
    ASSERT_EQ(1u, mManager.mvGetOutputs().size());
    // Once taken out of the vault, the file is recorded like a new output: no id and no check-out.
    EXPECT_EQ(0u, mManager.mvGetOutputs()[0].fileId);
    EXPECT_FALSE(mManager.mvGetOutputs()[0].checkedOut);
    // One more than the three notices a new output sends.
    EXPECT_EQ(4u, NoticedPaths(server).size());
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    // S_FALSE is the lookup's answer for a missing file. It is a success code, so SUCCEEDED could
    // not tell the two cases apart.
    EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(plate.path.c_str()), &folder, &file));
    // A run that goes no further puts the vault's version back.
    ASSERT_EQ(S_OK, mManager.mlInit(mVault, 1, true));
    // Fresh pointers, because taking the address of a CComPtr that is already filled asserts in
    // debug builds.
    CComPtr<IZemFolder> backFolder;
    CComPtr<IZemFile> back;
    EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(plate.path.c_str()), &backFolder, &back));
}

TEST_F(ZemManagerTest, AFailedCheckOutRecordsNothing)
{
    const SampleFile &plate = Sample(L"Parts\\Brackets\\plate.kdxprt");
    // The last argument limits the refusal to one call, the one made by the recording below.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CheckOutFile"), E_ZEM_PERMISSION_DENIED, 1));
    mManager.mvRecordOutputFile(plate.path.c_str(), L"");
    EXPECT_TRUE(mManager.mvGetOutputs().empty());
}

// An output that cannot be checked out or replaced (the vault refuses, or no copy of its vault
// version can be kept) fails: the refusal and its path go to the log and fail the pass, the vault
// file stays in the vault as it was, and the run's saves cannot reach its local copy.
TEST_F(ZemManagerTest, AnOutputThatCannotBePreparedFailsTheRunAndKeepsItsVaultCopy)
{
    const std::wstring keptFolder = KeptCopy::msFolderPath().GetString(), aside = keptFolder + L".aside";
    // With an empty path, the moves and deletes below would work on names relative to the current
    // directory.
    ASSERT_FALSE(keptFolder.empty());
    struct Case
    {
        // Also names the case's own folder under Out, so a permission denied for one case does not
        // touch the others.
        const wchar_t *name;
        bool replace;
        long denied;         // denied on the output's folder
        const wchar_t *refused; // a vault call refused once
        bool keptFolderIsAFile;
        HRESULT hr;
        // Takes the output's path and, in the replace cases that keep a copy, the kept folder as a
        // second value.
        const wchar_t *text;
    } cases[] = {
        {L"CheckOutDenied", false, ZemPerm_CheckOut, nullptr, false, E_ZEM_PERMISSION_DENIED,
         L"The output '%s' could not be checked out and was skipped."},
        {L"CheckOutRefused", false, 0, L"CheckOutFile", false, E_ZEM_DISK_FULL,
         L"The output '%s' could not be checked out and was skipped."},
        {L"ReadDenied", false, ZemPerm_Read, nullptr, false, E_ZEM_PERMISSION_DENIED,
         L"The output '%s' could not be looked up in the vault and was skipped."},
        {L"DeleteDenied", true, ZemPerm_Delete, nullptr, false, E_ZEM_PERMISSION_DENIED,
         L"The output '%s' could not be taken out of the vault to be replaced and was skipped."},
        {L"CopyRefused", true, 0, L"FetchLocalCopy", false, E_ZEM_DISK_FULL,
         L"The output '%s' was not replaced and was skipped: no copy of its version in the vault could be kept in '%s'."},
        {L"KeptFolderIsAFile", true, 0, nullptr, true, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
         L"The output '%s' was not replaced and was skipped: no copy of its version in the vault could be kept in '%s'."},
    };
    long user = 0;
    ASSERT_EQ(S_OK, mVault->QueryLoggedInUserId(&user));
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        const std::wstring relative = std::wstring(L"Out\\") + c.name + L"\\out.pdf", path = Local(relative);
        AddFile(relative, "the vault's version");
        // Each case begins a new run, since the pass at its end has to return this case's code and
        // not an earlier one.
        ASSERT_EQ(S_OK, mManager.mlInit(mVault, 1, c.replace));
        mLog.entries.clear();
        // Denied only after the file was added, so the set-up itself is not hindered.
        if (c.denied) {
            ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(FolderIdOf(std::wstring(L"Out\\") + c.name), user, c.denied));
        }
        // Armed last, so that no call of the set-up can use up the single refusal.
        if (c.refused) {
            ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(c.refused), c.hr, 1));
        }
        // A plain file in the folder's place makes every path below it invalid, hence the expected
        // ERROR_PATH_NOT_FOUND. The real folder is parked beside it.
        if (c.keptFolderIsAFile) {
            MoveFileW(keptFolder.c_str(), aside.c_str());
            CloseHandle(CreateFileW(keptFolder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        }
        mManager.mvRecordOutputFile(path.c_str(), L"Default");
        // The application's save finds the local copy held.
        HANDLE save = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // Read at once, before another call can overwrite the thread's last error.
        DWORD saveError = GetLastError();
        if (save != INVALID_HANDLE_VALUE)
            CloseHandle(save);
        // Put back before the checks, because a failing ASSERT leaves the test and would leave the
        // folder displaced.
        if (c.keptFolderIsAFile) {
            DeleteFileW(keptFolder.c_str());
            MoveFileW(aside.c_str(), keptFolder.c_str());
        }
        EXPECT_EQ(INVALID_HANDLE_VALUE, save);
        // A sharing violation, rather than a denied access, shows that an open handle holds the
        // file.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), saveError);
        EXPECT_TRUE(mManager.mvGetOutputs().empty());
        CString text;
        // Both values are passed every time; a text with a single %s ignores the second.
        text.Format(c.text, path.c_str(), keptFolder.c_str());
        EXPECT_EQ((std::vector<RecordingLog::Entry>{{c.hr, text.GetString()}}), mLog.entries);
        // No output was recorded, yet the pass must still return the refusal's code.
        EXPECT_EQ(c.hr, mManager.mlAddOutputFilesToVault(mVault, instance, mLog));
        // Lifted before the lookup below, which the ReadDenied case would otherwise fail.
        if (c.denied) {
            ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(FolderIdOf(std::wstring(L"Out\\") + c.name), user, 0));
        }
        CComPtr<IZemFile> file;
        // Starts as true, so a call that fails without setting it cannot pass for "not checked
        // out".
        VARIANT_BOOL checkedOut = VARIANT_TRUE;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file));
        EXPECT_EQ(S_OK, file->IsCheckedOut(&checkedOut));
        EXPECT_FALSE(checkedOut);
        // CREATE_ALWAYS empties a file it opens, so the unchanged text proves that the save never
        // got in.
        EXPECT_EQ("the vault's version", ReadLocal(path));
    }
}

TEST_F(ZemManagerTest, EnsureVaultFolderCallsOnlyWhatItNeeds)
{
    // Throws away the calls made by the set-up.
    Calls();
    // The path begins with the root's text but lies in a sibling folder, so the vault is not asked
    // at all.
    mManager.mvEnsureVaultFolder((mRoot + L"2\\Out\\a.pdf").c_str());
    EXPECT_TRUE(Calls().empty());
    mManager.mvEnsureVaultFolder(Sample(L"Parts\\bracket.kdxprt").path.c_str());
    EXPECT_EQ(std::vector<std::wstring>{L"LookUpFileByPath"}, Calls());
    // Mixed and doubled separators must still lead to the plain folder path that is looked up at
    // the end.
    mManager.mvEnsureVaultFolder((mRoot + L"/New//Deep\\a.pdf").c_str());
    EXPECT_EQ((std::vector<std::wstring>{L"LookUpFileByPath", L"LookUpFolderByPath", L"QueryRootFolder", L"CreateFolderPath"}),
              Calls());
    CComPtr<IZemFolder> folder;
    EXPECT_EQ(S_OK, mVault->LookUpFolderByPath(CComBSTR((mRoot + L"\\New\\Deep").c_str()), &folder));
}

TEST_F(ZemManagerTest, CountsResultsAndTheLogFile)
{
    EXPECT_EQ(0, mManager.mlCountLocalOutputs(true, true));
    EXPECT_FALSE(mManager.mbAnyAddedFileExists());
    std::wstring inside = WriteLocal(L"Out\\a.pdf", "a");
    std::wstring outside = mRoot + L"-outside.pdf";
    // Narrowing character by character holds only for a path in plain ASCII.
    std::ofstream(std::string(outside.begin(), outside.end())) << "b";
    mManager.mvRecordOutputFile(inside.c_str(), L"");
    // Recording an output removes an existing local copy, so the file is written again, as the
    // application would do after the recording.
    WriteLocal(L"Out\\a.pdf", "a");
    mManager.mvRecordOutputFile(outside.c_str(), L"");
    std::ofstream(std::string(outside.begin(), outside.end())) << "b";
    mManager.mvRecordOutputFile((mRoot + L"\\Out\\never-written.pdf").c_str(), L"");
    std::wstring log = WriteLocal(L"Logs\\task.log", "log");
    ASSERT_EQ(S_OK, mManager.mlCheckInFile(log.c_str()));
    // The same records give 1, 2 or 3 depending on the flags; each flag turned on adds one.
    EXPECT_EQ(1, mManager.mlCountLocalOutputs(false, false));
    EXPECT_EQ(2, mManager.mlCountLocalOutputs(false, true));
    EXPECT_EQ(3, mManager.mlCountLocalOutputs(true, true));
    EXPECT_TRUE(mManager.mbAnyAddedFileExists());

    RecordingLog log2;
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(3L)}});
    // The log file checked in before the outputs is not added again with them.
    ASSERT_EQ(S_OK, mManager.mlAddOutputFilesToVault(mVault, instance, log2));
    EXPECT_TRUE(log2.entries.empty());
    std::vector<TaskAttachmentRecord> attachments;
    mManager.mlCollectResultFiles(attachments, false);
    ASSERT_EQ(1u, attachments.size());
    EXPECT_EQ(1, attachments[0].mlKind);
    EXPECT_EQ(1, attachments[0].mlVersion);
    // Emptied so that the 2 below counts the second collection alone.
    attachments.clear();
    mManager.mlCollectResultFiles(attachments, true);
    EXPECT_EQ(2u, attachments.size());

    // A read-only attribute would make DeleteFileW fail and leave the log in place.
    SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(log.c_str());
    // The file outside the root is deleted only after this check, so it does not count as an added
    // file.
    EXPECT_FALSE(mManager.mbAnyAddedFileExists());
    DeleteFileW(outside.c_str());
}

TEST_F(ZemManagerTest, ConfiguredFilesAndTaskType)
{
    CString path = L"<VaultPath>\\Parts\\bracket.kdxprt";
    // The path is changed in place: the <VaultPath> mark gives way to the root. A path outside the
    // vault comes back as it was.
    EXPECT_TRUE(mManager.mbCanReadConfiguredFile(path));
    EXPECT_STREQ((mRoot + L"\\Parts\\bracket.kdxprt").c_str(), path);
    CString outside = L"C:\\elsewhere\\theme.xml";
    EXPECT_TRUE(mManager.mbCanReadConfiguredFile(outside));
    EXPECT_STREQ(L"C:\\elsewhere\\theme.xml", outside);
    long user = 0;
    ASSERT_EQ(S_OK, mVault->QueryLoggedInUserId(&user));
    ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(Sample(L"Parts\\bracket.kdxprt").folderId, user, ZemPerm_Read));
    // Set again, because the first call replaced the mark in it.
    path = L"<VaultPath>\\Parts\\bracket.kdxprt";
    EXPECT_FALSE(mManager.mbCanReadConfiguredFile(path));

    unsigned long type = 0;
    // Without the variable the answer is S_FALSE and type 3, which the call must have stored since
    // the value starts at 0. Below, the text "2" is accepted as a number.
    EXPECT_EQ(S_FALSE, mManager.mlGetTaskType(LaunchTask({}), &type));
    EXPECT_EQ(3u, type);
    EXPECT_EQ(S_OK, mManager.mlGetTaskType(LaunchTask({{L"__type", _variant_t(L"2")}}), &type));
    EXPECT_EQ(2u, type);
}

// The run frees its list of sources before the output pass may look at them: an output keeps its
// source alive, and an output recorded while no source was current gets no source values.
TEST_F(ZemManagerTest, AnOutputKeepsItsSourceAndOneWithoutSourceIsLeftOut)
{
    // Copied now, because the test gives up its own pointer to the source before comparing.
    std::wstring sourcePath = mSource->path.GetString();
    mSource->fileId = Sample(L"Parts\\bracket.kdxprt").fileId;
    mSource->folderId = Sample(L"Parts\\bracket.kdxprt").folderId;
    mManager.mvRecordOutputFile(Local(L"Out\\a.pdf").c_str(), L"");
    // The test and then the manager let go of the source, so the first output has to keep it alive
    // by itself.
    mSource.reset();
    mManager.mvSetCurrentFile(nullptr);
    mManager.mvRecordOutputFile(Local(L"Out\\b.pdf").c_str(), L"");
    const auto &outputs = mManager.mvGetOutputs();
    ASSERT_EQ(2u, outputs.size());
    // Fatal on failure, as the next check goes through this pointer.
    ASSERT_TRUE(outputs[0].owner);
    EXPECT_EQ(sourcePath, std::wstring(outputs[0].owner->path.GetString()));
    EXPECT_FALSE(outputs[1].owner);
    WriteLocal(L"Out\\a.pdf", "a");
    WriteLocal(L"Out\\b.pdf", "b");
    CComPtr<IZemTaskInstance> instance = LaunchTask(
        {{L"__type", _variant_t(1L)}, {L"RefToSource", _variant_t(true)}, {L"FileCardData", _variant_t(L"Note;1;\n")}});
    RecordingLog log;
    ASSERT_EQ(S_OK, mManager.mlAddOutputFilesToVault(mVault, instance, log));
    EXPECT_TRUE(log.entries.empty());
    // The list is held by reference, so it shows the file ids the pass has filled in; they were 0
    // at recording.
    EXPECT_EQ(CComVariant(sourcePath.c_str()), CardValue(outputs[0].fileId, L"Note", L"@"));
    EXPECT_EQ(CComVariant(), CardValue(outputs[1].fileId, L"Note", L"@"));
}
