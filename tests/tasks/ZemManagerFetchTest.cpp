// Collecting the selected files and folders, and fetching them with one batch get.
#include "TaskVaultFixture.h"

namespace
{
class ZemManagerFetchTest : public TaskVaultTest
{
protected:
    // Runs the collecting step alone, since the last argument false leaves out the get, and
    // returns the paths below the vault root. The + 1 cuts the backslash after mRoot: with C:\V as
    // the root, C:\V\Parts\a.x gives Parts\a.x.
    std::vector<std::wstring> Collect(unsigned long taskType, const std::vector<SelectedItem> &items)
    {
        ZemManager manager;
        EXPECT_EQ(S_OK, manager.mlInit(mVault, taskType, false));
        CComPtr<IZemTaskInstance> instance = LaunchTask({});
        SAFEARRAY *selection = Selection(items);
        ZemManager::FileList files;
        manager.mvGetFiles(mVault, instance, selection, files, false);
        SafeArrayDestroy(selection);
        std::vector<std::wstring> relative;
        for (const auto &file : files)
            relative.push_back(std::wstring(file->path.GetString()).substr(mRoot.size() + 1));
        return relative;
    }

    // The get of a run on the selection, which it destroys; what the get raised, or S_OK.
    HRESULT Get(ZemManager &manager, SAFEARRAY *selection, ZemManager::FileList &files)
    {
        HRESULT raised = S_OK;
        try {
            manager.mvGetFiles(mVault, LaunchTask({}), selection, files, true);
        } catch (const _com_error &error) {
            raised = error.Error();
        }
        // Reached on both ways out, so the selection is freed also when the get throws; the caller
        // must not use it again.
        SafeArrayDestroy(selection);
        return raised;
    }
};
} // namespace

TEST_F(ZemManagerFetchTest, FolderWalkTable)
{
    SelectedItem parts{2, L"Parts"}, empty{2, L"Empty"}, missing{2, L"Nowhere"};
    // Creates Empty with a subfolder and no files, so the walk has to descend and still come back
    // with nothing.
    Folder(L"Empty\\Sub");
    const struct
    {
        // Type 1 leaves readme.txt out of the walk and type 3 keeps it. The row of four items with
        // an empty result covers a folder without files, a folder that does not exist, a file
        // without an extension and the kind 7, which is neither file nor folder.
        unsigned long type;
        std::vector<SelectedItem> items;
        std::vector<std::wstring> expected;
    } cases[] = {
        // Depth first, files before subfolders; a convert task leaves out what it cannot convert.
        {1, {parts}, {L"Parts\\bracket.kdxprt", L"Parts\\Brackets\\plate.kdxprt", L"Parts\\Brackets\\Small\\pin.x_t"}},
        {3, {parts},
         {L"Parts\\bracket.kdxprt", L"Parts\\Brackets\\plate.kdxprt", L"Parts\\Brackets\\readme.txt",
          L"Parts\\Brackets\\Small\\pin.x_t"}},
        // A file selected directly is taken whatever its type.
        {1, {SampleItem(L"Parts\\Brackets\\readme.txt")}, {L"Parts\\Brackets\\readme.txt"}},
        {1, {empty, missing, SelectedItem{1, L"Parts\\noextension"}, SelectedItem{7, L"Parts"}}, {}},
        {1, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(c.expected, Collect(c.type, c.items));
    }
}

TEST_F(ZemManagerFetchTest, TheGetTakesVersionsAndTheReferenceOption)
{
    // The referenced bracket part is fetched along with the assembly for SourceRefs 5 and for
    // __printer_refversiontype 0. SourceRefs 2, __printer_refversiontype 1 and an instance with
    // neither value fetch the assembly alone. The versions -3 and 0 give the same v1 as the
    // explicit 1.
    const struct
    {
        std::vector<std::pair<std::wstring, _variant_t>> values;
        long version;
        bool referencedFetched;
    } cases[] = {
        {{{L"SourceRefs", _variant_t(2L)}}, -3, false},
        {{{L"SourceRefs", _variant_t(5L)}}, 0, true},
        {{{L"__printer_refversiontype", _variant_t(0L)}}, 1, true},
        {{{L"__printer_refversiontype", _variant_t(1L)}}, 1, false},
        {{}, 1, false},
    };
    const SampleFile &bracket = Sample(L"Parts\\bracket.kdxprt");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        for (const wchar_t *file : {L"Assemblies\\frame.kdxasm", L"Parts\\bracket.kdxprt"}) {
            // DeleteFileW refuses a read-only file, so the attributes are reset first. With both
            // local copies gone, the contents read below have to come from this get.
            SetFileAttributesW(Local(file).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Local(file).c_str());
        }
        ZemManager manager;
        ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
        auto values = c.values;
        values.push_back({L"__type", _variant_t(1L)});
        CComPtr<IZemTaskInstance> instance = LaunchTask(values);
        SAFEARRAY *selection = Selection({SampleItem(L"Assemblies\\frame.kdxasm", c.version)});
        ZemManager::FileList files;
        manager.mvGetFiles(mVault, instance, selection, files, true);
        SafeArrayDestroy(selection);
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ("v1 of Assemblies\\frame.kdxasm", ReadLocal(Local(L"Assemblies\\frame.kdxasm")));
        EXPECT_EQ(c.referencedFetched ? "v2 of bracket" : "<missing>", ReadLocal(bracket.path));
        EXPECT_EQ(1, files[0]->listedVersion);
    }
}

TEST_F(ZemManagerFetchTest, TheFirstFailureOfTheGetIsRaisedAfterAllFiles)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 3, false));
    const SampleFile &plate = Sample(L"Parts\\Brackets\\plate.kdxprt");
    long user = 0;
    ASSERT_EQ(S_OK, mVault->QueryLoggedInUserId(&user));
    // Read is denied to the logged-in user itself, through the admin interface, so that the batch
    // get is refused at plate.kdxprt.
    ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(plate.folderId, user, ZemPerm_Read));
    SetFileAttributesW(Local(L"Drawings\\bracket.kdxdrw").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Local(L"Drawings\\bracket.kdxdrw").c_str());
    // The refused file comes first, so the fetch of bracket.kdxdrw, deleted above, proves that the
    // get went on past it.
    SAFEARRAY *selection = Selection({SampleItem(L"Parts\\Brackets\\plate.kdxprt"),
                                      SampleItem(L"Parts\\Brackets\\Small\\pin.x_t"),
                                      SampleItem(L"Drawings\\bracket.kdxdrw")});
    ZemManager::FileList files;
    EXPECT_EQ(E_ZEM_PERMISSION_DENIED, Get(manager, selection, files));
    EXPECT_EQ(3u, files.size());
    // The files after the failing one were still fetched.
    EXPECT_EQ("v1 of Drawings\\bracket.kdxdrw", ReadLocal(Local(L"Drawings\\bracket.kdxdrw")));
}

TEST_F(ZemManagerFetchTest, ANullSelectionStillRunsTheGetOnNoFiles)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 0, false));
    mTesting->ClearCallLog();
    ZemManager::FileList files;
    manager.mvGetFiles(mVault, LaunchTask({{L"__type", _variant_t(2L)}}), nullptr, files, true);
    EXPECT_TRUE(files.empty());
    // The manager was set up with type 0; the 2 comes from the __type of the instance during
    // mvGetFiles.
    EXPECT_EQ(2u, manager.mlGetTaskTypeValue());
    auto calls = CallLog();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"RunGet"));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"CreateList"));
}

TEST_F(ZemManagerFetchTest, ARecordTheListingDoesNotReturnKeepsItsVersion)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 1, false));
    std::vector<ZemManager::File> records(2);
    records[0].path = Sample(L"Parts\\bracket.kdxprt").path.c_str();
    records[0].fileId = Sample(L"Parts\\bracket.kdxprt").fileId;
    records[1].path = Sample(L"Parts\\Brackets\\plate.kdxprt").path.c_str();
    records[1].fileId = 999;
    // A record without a match is no failure: the call returns S_OK and listedVersion stays at -1,
    // while the bracket gets its 2.
    EXPECT_EQ(S_OK, manager.mlListFiles(records));
    EXPECT_EQ(2, records[0].listedVersion);
    EXPECT_EQ(-1, records[1].listedVersion);
}

// A selected file renamed or removed in the vault after the launch: the others are fetched, the
// missing one is named in the run's log and left out, and the output pass then reports the gap.
// When nothing would be left, the get fails as a whole.
TEST_F(ZemManagerFetchTest, ASelectedFileTheVaultNoLongerHasIsLoggedAndLeftOut)
{
    const struct
    {
        const char *name;
        const wchar_t *missing;
        bool removed; // else renamed
        const wchar_t *other; // selected beside it, or none
    } cases[] = {{"renamed", L"Parts\\Brackets\\plate.kdxprt", false, L"Parts\\Brackets\\Small\\pin.x_t"},
                 {"removed", L"Parts\\Brackets\\readme.txt", true, L"Parts\\Brackets\\Small\\pin.x_t"},
                 {"the only file, removed", L"Drawings\\bracket.kdxdrw", true, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SampleFile &missing = Sample(c.missing);
        // The items are built before the vault is changed, so the selection still carries the old
        // path and id.
        std::vector<SelectedItem> items = {SampleItem(c.missing)};
        if (c.other)
            items.push_back(SampleItem(c.other));
        SAFEARRAY *selection = Selection(items);
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(missing.path.c_str()), &folder, &file));
        if (c.removed) {
            ASSERT_EQ(S_OK, folder->RemoveFileFromFolder(0, missing.fileId, TRUE));
        } else {
            ASSERT_EQ(S_OK, file->RenameFile(0, CComBSTR(L"renamed.kdxprt"), 0));
        }
        ZemManager manager;
        ASSERT_EQ(S_OK, manager.mlInit(mVault, 3, false));
        RecordingLog log;
        // The manager gets a plain pointer, so the log has to exist for as long as the get may
        // write to it.
        manager.mvSetLog(&log);
        ZemManager::FileList files;
        HRESULT raised = Get(manager, selection, files);
        // With nothing else selected, the failure reaches the caller as the raised code and no
        // line is logged; the file stays in the list. The output pass is not run for this row.
        if (!c.other) {
            EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, raised);
            EXPECT_EQ(1u, files.size());
            EXPECT_TRUE(log.entries.empty());
            continue;
        }
        std::vector<RecordingLog::Entry> expected = {
            {E_ZEM_FILE_NOT_FOUND, L"The file '" + missing.path + L"' was not found in the vault and was skipped."}};
        EXPECT_EQ(expected, log.entries);
        EXPECT_EQ(S_OK, raised);
        ASSERT_EQ(1u, files.size());
        EXPECT_STREQ(Local(c.other).c_str(), files[0]->path.GetString());
        EXPECT_EQ(1, files[0]->listedVersion);
        // Nothing else goes wrong, yet the run is not whole.
        RecordingLog passLog;
        // The same manager has to run the pass, because it holds the code of the skipped file. No
        // output was recorded, so that code is the sole reason for the result, and it is not
        // logged a second time.
        EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, manager.mlAddOutputFilesToVault(mVault, LaunchTask({}), passLog));
        EXPECT_TRUE(passLog.entries.empty());
    }
}

// Entries no application could open are left out with a line in the run's log each, and the
// output pass then reports the gap; the file beside them is fetched.
TEST_F(ZemManagerFetchTest, ASelectedFileWithoutAPathOrAnExtensionIsLoggedAndLeftOut)
{
    ZemManager manager;
    ASSERT_EQ(S_OK, manager.mlInit(mVault, 3, false));
    RecordingLog log;
    manager.mvSetLog(&log);
    SAFEARRAY *selection = Selection({SelectedItem{1, L"Parts\\noextension"}, SelectedItem{1, L"null path"},
                                      SelectedItem{1, L"empty path"}, SampleItem(L"Parts\\Brackets\\Small\\pin.x_t")});
    // Selection gives each item a path, so the null and the empty path are put into the records by
    // hand.
    ZemCmdEntry *data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(selection, reinterpret_cast<void **>(&data)));
    // The old string is freed before the pointer is replaced; the array frees what its fields hold
    // when it is destroyed.
    SysFreeString(data[1].mbsPath);
    data[1].mbsPath = nullptr;
    SysFreeString(data[2].mbsPath);
    data[2].mbsPath = SysAllocString(L"");
    // Ends the lock of SafeArrayAccessData; a locked array cannot be destroyed, and Get destroys
    // this one.
    SafeArrayUnaccessData(selection);
    ZemManager::FileList files;
    EXPECT_EQ(S_OK, Get(manager, selection, files));
    // The lines follow the order of the selection, and a null path reads the same as an empty one.
    std::vector<RecordingLog::Entry> expected = {
        {E_ZEM_INVALID_TYPE, L"The file '" + Local(L"Parts\\noextension") + L"' has no extension and was skipped."},
        {E_ZEM_INVALID_NAME, L"A selected file has no path and was skipped."},
        {E_ZEM_INVALID_NAME, L"A selected file has no path and was skipped."}};
    EXPECT_EQ(expected, log.entries);
    ASSERT_EQ(1u, files.size());
    EXPECT_STREQ(Local(L"Parts\\Brackets\\Small\\pin.x_t").c_str(), files[0]->path.GetString());
    RecordingLog passLog;
    // Three files were skipped with two different codes; the pass returns the first,
    // E_ZEM_INVALID_TYPE from noextension.
    EXPECT_EQ(E_ZEM_INVALID_TYPE, manager.mlAddOutputFilesToVault(mVault, LaunchTask({}), passLog));
}
