// CComModule with an explicit object map: start and end, class objects, registration through
// the classes' scripts.
#include <gtest/gtest.h>

#include "atl_test_module.h"
#include "atl_tests_resource.h"
#include "atltest.h"
#include "registry_probe.h"

namespace {

const CLSID CLSID_Mapped = {0x6B1E8A45, 0x3C2D, 0x4F51, {0x9A, 0x7E, 0x1D, 0x2C, 0x3B, 0x4A, 0x5F, 0x60}};
// Spells out the same id as CLSID_Mapped; the two have to be changed together.
const wchar_t kMappedKey[] = L"Software\\AtlModuleTest\\{6B1E8A45-3C2D-4F51-9A7E-1D2C3B4A5F60}";

// Global because ObjectMain is static and has no access to the test fixture.
std::vector<bool> g_objectMainCalls;

class ATL_NO_VTABLE CMapped : public IPersist,
                              public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CMapped, &CLSID_Mapped> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_MAPPED)
    BEGIN_COM_MAP(CMapped)
        COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    static void WINAPI ObjectMain(bool bStarting) { g_objectMainCalls.push_back(bStarting); }
    STDMETHOD(GetClassID)(CLSID *pClassID) override
    {
        *pClassID = CLSID_Mapped;
        return S_OK;
    }
};

// Its script resource does not exist.
class ATL_NO_VTABLE CUnscripted : public CMapped {
public:
    DECLARE_REGISTRY_RESOURCEID(399)
};

BEGIN_OBJECT_MAP(g_objectMap)
    OBJECT_ENTRY(CLSID_Mapped, CMapped)
END_OBJECT_MAP()

BEGIN_OBJECT_MAP(g_unscriptedFirstMap)
    OBJECT_ENTRY(CLSID_AtlTestSolo, CUnscripted)
    OBJECT_ENTRY(CLSID_Mapped, CMapped)
END_OBJECT_MAP()

class ComModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before Init, which already calls ObjectMain and adds the first entry.
        g_objectMainCalls.clear();
        // Removes what an aborted earlier run may have left, so that the checks for missing keys
        // start from a known state.
        DeleteTree(HKEY_CURRENT_USER, L"Software\\AtlModuleTest");
        ASSERT_EQ(S_OK, _Module.Init(g_objectMap, GetModuleHandleW(nullptr), &LIBID_AtlTestLib));
    }
    void TearDown() override
    {
        // Runs after tests that have called Term themselves, so a second Term has to be harmless.
        _Module.Term();
        DeleteTree(HKEY_CURRENT_USER, L"Software\\AtlModuleTest");
    }
};

TEST_F(ComModuleTest, InitAndTermTellTheClasses)
{
    EXPECT_EQ(std::vector<bool>{true}, g_objectMainCalls);
    EXPECT_TRUE(IsEqualGUID(LIBID_AtlTestLib, CAtlModule::m_libid));
    _Module.Term();
    EXPECT_EQ((std::vector<bool>{true, false}), g_objectMainCalls);
    // Starts out non-null, so that the null found afterwards must have been written by the failing
    // call.
    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, _Module.GetClassObject(CLSID_Mapped, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST_F(ComModuleTest, ServesTheMapsClassObjects)
{
    // The counts below are taken relative to this one, so locks held from elsewhere do not matter.
    LONG locks = _Module.GetLockCount();
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, _Module.GetClassObject(CLSID_Mapped, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
    EXPECT_EQ(locks + 1, _Module.GetLockCount());  // the module's cached reference and this one
    CComPtr<IPersist> persist;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void **>(&persist)));
    CLSID clsid;
    persist->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(CLSID_Mapped, clsid));
    // The living object adds a lock of its own to the factory's.
    EXPECT_EQ(locks + 2, _Module.GetLockCount());
    persist.Release();
    factory.Release();
    // With object and factory released, the count is back at its start; the class object that the
    // module keeps cached holds no lock.
    EXPECT_EQ(locks, _Module.GetLockCount());

    void *pv = reinterpret_cast<void *>(1);
    // This class is not in g_objectMap, so the module has to refuse it even while it is running.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, _Module.GetClassObject(CLSID_AtlTestObject, IID_IClassFactory, &pv));
    EXPECT_EQ(E_POINTER, _Module.GetClassObject(CLSID_Mapped, IID_IClassFactory, nullptr));
}

TEST_F(ComModuleTest, RegistersThroughTheClassScriptWithTheProgramQuoted)
{
    ASSERT_EQ(S_OK, _Module.RegisterServer(FALSE));
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A null value name reads the key's default value.
    EXPECT_EQ(L"Mapped", ReadValue(HKEY_CURRENT_USER, kMappedKey, nullptr).Text());
    // The quotes keep a program path with spaces in one piece.
    EXPECT_EQ(L"\"" + std::wstring(exe) + L"\"",
              ReadValue(HKEY_CURRENT_USER, std::wstring(kMappedKey) + L"\\LocalServer32", nullptr).Text());
    // A module without an application id replaces %APPID% with nothing.
    RegValue appId = ReadValue(HKEY_CURRENT_USER, kMappedKey, L"AppID");
    EXPECT_TRUE(appId.exists);
    EXPECT_EQ(L"", appId.Text());

    ASSERT_EQ(S_OK, _Module.UnregisterServer(FALSE));
    // Unregistering has to remove the parent key as well as the class's own, but must stop short
    // of the shared Software key.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\AtlModuleTest"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software"));
}

TEST_F(ComModuleTest, RegistrationStopsAtTheFirstFailingClass)
{
    // Ends the module that SetUp started, so that it can be started again with the other map.
    _Module.Term();
    ASSERT_EQ(S_OK, _Module.Init(g_unscriptedFirstMap, GetModuleHandleW(nullptr)));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), _Module.RegisterServer(FALSE));
    // CMapped comes second in this map; its missing key shows that registration went no further
    // than the class without a script.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\AtlModuleTest"));
    // Only the named class.
    EXPECT_EQ(S_OK, _Module.RegisterServer(FALSE, &CLSID_Mapped));
    // Naming the class passes over the failing first entry, so the same map now registers it.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kMappedKey));
}

} // namespace
