/*
 * Defines the one module object that the ATL tests share.
 */
#include "atl_test_module.h"

CComModule _Module;
