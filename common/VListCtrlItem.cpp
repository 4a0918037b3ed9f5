#include "VListCtrlItem.h"

#include <cstdlib>
#include <cwchar>

int VListCtrlItem::miGetDefaultImage(int)
{
    return -1;
}

int VListCtrlItem::miCompare(VListCtrlItem *pOther, int sortKey)
{
    int column = std::abs(sortKey) - 1;
    wchar_t mine[256], theirs[256];
    mine[0] = theirs[0] = 0;
    mvGetText(column, mine, 256);
    pOther->mvGetText(column, theirs, 256);
    // StrCmpNIW's rule: each text up to its terminator, at most 256 characters, case ignored.
    // Wine's StrCmpNIW reads on past a terminator (so "ab" came after "abc"): the lengths are
    // given here.
    int result = CompareStringW(GetThreadLocale(), NORM_IGNORECASE, mine, static_cast<int>(wcsnlen(mine, 256)),
                                theirs, static_cast<int>(wcsnlen(theirs, 256))) -
                 CSTR_EQUAL;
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
