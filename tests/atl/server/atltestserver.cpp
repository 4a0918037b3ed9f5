// The test COM server's module and exports.
#include <atlbase.h>
#include <atlcom.h>

#include "atltest.h"
#include "resource.h"

class CAtlTestModule : public CAtlDllModuleT<CAtlTestModule> {
public:
    DECLARE_LIBID(LIBID_AtlTestLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_ATLTESTMODULE, "{6B1E8A4F-3C2D-4F51-9A7E-1D2C3B4A5F60}")

    // A replacement of this module's own, besides ATL's.
    HRESULT AddCommonRGSReplacements(CRegObject *pRegistrar) override
    {
        // ATL's own replacements go in first; if that fails, VENDOR is not added and the error is
        // returned. Scripts can then write %VENDOR% for the text.
        HRESULT hr = CAtlDllModuleT<CAtlTestModule>::AddCommonRGSReplacements(pRegistrar);
        return FAILED(hr) ? hr : pRegistrar->AddReplacement(L"VENDOR", L"Quenra Test");
    }
};

// Holds the module's lock count and serves the classes entered with OBJECT_ENTRY_AUTO; the exports
// below forward to it.
CAtlTestModule _AtlModule;

STDAPI DllCanUnloadNow()
{
    return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer()
{
    return _AtlModule.DllRegisterServer();
}

STDAPI DllUnregisterServer()
{
    return _AtlModule.DllUnregisterServer();
}

// "notlb" registers or unregisters without the type library.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    // A null or different command line is refused before the registry is touched. The comparison
    // ignores case, so "NOTLB" is accepted too.
    if (pszCmdLine == nullptr || lstrcmpiW(pszCmdLine, L"notlb") != 0)
        return E_INVALIDARG;
    return bInstall ? _AtlModule.DllRegisterServer(FALSE) : _AtlModule.DllUnregisterServer(FALSE);
}
