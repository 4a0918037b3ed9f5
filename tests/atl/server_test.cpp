// The test COM server built on the ATL module: registration through regsvr32, the exports,
// creation by ProgID and in-process, IDispatch over its type library, error info.
#include <gtest/gtest.h>

#include "atl_test_module.h"
#include "atltest.h"
#include "registry_probe.h"

namespace {

// These paths are relative to HKEY_CLASSES_ROOT. kAppId is the bare GUID because it serves both as
// a key name under AppID and as the data of AppID values.
const wchar_t kClsid[] = L"CLSID\\{6B1E8A43-3C2D-4F51-9A7E-1D2C3B4A5F60}";
const wchar_t kSoloClsid[] = L"CLSID\\{6B1E8A44-3C2D-4F51-9A7E-1D2C3B4A5F60}";
const wchar_t kAppId[] = L"{6B1E8A4F-3C2D-4F51-9A7E-1D2C3B4A5F60}";
const wchar_t kTypeLib[] = L"TypeLib\\{6B1E8A40-3C2D-4F51-9A7E-1D2C3B4A5F60}";
// Relative to HKEY_CURRENT_USER, unlike the paths above.
const wchar_t kVendor[] = L"Software\\AtlTestVendor";

// Expects the DLL beside the test executable: C:\out\tests.exe gives C:\out\atltestserver.dll. The
// + 1 keeps the backslash.
std::wstring ServerPath()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.rfind(L'\\') + 1) + L"atltestserver.dll";
}

// Returns the exit code of regsvr32, where 0 means success. If the process cannot be started, the
// top bit is set on the last error, so error 2 becomes 0x80000002 and cannot be taken for an exit
// code of 0.
DWORD RunRegsvr32(const std::wstring &options)
{
    // The quotes keep a path with spaces together as one argument.
    std::wstring cmd = L"regsvr32.exe " + options + L" \"" + ServerPath() + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError() | 0x80000000u;
    WaitForSingleObject(pi.hProcess, 60000);
    // If the wait runs out while regsvr32 is still running, the code stays STILL_ACTIVE (259),
    // which the callers' comparison with 0 rejects.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

typedef HRESULT(WINAPI *DllInstallFunc)(BOOL, LPCWSTR);
typedef HRESULT(WINAPI *DllGetClassObjectFunc)(REFCLSID, REFIID, LPVOID *);
typedef HRESULT(WINAPI *DllFunc)();

// Gives each test a registry without the server's keys and the DLL loaded in this process.
// Registration is left to the tests, since several of them check what it does.
class ServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Removes what an interrupted earlier run may have left; TearDown cleans again for the
        // next user of the registry.
        Clean();
        module = LoadLibraryW(ServerPath().c_str());
        ASSERT_NE(nullptr, module);
        wchar_t path[MAX_PATH];
        // Asks the loader for the path, as the tests compare it with the text registered under
        // InprocServer32.
        GetModuleFileNameW(module, path, MAX_PATH);
        modulePath = path;
    }
    void TearDown() override
    {
        // COM may hold its own reference to the DLL after CoCreateInstance; this lets it drop that
        // one before the test's own is freed.
        CoFreeUnusedLibraries();
        FreeLibrary(module);
        Clean();
    }
    // Deletes the keys that the server's registration writes. A missing key does no harm, because
    // DeleteTree ignores the result. A new key in the registration scripts must be added here too,
    // or it would leak into the next test.
    static void Clean()
    {
        for (const wchar_t *key : {L"AtlTest.Object", L"AtlTest.Object.1", L"AtlTest.Solo", kClsid, kSoloClsid, kTypeLib,
                                   L"Interface\\{6B1E8A41-3C2D-4F51-9A7E-1D2C3B4A5F60}",
                                   L"Interface\\{6B1E8A42-3C2D-4F51-9A7E-1D2C3B4A5F60}"})
            DeleteTree(HKEY_CLASSES_ROOT, key);
        DeleteTree(HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + kAppId);
        DeleteTree(HKEY_CLASSES_ROOT, L"AppID\\atltestserver.dll");
        DeleteTree(HKEY_CURRENT_USER, kVendor);
    }
    // Returns null when the DLL has no export of that name. The step through void * converts
    // between unrelated function pointer types without a compiler warning.
    template <class F>
    F Export(const char *name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }

    HMODULE module = nullptr;
    std::wstring modulePath;
};

// One string value that registration must write; a null name means the key's default value.
struct ExpectedString {
    HKEY root;
    std::wstring key;
    const wchar_t *name;
    std::wstring text;
};

TEST_F(ServerTest, Regsvr32RegistersClassesModuleScriptAndTypeLibrary)
{
    // Plants subkeys that registration must clear away; the end of the test checks that both are
    // gone.
    CreateKey(HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\Stale");
    CreateKey(HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\Settings\\Junk");
    ASSERT_EQ(0u, RunRegsvr32(L"/s"));

    const std::wstring clsid = kClsid;
    // The expected texts cover replacements as well as plain data: the module path, the vendor
    // name, and a key and a text with a percent sign and an apostrophe, which registrar scripts
    // treat as special characters.
    const ExpectedString strings[] = {
        {HKEY_CLASSES_ROOT, L"AtlTest.Object.1", nullptr, L"AtlTestObject Class"},
        {HKEY_CLASSES_ROOT, L"AtlTest.Object.1\\CLSID", nullptr, L"{6B1E8A43-3C2D-4F51-9A7E-1D2C3B4A5F60}"},
        {HKEY_CLASSES_ROOT, L"AtlTest.Object", nullptr, L"AtlTestObject Class"},
        {HKEY_CLASSES_ROOT, L"AtlTest.Object\\CLSID", nullptr, L"{6B1E8A43-3C2D-4F51-9A7E-1D2C3B4A5F60}"},
        {HKEY_CLASSES_ROOT, L"AtlTest.Object\\CurVer", nullptr, L"AtlTest.Object.1"},
        {HKEY_CLASSES_ROOT, clsid, nullptr, L"AtlTestObject Class"},
        {HKEY_CLASSES_ROOT, clsid, L"AppID", kAppId},
        {HKEY_CLASSES_ROOT, clsid + L"\\ProgID", nullptr, L"AtlTest.Object.1"},
        {HKEY_CLASSES_ROOT, clsid + L"\\VersionIndependentProgID", nullptr, L"AtlTest.Object"},
        {HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", nullptr, modulePath},
        {HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {HKEY_CLASSES_ROOT, clsid + L"\\TypeLib", nullptr, L"{6B1E8A40-3C2D-4F51-9A7E-1D2C3B4A5F60}"},
        {HKEY_CLASSES_ROOT, std::wstring(kSoloClsid) + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {HKEY_CLASSES_ROOT, L"AtlTest.Solo\\CLSID", nullptr, L"{6B1E8A44-3C2D-4F51-9A7E-1D2C3B4A5F60}"},
        {HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + kAppId, nullptr, L"AtlTestServer"},
        {HKEY_CLASSES_ROOT, L"AppID\\atltestserver.dll", L"AppID", kAppId},
        {HKEY_CURRENT_USER, kVendor, L"Vendor", L"Quenra Test"},
        {HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\Settings", nullptr, L"fresh"},
        {HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\100% sure", nullptr, L"it's " + modulePath},
    };
    for (const ExpectedString &e : strings) {
        // Copying character by character to a narrow string works because the key names are plain
        // ASCII.
        SCOPED_TRACE(testing::Message() << std::string(e.key.begin(), e.key.end()));
        RegValue value = ReadValue(e.root, e.key, e.name);
        // The type is checked apart from the text, since Text() would decode a REG_EXPAND_SZ just
        // the same.
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type);
        EXPECT_EQ(e.text, value.Text());
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Programmable"));
    EXPECT_EQ(42u, ReadValue(HKEY_CURRENT_USER, kVendor, L"Installs").Number());
    EXPECT_EQ((std::vector<BYTE>{0x0A, 0x1B, 0xFF}), ReadValue(HKEY_CURRENT_USER, kVendor, L"Pattern").bytes);
    EXPECT_EQ(7u, ReadValue(HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\Settings", L"Mode").Number());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\Stale"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(kVendor) + L"\\Settings\\Junk"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(kTypeLib) + L"\\1.0"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Interface\\{6B1E8A41-3C2D-4F51-9A7E-1D2C3B4A5F60}"));
}

// Registers and unregisters in separate regsvr32 runs, then checks both sides: the server's own
// keys are gone, the shared parents are still there.
TEST_F(ServerTest, Regsvr32UnregistrationLeavesOnlyWhatNoRemoveProtects)
{
    ASSERT_EQ(0u, RunRegsvr32(L"/s"));
    ASSERT_EQ(0u, RunRegsvr32(L"/u /s"));

    for (const std::wstring &gone : {std::wstring(L"AtlTest.Object"), std::wstring(L"AtlTest.Object.1"),
                                     std::wstring(L"AtlTest.Solo"), std::wstring(kClsid), std::wstring(kSoloClsid),
                                     std::wstring(L"AppID\\") + kAppId, std::wstring(L"AppID\\atltestserver.dll"),
                                     std::wstring(kTypeLib),
                                     std::wstring(L"Interface\\{6B1E8A41-3C2D-4F51-9A7E-1D2C3B4A5F60}")}) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << std::string(gone.begin(), gone.end());
    }
    // CLSID and AppID hold the entries of other software too, so losing them would damage the
    // whole system.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kVendor));
    // The vendor key itself survives, but empty. 0 proves both, because a missing key would count
    // as -1.
    EXPECT_EQ(0, CountSubkeys(HKEY_CURRENT_USER, kVendor));
    EXPECT_EQ(0, CountValues(HKEY_CURRENT_USER, kVendor));
}

// Calls DllInstall in this process and on this thread, as regsvr32 would hide the thread's locale
// from the test.
TEST_F(ServerTest, RegistrationWithoutTheTypeLibraryKeepsTheCallersLocale)
{
    auto install = Export<DllInstallFunc>("DllInstall");
    ASSERT_NE(nullptr, install);
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    // A locale set on purpose shows whether the call put back what it found, and not just some
    // default.
    SetThreadLocale(german);
    ASSERT_EQ(S_OK, install(TRUE, L"notlb"));
    EXPECT_EQ(german, GetThreadLocale());
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(kClsid) + L"\\InprocServer32"));
    // The class's reference to the type library is written even though the library's own key,
    // checked next, is not.
    EXPECT_EQ(std::wstring(L"{6B1E8A40-3C2D-4F51-9A7E-1D2C3B4A5F60}"),
              ReadValue(HKEY_CLASSES_ROOT, std::wstring(kClsid) + L"\\TypeLib", nullptr).Text());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLib));

    ASSERT_EQ(S_OK, install(FALSE, L"notlb"));
    EXPECT_EQ(german, GetThreadLocale());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsid));
    // Later tests run on the same thread, so the locale must not stay German.
    SetThreadLocale(LOCALE_USER_DEFAULT);
}

// Follows the module's lock count through DllCanUnloadNow: S_OK when nothing is held, S_FALSE
// while a class object, an object or a server lock is outstanding.
TEST_F(ServerTest, ExportsServeTheObjectMapAndCountLocks)
{
    auto getClassObject = Export<DllGetClassObjectFunc>("DllGetClassObject");
    auto canUnloadNow = Export<DllFunc>("DllCanUnloadNow");
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_NE(nullptr, canUnloadNow);
    EXPECT_EQ(S_OK, canUnloadNow());

    // A non-null start value shows that a failing call really sets the pointer to null.
    void *pv = reinterpret_cast<void *>(1);
    // A system class that is not in this server's object map.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_StdGlobalInterfaceTable, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(E_POINTER, getClassObject(CLSID_AtlTestObject, IID_IClassFactory, nullptr));
    // The class object is a factory and has no IDispatch, although the objects it creates do.
    EXPECT_EQ(E_NOINTERFACE, getClassObject(CLSID_AtlTestObject, IID_IDispatch, &pv));

    CComPtr<IClassFactory> factory, again;
    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestObject, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestObject, IID_IClassFactory, reinterpret_cast<void **>(&again)));
    EXPECT_EQ(factory.p, again.p);  // the module keeps one class object per class
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // Both references must go before the module counts as unused. The pointer must also be empty
    // before &factory is used again, which CComPtr asserts in debug builds.
    again.Release();
    factory.Release();
    EXPECT_EQ(S_OK, canUnloadNow());

    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestObject, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    CComPtr<IAtlTestObject> object;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IAtlTestObject, reinterpret_cast<void **>(&object)));
    factory.Release();
    // With the factory gone, the object alone keeps the module in use.
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // A new object starts with one reference, so AddRef answers 2 and Release goes back to 1.
    EXPECT_EQ(2u, object.p->AddRef());
    EXPECT_EQ(1u, object.p->Release());
    object.Release();
    EXPECT_EQ(S_OK, canUnloadNow());

    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestSolo, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    // The lock must outlive the factory that took it: after the release the module is still in
    // use, and a newly fetched factory can undo the lock.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Release();
    EXPECT_EQ(S_FALSE, canUnloadNow());
    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestSolo, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Release();
    EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(ServerTest, AggregationIsRefusedOnlyWhereTheClassSaysSo)
{
    auto getClassObject = Export<DllGetClassObjectFunc>("DllGetClassObject");
    CComPtr<IClassFactory> objectFactory, soloFactory;
    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestObject, IID_IClassFactory, reinterpret_cast<void **>(&objectFactory)));
    ASSERT_EQ(S_OK, getClassObject(CLSID_AtlTestSolo, IID_IClassFactory, reinterpret_cast<void **>(&soloFactory)));

    // The solo object only plays the outer object here. It is declared before inner and object and
    // so is released after them, which matters because an aggregated interface passes its
    // reference counting on to the outer object.
    CComPtr<IUnknown> outer;
    ASSERT_EQ(S_OK, soloFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&outer)));
    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, soloFactory->CreateInstance(outer, IID_IUnknown, &pv));
    EXPECT_EQ(nullptr, pv);
    // The class does allow aggregation, but an aggregated object may only be asked for IUnknown at
    // creation; another interface is refused.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, objectFactory->CreateInstance(outer, IID_IAtlTestObject, &pv));
    CComPtr<IUnknown> inner;
    EXPECT_EQ(S_OK, objectFactory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void **>(&inner)));
    CComPtr<IAtlTestObject> object;
    // Other interfaces are then fetched through the inner IUnknown.
    EXPECT_EQ(S_OK, inner->QueryInterface(IID_IAtlTestObject, reinterpret_cast<void **>(&object)));
    long sum = 0;
    EXPECT_EQ(S_OK, object->Add(2, 3, &sum));
    EXPECT_EQ(5, sum);
}

// For tests that create objects through COM, which needs the registration in place.
class RegisteredServerTest : public ServerTest {
protected:
    void SetUp() override
    {
        // Must come first: it cleans the registry and would wipe a registration made before it.
        ServerTest::SetUp();
        ASSERT_EQ(0u, RunRegsvr32(L"/s"));
    }
};

TEST_F(RegisteredServerTest, CreatedByProgIdAnswersQueryInterface)
{
    CLSID clsid;
    // The ProgID without a version leads to the same class as the versioned one used below.
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"AtlTest.Object", &clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_AtlTestObject, clsid));

    CComPtr<IAtlTestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(L"AtlTest.Object.1", nullptr, CLSCTX_INPROC_SERVER));
    // The refused interfaces are IPersist, which the solo class implements, and the events
    // interface, which is missing from the COM map.
    struct Case {
        const IID *iid;
        HRESULT hr;
    } cases[] = {{&IID_IUnknown, S_OK},      {&IID_IDispatch, S_OK},       {&IID_IAtlTestObject, S_OK},
                 {&IID_ISupportErrorInfo, S_OK}, {&IID_IPersist, E_NOINTERFACE}, {&DIID__IAtlTestEvents, E_NOINTERFACE}};
    for (const Case &c : cases) {
        CComPtr<IUnknown> unk;
        EXPECT_EQ(c.hr, object->QueryInterface(*c.iid, reinterpret_cast<void **>(&unk)));
        EXPECT_EQ(c.hr == S_OK, unk.p != nullptr);
    }
    CComPtr<IUnknown> unk;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk));
    // ATL answers IUnknown with the first entry of the COM map, here IAtlTestObject, so the
    // pointer equals a plain cast.
    EXPECT_EQ(static_cast<IUnknown *>(object.p), unk.p);
    // object and unk hold one reference each, so AddRef gives 3.
    EXPECT_EQ(3u, object.p->AddRef());
    EXPECT_EQ(2u, object.p->Release());
}

TEST_F(RegisteredServerTest, DispatchGoesThroughTheTypeLibrary)
{
    CComPtr<IDispatch> disp;
    ASSERT_EQ(S_OK, disp.CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER));
    UINT count = 0;
    EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    CComPtr<ITypeInfo> info;
    // One type info means that index 0 is the only valid one.
    EXPECT_EQ(DISP_E_BADINDEX, disp->GetTypeInfo(1, 0, &info));
    EXPECT_EQ(S_OK, disp->GetTypeInfo(0, 0, &info));

    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Add"), const_cast<LPOLESTR>(L"Name"), const_cast<LPOLESTR>(L"Nope")};
    DISPID ids[3];
    EXPECT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &names[0], 1, 0, &ids[0]));
    // The ids found here, 1 for Add and 2 for Name, are the ones passed to Invoke below.
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &names[1], 1, 0, &ids[1]));
    EXPECT_EQ(2, ids[1]);
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(IID_NULL, &names[2], 1, 0, &ids[2]));

    // Arguments arrive last first; a short is converted to the declared long.
    VARIANT args[2];
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = 40;
    V_VT(&args[1]) = VT_I2;
    V_I2(&args[1]) = 2;
    DISPPARAMS params = {args, nullptr, 2, 0};
    CComVariant result;
    // args[1] is a = 2 and args[0] is b = 40, so Add returns 42 through result.
    ASSERT_EQ(S_OK, disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
    EXPECT_EQ(VT_I4, V_VT(&result));
    EXPECT_EQ(42, V_I4(&result));

    // The umlaut shows that text outside ASCII survives the way in and out.
    CComVariant name(L"Grün");
    // A property put must pass its new value as an argument named DISPID_PROPERTYPUT, hence one
    // argument and one name.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putParams = {&name, &put, 1, 1};
    ASSERT_EQ(S_OK, disp->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr, nullptr));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    result.Clear();
    ASSERT_EQ(S_OK, disp->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    EXPECT_EQ(VT_BSTR, V_VT(&result));
    EXPECT_STREQ(L"Grün", V_BSTR(&result));
}

TEST_F(RegisteredServerTest, ErrorsCarryTheProgIdAsSource)
{
    CComPtr<IAtlTestObject> object;
    ASSERT_EQ(S_OK, object.CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER));
    struct Case {
        long code;
        HRESULT hr;
        const wchar_t *text;
    } cases[] = {{0, DISP_E_EXCEPTION, L"Test failure"}, {E_ACCESSDENIED, E_ACCESSDENIED, L"Test failure"}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.hr, object->Fail(c.code));
        CComPtr<IErrorInfo> info;
        // GetErrorInfo also takes the error object off the thread, so each pass sees the error of
        // its own call.
        ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
        CComBSTR desc, source;
        info->GetDescription(&desc);
        info->GetSource(&source);
        EXPECT_STREQ(c.text, desc.m_str);
        // ATL finds the source by looking up the class's ProgID in the registry, so this check
        // needs the registered server.
        EXPECT_STREQ(L"AtlTest.Object.1", source.m_str);
    }
    // 200 is IDS_TABLE_FAILURE, which ATL puts into the code of the HRESULT.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 200), object->FailFromTable());
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComBSTR desc;
    info->GetDescription(&desc);
    EXPECT_STREQ(L"The table says no.", desc.m_str);

    // Through IDispatch the error arrives as an exception with the object's code.
    CComQIPtr<IDispatch> disp(object);
    CComVariant code(static_cast<long>(E_ACCESSDENIED));
    DISPPARAMS params = {&code, nullptr, 1, 0};
    EXCEPINFO excep = {};
    // The call itself reports DISP_E_EXCEPTION; the code given to Fail moves into scode.
    EXPECT_EQ(DISP_E_EXCEPTION, disp->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, nullptr));
    EXPECT_EQ(E_ACCESSDENIED, excep.scode);
    EXPECT_STREQ(L"Test failure", excep.bstrDescription);
    EXPECT_STREQ(L"AtlTest.Object.1", excep.bstrSource);
    // The caller owns the strings in EXCEPINFO. SysFreeString accepts null, so a help file that
    // was not set needs no test.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
}

} // namespace
