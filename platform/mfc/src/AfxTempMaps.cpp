// The temporary wrappers of handles, freed together.
#include "afxwin.h"
#include <vector>

namespace {

std::vector<void (*)()> &TempMaps()
{
    static thread_local std::vector<void (*)()> maps;
    return maps;
}

} // namespace

void afx_details::RegisterTempMap(void (*deleteTemporaries)())
{
    TempMaps().push_back(deleteTemporaries);
}

void AfxUnlockTempMaps()
{
    for (auto deleteTemporaries : TempMaps())
        deleteTemporaries();
}
