#include "SharedListIcons.h"
#include <map>
#include <string>
#include <utility>

int giSharedListIcon(HIMAGELIST list, const wchar_t *key, const std::function<HICON()> &load)
{
    // Pages live on the thread the vault calls the add-in on: no lock.
    static std::map<std::pair<HIMAGELIST, std::wstring>, int> appended;
    if (!list)
        return -1;
    auto known = appended.find({list, key});
    if (known != appended.end())
        return known->second;
    HICON icon = load();
    if (!icon)
        return -1;
    int index = ImageList_ReplaceIcon(list, -1, icon);
    DestroyIcon(icon);
    if (index >= 0)
        appended[{list, key}] = index;
    return index;
}
