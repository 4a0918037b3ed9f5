// The in-process server XRefTree.dll of the vault client: its module and exports.
#include "FileRefListControl.h"

class CXRefTreeModule : public CAtlDllModuleT<CXRefTreeModule>
{
public:
    DECLARE_LIBID(LIBID_XRefTreeLib)
};

CXRefTreeModule _AtlModule;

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
    return _AtlModule.DllRegisterServer(TRUE);
}

STDAPI DllUnregisterServer()
{
    return _AtlModule.DllUnregisterServer(TRUE);
}
