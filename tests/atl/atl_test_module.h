// The test program's module is the older CComModule: objects made in the tests lock and unlock
// it, and its explicit object map is tested here.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

extern CComModule _Module;
