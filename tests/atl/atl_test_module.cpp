// The test program's ATL module: objects made in the tests lock and unlock it.
#include "atl_test_module.h"

CAtlTestExeModule _AtlModule;
