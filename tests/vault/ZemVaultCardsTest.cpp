// Card variables and values: the variable manager's walk, the batch value updater, the card
// reader, and the batch utilities that add, check in, reference, get and list files.
#include "VaultFixture.h"
#include <functional>

namespace {

// A check-in callback that answers like the task add-in's: go on for codes 3 and 5.
class UnlockCallback : public IZemUnlockOpCallback
{
public:
    // One entry per call in order of arrival, a tag and a number such as "B 12", so a test can
    // compare the whole conversation at once.
    std::vector<std::wstring> calls;
    // Runs at each call, after it is noted.
    std::function<void()> onCall;
    STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
    {
        // The comma expression clears the output pointer before the error is returned, as COM
        // requires of a failed QueryInterface.
        if (riid != IID_IUnknown && riid != __uuidof(IZemUnlockOpCallback))
            return *ppv = nullptr, E_NOINTERFACE;
        *ppv = this;
        // No reference is counted, because the object lives on the test's stack and ends with its
        // scope.
        return S_OK;
    }
    // The counts are constants and nothing deletes the object, so whoever receives it must be done
    // with it before the test returns.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(UnlockOpNotifyA)(long n) override { return Note(L"A", n); }
    STDMETHOD(UnlockOpNotifyB)(long id) override { return Note(L"B", id); }
    STDMETHOD(UnlockOpNotifyC)(long id) override { return Note(L"C", id); }
    STDMETHOD(UnlockOpNotifyD)(long id) override { return Note(L"D", id); }
    // The answer is written before Note runs the hook. Other codes get -1, as code 1 does in the
    // last test.
    STDMETHOD(UnlockOpMessage)(long code, long, long, BSTR, HRESULT, long *answer) override
    {
        *answer = code == 3 || code == 5 ? 0 : -1;
        return Note(L"Message", code);
    }

private:
    // The entry is stored before the hook runs, so the hook already finds its own call in the
    // list. The result is S_OK whatever the hook does.
    HRESULT Note(const wchar_t *what, long value)
    {
        calls.push_back(std::wstring(what) + L" " + std::to_wstring(value));
        if (onCall)
            onCall();
        return S_OK;
    }
};

class VaultCards : public VaultTest
{
protected:
    // Opens a vault utility by its kind and asks it for the interface the test wants. The checks
    // are EXPECTs because ASSERT cannot be used in a function that returns a value; on failure the
    // result is a null pointer and the test goes on.
    template <class Itf>
    CComPtr<Itf> Utility(long kind)
    {
        CComPtr<IUnknown> object;
        EXPECT_EQ(S_OK, mVault->OpenUtility(kind, &object));
        CComPtr<Itf> utility;
        if (object) {
            EXPECT_EQ(S_OK, object->QueryInterface(&utility));
        }
        return utility;
    }
    // Builds a one-dimensional record array of file and folder ids, which the caller has to
    // destroy. Plain copying is enough because a pair holds two numbers and owns nothing. The
    // record lookup needs the type library to be registered.
    SAFEARRAY *Pairs(std::initializer_list<VaultIdPairRecord> pairs)
    {
        IRecordInfo *info = nullptr;
        GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, __uuidof(VaultIdPairRecord), &info);
        SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, static_cast<ULONG>(pairs.size()), info);
        info->Release();
        VaultIdPairRecord *data = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void **>(&data));
        std::copy(pairs.begin(), pairs.end(), data);
        SafeArrayUnaccessData(array);
        return array;
    }
    long IdOf(IZemFile *file)
    {
        long id = 0;
        file->FileId(&id);
        return id;
    }
};

TEST_F(VaultCards, VariableManagerWalksTheVariables)
{
    long first = 0, second = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Description"), CardVar_Text, 0, &first));
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Weight"), CardVar_Float, CardVarFlag_UpdateWithoutCheckOut, &second));
    // Starts at -1 so that the 0 checked below must have been written by the failing call.
    long duplicate = -1;
    // The type and flags differ from the first Weight, so the name alone makes the clash.
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, mAdmin->CreateVariable(CComBSTR(L"Weight"), CardVar_Text, 0, &duplicate));
    EXPECT_EQ(0, duplicate);
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_VariableManager, &utility));
    CComPtr<IZemVariableManager> manager;
    ASSERT_EQ(S_OK, utility->QueryInterface(&manager));
    CComPtr<IZemPosition> position;
    ASSERT_EQ(S_OK, manager->FirstVariablePosition(&position));
    std::vector<std::wstring> names;
    // S_FALSE means the position still points at a variable. NextVariable moves the position on,
    // and without that step the loop would not end.
    while (position->PositionIsNull(nullptr) == S_FALSE) {
        CComPtr<IZemVariable> variable;
        ASSERT_EQ(S_OK, manager->NextVariable(position, &variable));
        CComBSTR name;
        variable->VariableName(&name);
        names.push_back(name.m_str);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Description", L"Weight"}), names);
    CComPtr<IZemVariable> found;
    ASSERT_EQ(S_OK, manager->FindVariable(CComVariant(L"Weight"), &found));
    long type = 0, flags = 0, id = 0;
    found->VariableType(&type);
    found->VariableFlags(&flags);
    found->VariableId(&id);
    EXPECT_EQ(CardVar_Float, type);
    EXPECT_EQ(CardVarFlag_UpdateWithoutCheckOut, flags);
    EXPECT_EQ(second, id);
    // CComPtr's address operator asserts in debug builds that the pointer is empty, so it is
    // released before it is used as an output again.
    found.Release();
    // Names are matched with their case. A miss is S_FALSE, which SUCCEEDED accepts, so callers
    // have to compare with S_OK or look at the pointer.
    EXPECT_EQ(S_FALSE, manager->FindVariable(CComVariant(L"weight"), &found));
    EXPECT_EQ(nullptr, found.p);
}

TEST_F(VaultCards, ValuesOfACheckedOutFileWaitForTheCheckIn)
{
    long description = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Description"), CardVar_Text, 0, &description));
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one", false);  // checked out since the add
    auto updater = Utility<IZemBatchValueUpdater>(ZemUtil_BatchValueUpdater);
    // Queues the value; the write comes with CommitValues. An unknown variable id is already
    // refused here, while a missing checkout is reported by the commit, as the end of this test
    // shows.
    ASSERT_EQ(S_OK, updater->SetFileValue(IdOf(file), description, CComVariant(L"Bracket"), nullptr, 1));
    EXPECT_EQ(E_ZEM_VARIABLE_NOT_FOUND, updater->SetFileValue(IdOf(file), description + 99, CComVariant(L"x"), nullptr, 1));
    SAFEARRAY *errors = nullptr;
    ASSERT_EQ(S_OK, updater->CommitValues(&errors, 0));
    // Success still hands back an array, an empty one, and the caller has to destroy it.
    EXPECT_EQ(0u, errors->rgsabound[0].cElements);
    SafeArrayDestroy(errors);

    CComPtr<IDispatch> object;
    ASSERT_EQ(S_OK, file->OpenCardReader(nullptr, &object));
    CComPtr<IZemCardReader2> reader;
    ASSERT_EQ(S_OK, object->QueryInterface(&reader));
    CComVariant text;
    VARIANT_BOOL found = VARIANT_FALSE;
    // The user who holds the checkout reads the committed value before any check-in.
    EXPECT_EQ(S_OK, reader->ReadCardValueText(CComBSTR(L"Description"), CComBSTR(L"@"), 0, &text, &found));
    EXPECT_STREQ(L"Bracket", text.bstrVal);
    ASSERT_EQ(S_OK, file->CheckInFile(0, nullptr, 0, 0));

    // Another user reads the value of the checked-in version.
    long other = 0;
    mAdmin->CreateUser(CComBSTR(L"Other"), &other);
    // The reader was opened under the first user and is used again after the switch, so the read
    // below goes through an existing object.
    ASSERT_EQ(S_OK, mTesting->SetLoggedInUser(CComBSTR(L"Other")));
    SAFEARRAY *variables = nullptr, *configurations = nullptr;
    VersionDataRecord data = {};
    // The call is given 0 and reports version 1, the one the check-in above made.
    ASSERT_EQ(S_OK, reader->ReadVersionData(CComVariant(0L), 0, &variables, &configurations, &data));
    EXPECT_EQ(1, data.mlVersion);
    ASSERT_EQ(1u, variables->rgsabound[0].cElements);
    VARIANT *items = nullptr;
    SafeArrayAccessData(variables, reinterpret_cast<void **>(&items));
    ASSERT_EQ(VT_DISPATCH, items[0].vt);
    CComPtr<IZemCardVariable> variable;
    // QueryInterface takes a reference of its own, so the variable stays usable after the array
    // that held it is destroyed.
    ASSERT_EQ(S_OK, items[0].pdispVal->QueryInterface(&variable));
    SafeArrayUnaccessData(variables);
    CComVariant value;
    EXPECT_EQ(S_OK, variable->VariableValue(CComBSTR(L"@"), &value));
    EXPECT_STREQ(L"Bracket", value.bstrVal);
    // Frees the first string, which the next call would otherwise overwrite without releasing it.
    value.Clear();
    // A configuration without a value gives S_FALSE and an empty variant, not an error.
    EXPECT_EQ(S_FALSE, variable->VariableValue(CComBSTR(L"Default"), &value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    SafeArrayDestroy(variables);
    SafeArrayDestroy(configurations);
    ClearVersionData(data);

    // Folders keep values of their own.
    long folderId = 0;
    CComPtr<IZemFolder> root = Folder(L"");
    root->FolderId(&folderId);
    CComVariant folderValue;
    // The S_FALSE before the commit shows that the S_OK after it comes from the queued value.
    EXPECT_EQ(S_FALSE, root->FolderVariableValue(description, &folderValue));
    // No checkout comes before this: the folder takes its value straight from the commit.
    ASSERT_EQ(S_OK, updater->SetFolderValue(folderId, description, CComVariant(L"Root"), 2));
    ASSERT_EQ(S_OK, updater->CommitValues(&errors, 0));
    SafeArrayDestroy(errors);
    EXPECT_EQ(S_OK, root->FolderVariableValue(description, &folderValue));
    EXPECT_STREQ(L"Root", folderValue.bstrVal);

    // A file nobody has checked out takes no value, unless the variable allows it.
    ASSERT_EQ(S_OK, updater->SetFileValue(IdOf(file), description, CComVariant(L"Other"), nullptr, 1));
    // The commit returns S_OK although its one value is refused. Callers learn of the failure from
    // the errors array alone.
    ASSERT_EQ(S_OK, updater->CommitValues(&errors, 0));
    // Exactly one error also shows that earlier commits emptied the queue: "Bracket", had it
    // stayed queued, would be refused now as well.
    ASSERT_EQ(1u, errors->rgsabound[0].cElements);
    BatchErrorRecord *error = nullptr;
    SafeArrayAccessData(errors, reinterpret_cast<void **>(&error));
    EXPECT_EQ(IdOf(file), error->mlObjectID);
    EXPECT_EQ(E_ZEM_FILE_NOT_LOCKED_BY_YOU, error->mhResult);
    SafeArrayUnaccessData(errors);
    SafeArrayDestroy(errors);
}

// A batch add takes its folders by whole steps below the root, through any spelling that reaches
// them: a folder beside the vault whose path merely begins with the root's text is not in it.
TEST_F(VaultCards, BatchAddTakesFoldersByWholeStepsBelowTheRoot)
{
    // The last step of the root's path, used to leave the root and come back beside it. With a
    // root of C:\Data\Vault it is "Vault", and the second row becomes C:\Data\Vault\..\Vault2\Sub,
    // which is C:\Data\Vault2\Sub.
    const std::wstring output = WriteLocal(L"Out\\a.pdf", "pdf"), name = mRoot.substr(mRoot.find_last_of(L'\\') + 1);
    const std::wstring z = ThroughDriveZ(mRoot);
    ASSERT_FALSE(z.empty());
    // The first two rows name the same folder outside the vault, directly and through "..". The
    // other two lie below the root, one spelled with the vault's usual path and one through drive
    // Z.
    const struct
    {
        const char *label;
        std::wstring folder;
        HRESULT queued;
        const wchar_t *added;  // below the root, or null
    } rows[] = {
        {"beside the vault", mRoot + L"2\\Sub", E_ZEM_FOLDER_NOT_FOUND, nullptr},
        {"beside the vault, through ..", mRoot + L"\\..\\" + name + L"2\\Sub", E_ZEM_FOLDER_NOT_FOUND, nullptr},
        {"below the root", mRoot + L"\\Sub", S_OK, L"Sub\\a.pdf"},
        {"through another drive letter", z + L"\\Zed", S_OK, L"Zed\\a.pdf"},
    };
    auto adder = Utility<IZemBatchAdd>(ZemUtil_BatchAdd);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        // The folder is judged when the file is queued, so a refused row never reaches the commit.
        EXPECT_EQ(row.queued, adder->QueueLocalFile(CComBSTR(output.c_str()), CComBSTR(row.folder.c_str()), 0, nullptr, 1));
    }
    SAFEARRAY *results = nullptr;
    long count = 0;
    ASSERT_EQ(S_OK, adder->CommitAdd(0, &results, 0, 0, &count));
    SafeArrayDestroy(results);
    // Two of the four rows were queued, and the refused ones leave no trace in the count.
    EXPECT_EQ(2, count);
    for (const auto &row : rows)
        if (row.added) {
            EXPECT_TRUE(Found(row.added)) << row.label;
        }
    CComPtr<IZemFolder> beside;
    // Guards against cutting the root's text off the front: "Vault2\Sub" would leave "2\Sub" and
    // so create a folder named 2 inside the vault. The next check makes sure that no folder
    // appeared beside it on disk either.
    EXPECT_EQ(S_FALSE, mVault->LookUpFolderByPath(CComBSTR((mRoot + L"\\2").c_str()), &beside));
    EXPECT_EQ(GetFileAttributesW((mRoot + L"2").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(VaultCards, BatchAddThenCheckInWithReferences)
{
    CComPtr<IZemFile> source = AddFile(L"Parts\\a.kdxprt", "part");
    std::wstring output = WriteLocal(L"Out\\a.pdf", "pdf");
    auto adder = Utility<IZemBatchAdd>(ZemUtil_BatchAdd);
    ASSERT_EQ(S_OK, adder->QueueLocalFile(CComBSTR(output.c_str()), CComBSTR((mRoot + L"\\Out").c_str()), 0, nullptr, 1));
    // This file is already in the vault. Queuing accepts it, and the clash comes out at the commit
    // as the second result.
    ASSERT_EQ(S_OK, adder->QueueLocalFile(CComBSTR((mRoot + L"\\Parts\\a.kdxprt").c_str()),
                                          CComBSTR((mRoot + L"\\Parts").c_str()), 0, nullptr, 1));
    // A missing local file and a folder outside the vault are refused at once. Neither takes a
    // place in the results, so result[0] and result[1] are the two files queued above.
    EXPECT_EQ(E_ZEM_LOCAL_FILE_NOT_FOUND, adder->QueueLocalFile(CComBSTR((mRoot + L"\\none.pdf").c_str()),
                                                                CComBSTR(mRoot.c_str()), 0, nullptr, 1));
    EXPECT_EQ(E_ZEM_FOLDER_NOT_FOUND, adder->QueueLocalFile(CComBSTR(output.c_str()), CComBSTR(L"C:\\elsewhere"), 0, nullptr, 1));
    SAFEARRAY *results = nullptr;
    long count = 0;
    ASSERT_EQ(S_OK, adder->CommitAdd(0, &results, 0, 0, &count));
    // The count covers the entries handled, not the successes: it is 2 although the second one
    // failed. Each entry's mhResult tells how it went.
    EXPECT_EQ(2, count);
    BatchAddResultRecord *result = nullptr;
    SafeArrayAccessData(results, reinterpret_cast<void **>(&result));
    EXPECT_EQ(S_OK, result[0].mhResult);
    EXPECT_LT(1, result[0].mlFileID);
    EXPECT_STREQ(output.c_str(), result[0].mbsPath);
    EXPECT_EQ(E_ZEM_NAME_ALREADY_EXISTS, result[1].mhResult);
    EXPECT_EQ(0, result[1].mlFileID);
    // The ids are copied out while the array is still locked, because the record goes away with
    // the array.
    VaultIdPairRecord added = {result[0].mlFileID, result[0].mlFolderID};
    SafeArrayUnaccessData(results);
    SafeArrayDestroy(results);

    long sourceFolder = 0;
    source->FileFolderId(&sourceFolder);
    auto references = Utility<IZemBatchReferenceAdder>(ZemUtil_BatchReferenceAdder);
    SAFEARRAY *referenced = Pairs({{IdOf(source), sourceFolder}});
    // The PDF is the file that refers and the part is the one referred to. The array is passed by
    // address but stays the caller's to destroy.
    ASSERT_EQ(S_OK, references->AddReferencesToFile(added.mlFileID, &referenced));
    SafeArrayDestroy(referenced);
    VARIANT_BOOL work = VARIANT_FALSE;
    ASSERT_EQ(S_OK, references->PrepareReferences(0, &work));
    EXPECT_EQ(VARIANT_TRUE, work);
    ASSERT_EQ(S_OK, references->CommitReferences(&work));

    auto checkIn = Utility<IZemBatchCheckIn>(ZemUtil_BatchCheckIn);
    SAFEARRAY *files = Pairs({added});
    ASSERT_EQ(S_OK, checkIn->SetCheckInComment(CComBSTR(L"KADRIX Task Add-in")));
    ASSERT_EQ(S_OK, checkIn->AddFilesToCheckIn(mVault, &files));
    SafeArrayDestroy(files);
    // A commit without a preceding PrepareCheckIn is refused with E_UNEXPECTED, and the files
    // added so far stay in place for the prepare that follows.
    EXPECT_EQ(E_UNEXPECTED, checkIn->CommitCheckIn(0, nullptr));
    long ready = 0;
    ASSERT_EQ(S_OK, checkIn->PrepareCheckIn(0, 0x10001, 0, &ready));
    EXPECT_EQ(1, ready);
    UnlockCallback callback;
    ASSERT_EQ(S_OK, checkIn->CommitCheckIn(0, &callback));
    // The first number is the count of files in the batch. The PDF has not changed since it was
    // added, so code 3 is asked about it, and it ends in a C call with its id.
    EXPECT_EQ((std::vector<std::wstring>{L"A 1", L"Message 3", L"C " + std::to_wstring(added.mlFileID)}), callback.calls);

    CComPtr<IZemFile> pdf;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(output.c_str()), nullptr, &pdf));
    // Starts at -1 so that 0, meaning nobody holds the file, has to come from the call.
    long user = -1;
    pdf->CheckedOutByUser(&user);
    EXPECT_EQ(0, user);
    SAFEARRAY *refs = nullptr;
    ASSERT_EQ(S_OK, pdf->FileReferences(CComVariant(), &refs));
    ASSERT_EQ(1u, refs->rgsabound[0].cElements);
    VaultIdPairRecord *ref = nullptr;
    SafeArrayAccessData(refs, reinterpret_cast<void **>(&ref));
    EXPECT_EQ(IdOf(source), ref->mlFileID);
    EXPECT_EQ(sourceFolder, ref->mlFolderID);
    SafeArrayUnaccessData(refs);
    SafeArrayDestroy(refs);
}

TEST_F(VaultCards, ListingGivesRowsWithTheRequestedColumns)
{
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one");
    auto listing = Utility<IZemBatchListing2>(ZemUtil_BatchListing);
    ASSERT_EQ(S_OK, listing->AddFileToListEx(CComVariant((mRoot + L"\\a.kdxprt").c_str()), 0, 0, CComBSTR(L""), 1));
    EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, listing->AddFileToListEx(CComVariant((mRoot + L"\\b").c_str()), 0, 0, nullptr, 1));
    SAFEARRAY *columns = nullptr, *rows = nullptr;
    // One unknown name fails the whole request. The listing remains usable, and the next call on
    // it succeeds.
    EXPECT_EQ(E_INVALIDARG, listing->CreateListEx(CComBSTR(L"\n#ZemCol_Nothing"), 14, &columns, 0));
    // Each column name follows a line break, and the columns come back in the order they were
    // asked for.
    ASSERT_EQ(S_OK, listing->CreateListEx(CComBSTR(L"\n#ZemCol_Name\n#ZemCol_Path\n#ZemCol_AttachedVersion"), 14, &columns, 0));
    ASSERT_EQ(3u, columns->rgsabound[0].cElements);
    BatchListColumnRecord *column = nullptr;
    SafeArrayAccessData(columns, reinterpret_cast<void **>(&column));
    EXPECT_EQ(ZemCol_Name, column[0].mlColumnType);
    EXPECT_EQ(ZemCol_Path, column[1].mlColumnType);
    EXPECT_EQ(ZemCol_AttachedVersion, column[2].mlColumnType);
    SafeArrayUnaccessData(columns);
    SafeArrayDestroy(columns);
    ASSERT_EQ(S_OK, listing->GetListRows(&rows));
    ASSERT_EQ(1u, rows->rgsabound[0].cElements);
    BatchListRowRecord *row = nullptr;
    SafeArrayAccessData(rows, reinterpret_cast<void **>(&row));
    EXPECT_EQ(IdOf(file), row->mlFileID);
    EXPECT_EQ(1, row->mlVersion);
    // The texts stand in the same order as the columns, and numbers arrive as text too: the
    // version is the string "1".
    ASSERT_EQ(VT_ARRAY | VT_BSTR, row->mvColumnValues.vt);
    BSTR *texts = nullptr;
    SafeArrayAccessData(row->mvColumnValues.parray, reinterpret_cast<void **>(&texts));
    EXPECT_STREQ(L"a.kdxprt", texts[0]);
    EXPECT_STREQ((mRoot + L"\\a.kdxprt").c_str(), texts[1]);
    EXPECT_STREQ(L"1", texts[2]);
    // The inner array is unlocked before the outer one is destroyed, because clearing a row also
    // destroys the array inside its variant, and that fails on a locked array.
    SafeArrayUnaccessData(row->mvColumnValues.parray);
    SafeArrayUnaccessData(rows);
    SafeArrayDestroy(rows);
}

// The callback is asked about the unchanged files before the check-in's transaction and told the
// outcomes after it: a client that writes to the vault from any of its calls keeps its writes.
TEST_F(VaultCards, ACheckInCallbackThatWritesToTheVaultKeepsItsWrites)
{
    // Three files for three outcomes: this one gets new content after its first version, the
    // second is still checked out but untouched, and the third is not checked out at all.
    CComPtr<IZemFile> changed = AddFile(L"a.kdxprt", "one", false);
    CComPtr<IZemFile> unchanged = AddFile(L"b.kdxprt", "one", false);
    CComPtr<IZemFile> notMine = AddFile(L"c.kdxprt", "one");
    ASSERT_EQ(S_OK, changed->CheckInFile(0, CComBSTR(L"first"), 0, 0));
    ASSERT_EQ(S_OK, changed->CheckOutFile(0, 0, 0));
    WriteLocal(L"a.kdxprt", "two");
    long changedFolder = 0, unchangedFolder = 0, notMineFolder = 0;
    changed->FileFolderId(&changedFolder);
    unchanged->FileFolderId(&unchangedFolder);
    notMine->FileFolderId(&notMineFolder);
    auto checkIn = Utility<IZemBatchCheckIn>(ZemUtil_BatchCheckIn);
    SAFEARRAY *files = Pairs({{IdOf(changed), changedFolder}, {IdOf(unchanged), unchangedFolder}, {IdOf(notMine), notMineFolder}});
    ASSERT_EQ(S_OK, checkIn->AddFilesToCheckIn(mVault, &files));
    SafeArrayDestroy(files);
    long ready = 0;
    ASSERT_EQ(S_OK, checkIn->PrepareCheckIn(0, 1, 0, &ready));
    // The file that is not checked out is left out of the count, but it neither fails the prepare
    // nor drops out of the batch.
    EXPECT_EQ(2, ready);

    // A second login, so the callback's writes go through a vault object other than the one doing
    // the check-in.
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IZemFolder> otherRoot;
    ASSERT_EQ(S_OK, other->QueryRootFolder(&otherRoot));
    UnlockCallback callback;
    int n = 0;
    // Creates one new folder per call, Written1, Written2 and so on, so a lost write can be traced
    // to its call. The lambda holds references to n and otherRoot, which live as long as the
    // callback does.
    callback.onCall = [&] {
        CComPtr<IZemFolder> made;
        EXPECT_EQ(S_OK, otherRoot->CreateFolderPath(CComBSTR((L"Written" + std::to_wstring(++n)).c_str()), 0, &made));
    };
    // The result reports the one file that could not be checked in, although the other two went
    // through.
    EXPECT_EQ(E_ZEM_FILE_NOT_LOCKED_BY_YOU, checkIn->CommitCheckIn(0, &callback));
    // A gives the three files of the batch, and the question about the unchanged file follows.
    // Then come the outcomes: B for the file with new content, C for the unchanged one, and code 1
    // followed by D for the one not checked out.
    EXPECT_EQ((std::vector<std::wstring>{L"A 3", L"Message 3", L"B " + std::to_wstring(IdOf(changed)),
                                         L"C " + std::to_wstring(IdOf(unchanged)), L"Message 1",
                                         L"D " + std::to_wstring(IdOf(notMine))}),
              callback.calls);

    // A new login reads the folders back, so the check does not rest on what the writing session
    // remembers.
    CComPtr<IZemVaultEx> fresh = Login();
    CComPtr<IZemFolder> root;
    ASSERT_EQ(S_OK, fresh->QueryRootFolder(&root));
    // Six is the number of calls expected above, one folder for each.
    for (int i = 1; i <= 6; ++i) {
        CComPtr<IZemFolder> written;
        EXPECT_EQ(S_OK, root->FindSubFolder(CComBSTR((L"Written" + std::to_wstring(i)).c_str()), &written)) << i;
    }
    long version = 0, user = -1;
    EXPECT_EQ(S_OK, changed->CurrentVersion(&version));
    // The failure of one file does not undo the others: the changed file went from version 1 to 2,
    // and the unchanged one is no longer checked out.
    EXPECT_EQ(2, version);
    EXPECT_EQ(S_OK, unchanged->CheckedOutByUser(&user));
    EXPECT_EQ(0, user);
}

} // namespace
