// The four exports of the COM server; they forward to the ATL module.
#include "CHarnockModule.h"
#include <afxwin.h>

// Every export runs under the DLL's MFC module state, as the add-in object's methods do.

STDAPI DllCanUnloadNow()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **object)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return _AtlModule.DllGetClassObject(clsid, iid, object);
}

// The type library stays unregistered: the vault reaches the add-in through IZemAddIn5 only.
STDAPI DllRegisterServer()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return _AtlModule.DllRegisterServer(FALSE);
}

STDAPI DllUnregisterServer()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return _AtlModule.DllUnregisterServer(FALSE);
}
