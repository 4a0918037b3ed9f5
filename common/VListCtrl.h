// A list-view control over rows that are objects (VListCtrlItem): an owner-data list
// (LVS_OWNERDATA) whose rows give their texts and images on demand. A header click sorts by that
// column, a second click reverses the order; Ctrl+A selects every row; clicks, double clicks,
// the context menu, the space and Delete keys, mouse moves and a hover pause go to the row under
// the pointer as the event mask asks.
//
// A page subclasses its dialog control as a VListCtrl, sets columns and image lists, appends its
// rows to maItems (one reference each) and sets the item count to maItems' size.
#pragma once

#include "VListCtrlItem.h"

#include <afxcmn.h>
#include <afxtempl.h>

// Invalidates the whole control and repaints it at once; no parameters, result 0.
const UINT VLM_REFRESH = 0x7FFF;
// lParam: a file name. Appends the file's small icon to the control's small image list and answers
// the image count (the new image is the last); a null name answers the count alone.
const UINT VLM_GETFILEICON = 0x465;

class VListCtrl : public CListCtrl
{
public:
    // Bits of mlEventMask: the events passed to rows.
    enum
    {
        e_maskLButtonDown = 1,
        e_maskLButtonUp = 2,
        e_maskRButtonDown = 4,
        e_maskRButtonUp = 8,
        e_maskContextMenu = 16,
        e_maskLButtonDblClk = 32,
        e_maskSpaceKey = 64,
    };
    static const UINT_PTR kHoverTimer = 7;
    static const UINT kHoverDelay = 300;

    VListCtrl() = default;
    ~VListCtrl() override;

    // Attributes
    CArray<VListCtrlItem *> maItems; // display order; each pointer holds one reference
    long mlEventMask = 0;
    long mlSortKey = 1; // column + 1, negative descending, 0 none

    // Operations
    // Inserts at the position clamped to 0..count, takes a reference and tells the list view of it
    // column by column; answers the position.
    long mlInsertItem(VListCtrlItem *pItem, int position);
    // The item of a display row with a reference for the caller, or null.
    VListCtrlItem *moFindItem(int row);
    // A non-zero key becomes the control's key; then sorts by the control's key, if any.
    void mvSort(long sortKey);
    bool mbHitTest(CPoint point, int &row, int &column);

protected:
    afx_msg void OnGetDispInfo(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnColumnClick(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg LRESULT OnRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetFileIcon(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // True when the row took the event; the caller then consumes the message.
    bool mbForwardMouse(long maskBit, int event, CPoint point, UINT keyFlags);
    // The row and column under the point (the list view's sub-item hit test) with its item.
    VListCtrlItem *moItemInCell(CPoint point, int &row, int &column, RECT &iconRect);
    int miVisibleCount() const;
};
