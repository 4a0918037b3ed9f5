// The four exports of the COM server. Only DllCanUnloadNow switches to the DLL's MFC module
// state; the others go straight to the COM module.
#include "VuskApp.h"

#include <afxdisp.h>

STDAPI DllCanUnloadNow()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // MFC's own objects (AfxOleLockApp) keep the DLL loaded as much as the COM module's locks.
    if (AfxDllCanUnloadNow() != S_OK)
        return S_FALSE;
    return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **ppv)
{
    return _Module.GetClassObject(clsid, iid, ppv);
}

// The type library stays unregistered: the vault reaches the add-in through IZemAddIn5 only.
STDAPI DllRegisterServer()
{
    return _Module.RegisterServer(FALSE);
}

STDAPI DllUnregisterServer()
{
    return _Module.UnregisterServer(FALSE);
}
