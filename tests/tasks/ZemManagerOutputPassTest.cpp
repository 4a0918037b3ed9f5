// The output pass against the stand-in vault, driven as a run drives it.
#include "TaskVaultFixture.h"
#include <VaultPipeNotice.h>
#include <algorithm>
#include <fstream>

namespace
{
std::wstring text(const CComVariant &value)
{
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal) : std::wstring(L"<not text>");
}

class ZemManagerOutputPassTest : public TaskVaultTest
{
protected:
    void WriteOutput(const std::wstring &path, const char *contents)
    {
        std::ofstream(std::string(path.begin(), path.end()).substr(0), std::ios::binary) << contents;
    }

    // Version data of a vault file's latest version: its comment and version number.
    std::pair<long, std::wstring> LatestVersion(const std::wstring &path)
    {
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &file)) << std::string(path.begin(), path.end());
        if (!file)
            return {0, L"<missing>"};
        CComPtr<IDispatch> readerObject;
        file->OpenCardReader(nullptr, &readerObject);
        CComQIPtr<IZemCardReader> reader(readerObject);
        long folderId = 0;
        folder->FolderId(&folderId);
        SAFEARRAY *variables = nullptr, *configurations = nullptr;
        VersionDataRecord data = {};
        EXPECT_EQ(S_OK, reader->ReadVersionData(CComVariant(0L), folderId, &variables, &configurations, &data));
        std::pair<long, std::wstring> result(data.mlVersion, data.mbsComment ? data.mbsComment : L"");
        SafeArrayDestroy(variables);
        SafeArrayDestroy(configurations);
        ClearVersionData(data);
        VARIANT_BOOL checkedOut = VARIANT_TRUE;
        file->IsCheckedOut(&checkedOut);
        EXPECT_EQ(VARIANT_FALSE, checkedOut);
        return result;
    }

    // Writes a file at a path of any length, given in its long path form.
    void WriteLongPath(const std::wstring &longForm, const char *contents)
    {
        HANDLE file = CreateFileW(longForm.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, contents, static_cast<DWORD>(strlen(contents)), &written, nullptr);
        CloseHandle(file);
    }

    std::vector<long> References(const std::wstring &path)
    {
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &file);
        std::vector<long> ids;
        SAFEARRAY *refs = nullptr;
        if (!file || FAILED(file->FileReferences(CComVariant(0L), &refs)) || !refs)
            return ids;
        VaultIdPairRecord *data = nullptr;
        LONG upper = -1;
        SafeArrayGetUBound(refs, 1, &upper);
        SafeArrayAccessData(refs, reinterpret_cast<void **>(&data));
        for (LONG i = 0; i <= upper; ++i)
            ids.push_back(data[i].mlFileID);
        SafeArrayUnaccessData(refs);
        SafeArrayDestroy(refs);
        return ids;
    }

    long FileIdOf(const std::wstring &path)
    {
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        long id = 0;
        if (mVault->LookUpFileByPath(CComBSTR(path.c_str()), &folder, &file) == S_OK)
            file->FileId(&id);
        return id;
    }
};
} // namespace

TEST_F(ZemManagerOutputPassTest, AWholePassFetchesAddsReferencesCardsAndChecksIn)
{
    CComPtr<IZemTaskInstance> instance = LaunchTask({
        {L"__type", _variant_t(1L)},
        {L"RefToSource", _variant_t(true)},
        {L"FileCardData", _variant_t(L"SourcePath;1;\nSourceVersion;5;\nNote;8;made;by the task\n"
                                     L"Description;100;Description\n")},
    });
    ASSERT_TRUE(instance);
    const wchar_t *const sources[] = {L"Parts\\bracket.kdxprt", L"Parts\\Brackets\\plate.kdxprt",
                                      L"Drawings\\bracket.kdxdrw"};
    for (const wchar_t *source : sources) {
        SetFileAttributesW(Local(source).c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(DeleteFileW(Local(source).c_str()));
    }
    SAFEARRAY *selection = Selection({SampleItem(sources[0], 0, L"Default"), SampleItem(sources[1]), SampleItem(sources[2])});

    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 0, false));
    ZemManager::FileList files;
    try {
        manager.mvGetFiles(mVault, instance, selection, files, true);
    } catch (const _com_error &error) {
        ADD_FAILURE() << "raised " << std::hex << error.Error();
    }
    SafeArrayDestroy(selection);
    EXPECT_EQ(1u, manager.mlGetTaskTypeValue());
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ("v2 of bracket", ReadLocal(Local(sources[0])));
    EXPECT_EQ("v1 of Drawings\\bracket.kdxdrw", ReadLocal(Local(sources[2])));
    const long listed[] = {2, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i], files[i]->listedVersion) << i;
        EXPECT_TRUE(files[i]->nativeCad) << i;
    }

    // The CAD application saves PDFs next to a new folder of the vault: two configurations of
    // the bracket, one of the plate and one sheet of the drawing.
    const struct { size_t source; const wchar_t *output; const wchar_t *label; } outputs[] = {
        {0, L"PDF\\bracket_Default.pdf", L"Default"},
        {0, L"PDF\\bracket_Long.pdf", L"Long"},
        {1, L"PDF\\Plates\\plate.pdf", L"Default"},
        {2, L"PDF\\bracket_drawing.pdf", L"Sheet1"},
    };
    for (const auto &output : outputs) {
        manager.mvSetCurrentFile(files[output.source]);
        manager.mvEnsureVaultFolder(Local(output.output).c_str());
        manager.mvRecordOutputFile(Local(output.output).c_str(), output.label);
        CreateDirectoryW(Local(L"PDF\\Plates").c_str(), nullptr);
        WriteOutput(Local(output.output), "pdf");
    }
    ASSERT_EQ(4u, manager.mvGetOutputs().size());

    RecordingLog log;
    EXPECT_EQ(S_OK, manager.mlAddOutputFilesToVault(mVault, instance, log));
    EXPECT_TRUE(log.entries.empty());

    const std::wstring expectedDescription[] = {L"Bracket", L"Long bracket", L"Plate", L"Bracket drawing"};
    const long expectedVersion[] = {2, 2, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        std::wstring path = Local(outputs[i].output);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        auto version = LatestVersion(path);
        EXPECT_EQ(1, version.first);
        EXPECT_EQ(L"KADRIX Task Add-in", version.second);
        long source = files[outputs[i].source]->fileId;
        EXPECT_EQ(std::vector<long>{source}, References(path));
        long id = FileIdOf(path);
        EXPECT_EQ(Local(sources[outputs[i].source]), text(CardValue(id, L"SourcePath", L"@")));
        EXPECT_EQ(CComVariant(expectedVersion[i]), CardValue(id, L"SourceVersion", L"@"));
        EXPECT_EQ(L"made;by the task", text(CardValue(id, L"Note", L"@")));
        EXPECT_EQ(expectedDescription[i], text(CardValue(id, L"Description", L"@")));
        EXPECT_TRUE(manager.mvGetOutputs()[i].checkedOut);
    }
    EXPECT_EQ(L"B", std::wstring(files[0]->revision.GetString()));
    EXPECT_EQ(L"In Work", std::wstring(files[0]->workflowState.GetString()));
}

TEST_F(ZemManagerOutputPassTest, ReferencesOnlyWhenTheTaskAsksForThem)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
    const struct { std::vector<std::pair<std::wstring, _variant_t>> values; size_t utilities; } cases[] = {
        {{}, 0},
        {{{L"RefToSource", _variant_t(false)}}, 0},
        {{{L"RefToSource", _variant_t(0L)}}, 0},
        {{{L"RefToSource", _variant_t(-1L)}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CComPtr<IZemTaskInstance> instance = LaunchTask(c.values);
        mTesting->ClearCallLog();
        EXPECT_EQ(S_OK, manager.mlAddSourceReferences(instance));
        EXPECT_EQ(c.utilities, CountCalls(L"OpenUtility"));
        // Nothing checked out: the references are prepared, and with nothing to do not committed.
        EXPECT_EQ(c.utilities, CountCalls(L"PrepareReferences"));
        EXPECT_EQ(0u, CountCalls(L"CommitReferences"));
    }
}

TEST_F(ZemManagerOutputPassTest, TheLogFileIsCheckedInOnItsOwn)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
    std::wstring log = WriteLocal(L"Logs\\task.log", "first run");
    mTesting->ClearCallLog();
    EXPECT_EQ(S_OK, manager.mlCheckInFile(log.c_str()));
    EXPECT_EQ(1u, CountCalls(L"QueueLocalFile"));
    auto version = LatestVersion(log);
    EXPECT_EQ(1, version.first);
    EXPECT_EQ(L"KADRIX Task Add-in", version.second);

    // The next run checks its log out first and in again, without an add; a failed check-in still
    // leaves the record.
    EXPECT_TRUE(manager.mbCheckOutLocalFile(log.c_str()));
    VARIANT_BOOL checkedOut = VARIANT_FALSE;
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(log.c_str()), &folder, &file));
    ASSERT_EQ(S_OK, file->IsCheckedOut(&checkedOut));
    EXPECT_EQ(VARIANT_TRUE, checkedOut);
    WriteLocal(L"Logs\\task.log", "second run");
    mTesting->ClearCallLog();
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
    EXPECT_EQ(E_ZEM_IO_ERROR, manager.mlCheckInFile(log.c_str()));
    EXPECT_EQ(0u, CountCalls(L"QueueLocalFile"));
    ASSERT_EQ(2u, manager.mvGetOutputs().size());
    EXPECT_TRUE(manager.mvGetOutputs()[1].separate);
    EXPECT_EQ(S_OK, manager.mlCheckInFile(log.c_str()));
    EXPECT_EQ(2, LatestVersion(log).first);
    EXPECT_EQ(S_FALSE, manager.mlCheckInFile(Local(L"Logs\\missing.log").c_str()));
    EXPECT_EQ(3u, manager.mvGetOutputs().size());
}

TEST_F(ZemManagerOutputPassTest, ALogFileTheVaultDoesNotAddIsNotCheckedIn)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
    long user = 0;
    ASSERT_EQ(S_OK, mVault->QueryLoggedInUserId(&user));
    long folderId = 0;
    ASSERT_EQ(S_OK, Folder(L"Logs")->FolderId(&folderId));
    ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(folderId, user, ZemPerm_Write));
    std::wstring log = WriteLocal(L"Logs\\task.log", "log");
    mTesting->ClearCallLog();
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, manager.mlCheckInFile(log.c_str()));
    EXPECT_EQ(0u, CountCalls(L"CommitCheckIn"));
    EXPECT_TRUE(manager.mvGetOutputs().empty());
}

TEST_F(ZemManagerOutputPassTest, RecordStatesAcrossThePass)
{
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(3L)}});
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 3, false));
    const std::wstring plate = Sample(L"Parts\\Brackets\\plate.kdxprt").path;
    const std::wstring pin = Sample(L"Parts\\Brackets\\Small\\pin.x_t").path;
    const std::wstring outside = mRoot + L"-outside.pdf";
    manager.mvRecordOutputFile(plate.c_str(), L"");                              // rewritten below
    manager.mvRecordOutputFile(pin.c_str(), L"");                                // left as it is
    manager.mvRecordOutputFile(Local(L"Out\\never.pdf").c_str(), L"");           // never written
    manager.mvRecordOutputFile(outside.c_str(), L"");                            // outside the root
    manager.mvRecordOutputFile(Local(L"Out\\taken.pdf").c_str(), L"");           // its name taken meanwhile
    WriteLocal(L"Parts\\Brackets\\plate.kdxprt", "plate, converted");
    std::ofstream(std::string(outside.begin(), outside.end())) << "pdf";
    CComPtr<IZemFile> taken = AddFile(L"Out\\taken.pdf", "pdf", false);
    ASSERT_TRUE(taken);

    RecordingLog log;
    // The taken name belongs to whoever added it meanwhile: skipped, and left as its holder has it.
    // The output is not the run's in the vault: the pass has failed.
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, manager.mlAddOutputFilesToVault(mVault, instance, log));
    std::vector<RecordingLog::Entry> expected = {
        {E_ZEM_NAME_ALREADY_EXISTS,
         L"'" + Local(L"Out\\taken.pdf")
             + L"' was added to the vault by another run meanwhile and was skipped; what is at its path was left there."}};
    EXPECT_EQ(expected, log.entries);
    const auto &outputs = manager.mvGetOutputs();
    const bool checkedOut[] = {true, true, false, false, false};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(checkedOut[i], outputs[i].checkedOut) << i;
    EXPECT_EQ(0u, outputs[4].fileId);
    EXPECT_EQ(2, LatestVersion(plate).first);
    EXPECT_EQ(1, LatestVersion(pin).first);
    VARIANT_BOOL takenCheckedOut = VARIANT_FALSE;
    ASSERT_EQ(S_OK, taken->IsCheckedOut(&takenCheckedOut));
    EXPECT_EQ(VARIANT_TRUE, takenCheckedOut);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Local(L"Out\\taken.pdf").c_str()));
    CComPtr<IZemFolder> folder;
    CComPtr<IZemFile> file;
    EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(Local(L"Out\\never.pdf").c_str()), &folder, &file));
    DeleteFileW(outside.c_str());
}

// Two runs of one task at once: a name the other run added after this one recorded it is the
// other's. This run checks in what it added itself, also when the references fail.
TEST_F(ZemManagerOutputPassTest, ARunChecksInWhatItAddedAndLeavesAnotherRunsOutputs)
{
    struct Case
    {
        const char *name;
        const wchar_t *failing; // a vault call of the reference step that fails, or none
        HRESULT failure;
    } cases[] = {{"references made", nullptr, S_OK},
                 {"references fail", L"PrepareReferences", E_ZEM_IO_ERROR}};
    const SampleFile &source = Sample(L"Parts\\bracket.kdxprt");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}, {L"RefToSource", _variant_t(true)}});
        ZemManager manager;
        ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
        auto owner = std::make_shared<ZemManager::File>();
        owner->path = source.path.c_str();
        owner->fileId = static_cast<unsigned long>(source.fileId);
        owner->folderId = static_cast<unsigned long>(source.folderId);
        manager.mvSetCurrentFile(owner);
        std::wstring folder = std::wstring(L"Race\\") + std::wstring(c.name, c.name + strlen(c.name));
        std::wstring mine = Local(folder + L"\\mine.pdf"), theirs = Local(folder + L"\\theirs.pdf");
        manager.mvRecordOutputFile(mine.c_str(), L"Default");
        manager.mvRecordOutputFile(theirs.c_str(), L"Default");
        // The other run adds and checks in the same name before this run adds its outputs.
        ASSERT_TRUE(AddFile(folder + L"\\theirs.pdf", "their pdf"));
        WriteLocal(folder + L"\\mine.pdf", "my pdf");
        if (c.failing) {
            ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(c.failing), c.failure, 1));
        }
        RecordingLog log;
        // The output whose name the other run took is not in the vault as this run's: the pass
        // fails with that, the first of its failures.
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, manager.mlAddOutputFilesToVault(mVault, instance, log));
        EXPECT_EQ(1, LatestVersion(mine).first);
        EXPECT_EQ(1, LatestVersion(theirs).first);
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, log.entries[0].hr);
        EXPECT_EQ(c.failing ? 2u : 1u, log.entries.size());
        if (c.failing && log.entries.size() > 1) {
            EXPECT_EQ(L"Error creating references from source to destination file.", log.entries[1].text);
        }
    }
}

// An output too long for the vault's path calls is never recorded, but it is removed as the
// other outputs the vault did not take, when it lies below the vault root.
TEST_F(ZemManagerOutputPassTest, AnOutputTooLongForTheVaultIsRemovedBelowTheRoot)
{
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(3L)}});
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 3, false));
    struct Case
    {
        const char *name;
        std::wstring folder;
        bool removed;
    } cases[] = {{"below the root", mRoot + L"\\" + std::wstring(250, L'x'), true},
                 {"outside the root", mRoot + L"-outside\\" + std::wstring(250, L'y'), false}};
    CreateDirectoryW((mRoot + L"-outside").c_str(), nullptr);
    for (const Case &c : cases)
    {
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + c.folder).c_str(), nullptr)) << c.name;
        std::wstring path = c.folder + L"\\out.pdf";
        manager.mvRecordOutputFile(path.c_str(), L"");
        // The application writes the output.
        WriteLongPath(L"\\\\?\\" + path, "");
    }
    RecordingLog log;
    EXPECT_EQ(E_ZEM_PATH_TOO_LONG, manager.mlAddOutputFilesToVault(mVault, instance, log));
    EXPECT_TRUE(manager.mvGetOutputs().empty());
    for (const Case &c : cases)
    {
        std::wstring longForm = L"\\\\?\\" + c.folder + L"\\out.pdf";
        EXPECT_EQ(c.removed, GetFileAttributesW(longForm.c_str()) == INVALID_FILE_ATTRIBUTES) << c.name;
        DeleteFileW(longForm.c_str());
        RemoveDirectoryW((L"\\\\?\\" + c.folder).c_str());
    }
    RemoveDirectoryW((mRoot + L"-outside").c_str());
    std::wstring removed = L"Removed '" + cases[0].folder + L"\\out.pdf': it could not be added to the vault.";
    EXPECT_NE(log.entries.end(), std::find(log.entries.begin(), log.entries.end(), RecordingLog::Entry{E_ZEM_IO_ERROR, removed}));
}

namespace
{
// A log through which a person saves a file at a path (none when empty) while the vault refuses
// the run's add: the first entry logged is the refusal. keepSizeAndTime: the person's file has the run's size and
// last write, and only its bytes differ.
class SavingLog : public RecordingLog
{
public:
    SavingLog(const std::wstring &path, bool keepSizeAndTime) : m_path(path), m_keepSizeAndTime(keepSizeAndTime) {}
    void mvLogVaultError(HRESULT hr, const CString &text) override
    {
        if (entries.empty() && !m_path.empty())
            SaveTheirs();
        RecordingLog::mvLogVaultError(hr, text);
    }

private:
    void SaveTheirs()
    {
        WIN32_FILE_ATTRIBUTE_DATA before{};
        GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &before);
        HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        const char *theirs = m_keepSizeAndTime ? "PDF" : "their own pdf";
        DWORD written = 0;
        WriteFile(file, theirs, static_cast<DWORD>(strlen(theirs)), &written, nullptr);
        if (m_keepSizeAndTime)
            SetFileTime(file, nullptr, nullptr, &before.ftLastWriteTime);
        CloseHandle(file);
    }

    std::wstring m_path;
    bool m_keepSizeAndTime;
};
} // namespace

// An output the vault refused goes only while it is the copy the run wrote: a person's file saved
// at its path meanwhile stays, even with the run's size and last write, and the log names it.
TEST_F(ZemManagerOutputPassTest, AnOutputNotAddedIsRemovedOnlyWhileItIsTheCopyTheRunWrote)
{
    const struct
    {
        const wchar_t *name;
        bool saved;           // a person saves at the path during the pass
        bool keepSizeAndTime; // with the run's size and last write
    } cases[] = {{L"Out\\untouched.pdf", false, false}, {L"Out\\saved.pdf", true, false}, {L"Out\\same.pdf", true, true}};
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}});
    for (const auto &c : cases) {
        std::wstring path = Local(c.name);
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
        run.mvRecordOutputFile(path.c_str(), L"Default");
        WriteLocal(c.name, "pdf");
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_PERMISSION_DENIED, 1));
        SavingLog log(c.saved ? path : L"", c.keepSizeAndTime);
        EXPECT_EQ(E_ZEM_PERMISSION_DENIED, run.mlAddOutputFilesToVault(mVault, instance, log));
        std::vector<RecordingLog::Entry> expected = {
            {E_ZEM_PERMISSION_DENIED, L"Adding files to the vault. No permission to add files to the destination folder?"},
            {E_ZEM_IO_ERROR, c.saved ? L"'" + path + L"' was left: it could not be added to the vault, and nothing shows "
                                           L"that it is the file the run wrote."
                                     : L"Removed '" + path + L"': it could not be added to the vault."}};
        EXPECT_EQ(expected, log.entries);
        EXPECT_EQ(!c.saved ? "<missing>" : c.keepSizeAndTime ? "PDF" : "their own pdf", ReadLocal(path));
    }
}

// An output too long for the vault goes as the others the vault did not take: only while it is
// the copy the run wrote. A file at its path before the run stays, and so does one a person saved
// there after the application wrote it; the log names both, and a removal that fails.
TEST_F(ZemManagerOutputPassTest, AnOutputTooLongForTheVaultIsRemovedOnlyWhileItIsTheCopyTheRunWrote)
{
    const struct
    {
        const char *name;
        bool before; // a person's file is at the path before the run, and the application leaves it
        bool saved;  // a person saves at the path during the pass
        bool open;   // a program holds the written file open through the pass
    } cases[] = {{"written by the run", false, false, false},
                 {"there before the run", true, false, false},
                 {"saved after the application wrote it", false, true, false},
                 {"held open", false, false, true}};
    std::wstring folder = mRoot + L"\\" + std::wstring(250, L'z'), path = folder + L"\\out.pdf";
    std::wstring longForm = L"\\\\?\\" + path, beside = Local(L"Out\\beside.pdf");
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            WriteLongPath(longForm, "their own pdf");
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
        run.mvRecordOutputFile(path.c_str(), L"Default");
        // An output the vault refuses to add: its log line is where a person saves.
        run.mvRecordOutputFile(beside.c_str(), L"Default");
        if (!c.before)
            WriteLongPath(longForm, "PDF");
        WriteLocal(L"Out\\beside.pdf", "pdf");
        run.mvNoteWrittenOutputs();
        HANDLE open = c.open ? CreateFileW(longForm.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_PERMISSION_DENIED, 1));
        SavingLog log(c.saved ? longForm : L"", false);
        EXPECT_EQ(E_ZEM_PERMISSION_DENIED, run.mlAddOutputFilesToVault(mVault, instance, log));
        if (open != INVALID_HANDLE_VALUE)
            CloseHandle(open);
        bool left = c.before || c.saved;
        RecordingLog::Entry outcome{E_ZEM_IO_ERROR, L"Removed '" + path + L"': it could not be added to the vault."};
        if (left)
            outcome.text = L"'" + path + L"' was left: it could not be added to the vault, and nothing shows that it "
                                         L"is the file the run wrote.";
        else if (c.open)
            outcome = {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), L"Removing '" + path + L"'."};
        std::vector<RecordingLog::Entry> expected = {
            {E_ZEM_PERMISSION_DENIED, L"Adding files to the vault. No permission to add files to the destination folder?"},
            {E_ZEM_IO_ERROR, L"Removed '" + beside + L"': it could not be added to the vault."}, outcome};
        EXPECT_EQ(expected, log.entries);
        EXPECT_EQ(left ? "their own pdf" : c.open ? "PDF" : "<missing>", ReadLocal(longForm));
        DeleteFileW(longForm.c_str());
    }
    RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
}

// The proof that an output is the run's is taken once, after the application wrote it: a file a
// person saves at its path before the output pass is theirs: never offered to the vault as the
// run's output, it stays; the same for an output too long for the vault.
TEST_F(ZemManagerOutputPassTest, AFileSavedAtAnOutputsPathBeforeThePassIsLeft)
{
    std::wstring folder = mRoot + L"\\" + std::wstring(250, L'y'), longPath = folder + L"\\out.pdf";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    CreateDirectoryW(Local(L"Out").c_str(), nullptr);
    const struct
    {
        const char *name;
        std::wstring path, callPath;
        HRESULT result;
    } cases[] = {{"not offered to the vault", Local(L"Out\\saved.pdf"), Local(L"Out\\saved.pdf"), E_ZEM_IO_ERROR},
                 {"too long for the vault", longPath, L"\\\\?\\" + longPath, E_ZEM_PATH_TOO_LONG}};
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZemManager run;
        ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
        run.mvRecordOutputFile(c.path.c_str(), L"Default");
        WriteLongPath(c.callPath, "PDF");
        run.mvNoteWrittenOutputs();
        WriteLongPath(c.callPath, "their own pdf");
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_PERMISSION_DENIED, 1));
        RecordingLog log;
        EXPECT_EQ(c.result, run.mlAddOutputFilesToVault(mVault, instance, log));
        mTesting->FailOperation(CComBSTR(L"CommitAdd"), S_OK, 0);
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ((RecordingLog::Entry{E_ZEM_IO_ERROR, L"'" + c.path + L"' was left: it could not be added to the "
                                                       L"vault, and nothing shows that it is the file the run wrote."}),
                  log.entries.back());
        EXPECT_EQ("their own pdf", ReadLocal(c.callPath));
        DeleteFileW(c.callPath.c_str());
    }
    RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
}

// An output that two selected files save (a part and its drawing of one name) is the run's by its
// last save, its proof taken again after the macro that saved it: the pass removes it when the
// vault refuses it, as any output the run wrote.
TEST_F(ZemManagerOutputPassTest, AnOutputTwoFilesSaveIsRemovedByItsLastSave)
{
    CComPtr<IZemTaskInstance> instance = LaunchTask({{L"__type", _variant_t(1L)}});
    ZemManager run;
    ASSERT_EQ(S_OK, run.mlInit(mVault, 1, false));
    std::wstring path = Local(L"Out\\b-Default.pdf");
    for (const char *save : {"the part's pdf", "the drawing's pdf, longer"}) {
        run.mvRecordOutputFile(path.c_str(), L"Default");
        WriteLocal(L"Out\\b-Default.pdf", save);
        run.mvNoteWrittenOutputs();
    }
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_PERMISSION_DENIED, 1));
    RecordingLog log;
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, run.mlAddOutputFilesToVault(mVault, instance, log));
    std::vector<RecordingLog::Entry> expected = {
        {E_ZEM_PERMISSION_DENIED, L"Adding files to the vault. No permission to add files to the destination folder?"},
        {E_ZEM_IO_ERROR, L"Removed '" + path + L"': it could not be added to the vault."}};
    EXPECT_EQ(expected, log.entries);
    EXPECT_EQ("<missing>", ReadLocal(path));
}
