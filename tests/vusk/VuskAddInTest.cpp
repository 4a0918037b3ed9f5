// dispatch.dll as the vault client drives it: loaded by path, its class object asked for the
// add-in, DescribeAddIn and HandleVaultCommand called with the stand-in vault.
#include <string>
#include <vector>

#include "ActionStore.h"
#include "DelayLoadHook.h"
#include "MessageBoxAnswerer.h"
#include "StreamBytes.h"
#include "VaultFixture.h"

namespace
{
// Must equal the class id that the registration test below spells out as text, since the DLL's
// class object is asked for by it.
const CLSID gClsidVuskAddIn = {0xC52D573B, 0x057B, 0x4CB3, {0xA3, 0x57, 0x4F, 0xE5, 0x31, 0x25, 0x18, 0x26}};

// The folder of the running test program, with its closing backslash; dispatch.dll is expected
// beside the program.
std::wstring binFolder()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.rfind(L'\\') + 1);
}

std::wstring clientFolder()
{
    std::wstring bin = binFolder();
    bin.pop_back();
    return bin.substr(0, bin.rfind(L'\\') + 1) + L"client\\";
}

// Records the registrations the add-in makes; answers nothing else.
class Registration : public IZemAddInRegistration
{
public:
    // One line per registration in the order they were made, so comparing the whole list also
    // checks the order.
    std::vector<std::wstring> calls;

    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IZemAddInRegistration)
            return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // The counts are constants because the object lives on the stack of the function that made it:
    // Release must not delete it, and it has to outlive the call it is passed to.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT *) override { return unexpected(); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return unexpected(); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return unexpected(); }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return unexpected();
    }
    STDMETHODIMP RegisterMenuCommand(long id, BSTR menu, long flags, BSTR status, BSTR tooltip, long r1,
                                     long r2) override
    {
        wchar_t line[64];
        // The buffer takes just the number and the flags in hexadecimal; the texts may be longer
        // and are appended as strings. The two reserved numbers close the line without a space,
        // hence the 00 in the expectations.
        _snwprintf(line, 64, L"menu %ld 0x%lx ", id, flags);
        calls.push_back(line + std::wstring(menu) + L"|" + status + L"|" + tooltip + L"|" + std::to_wstring(r1) +
                        std::to_wstring(r2));
        return S_OK;
    }
    STDMETHODIMP RegisterHook(long kind, long flags) override
    {
        calls.push_back(L"hook " + std::to_wstring(kind) + L" " + std::to_wstring(flags));
        return S_OK;
    }

private:
    // Turns a call of a method that the add-in is not expected to use into a test failure; the
    // call itself returns an ordinary error, so the add-in can carry on.
    HRESULT unexpected()
    {
        ADD_FAILURE() << "unexpected call";
        return E_NOTIMPL;
    }
};

// Loads the DLL once for the whole suite and creates add-in objects from it. StoreActions has to
// come before the call under test, because the add-in reads its actions from the vault's
// dictionary.
class VuskAddInTest : public VaultTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base class, so that one has to be called by
        // name.
        VaultTest::SetUpTestSuite();
        CComPtr<ITypeLib> library;
        // Registering the type library is what lets GetRecordInfoFromGuids find the record types
        // by their ids in the tests below.
        ASSERT_EQ(S_OK, LoadTypeLibEx(ZEMVAULT_TLB, REGKIND_REGISTER, &library));
        // The add-in binds the maker's libraries from the client's installation folder.
        std::wstring folder = clientFolder();
        // The size is in bytes and includes the terminating null. Writing below HKEY_LOCAL_MACHINE
        // needs administrator rights.
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Kadrix\\Applications\\Malvetta Enterprise", L"Location",
                        REG_SZ, folder.c_str(), DWORD((folder.size() + 1) * sizeof(wchar_t)));
        smModule = LoadLibraryW((binFolder() + L"dispatch.dll").c_str());
        ASSERT_NE(nullptr, smModule);
    }

    CComPtr<IZemAddIn5> AddIn()
    {
        // Does what COM does to create an object, but straight through the DLL's export, so the
        // class need not be registered. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value; on failure the caller gets a null pointer. The factory is
        // released on return, so just the add-in object stays out.
        auto getClassObject =
            reinterpret_cast<HRESULT(WINAPI *)(REFCLSID, REFIID, void **)>(GetProcAddress(smModule, "DllGetClassObject"));
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(S_OK, getClassObject(gClsidVuskAddIn, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
        CComPtr<IZemAddIn5> addIn;
        if (factory) {
            EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IZemAddIn5, reinterpret_cast<void **>(&addIn)));
        }
        return addIn;
    }

    void StoreActions(std::initializer_list<Bytes> records)
    {
        // The stream is a leading number, the count of actions and then their records end to end;
        // it is stored as hexadecimal text under key 0.
        Bytes stream = I32(-3302) + I32(static_cast<int>(records.size()));
        for (const Bytes &r : records)
            stream = stream + r;
        CComPtr<IZemDictionary> dictionary;
        ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
        ASSERT_EQ(S_OK, dictionary->WriteText(0, CComBSTR(Hex(stream).c_str())));
    }

    std::vector<std::wstring> Describe(IZemAddIn5 *addIn, AddInInfoRecord &info)
    {
        // Lives just for the call, and a copy of its lines is returned. The strings put into info
        // belong to the caller, who frees them with freeInfo.
        Registration registration;
        EXPECT_EQ(S_OK, addIn->DescribeAddIn(&info, mVault, &registration));
        return registration.calls;
    }

    static HMODULE smModule;
};
HMODULE VuskAddInTest::smModule;

// An action with a menu entry, whose text serves as its name too. The default commands are a count
// of 0, an action that does nothing.
Bytes menuAction(int id, const wchar_t *menu, int flags = 1, Bytes commands = I32(0))
{
    ActionRec rec;
    rec.flags = flags;
    rec.id = id;
    rec.menu = menu;
    rec.name = menu;
    rec.commands = commands;
    return rec.Encode();
}

// An action without a menu text, started by events according to its flags. The three "after"
// fields are set together, so the same argument works whichever event the flags choose.
Bytes triggered(int id, int flags, int checkOutKind, bool after)
{
    ActionRec rec;
    rec.flags = flags;
    rec.id = id;
    rec.checkOutKind = checkOutKind;
    rec.stateAfter = rec.checkOutAfter = rec.addAfter = after ? 1 : 0;
    return rec.Encode();
}

void freeInfo(AddInInfoRecord &info)
{
    // SysFreeString accepts null, so a record that was not filled can be passed as well.
    SysFreeString(info.mbsAddInName);
    SysFreeString(info.mbsCompany);
    SysFreeString(info.mbsDescription);
}
} // namespace

TEST_F(VuskAddInTest, DescribesItselfAndRegistersMenusAndHooksInOrder)
{
    // The stored order differs on purpose from the order expected below. 107 and 111 ask for the
    // same trigger, yet no hook may be registered twice.
    StoreActions({menuAction(102, L"B"), menuAction(103, L"a"), menuAction(104, L"X\\2"), menuAction(105, L"X\\1"),
                  menuAction(106, L"Y\\1"), triggered(107, 8, 0, true), triggered(108, 8, 0, false),
                  triggered(109, 4, 2, false), triggered(110, 2, 0, true), triggered(111, 8, 0, true)});
    CComPtr<IZemAddIn5> addIn = AddIn();
    ASSERT_TRUE(addIn);
    AddInInfoRecord info = {};
    std::vector<std::wstring> calls = Describe(addIn, info);
    EXPECT_STREQ(L"Dispatch", info.mbsAddInName);
    EXPECT_STREQ(L"Kadrix Corporation", info.mbsCompany);
    EXPECT_STREQ(L"Version 33, SP2, Build 135", info.mbsDescription);
    // The number packs the parts of the description: 33 * 1,000,000 + 2 * 10,000 + 135 =
    // 33,020,135.
    EXPECT_EQ(33020135, info.mlAddInVersion);
    EXPECT_EQ(33, info.mlRequiredVersionMajor);
    EXPECT_EQ(0, info.mlRequiredVersionMinor);
    freeInfo(info);
    // The administration command comes first, then the entries with a submenu (Y before X, and X\1
    // before X\2), then the plain entries B and a, and the hooks last.
    const std::vector<std::wstring> expected = {
        L"menu 100 0x200 \u00A7(8,TS,Vusk)Administrate Actions...|\u00A7(9,TS,Vusk)Administrate Actions||00",
        L"menu 106 0x4000 Y\\1|||00",
        L"menu 105 0x4000 X\\1|||00",
        L"menu 104 0x4000 X\\2|||00",
        L"menu 102 0x4000 B|||00",
        L"menu 103 0x4000 a|||00",
        L"hook 10 0",
        L"hook 5 0",
        L"hook 11 0",
        L"hook 19 0",
        L"hook 12 0",
        L"hook 20 0",
    };
    EXPECT_EQ(expected, calls);
}

TEST_F(VuskAddInTest, AdministrationCommandOnOlderVaultsOnlyForAdmin)
{
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Admin"), &id));
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Administrator"), &id));
    const struct
    {
        const wchar_t *user;
        size_t registrations;
    } cases[] = {{L"Admin", 1}, {L"Administrator", 0}};
    for (const auto &c : cases) {
        ASSERT_EQ(S_OK, mTesting->SetLoggedInUser(CComBSTR(c.user)));
        // Must be set before Describe, which asks for the version. A vault that cannot tell its
        // version is treated as an older one: the command goes to the user named exactly Admin and
        // to no other name, not even Administrator.
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"QueryVaultVersion"), E_FAIL, 1));
        AddInInfoRecord info = {};
        std::vector<std::wstring> calls = Describe(AddIn(), info);
        freeInfo(info);
        // Fatal, because calls[0] is read below.
        ASSERT_EQ(c.registrations, calls.size());
        if (c.registrations) {
            EXPECT_EQ(L"menu 100 0x20040 \u00A7(8,TS,Vusk)Administrate Actions...|\u00A7(9,TS,Vusk)Administrate "
                      L"Actions||00",
                      calls[0]);
        }
    }
}

TEST_F(VuskAddInTest, AdministrationCommandByVaultVersionAndUser)
{
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Admin"), &id));
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Designer"), &id));
    const std::wstring texts = L" \u00A7(8,TS,Vusk)Administrate Actions...|\u00A7(9,TS,Vusk)Administrate Actions||00";
    // The two registrations differ in their flags alone.
    const std::wstring forAdmin = L"menu 100 0x20040" + texts, forAll = L"menu 100 0x200" + texts;
    // The limit is version 6.4, compared by the major number first: 5.9 is older although 9 > 4,
    // and 7.0 is newer although 0 < 4. Below it Admin alone gets the command; from it on other
    // users do too, and at 6.4 Admin gets both registrations.
    const struct
    {
        long major, minor;
        const wchar_t *user;
        std::vector<std::wstring> calls;
    } cases[] = {
        {6, 3, L"Admin", {forAdmin}},          {6, 3, L"Designer", {}},
        {6, 4, L"Designer", {forAll}},         {6, 4, L"Admin", {forAdmin, forAll}},
        {7, 0, L"Designer", {forAll}},         {5, 9, L"Designer", {}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(S_OK, mTesting->SetLoggedInUser(CComBSTR(c.user)));
        ASSERT_EQ(S_OK, mTesting->SetVaultVersion(c.major, c.minor));
        AddInInfoRecord info = {};
        EXPECT_EQ(c.calls, Describe(AddIn(), info)) << c.major << "." << c.minor << " " << c.user;
        freeInfo(info);
    }
}

TEST_F(VuskAddInTest, DescribeWithoutRecordOrRegistrationFails)
{
    CComPtr<IZemAddIn5> addIn = AddIn();
    AddInInfoRecord info = {};
    Registration registration;
    EXPECT_EQ(E_POINTER, addIn->DescribeAddIn(nullptr, mVault, &registration));
    EXPECT_EQ(E_POINTER, addIn->DescribeAddIn(&info, mVault, nullptr));
    // Neither call may register anything before it finds that a pointer is missing.
    EXPECT_TRUE(registration.calls.empty());
}

TEST_F(VuskAddInTest, MenuCommandRunsItsActionsOnTheSelectedFiles)
{
    CComPtr<IZemFile> a = AddFile(L"Proj\\a.txt", "a");
    // Lies in a subfolder of the folder that is passed as the item, so two warnings show that
    // files further down are included.
    CComPtr<IZemFile> b = AddFile(L"Proj\\Sub\\b.txt", "b");
    long folderId = 0;
    ASSERT_EQ(S_OK, Folder(L"Proj")->FolderId(&folderId));
    // A documents loop around a command that cannot run yet: one warning per file.
    StoreActions({menuAction(102, L"Run", 1, Count({CmdRec(4, L""), CmdRec(3, L"m", Str(L"m")), CmdRec(5, L"")}))});
    CComPtr<IZemAddIn5> addIn = AddIn();

    CComPtr<IRecordInfo> recordInfo;
    // An array of records needs the description of its record type; 5 and 28 are the major and
    // minor version of the registered type library.
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 0, __uuidof(ZemCmdEntry), &recordInfo));
    SAFEARRAY *items = SafeArrayCreateVectorEx(VT_RECORD, 0, 1, recordInfo);
    ASSERT_NE(nullptr, items);
    ZemCmdEntry *entries = nullptr;
    // This locks the array, and a locked array cannot be destroyed, so the unlock below has to
    // come before the array is handed on.
    SafeArrayAccessData(items, reinterpret_cast<void **>(&entries));
    entries[0].mlObjectID = 1; // a folder entry
    entries[0].mlFolderID = folderId;
    SafeArrayUnaccessData(items);

    ZemCmd cmd = {};
    cmd.mlCmdKind = 1;
    // The id of the stored action picks what runs.
    cmd.mlCommandID = 102;
    cmd.mpoVault = mVault;
    // Starts at a value other than 0, so that the check after the call proves the add-in wrote it.
    cmd.mhCancel = -1;
    // Has to exist before the call: a message box blocks HandleVaultCommand until it is answered.
    MessageBoxAnswerer boxes;
    EXPECT_EQ(S_OK, addIn->HandleVaultCommand(&cmd, &items));
    EXPECT_EQ(0, cmd.mhCancel);
    ASSERT_EQ(2u, boxes.Seen().size());
    EXPECT_EQ(L"m", boxes.Seen()[0].text);

    EXPECT_EQ(E_POINTER, addIn->HandleVaultCommand(&cmd, nullptr));
    SafeArrayDestroy(items);
}

// An item array of another layout fails the command before any entry is read or action run.
TEST_F(VuskAddInTest, ItemsOfAnotherLayoutAreRefused)
{
    // A valid action is stored, so the refusals below can come from the items alone.
    StoreActions({menuAction(102, L"Run", 1, Count({CmdRec(4, L""), CmdRec(3, L"m", Str(L"m")), CmdRec(5, L"")}))});
    CComPtr<IZemAddIn5> addIn = AddIn();
    ZemCmd cmd = {};
    cmd.mlCmdKind = 1;
    cmd.mlCommandID = 102;
    cmd.mpoVault = mVault;

    CComPtr<IRecordInfo> otherRecord;
    ASSERT_EQ(S_OK, GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 0, __uuidof(VersionDataRecord), &otherRecord));
    // A bound is the number of elements and the lowest index, so this is a table of 1 by 1.
    SAFEARRAYBOUND square[2] = {{1, 0}, {1, 0}};
    // Three ways to be wrong: elements that are no records, records of another type, and two
    // dimensions.
    SAFEARRAY *const arrays[] = {
        SafeArrayCreateVector(VT_BSTR, 0, 1),
        SafeArrayCreateVectorEx(VT_RECORD, 0, 1, otherRecord),
        SafeArrayCreate(VT_I4, 2, square),
    };
    for (SAFEARRAY *items : arrays)
    {
        ASSERT_NE(nullptr, items);
        MessageBoxAnswerer boxes;
        // A pointer of its own, so that the check below shows whether the add-in replaced the
        // array; the test still owns it and destroys it.
        SAFEARRAY *passed = items;
        EXPECT_EQ(E_INVALIDARG, addIn->HandleVaultCommand(&cmd, &passed));
        EXPECT_EQ(items, passed);
        EXPECT_TRUE(boxes.Seen().empty());
        SafeArrayDestroy(items);
    }
}

TEST_F(VuskAddInTest, CommandWithoutVaultSaysSoAndFails)
{
    CComPtr<IZemAddIn5> addIn = AddIn();
    // The vault pointer stays null. Unlike the refused items above, this failure is also shown to
    // the user.
    ZemCmd cmd = {};
    cmd.mlCmdKind = 1;
    cmd.mlCommandID = 102;
    SAFEARRAY *items = nullptr;
    MessageBoxAnswerer boxes;
    EXPECT_EQ(E_FAIL, addIn->HandleVaultCommand(&cmd, &items));
    ASSERT_EQ(1u, boxes.Seen().size());
    EXPECT_EQ(L"The command failed because this Add-In could not find the vault", boxes.Seen()[0].text);
    EXPECT_EQ(L"Dispatch", boxes.Seen()[0].caption);
}

// The DLL stays loaded while an add-in object is out.
TEST_F(VuskAddInTest, CanUnloadOnlyWithoutObjectsOut)
{
    auto canUnloadNow = reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(smModule, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, canUnloadNow);
    // The DLL is shared by the whole suite, so this holds only if earlier tests have released
    // their objects.
    EXPECT_EQ(S_OK, canUnloadNow());
    CComPtr<IZemAddIn5> addIn = AddIn();
    ASSERT_NE(nullptr, addIn);
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // The dot calls CComPtr's own Release, which also clears the pointer, so the destructor does
    // not release it a second time.
    addIn.Release();
    EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(VuskAddInTest, RegistersAndUnregistersItsClass)
{
    auto call = [](const char *name) {
        // Both exports take no arguments and return an HRESULT, so one cast serves for the two
        // names.
        return reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(smModule, name))();
    };
    ASSERT_EQ(S_OK, call("DllRegisterServer"));
    // A null value name reads the default value of the key.
    const struct
    {
        const wchar_t *key, *value, *data;
    } values[] = {
        {L"Vusk.VuskAddIn.1", nullptr, L"VuskAddIn Class"},
        {L"Vusk.VuskAddIn.1\\CLSID", nullptr, L"{C52D573B-057B-4CB3-A357-4FE531251826}"},
        {L"Vusk.VuskAddIn", nullptr, L"VuskAddIn Class"},
        {L"Vusk.VuskAddIn\\CurVer", nullptr, L"Vusk.VuskAddIn.1"},
        {L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}", nullptr, L"VuskAddIn Class"},
        {L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}\\ProgID", nullptr, L"Vusk.VuskAddIn.1"},
        {L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}\\VersionIndependentProgID", nullptr, L"Vusk.VuskAddIn"},
        {L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}\\InprocServer32", L"ThreadingModel", L"Both"},
        {L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}\\TypeLib", nullptr, L"{4A67B623-6FB0-4DC5-B631-43E1E49E0B58}"},
    };
    for (const auto &v : values) {
        wchar_t data[256] = {};
        // RegGetValueW takes the size of the buffer and returns the size of the data in the same
        // variable, so it must be set anew for each row.
        DWORD size = sizeof(data);
        EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, v.key, v.value, RRF_RT_REG_SZ, nullptr, data, &size))
            << v.key;
        EXPECT_STREQ(v.data, data) << v.key;
    }
    // Checked apart from the table because the path depends on where the tests run, and without
    // regard to case.
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof(path);
    RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}\\InprocServer32", nullptr,
                 RRF_RT_REG_SZ, nullptr, path, &size);
    EXPECT_EQ(0, lstrcmpiW((binFolder() + L"dispatch.dll").c_str(), path));

    ASSERT_EQ(S_OK, call("DllUnregisterServer"));
    HKEY key = nullptr;
    // Both keys are expected to be gone, so no handle is opened that would need closing.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Vusk.VuskAddIn", 0, KEY_READ, &key));
    EXPECT_NE(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{C52D573B-057B-4CB3-A357-4FE531251826}", 0, KEY_READ, &key));
}

TEST_F(VuskAddInTest, DelayLoadHookBindsTheMakersLibrariesFromTheClientFolder)
{
    DelayLoadInfo info = {};
    info.cb = sizeof(info);
    // Written in another case than the file's name in the comparison below: the hook has to match
    // names without regard to case.
    info.szDll = "lexmund.DLL";
    HMODULE module = reinterpret_cast<HMODULE>(DelayLoadHook(dliNotePreLoadLibrary, &info));
    ASSERT_NE(nullptr, module);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    EXPECT_EQ(0, lstrcmpiW((clientFolder() + L"Lexmund.dll").c_str(), path));
    // For a library that is not the maker's the hook returns null, and the delay loader then loads
    // it in its usual way.
    info.szDll = "kernel32.dll";
    EXPECT_EQ(nullptr, DelayLoadHook(dliNotePreLoadLibrary, &info));
    info.szDll = "Quibbet.dll";
    // Quibbet.dll is one the hook does bind, but not at this notification: null leaves the lookup
    // of the function to the loader.
    EXPECT_EQ(nullptr, DelayLoadHook(dliNotePreGetProcAddress, &info));
}

// Run by the test below in a process of its own, where no maker's library is loaded yet: the hook
// must bind each from the client's folder by its full path.
TEST(VuskDelayLoadChild, EachLibraryComesFromTheClientFolder)
{
    // In an ordinary run the add-in tests may already have loaded these libraries, so the test is
    // skipped unless the parent test started this process.
    if (!_wgetenv(L"VUSK_DELAYLOAD_CHILD"))
        GTEST_SKIP() << "run by DelayLoadHookBindsEachLibraryInAFreshProcess";
    for (const char *library : {"Lexmund.dll", "RIGMAREL.DLL", "quibbet.dll"}) {
        // Widening character by character is enough here, as the names are plain ASCII.
        std::wstring name(library, library + strlen(library));
        // If the library were loaded already, its path would not show what the hook itself did.
        ASSERT_EQ(nullptr, GetModuleHandleW(name.c_str())) << library << " was loaded before the hook ran";
        DelayLoadInfo info = {};
        info.cb = sizeof(info);
        info.szDll = library;
        HMODULE module = reinterpret_cast<HMODULE>(DelayLoadHook(dliNotePreLoadLibrary, &info));
        ASSERT_NE(nullptr, module) << library;
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(module, path, MAX_PATH);
        EXPECT_EQ(0, lstrcmpiW((clientFolder() + name).c_str(), path)) << library;
    }
}

TEST_F(VuskAddInTest, DelayLoadHookBindsEachLibraryInAFreshProcess)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The program's path is quoted because it may hold spaces. The filter keeps the add-in tests,
    // and the DLL that their suite loads, out of the new process.
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=VuskDelayLoadChild.*";
    // The child gets a copy of the environment when it is created, so the variable is set before
    // and can be removed directly after; left in place, it would make the child test run in this
    // process too. Without it the child would skip its test and still exit with 0.
    SetEnvironmentVariableW(L"VUSK_DELAYLOAD_CHILD", L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(CreateProcessW(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    SetEnvironmentVariableW(L"VUSK_DELAYLOAD_CHILD", nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    // Starts as a failure, so an exit code that cannot be read does not pass; the test program
    // returns 0 when no test failed.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(0u, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
