// One row of a VListCtrl: a counted object that gives its column texts and images on demand,
// compares itself with another row for sorting and hears the mouse and key events that hit it.
#pragma once

#include "RefObj.h"

#include <afxwin.h>

#include <vector>

class VListCtrl;

// A row's key of the default comparison for one column: bytes whose order is the texts' order.
struct VListCtrlSortKey
{
    const BYTE *bytes = nullptr; // null: no key
    size_t size = 0;
    int column = -1;
};

class VListCtrlItem : public RefObj
{
public:
    // Event codes of mbOnMouseEvent.
    enum
    {
        e_eventLButtonDown = 1,
        e_eventLButtonUp = 2, // also the space key
        e_eventRButtonDown = 4,
        e_eventRButtonUp = 8,
        e_eventContextMenu = 16,
        e_eventLButtonDblClk = 32,
    };

    // Attributes
    bool mbVisible = true; // only visible rows take a display row
    // The default comparison's key of this row while VListCtrlSortKeys holds one.
    VListCtrlSortKey mSortKey;

    // Overridables
    virtual void mvGetText(int column, wchar_t *pszBuffer, int bufferSize) = 0;
    virtual int miGetImage(int column) { return miGetDefaultImage(column); }
    virtual int miGetDefaultImage(int column);
    // The texts of the sort column, without regard to case; negative keys sort descending.
    virtual int miCompare(VListCtrlItem *pOther, int sortKey);
    virtual bool mbOnMouseEvent(int event, CPoint point, UINT keyFlags, int row, int column, VListCtrl *pList);
    virtual void mvOnDeleteKey() {}
    virtual void mvOnVScroll(VListCtrl *pList, UINT scrollCode);
    virtual void mvOnMouseWheel(VListCtrl *pList, UINT keyFlags, short wheelDelta);
    virtual void mvOnExtraEvent() {}
    virtual int miOnExtraQuery() { return 0; }
    virtual bool mbOnMouseMove(int row, int column, const RECT &iconRect, UINT keyFlags, CPoint point,
                               VListCtrl *pList);
    virtual bool mbOnHover(int row, int column, const RECT &iconRect, UINT zero, CPoint point, VListCtrl *pList);
};

// The default comparison's keys of rows for one column, one per row, made once for one sort:
// comparing two keys byte by byte gives the order that comparing the texts gives, at a fraction of
// the cost. The rows forget their keys when this ends.
class VListCtrlSortKeys
{
public:
    VListCtrlSortKeys(VListCtrlItem *const *items, INT_PTR count, int column);
    ~VListCtrlSortKeys();
    VListCtrlSortKeys(const VListCtrlSortKeys &) = delete;
    VListCtrlSortKeys &operator=(const VListCtrlSortKeys &) = delete;

private:
    VListCtrlItem *const *m_items;
    INT_PTR m_count;
    std::vector<BYTE> m_bytes;
};
