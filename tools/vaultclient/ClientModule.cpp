/*
 * Creates the one module object that ATL's classes in this program rely on.
 */
#include "ClientModule.h"

CVaultClientModule _AtlModule;
