#pragma once

#include <atlbase.h>
#include <atlcom.h>

class CAtlTestExeModule : public CAtlModuleT<CAtlTestExeModule> {
};

extern CAtlTestExeModule _AtlModule;
