// Harnock.dll as the vault client and regsvr32 meet it: registration, class factory and exports.
#include "FakeVault.h"
#include <Harnock.h>
#include <atlbase.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using testing::Return;
using testing::StrictMock;

namespace
{
const wchar_t kClassKey[] = L"CLSID\\{D22F1795-5A92-4B1E-9FD9-3A9D93D11FEB}";
const wchar_t kAppIdKey[] = L"AppID\\{F34A6435-746A-4BF8-83DC-D5A5301EFAC0}";
const wchar_t kTypeLibKey[] = L"TypeLib\\{D229FBD6-E3E3-4316-BAA4-2E07DCE997EF}";

// The DLL is expected beside the test program: "C:\out\tests.exe" gives "C:\out\Harnock.dll".
// Without a backslash rfind returns npos, npos + 1 wraps to 0, and the bare file name remains.
std::wstring harnockPath()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    return program.substr(0, program.rfind(L'\\') + 1) + L"Harnock.dll";
}

// A key of HKEY_CLASSES_ROOT written out whole, names in registry order: a line per value
// ("name" = type:data, the default value as @) and per subkey, whose content follows indented.
std::wstring dumpKey(HKEY key, const std::wstring &indent)
{
    std::wstring text;
    wchar_t name[256];
    BYTE data[1024];
    for (DWORD i = 0;; ++i)
    {
        // Both lengths are read and overwritten by the call, so they are set anew for each value.
        // Going in, nameLength counts the terminator; coming back it does not, so 0 means the
        // unnamed default value.
        DWORD nameLength = 256, type = 0, size = sizeof data;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        std::wstring shown = nameLength ? L"\"" + std::wstring(name) + L"\"" : L"@";
        // Data is shown for REG_SZ alone. Another type appears as its number, so an expectation on
        // such a value would check its type and not its contents.
        if (type == REG_SZ)
            text += indent + shown + L" = sz:" + reinterpret_cast<const wchar_t *>(data) + L"\n";
        else
            text += indent + shown + L" = type " + std::to_wstring(type) + L"\n";
    }
    for (DWORD i = 0;; ++i)
    {
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        // The name is written before the key is opened, so an empty subkey, or one that cannot be
        // opened, still leaves its line in the dump.
        text += indent + name + L"\\\n";
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS)
        {
            text += dumpKey(child, indent + L"  ");
            RegCloseKey(child);
        }
    }
    return text;
}

// The key's dump, or "absent".
std::wstring classesKey(const std::wstring &path)
{
    HKEY key = nullptr;
    // Any failure to open counts as absent, a refused access included. An existing key without
    // values or subkeys gives an empty text instead, which the tests can tell from "absent".
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"absent";
    std::wstring text = dumpKey(key, L"");
    RegCloseKey(key);
    return text;
}

// Gives 0 on success and otherwise regsvr32's exit code, or the system error when the process
// could not be started. The /s switch keeps message boxes away, which would hold up an unattended
// run.
DWORD runRegsvr32(const std::wstring &arguments)
{
    std::wstring command = L"regsvr32.exe /s " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer
    // and not c_str().
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return GetLastError();
    // After a minute the wait ends whatever the state. A process still running then yields
    // STILL_ACTIVE (259) as its exit code, which fails a caller's comparison with 0.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// Tests that register the server leave the registration as they found it.
class HarnockServerTest : public testing::Test
{
protected:
    void SetUp() override { m_wasRegistered = classesKey(kClassKey) != L"absent"; }
    void TearDown() override
    {
        // Only the registered state is put back here, since the tests that register the class
        // unregister it in their own last steps.
        if (m_wasRegistered)
        {
            EXPECT_EQ(0u, runRegsvr32(L"\"" + harnockPath() + L"\""));
        }
    }

private:
    bool m_wasRegistered = false;
};
} // namespace

TEST_F(HarnockServerTest, Regsvr32WritesExactlyTheClassAndItsTwoProgIds)
{
    std::wstring dll = harnockPath();
    ASSERT_EQ(0u, runRegsvr32(L"\"" + dll + L"\""));

    // The whole dump is compared, so a surplus value or subkey fails the test just as a missing
    // one does. Values come before subkeys because dumpKey lists them in that order.
    EXPECT_EQ(L"@ = sz:Harnock Class\n"
              L"\"AppID\" = sz:{F34A6435-746A-4BF8-83DC-D5A5301EFAC0}\n"
              L"InprocServer32\\\n"
              L"  @ = sz:" + dll + L"\n"
              L"  \"ThreadingModel\" = sz:Both\n"
              L"ProgID\\\n"
              L"  @ = sz:Harnock.Harnock.1\n"
              L"Programmable\\\n"
              L"TypeLib\\\n"
              L"  @ = sz:{D229FBD6-E3E3-4316-BAA4-2E07DCE997EF}\n"
              L"VersionIndependentProgID\\\n"
              L"  @ = sz:Harnock.Harnock\n",
              classesKey(kClassKey));
    EXPECT_EQ(L"@ = sz:Harnock Class\n"
              L"CLSID\\\n"
              L"  @ = sz:{D22F1795-5A92-4B1E-9FD9-3A9D93D11FEB}\n",
              classesKey(L"Harnock.Harnock.1"));
    EXPECT_EQ(L"@ = sz:Harnock Class\n"
              L"CLSID\\\n"
              L"  @ = sz:{D22F1795-5A92-4B1E-9FD9-3A9D93D11FEB}\n"
              L"CurVer\\\n"
              L"  @ = sz:Harnock.Harnock.1\n",
              classesKey(L"Harnock.Harnock"));
    // Neither the AppID script nor the type library is registered.
    EXPECT_EQ(L"absent", classesKey(kAppIdKey));
    EXPECT_EQ(L"absent", classesKey(L"AppID\\Harnock.DLL"));
    EXPECT_EQ(L"absent", classesKey(kTypeLibKey));

    ASSERT_EQ(0u, runRegsvr32(L"/u \"" + dll + L"\""));
    EXPECT_EQ(L"absent", classesKey(kClassKey));
    EXPECT_EQ(L"absent", classesKey(L"Harnock.Harnock.1"));
    EXPECT_EQ(L"absent", classesKey(L"Harnock.Harnock"));
    // The parent key of all classes must survive, which a deletion reaching one level too high
    // would break. Whatever the key holds, its dump differs from "absent".
    EXPECT_NE(L"absent", classesKey(L"CLSID"));
}

TEST_F(HarnockServerTest, RegisteredClassIsCreatedAndDescribesItself)
{
    ASSERT_EQ(0u, runRegsvr32(L"\"" + harnockPath() + L"\""));
    {
        ATL::CComPtr<IZemAddIn5> addIn;
        ASSERT_EQ(S_OK, addIn.CoCreateInstance(CLSID_Harnock, nullptr, CLSCTX_INPROC_SERVER));
        // A strict mock fails on any hook that is not listed. The six kinds must each be
        // registered once, with 0 as the second argument, but their order is free.
        StrictMock<FakeRegistration> registration;
        for (long kind : {40, 41, 42, 44, 45, 43})
            EXPECT_CALL(registration, RegisterHook(kind, 0)).WillOnce(Return(S_OK));
        AddInInfoRecord info{};
        EXPECT_EQ(S_OK, addIn->DescribeAddIn(&info, nullptr, &registration));
        EXPECT_STREQ(L"KADRIX Task Add-in", info.mbsAddInName);
        // The strings that DescribeAddIn put into the record belong to the caller, so they are
        // freed here.
        SysFreeString(info.mbsAddInName);
        SysFreeString(info.mbsCompany);
        SysFreeString(info.mbsDescription);

        ATL::CComQIPtr<IDispatch> dispatch(addIn);
        EXPECT_TRUE(dispatch);
    }
    ASSERT_EQ(0u, runRegsvr32(L"/u \"" + harnockPath() + L"\""));
    // Creation looks the class up in the registry, so it must fail now although this same process
    // created the add-in a moment ago.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ATL::CComPtr<IZemAddIn5>().CoCreateInstance(CLSID_Harnock));
}

namespace
{
// Harnock.dll loaded into this process, with its four exports.
class HarnockDll
{
public:
    HarnockDll() : m_module(LoadLibraryW(harnockPath().c_str())) {}
    // Code of the DLL must not run after this, so a test declares its HarnockDll before the COM
    // pointers it gets from it: locals are destroyed in reverse order, and the library goes last.
    ~HarnockDll() { FreeLibrary(m_module); }

    // Function is a function type, calling convention included. The cast is unchecked, so a wrong
    // type here would corrupt the call; a name that is not exported gives null.
    template <class Function>
    Function *mpExport(const char *name)
    {
        return reinterpret_cast<Function *>(GetProcAddress(m_module, name));
    }

    HMODULE m_module;
};

using RegistrationExport = HRESULT WINAPI();
using GetClassObjectExport = HRESULT WINAPI(REFCLSID, REFIID, void **);
} // namespace

TEST_F(HarnockServerTest, ClassFactoryServesOnlyTheAddInAndKeepsTheDllWhileObjectsLive)
{
    HarnockDll dll;
    ASSERT_NE(nullptr, dll.m_module);
    auto getClassObject = dll.mpExport<GetClassObjectExport>("DllGetClassObject");
    // DllCanUnloadNow takes no arguments and returns an HRESULT, so the type of the registration
    // exports fits it too.
    auto canUnloadNow = dll.mpExport<RegistrationExport>("DllCanUnloadNow");
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_NE(nullptr, canUnloadNow);

    EXPECT_EQ(S_OK, canUnloadNow());
    ATL::CComPtr<IClassFactory> factory;
    // An interface ID serves as a class ID the DLL does not know. The pointer must stay empty
    // afterwards, because CComPtr's & operator asserts in debug builds that it holds nothing.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              getClassObject(IID_IHarnock, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    EXPECT_EQ(E_POINTER, getClassObject(CLSID_Harnock, IID_IClassFactory, nullptr));
    ASSERT_EQ(S_OK, getClassObject(CLSID_Harnock, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    // The factory alone already keeps the DLL loaded; further down the add-in does so after the
    // factory is released.
    EXPECT_EQ(S_FALSE, canUnloadNow());

    ATL::CComPtr<IZemAddIn5> addIn;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IZemAddIn5, reinterpret_cast<void **>(&addIn)));
    factory.Release();
    EXPECT_EQ(S_FALSE, canUnloadNow());
    addIn.Release();
    EXPECT_EQ(S_OK, canUnloadNow());

    ASSERT_EQ(S_OK, getClassObject(CLSID_Harnock, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Release();
    EXPECT_EQ(S_FALSE, canUnloadNow());
    // The lock outlives the factory that set it, and a second factory can lift it: the count
    // belongs to the DLL and not to one factory object.
    ASSERT_EQ(S_OK, getClassObject(CLSID_Harnock, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Release();
    EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(HarnockServerTest, RegistrationKeepsTheThreadLocale)
{
    HarnockDll dll;
    // The exports are called in this process because the locale belongs to the calling thread; a
    // run of regsvr32 could not show a change to it.
    auto registerServer = dll.mpExport<RegistrationExport>("DllRegisterServer");
    auto unregisterServer = dll.mpExport<RegistrationExport>("DllUnregisterServer");
    ASSERT_NE(nullptr, registerServer);
    ASSERT_NE(nullptr, unregisterServer);
    LCID before = GetThreadLocale();
    const LCID french = MAKELCID(MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), SORT_DEFAULT);
    SetThreadLocale(french);

    EXPECT_EQ(S_OK, registerServer());
    EXPECT_EQ(french, GetThreadLocale());
    EXPECT_NE(L"absent", classesKey(kClassKey));
    EXPECT_EQ(S_OK, unregisterServer());
    EXPECT_EQ(french, GetThreadLocale());
    EXPECT_EQ(L"absent", classesKey(kClassKey));
    SetThreadLocale(before);
}

// A key that nobody may write makes the registration fail: the locale comes back all the same.
TEST_F(HarnockServerTest, AFailedRegistrationKeepsTheThreadLocaleToo)
{
    HarnockDll dll;
    auto registerServer = dll.mpExport<RegistrationExport>("DllRegisterServer");
    auto unregisterServer = dll.mpExport<RegistrationExport>("DllUnregisterServer");
    ASSERT_NE(nullptr, registerServer);
    HKEY locked = nullptr;
    // A handle keeps the rights it was opened with. This one is opened with full access before the
    // key is locked, so the same handle can unlock it later, when a new opening would be refused.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Harnock.Harnock.1", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &locked, nullptr));
    // An empty list grants access to nobody. The null list used for the cleanup is the opposite:
    // it grants access to everybody.
    ACL emptyAcl;
    InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION);
    SECURITY_DESCRIPTOR noAccess;
    InitializeSecurityDescriptor(&noAccess, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&noAccess, TRUE, &emptyAcl, FALSE);
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, &noAccess));
    LCID before = GetThreadLocale();
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    SetThreadLocale(german);

    HRESULT hr = registerServer();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(german, GetThreadLocale());

    SECURITY_DESCRIPTOR anyAccess;
    InitializeSecurityDescriptor(&anyAccess, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&anyAccess, TRUE, nullptr, FALSE);
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, &anyAccess));
    RegCloseKey(locked);
    SetThreadLocale(before);
    // The failed registration may have left some keys behind, so the results of this cleanup are
    // not checked; what counts is that both keys are absent afterwards.
    unregisterServer();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Harnock.Harnock.1");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Harnock.Harnock.1");
    EXPECT_EQ(L"absent", classesKey(L"Harnock.Harnock.1"));
    EXPECT_EQ(L"absent", classesKey(kClassKey));
}
