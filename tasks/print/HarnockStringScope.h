#pragma once
// The add-in's own string file is the default while a page or dialog of the print task works.
#include "DefaultFileGuard.h"

class HarnockStringScope : private DefaultFileGuard
{
public:
    HarnockStringScope() { gvPushDefaultFile(L"Harnock"); }
};
