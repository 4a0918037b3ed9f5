#include "IconsManager.h"

// In ascending number order; a null handle is passed on like the others and changes nothing.
IconsManager::~IconsManager()
{
    for (auto &entry : maIcons)
        DestroyIcon(entry.second);
    maIcons.clear();
}
