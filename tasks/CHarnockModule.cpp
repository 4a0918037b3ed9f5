/*
 * Holds the DLL's one definition of the module object declared extern in the header.
 */
#include "CHarnockModule.h"

CHarnockModule _AtlModule;
