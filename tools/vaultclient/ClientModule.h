// The client's ATL module: the objects it hands to add-ins (the registration object) live in it.
#pragma once
#include <atlbase.h>
#include <atlcom.h>

class CVaultClientModule : public ATL::CAtlModuleT<CVaultClientModule>
{
};
