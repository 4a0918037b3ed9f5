// ATL's base: threading models, client wrappers and the module (lock count, object map,
// registration through registry scripts and the type library).
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>

#include "atlcore.h"
#include "atlcomcli.h"
#include "statreg.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

// Only a size optimisation in ATL; nothing here depends on it.
#define ATL_NO_VTABLE

namespace ATL {

struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void *pv, REFIID riid, LPVOID *ppv);
typedef void(WINAPI _ATL_OBJECTMAINFUNC)(bool bStarting);
typedef void(__stdcall _ATL_TERMFUNC)(DWORD_PTR dw);

// One creatable class of a module.
struct _ATL_OBJMAP_ENTRY {
    const CLSID *pclsid;
    HRESULT(WINAPI *pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC *pfnGetClassObject;  // creates the class factory
    _ATL_CREATORFUNC *pfnCreateInstance;  // handed to the class factory
    IUnknown *pCF;                        // the class factory, created on first request
    _ATL_OBJECTMAINFUNC *pfnObjectMain;
};

// The module this code is linked into: its instance and where its resources come from.
class CAtlBaseModule {
public:
    HINSTANCE GetModuleInstance() const { return reinterpret_cast<HINSTANCE>(&__ImageBase); }
    HINSTANCE GetResourceInstance() const
    {
        return m_hInstResource != nullptr ? m_hInstResource : GetModuleInstance();
    }
    HINSTANCE SetResourceInstance(HINSTANCE hInst)
    {
        void *old = InterlockedExchangePointer(reinterpret_cast<void **>(&m_hInstResource), hInst);
        return static_cast<HINSTANCE>(old);
    }

    HINSTANCE m_hInstResource = nullptr;
    static bool m_bInitFailed;
};
extern CAtlBaseModule _AtlBaseModule;

// The classes of OBJECT_ENTRY_AUTO, linked in at static construction.
struct _ATL_OBJMAP_AUTO_LINK {
    _ATL_OBJMAP_ENTRY *pEntry;
    _ATL_OBJMAP_AUTO_LINK *pNext;
};

class CAtlComModule {
public:
    // Releases the class factories and tells every class that the module ends.
    ~CAtlComModule() { Term(); }
    void Term();

    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv);
    // Every class of the map (or only pCLSID), then the type library when asked.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID *pCLSID = nullptr);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID *pCLSID = nullptr);

    // Called by the link objects of OBJECT_ENTRY_AUTO.
    static void AddAutoEntry(_ATL_OBJMAP_AUTO_LINK *pLink);

private:
    HRESULT UpdateRegistry(BOOL bRegister, const CLSID *pCLSID);

    static _ATL_OBJMAP_AUTO_LINK *m_pAutoHead;
};
extern CAtlComModule _AtlComModule;

// The process-wide module: lock count, library id, registry scripts.
class CAtlModule {
public:
    CAtlModule();
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule &) = delete;
    CAtlModule &operator=(const CAtlModule &) = delete;

    virtual LONG Lock() { return CComGlobalsThreadModel::Increment(&m_nLockCnt); }
    virtual LONG Unlock() { return CComGlobalsThreadModel::Decrement(&m_nLockCnt); }
    virtual LONG GetLockCount() { return m_nLockCnt; }

    // Runs when the module ends, in the reverse order of adding.
    HRESULT AddTermFunc(_ATL_TERMFUNC *pFunc, DWORD_PTR dw);
    void Term();

    // Runs REGISTRY resource nResID of this module with %MODULE%, %MODULE_RAW%, the module's
    // common replacements and pMapEntries.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY *pMapEntries = nullptr);
    virtual HRESULT AddCommonRGSReplacements(CRegObject *pRegistrar) = 0;

    static GUID m_libid;
    LONG m_nLockCnt = 0;
    CComCriticalSection m_csStaticDataInitAndTypeInfo;

private:
    struct TermFunc;
    TermFunc *m_pTermFuncs = nullptr;
    bool m_bCsInitialized = false;
};
extern CAtlModule *_pAtlModule;

// Registers and unregisters resource 1 of the module as its type library.
HRESULT AtlRegisterTypeLib(HINSTANCE hInstTypeLib);
HRESULT AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib);

template <class T>
class CAtlModuleT : public CAtlModule {
public:
    CAtlModuleT() { T::InitLibId(); }

    static void InitLibId() {}
    // Overridden by DECLARE_REGISTRY_APPID_RESOURCEID.
    static LPCOLESTR GetAppId() { return L""; }
    static HRESULT WINAPI UpdateRegistryAppId(BOOL) { return S_OK; }

    HRESULT AddCommonRGSReplacements(CRegObject *pRegistrar) override
    {
        return pRegistrar->AddReplacement(L"APPID", T::GetAppId());
    }

    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID *pCLSID = nullptr)
    {
        HRESULT hr = T::UpdateRegistryAppId(TRUE);
        if (SUCCEEDED(hr))
            hr = _AtlComModule.RegisterServer(bRegTypeLib, pCLSID);
        return hr;
    }
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID *pCLSID = nullptr)
    {
        HRESULT hr = _AtlComModule.UnregisterServer(bUnRegTypeLib, pCLSID);
        if (SUCCEEDED(hr))
            hr = T::UpdateRegistryAppId(FALSE);
        return hr;
    }
};

// Sets the thread's locale to the system default for a scope.
class CSystemLocaleScope {
public:
    CSystemLocaleScope() : m_lcid(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~CSystemLocaleScope() { SetThreadLocale(m_lcid); }
    CSystemLocaleScope(const CSystemLocaleScope &) = delete;
    CSystemLocaleScope &operator=(const CSystemLocaleScope &) = delete;

private:
    LCID m_lcid;
};

// The module of an in-process server: what its four exports forward to.
template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
public:
    HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
    {
        return static_cast<T *>(this)->GetClassObject(rclsid, riid, ppv);
    }
    // Registration runs under the system's default locale, so that scripts read the same
    // whatever the calling thread's locale is; the caller's locale comes back afterwards.
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE)
    {
        CSystemLocaleScope scope;
        return static_cast<T *>(this)->RegisterServer(bRegTypeLib);
    }
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE)
    {
        CSystemLocaleScope scope;
        return static_cast<T *>(this)->UnregisterServer(bUnRegTypeLib);
    }
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
    {
        return _AtlComModule.GetClassObject(rclsid, riid, ppv);
    }
};

// The older module style: an explicit object map (BEGIN_OBJECT_MAP) given to Init.
class CComModule : public CAtlModuleT<CComModule> {
public:
    HRESULT Init(_ATL_OBJMAP_ENTRY *p, HINSTANCE h, const GUID *plibid = nullptr);
    void Term();

    HINSTANCE GetModuleInstance() { return _AtlBaseModule.GetModuleInstance(); }
    HINSTANCE GetResourceInstance() { return _AtlBaseModule.GetResourceInstance(); }

    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv);
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID *pCLSID = nullptr);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID *pCLSID = nullptr);

    _ATL_OBJMAP_ENTRY *m_pObjMap = nullptr;
};

// Connects pUnk's sink to the connection point iid of pUnkCP.
HRESULT AtlAdvise(IUnknown *pUnkCP, IUnknown *pUnk, const IID &iid, LPDWORD pdw);
HRESULT AtlUnadvise(IUnknown *pUnkCP, const IID &iid, DWORD dw);

class CAtlObjMapAutoLink {
public:
    explicit CAtlObjMapAutoLink(_ATL_OBJMAP_ENTRY *pEntry) : m_link{pEntry, nullptr}
    {
        CAtlComModule::AddAutoEntry(&m_link);
    }

private:
    _ATL_OBJMAP_AUTO_LINK m_link;
};

} // namespace ATL

#define DECLARE_LIBID(libid) \
    static void InitLibId() { ATL::CAtlModule::m_libid = libid; }

// The module's own script, run before the classes' scripts, with "APPID" replaced.
#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                  \
    static LPCOLESTR GetAppId() { return L##appid; }                                     \
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister)                           \
    {                                                                                    \
        ATL::_ATL_REGMAP_ENTRY aMapEntries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}}; \
        return ATL::_pAtlModule->UpdateRegistryFromResource(resid, bRegister, aMapEntries); \
    }

#define BEGIN_OBJECT_MAP(x) static ATL::_ATL_OBJMAP_ENTRY x[] = {
#define END_OBJECT_MAP() {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
#define _ATL_OBJMAP_ENTRY_OF(clsid, class)                                                         \
    {&clsid, class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance,            \
     class ::_CreatorClass::CreateInstance, nullptr, class ::ObjectMain}
#define OBJECT_ENTRY(clsid, class) _ATL_OBJMAP_ENTRY_OF(clsid, class),

#define OBJECT_ENTRY_AUTO(clsid, class)                                                            \
    static ATL::_ATL_OBJMAP_ENTRY __objMap_##class = _ATL_OBJMAP_ENTRY_OF(clsid, class);           \
    static ATL::CAtlObjMapAutoLink __objMapLink_##class(&__objMap_##class);

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
