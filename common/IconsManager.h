// Icons by number for the life of a dialog: the manager owns every handle in its map and destroys
// them with itself. Its users read and fill maIcons directly.
#pragma once

#include "RefObj.h"

#include <map>

class IconsManager : public RefObj
{
public:
    IconsManager() = default;
    ~IconsManager() override;

    std::map<int, HICON> maIcons;
};
