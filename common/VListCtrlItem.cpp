#include "VListCtrlItem.h"

#include <shlwapi.h>

#include <cstdlib>

int VListCtrlItem::miGetDefaultImage(int)
{
    return -1;
}

int VListCtrlItem::miCompare(VListCtrlItem *pOther, int sortKey)
{
    int column = std::abs(sortKey) - 1;
    // Not zero-filled: a sort of many rows calls this a million times.
    wchar_t mine[256], theirs[256];
    mine[0] = theirs[0] = 0;
    mvGetText(column, mine, 256);
    pOther->mvGetText(column, theirs, 256);
    int result = StrCmpNIW(mine, theirs, 256);
    return sortKey < 0 ? -result : result;
}

bool VListCtrlItem::mbOnMouseEvent(int, CPoint, UINT, int, int, VListCtrl *)
{
    return false;
}

void VListCtrlItem::mvOnVScroll(VListCtrl *, UINT) {}

void VListCtrlItem::mvOnMouseWheel(VListCtrl *, UINT, short) {}

bool VListCtrlItem::mbOnMouseMove(int, int, const RECT &, UINT, CPoint, VListCtrl *)
{
    return false;
}

bool VListCtrlItem::mbOnHover(int, int, const RECT &, UINT, CPoint, VListCtrl *)
{
    return false;
}
