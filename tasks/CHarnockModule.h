#pragma once
// The DLL's ATL module: serves the one class CHarnock, whose registrar script (resource 101) is
// also the module's. The AppID script (resource 102) is shipped but never run.
#include <atlbase.h>
#include <Harnock.h>

class CHarnockModule : public ATL::CAtlDllModuleT<CHarnockModule>
{
public:
    DECLARE_LIBID(LIBID_HarnockLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, "{F34A6435-746A-4BF8-83DC-D5A5301EFAC0}")
};

extern CHarnockModule _AtlModule;
