// Users, groups and messages, workflows, serial numbers, error descriptions, the batch get with
// its callback, the test hooks, and the vault's state across runs.
#include "VaultFixture.h"
#include <fstream>

namespace {

// A get callback that records what the vault asks and answers like the task add-in's.
class GetCallback : public IZemGetOpCallback
{
public:
    // Each entry is a call's short name and one number, in the order the calls arrive, so one
    // vector comparison checks both the sequence and the arguments.
    std::vector<std::wstring> calls;
    // The answer given to each file query. A test sets it to VARIANT_FALSE before the run to
    // refuse overwriting.
    VARIANT_BOOL overwrite = VARIANT_TRUE;
    STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
    {
        // Only IUnknown and the callback interface are answered. For other ids the comma
        // expression first nulls the out pointer, as COM requires, and then yields E_NOINTERFACE.
        if (riid != IID_IUnknown && riid != __uuidof(IZemGetOpCallback))
            return *ppv = nullptr, E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // The counts are constants because the object lives on the test's stack. Nothing is ever
    // deleted through Release, so the callback must outlive the run that uses it.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetOpNotifyA)(long n) override { return Note(L"A", n); }
    STDMETHOD(GetOpQueryFlag)(long id, long, BSTR, VARIANT_BOOL *answer) override
    {
        *answer = VARIANT_TRUE;
        return Note(L"Flag", id);
    }
    STDMETHOD(GetOpNotifyB)(long id) override { return Note(L"B", id); }
    STDMETHOD(GetOpNotifyC)(long id) override { return Note(L"C", id); }
    STDMETHOD(GetOpQueryFile)(long id, BSTR, VARIANT_BOOL *answer) override
    {
        *answer = overwrite;
        return Note(L"File", id);
    }
    STDMETHOD(GetOpReportError)(long id, BSTR, HRESULT hr, BSTR, VARIANT_BOOL *retry) override
    {
        *retry = VARIANT_FALSE;
        // HRESULT is a signed long, so a failure code is logged as a negative decimal: E_FAIL,
        // 0x80004005, would read -2147467259.
        calls.push_back(L"Error " + std::to_wstring(id) + L" " + std::to_wstring(hr));
        return S_OK;
    }

private:
    HRESULT Note(const wchar_t *what, long value)
    {
        calls.push_back(std::wstring(what) + L" " + std::to_wstring(value));
        return S_OK;
    }
};

// Adds nothing to the fixture; it gives these tests their own suite name while they use the
// members and helpers of VaultTest.
class VaultServices : public VaultTest
{
};

TEST_F(VaultServices, MessagesReachUsersAndGroupMembers)
{
    long ann = 0, bob = 0, group = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Ann"), &ann));
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Bob"), &bob));
    ASSERT_EQ(S_OK, mAdmin->CreateGroup(CComBSTR(L"Designers"), &group));
    ASSERT_EQ(S_OK, mAdmin->AddGroupMember(group, bob));
    // Only the case differs from the existing "Ann", so user names must be compared without regard
    // to case.
    EXPECT_EQ(E_ZEM_USER_NAME_ALREADY_EXISTS, mAdmin->CreateUser(CComBSTR(L"ann"), &ann));
    CComPtr<IZemUserManager> users;
    ASSERT_EQ(S_OK, mVault->QueryInterface(&users));
    CComPtr<IZemUser> user;
    ASSERT_EQ(S_OK, users->FindUser(CComVariant(L"Ann"), &user));
    // The percent sign is part of the test: the text has to come back from ReadMessage exactly as
    // sent, not treated as a format or escape.
    ASSERT_EQ(S_OK, user->SendMessageTo(CComBSTR(L"Subject"), CComBSTR(L"100% done")));
    CComPtr<IZemGroup> designers;
    ASSERT_EQ(S_OK, users->FindGroup(CComVariant(L"Designers"), &designers));
    ASSERT_EQ(S_OK, designers->SendMessageTo(CComBSTR(L"To all"), CComBSTR(L"Text"), -1));
    CComPtr<IZemUser> missing;
    EXPECT_EQ(E_ZEM_INVALID_USER_NAME, users->FindUser(CComVariant(L"Nobody"), &missing));
    CComPtr<IZemGroup> none;
    EXPECT_EQ(E_ZEM_GROUP_NOT_FOUND, users->FindGroup(CComVariant(L"Nobody"), &none));

    CComBSTR from, subject, text;
    // Index 0 is the first message in Ann's box. It was sent through her own user object, which
    // shows that the object names the recipient, while the sender is the logged-in user, as
    // checked below.
    ASSERT_EQ(S_OK, user->ReadMessage(0, &from, &subject, &text));
    EXPECT_STREQ(L"100% done", text);
    CComPtr<IZemUser> me;
    ASSERT_EQ(S_OK, users->LoggedInUser(&me));
    CComBSTR myName;
    me->PrincipalName(&myName);
    EXPECT_STREQ(myName, from);
    // Taking the address of a CComBSTR does not free the string it holds, so the old strings are
    // released before the variables are used as out parameters again.
    from.Empty(), subject.Empty(), text.Empty();
    // Ann has one message, so index 1 is past the end. That is reported as S_FALSE, which
    // SUCCEEDED() would accept, so a reader must compare with S_OK.
    EXPECT_EQ(S_FALSE, user->ReadMessage(1, &from, &subject, &text));
    CComPtr<IZemUser> bobUser;
    users->FindUser(CComVariant(L"Bob"), &bobUser);
    // Bob was never addressed directly. The message reaches him because he was added to the group
    // before it was sent.
    EXPECT_EQ(S_OK, bobUser->ReadMessage(0, &from, &subject, &text));
    EXPECT_STREQ(L"To all", subject);

    // Users, then groups, in the vault's order.
    std::vector<std::wstring> names;
    CComPtr<IZemPosition> position;
    ASSERT_EQ(S_OK, users->FirstUserPosition(&position));
    // PositionIsNull answers through its return code: S_FALSE while an item remains and S_OK at
    // the end. NextUser moves the position on, so the loop ends after the last user.
    while (position->PositionIsNull(nullptr) == S_FALSE) {
        CComPtr<IZemUser> next;
        ASSERT_EQ(S_OK, users->NextUser(position, &next));
        CComBSTR name;
        next->PrincipalName(&name);
        names.push_back(name.m_str);
    }
    // The logged-in user comes first, then the others in the order they were created; the group
    // does not appear. The extra parentheses keep the commas of the braced list from splitting the
    // macro's arguments.
    EXPECT_EQ((std::vector<std::wstring>{myName.m_str, L"Ann", L"Bob"}), names);
}

TEST_F(VaultServices, StateChangesFollowTheWorkflowsTransitions)
{
    long workflow = 0, work = 0, approved = 0, approve = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateWorkflow(CComBSTR(L"Release"), &workflow));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(L"Work"), &work));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(L"Approved"), &approved));
    // The transition runs one way, from Work to Approved. Its own id, not that of the target
    // state, is what ChangeState takes below.
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowTransition(workflow, CComBSTR(L"Approve"), work, approved, &approve));
    // The file is added after the workflow is complete, and it starts in Work, the first state
    // added.
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one");
    long state = 0;
    EXPECT_EQ(S_OK, file->CurrentStateId(&state));
    EXPECT_EQ(work, state);
    ASSERT_EQ(S_OK, file->ChangeState(0, approve, CComBSTR(L"ok")));
    EXPECT_EQ(S_OK, file->CurrentStateId(&state));
    EXPECT_EQ(approved, state);
    // The file is now in Approved, but the transition starts in Work, so the same id that worked a
    // moment ago is refused.
    EXPECT_EQ(E_ZEM_INVALID_WORKFLOW_TRANSITION_ID, file->ChangeState(0, approve, nullptr));

    CComPtr<IZemWorkflowManager> workflows;
    ASSERT_EQ(S_OK, mVault->QueryInterface(&workflows));
    CComPtr<IZemPosition> position;
    ASSERT_EQ(S_OK, workflows->FirstWorkflowPosition(&position));
    CComPtr<IZemWorkflow> release;
    ASSERT_EQ(S_OK, workflows->NextWorkflow(position, &release));
    // One step uses up the list, so the workflow created above is the only one in the vault.
    EXPECT_EQ(S_OK, position->PositionIsNull(nullptr));
    CComPtr<IZemPosition> states;
    ASSERT_EQ(S_OK, release->FirstStatePosition(&states));
    std::vector<std::wstring> names;
    while (states->PositionIsNull(nullptr) == S_FALSE) {
        CComPtr<IZemState> next;
        ASSERT_EQ(S_OK, release->NextState(states, &next));
        CComBSTR name;
        next->StateName(&name);
        names.push_back(name.m_str);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Work", L"Approved"}), names);
}

TEST_F(VaultServices, SerialNumbersCountOnAcrossClients)
{
    // The 4 is the number of digits and the 7 the first value, so the first number is "DRW-"
    // followed by 0007.
    ASSERT_EQ(S_OK, mAdmin->CreateSerialNumber(CComBSTR(L"Drawing"), CComBSTR(L"DRW-"), 4, 7));
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_SerialNumbers, &utility));
    CComPtr<IZemSerialNumbers> numbers;
    ASSERT_EQ(S_OK, utility->QueryInterface(&numbers));
    CComPtr<IZemSerialNumberValue> value;
    ASSERT_EQ(S_OK, numbers->NextSerialNumber(CComBSTR(L"Drawing"), 0, CComBSTR(L""), 2, 1, 1, 1, &value));
    CComBSTR text;
    value->SerialNumberText(&text);
    EXPECT_STREQ(L"DRW-0007", text);

    // A second login asks the same generator. It must get 0008 and not 0007 again, because the
    // counter belongs to the vault and not to a client's session.
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IUnknown> otherUtility;
    other->OpenUtility(ZemUtil_SerialNumbers, &otherUtility);
    CComPtr<IZemSerialNumbers> otherNumbers;
    otherUtility->QueryInterface(&otherNumbers);
    // CComPtr expects to be empty when its address is taken, so the previous value is released
    // before each reuse.
    value.Release();
    ASSERT_EQ(S_OK, otherNumbers->NextSerialNumber(CComBSTR(L"Drawing"), 0, CComBSTR(L""), 2, 1, 1, 1, &value));
    text.Empty();
    value->SerialNumberText(&text);
    EXPECT_STREQ(L"DRW-0008", text);
    value.Release();
    EXPECT_EQ(E_ZEM_INVALID_SERIAL_NUMBER_NAME, numbers->NextSerialNumber(CComBSTR(L"None"), 0, nullptr, 2, 1, 1, 1, &value));
    SAFEARRAY *names = nullptr;
    ASSERT_EQ(S_OK, numbers->GeneratorNames(&names));
    // Still one name: asking for the unknown generator "None" failed without creating it.
    EXPECT_EQ(1u, names->rgsabound[0].cElements);
    // The caller owns the returned array, and destroying it also frees the strings in it.
    SafeArrayDestroy(names);
}

TEST_F(VaultServices, ErrorCodesHaveNamesAndDescriptions)
{
    const struct { HRESULT code; const wchar_t *name; const wchar_t *description; } cases[] = {
        {E_ZEM_NAME_ALREADY_EXISTS, L"E_ZEM_NAME_ALREADY_EXISTS",
         L"An attempt was made to create a new file or folder with the same name as an existing one."},
        {E_ZEM_FILE_NOT_FOUND, L"E_ZEM_FILE_NOT_FOUND", L"The file could not be found."},
        {E_ZEM_PERMISSION_DENIED, L"E_ZEM_PERMISSION_DENIED", L"Permission denied."},
        {S_FALSE, L"S_FALSE", L"The method was successfully executed but returned 'false'."},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that each row starts with empty strings and cannot pass on
        // the text of the row before.
        CComBSTR name, description;
        ASSERT_EQ(S_OK, mVault->DescribeErrorCode(c.code, &name, &description)) << c.name;
        EXPECT_STREQ(c.name, name);
        EXPECT_STREQ(c.description, description);
    }
    CComBSTR description;
    // A caller that wants only the description may pass null for the name.
    EXPECT_EQ(S_OK, mVault->DescribeErrorCode(E_ZEM_LOCKED, nullptr, &description));
    CComBSTR name;
    // A code the vault does not know is an invalid argument, and the name is left null instead of
    // being given some general text.
    EXPECT_EQ(E_INVALIDARG, mVault->DescribeErrorCode(0x80041234, &name, &description));
    EXPECT_EQ(nullptr, name.m_str);

    // A failure carries error information with the vault's description.
    CComPtr<IZemFolder> folder;
    // The description is read straight after the failing call, before another COM call can replace
    // the error information.
    EXPECT_EQ(E_ZEM_FOLDER_NOT_FOUND, Folder(L"")->FindSubFolder(CComBSTR(L"none"), &folder));
    EXPECT_EQ(L"Folder not found.", ErrorDescription());
}

TEST_F(VaultServices, OperationsFailOnDemandAndTheCallsAreLogged)
{
    CComPtr<IZemFile> file = AddFile(L"a.kdxprt", "one");
    // Drops the entries left by setting up the file, so the log compared at the end starts with
    // the first check-out.
    ASSERT_EQ(S_OK, mTesting->ClearCallLog());
    // The last argument is how many calls are to fail: the next CheckOutFile returns E_ZEM_LOCKED
    // and the one after it works normally.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CheckOutFile"), E_ZEM_LOCKED, 1));
    EXPECT_EQ(E_ZEM_LOCKED, file->CheckOutFile(0, 0, 0));
    // Starts as true, so the false expected below must have been written by the call. It shows
    // that the forced failure left the file unchanged.
    VARIANT_BOOL checkedOut = VARIANT_TRUE;
    file->IsCheckedOut(&checkedOut);
    EXPECT_EQ(VARIANT_FALSE, checkedOut);
    EXPECT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    SAFEARRAY *calls = nullptr;
    ASSERT_EQ(S_OK, mTesting->ReadCallLog(&calls));
    std::vector<std::wstring> names;
    BSTR *data = nullptr;
    // Accessing the data locks the array. It has to be unlocked before SafeArrayDestroy, which
    // refuses a locked array.
    SafeArrayAccessData(calls, reinterpret_cast<void **>(&data));
    for (ULONG i = 0; i < calls->rgsabound[0].cElements; ++i)
        names.push_back(data[i]);
    SafeArrayUnaccessData(calls);
    SafeArrayDestroy(calls);
    // The forced failure is logged like any other call, while the calls on the testing interface
    // itself are not.
    EXPECT_EQ((std::vector<std::wstring>{L"CheckOutFile", L"IsCheckedOut", L"CheckOutFile"}), names);
}

TEST_F(VaultServices, BatchGetAsksItsCallbackAndFetchesTheFiles)
{
    CComPtr<IZemFile> a = AddFile(L"a.kdxprt", "one");
    CComPtr<IZemFile> b = AddFile(L"b.kdxprt", "two");
    long aId = 0, bId = 0;
    a->FileId(&aId);
    b->FileId(&bId);
    std::wstring aPath = mRoot + L"\\a.kdxprt", bPath = mRoot + L"\\b.kdxprt";
    // DeleteFileW fails on a read-only file, so the attributes are reset first. With its local
    // copy gone, a has to be fetched, while b is still on disk.
    SetFileAttributesW(aPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(aPath.c_str());
    CComPtr<IUnknown> utility;
    ASSERT_EQ(S_OK, mVault->OpenUtility(ZemUtil_BatchGet, &utility));
    CComPtr<IZemBatchGet> get;
    ASSERT_EQ(S_OK, utility->QueryInterface(&get));
    ASSERT_EQ(S_OK, get->AddFileToGet(mVault, aId, 0, CComVariant(0L)));
    ASSERT_EQ(S_OK, get->AddFileToGet(mVault, bId, 0, CComVariant(0L)));
    // An unknown id is refused when it is added, not when the batch runs. It does not join the
    // batch, so the callback is later told of 2 files.
    EXPECT_EQ(E_ZEM_FILE_NOT_FOUND, get->AddFileToGet(mVault, 99999, 0, CComVariant(0L)));
    ASSERT_EQ(S_OK, get->PrepareGet(0, 0));
    GetCallback callback;
    // This matters only for b, since a has no local copy that could be overwritten.
    callback.overwrite = VARIANT_FALSE;
    ASSERT_EQ(S_OK, get->RunGet(0, &callback));
    std::wstring a_ = std::to_wstring(aId), b_ = std::to_wstring(bId);
    // A 2 gives the number of files. For a the vault asks Flag, finds no local copy, fetches the
    // file and reports B. For b it asks Flag, then File because a copy exists, gets VARIANT_FALSE
    // and reports C instead of B.
    EXPECT_EQ((std::vector<std::wstring>{L"A 2", L"Flag " + a_, L"B " + a_, L"Flag " + b_, L"File " + b_, L"C " + b_}),
              callback.calls);
    EXPECT_EQ("one", ReadLocal(aPath));
}

TEST_F(VaultServices, StatePersistsAcrossRunsAndDamageIsRefused)
{
    AddFile(L"Parts\\a.kdxprt", "one");
    CComPtr<IZemDictionary> dictionary;
    mVault->OpenDictionary(CComBSTR(L"Kept"), VARIANT_TRUE, &dictionary);
    // A newline, a tab and a trailing backslash would break a plain line-based store, so they must
    // survive being saved and loaded again.
    dictionary->WriteText(5, CComBSTR(L"line one\nline\ttwo\\"));
    dictionary.Release();
    // The fixture's own interfaces are released as well, so that the login below starts without
    // them and has to find the file and the dictionary in what was saved.
    mTesting.Release();
    mAdmin.Release();
    mVault.Release();

    CComPtr<IZemVaultEx> reopened = Login();
    CComPtr<IZemFile> file;
    EXPECT_EQ(S_OK, reopened->LookUpFileByPath(CComBSTR((mRoot + L"\\Parts\\a.kdxprt").c_str()), nullptr, &file));
    ASSERT_EQ(S_OK, reopened->OpenDictionary(CComBSTR(L"Kept"), VARIANT_FALSE, &dictionary));
    CComBSTR text;
    VARIANT_BOOL found = VARIANT_FALSE;
    EXPECT_EQ(S_OK, dictionary->ReadText(5, &text, &found));
    EXPECT_STREQ(L"line one\nline\ttwo\\", text);

    // One changed byte makes the state file damaged: the vault refuses it and leaves it as it is.
    std::wstring state = mRoot + L"\\.zemvault\\state.zem";
    std::string before = ReadLocal(state);
    std::string damaged = before;
    // Changes one letter's case and keeps the length, so a size check alone would not notice. It
    // relies on the folder name being stored as plain bytes; without a match, find would give an
    // index outside the string.
    damaged[damaged.find("Parts")] = 'p';
    {
        std::ofstream out(std::string(state.begin(), state.end()), std::ios::binary);
    }
    // The handle is opened without sharing, so it must be closed before the vault can read the
    // file again.
    HANDLE handle = CreateFileW(state.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(handle, damaged.data(), static_cast<DWORD>(damaged.size()), &written, nullptr);
    CloseHandle(handle);
    // The session opened before the damage is refused too: a write checks the stored state again
    // and does not save over it from memory.
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, dictionary->WriteText(6, CComBSTR(L"x")));
    EXPECT_NE(std::wstring::npos, ErrorDescription().find(L"is damaged"));
    CComPtr<IZemVaultEx> refused;
    ASSERT_EQ(S_OK, refused.CoCreateInstance(CLSID_ZemVault));
    EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, refused->LoginAuto(CComBSTR(mName.c_str()), 0));
    // Compared with the damaged bytes, not the earlier ones: neither the refused write nor the
    // refused login repaired or replaced the file.
    EXPECT_EQ(damaged, ReadLocal(state));
}

TEST_F(VaultServices, CallsBeforeLoginAndBadIdsAreRefused)
{
    CComPtr<IZemVaultEx> fresh;
    ASSERT_EQ(S_OK, fresh.CoCreateInstance(CLSID_ZemVault));
    CComBSTR root;
    EXPECT_EQ(E_ZEM_NOT_LOGGED_IN, fresh->QueryRootPath(&root));
    EXPECT_EQ(E_FVC_VAULT_DOESNT_EXIST, fresh->LoginAuto(CComBSTR(L"NoSuchVault"), 0));
    VARIANT_BOOL loggedIn = VARIANT_TRUE;
    // A failed login leaves the object logged out. This is reported as S_FALSE, not as an error.
    EXPECT_EQ(S_FALSE, fresh->IsLoggedIn(&loggedIn));
    EXPECT_EQ(E_ZEM_ALREADY_LOGGED_IN, mVault->LoginAuto(CComBSTR(mName.c_str()), 0));

    CComPtr<IDispatch> object;
    EXPECT_EQ(E_ZEM_INVALID_ID, mVault->LookUpObject(ZemObj_File, 4711, &object));
    // An unknown object type is an invalid argument, unlike a valid type with an unknown id, which
    // gives E_ZEM_INVALID_ID above. Both leave the pointer null.
    EXPECT_EQ(E_INVALIDARG, mVault->LookUpObject(9, 2, &object));
    EXPECT_EQ(nullptr, object.p);
    CComPtr<IUnknown> utility;
    EXPECT_EQ(E_INVALIDARG, mVault->OpenUtility(3, &utility));
    EXPECT_EQ(E_POINTER, mVault->OpenUtility(ZemUtil_BatchAdd, nullptr));
    // The refused calls did not disturb the logged-in session, which still answers with its root
    // path.
    EXPECT_EQ(S_OK, mVault->QueryRootPath(&root));
    EXPECT_STREQ(mRoot.c_str(), root);
}

TEST_F(VaultServices, DemoVaultIsCreatedAndReopenedIntact)
{
    std::wstring root = mRoot + L"_demo", name = mName + L"_demo";
    ASSERT_EQ(S_OK, ZemCreateDemoVault(root.c_str(), name.c_str()));
    // A second creation with the same folder and name must fail, not replace the vault that is
    // there.
    EXPECT_EQ(E_FVC_VAULT_EXISTS, ZemCreateDemoVault(root.c_str(), name.c_str()));
    {
        // The inner block releases the demo vault's interfaces before its folder is removed below.
        CComPtr<IZemVaultEx> demo;
        ASSERT_EQ(S_OK, demo.CoCreateInstance(CLSID_ZemVault));
        ASSERT_EQ(S_OK, demo->LoginAuto(CComBSTR(name.c_str()), 0));
        const wchar_t *paths[] = {L"\\Parts\\bracket.kdxprt", L"\\Parts\\shaft.kdxprt", L"\\Assemblies\\gearbox.kdxasm",
                                  L"\\Drawings\\gearbox.kdxdrw", L"\\Documents\\notes.txt"};
        for (const wchar_t *path : paths) {
            CComPtr<IZemFile> file;
            EXPECT_EQ(S_OK, demo->LookUpFileByPath(CComBSTR((root + path).c_str()), nullptr, &file)) << path;
            // If the lookup fails, the value stays -1 and the check below reports it without using
            // a null file. A result of 0 means that nobody has the file checked out.
            long user = -1;
            if (file)
                file->CheckedOutByUser(&user);
            EXPECT_EQ(0, user) << path;
        }
        CComPtr<IZemUserManager> users;
        demo->QueryInterface(&users);
        CComPtr<IZemUser> admin;
        EXPECT_EQ(S_OK, users->FindUser(CComVariant(L"Admin"), &admin));
        CComPtr<IZemGroup> quality;
        EXPECT_EQ(S_OK, users->FindGroup(CComVariant(L"Quality"), &quality));
        CComPtr<IZemVariableManager> variables;
        demo->QueryInterface(&variables);
        CComPtr<IZemVariable> weight;
        EXPECT_EQ(S_OK, variables->FindVariable(CComVariant(L"Weight"), &weight));
        CComPtr<IZemWorkflowManager> workflows;
        demo->QueryInterface(&workflows);
        CComPtr<IZemWorkflow> release;
        EXPECT_EQ(S_OK, workflows->FindWorkflow(CComVariant(L"Release"), &release));
        CComPtr<IZemDictionary> dictionary;
        EXPECT_EQ(S_OK, demo->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &dictionary));
    }
    // The demo vault lies outside the fixture's own folder and name, so its files and its registry
    // key are removed here.
    RemoveTree(root);
    RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\" + name).c_str());
}

} // namespace

namespace {

// Late-bound clients reach the vault through IDispatch and the registered type library.
TEST_F(VaultServices, OperationsAreReachableByName)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, mVault->QueryInterface(&dispatch));
    // GetIDsOfNames takes an array of non-const strings but only reads them, so the cast does not
    // lead to a write into the literal.
    LPOLESTR name = const_cast<LPOLESTR>(L"QueryRootPath");
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none = {};
    CComVariant result;
    // Passing both flags lets the call succeed whether the type library describes the member as a
    // method or as a property. The path, an out parameter for direct callers, arrives here as the
    // result.
    ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                     &result, nullptr, nullptr));
    EXPECT_EQ(VT_BSTR, result.vt);
    EXPECT_STREQ(mRoot.c_str(), result.bstrVal);
}

} // namespace

TEST_F(VaultServices, TestsSetTheVersionTheVaultAnswers)
{
    long major = 0, minor = 0;
    ASSERT_EQ(S_OK, mVault->QueryVaultVersion(&major, &minor));
    // Version 33.0 is what the vault answers until a test sets another one.
    EXPECT_EQ(33, major);
    EXPECT_EQ(0, minor);
    // Set through the testing interface but read back through the vault's own, so the change must
    // reach the session that is already open.
    ASSERT_EQ(S_OK, mTesting->SetVaultVersion(6, 4));
    ASSERT_EQ(S_OK, mVault->QueryVaultVersion(&major, &minor));
    EXPECT_EQ(6, major);
    EXPECT_EQ(4, minor);
}
