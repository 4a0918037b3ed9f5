/*
 * Runs a list control whose rows are reference-counted item objects that supply their own text,
 * images, sort order and reactions to input. The items sit in one array, and a row number counts
 * just the visible ones, so handlers go through moFindItem to get from row to item. Mouse,
 * keyboard and timer messages are offered to the item under the pointer or to the selected one.
 * For mouse clicks, the context menu and mouse moves, the control's default handling follows only
 * if the item declines.
 */
#include "VListCtrl.h"

#include "IconCache.h"

#include <afxmt.h>

#include <algorithm>
#include <cstdlib>

namespace {

// One process-wide key for the sort's comparison, so sorts are serialised.
CCriticalSection sortLock;
long sortKey;

// The reference that moFindItem took, released on every way out.
struct ItemRef
{
    VListCtrlItem *p;
    ~ItemRef()
    {
        if (p)
            p->Release();
    }
};

} // namespace

// Reflected notifications are those the list sends to its parent and MFC hands back, so the
// control can answer them itself.
BEGIN_MESSAGE_MAP(VListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, &VListCtrl::OnGetDispInfo)
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &VListCtrl::OnColumnClick)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CONTEXTMENU()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_MESSAGE(VLM_REFRESH, &VListCtrl::OnRefresh)
    ON_MESSAGE(VLM_GETFILEICON, &VListCtrl::OnGetFileIcon)
END_MESSAGE_MAP()

VListCtrl::~VListCtrl()
{
    // Drops the reference that mlInsertItem took for each item.
    for (INT_PTR i = 0; i < maItems.GetSize(); ++i)
        maItems[i]->Release();
    maItems.RemoveAll();
    if (::IsWindow(m_hWnd))
        SetItemCountEx(0, LVSICF_NOINVALIDATEALL);
}

long VListCtrl::mlInsertItem(VListCtrlItem *pItem, int position)
{
    // Out-of-range positions are clamped: with 3 items, 10 becomes 3 and -1 becomes 0.
    position = std::max(0, std::min(position, static_cast<int>(maItems.GetSize())));
    maItems.InsertAt(position, pItem);
    // The array keeps its own reference, so the caller's reference remains the caller's to
    // release.
    pItem->AddRef();
    CWnd *header = GetHeaderCtrl();
    int columns = header ? static_cast<int>(header->SendMessage(HDM_GETITEMCOUNT)) : 0;
    for (int column = 0; column < columns; ++column) {
        wchar_t text[260] = {};
        pItem->mvGetText(column, text, 260);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = position;
        item.iSubItem = column;
        item.pszText = text;
        int image = pItem->miGetImage(column);
        if (image != -1) {
            item.mask |= LVIF_IMAGE;
            item.iImage = image;
        }
        InsertItem(&item);
    }
    return position;
}

// Counts down over visible items: with visible, hidden, visible, row 1 is the third item. The
// result carries an added reference that the caller must release, normally through ItemRef; null
// means there is no such row.
VListCtrlItem *VListCtrl::moFindItem(int row)
{
    if (row < 0)
        return nullptr;
    for (INT_PTR i = 0; i < maItems.GetSize(); ++i) {
        VListCtrlItem *item = maItems[i];
        if (item->mbVisible && row-- == 0) {
            item->AddRef();
            return item;
        }
    }
    return nullptr;
}

int VListCtrl::miVisibleCount() const
{
    int count = 0;
    for (INT_PTR i = 0; i < maItems.GetSize(); ++i)
        count += maItems[i]->mbVisible ? 1 : 0;
    return count;
}

// The key is a column number plus one, possibly negated; 0 repeats the last sort, or does nothing
// if there was none.
void VListCtrl::mvSort(long key)
{
    if (key != 0)
        mlSortKey = key;
    if (mlSortKey == 0)
        return;
    // Held until the function returns, since the comparison reads the shared sortKey throughout
    // the sort.
    CSingleLock lock(&sortLock, TRUE);
    sortKey = mlSortKey;
    // Made once per row here, not twice per comparison: the default comparison uses them.
    VListCtrlSortKeys keys(maItems.GetData(), maItems.GetSize(), std::labs(mlSortKey) - 1);
    // A merge sort: a row class's own comparison that is not quite consistent cannot lead it out of
    // the array.
    std::stable_sort(maItems.GetData(), maItems.GetData() + maItems.GetSize(),
                     [](VListCtrlItem *first, VListCtrlItem *second) { return first->miCompare(second, sortKey) < 0; });
    Invalidate();
}

bool VListCtrl::mbHitTest(CPoint point, int &row, int &column)
{
    if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT) {
        UINT flags = 0;
        row = HitTest(point, &flags);
        column = 0;
        return row >= 0;
    }
    // Only rows on the current page are tested, and end is exclusive, so hidden items and unused
    // space below the last row give no hit.
    int top = GetTopIndex();
    int end = std::min(miVisibleCount(), top + GetCountPerPage());
    for (int r = top; r < end; ++r) {
        RECT bounds = {};
        GetItemRect(r, &bounds, LVIR_BOUNDS);
        if (point.y < bounds.top)
            return false;
        if (point.y >= bounds.bottom)
            continue;
        // Columns are walked from the row's left edge, which moves with horizontal scrolling. With
        // the edge at 0 and widths of 100 and 50, x = 120 falls in column 1.
        int left = bounds.left;
        for (int c = 0; c < 20; ++c) {
            int right = left + GetColumnWidth(c);
            if (point.x < left)
                return false;
            if (point.x < right) {
                row = r;
                column = c;
                return true;
            }
            left = right;
        }
        MessageBeep(0);
        return false;
    }
    return false;
}

void VListCtrl::OnGetDispInfo(NMHDR *pNMHDR, LRESULT *pResult)
{
    *pResult = 0;
    LVITEMW &request = reinterpret_cast<NMLVDISPINFOW *>(pNMHDR)->item;
    if (request.iItem < 0 || request.iItem >= maItems.GetSize())
        return;
    // The array size is only an upper bound for the row, because hidden items count in it; the
    // lookup can still come back empty.
    ItemRef item{moFindItem(request.iItem)};
    if (!item.p)
        return;
    if ((request.mask & LVIF_TEXT) && request.pszText)
        item.p->mvGetText(request.iSubItem, request.pszText, request.cchTextMax);
    if (request.mask & LVIF_IMAGE)
        request.iImage = item.p->miGetImage(request.iSubItem);
}

void VListCtrl::OnColumnClick(NMHDR *pNMHDR, LRESULT *pResult)
{
    *pResult = 0;
    int column = reinterpret_cast<NMLISTVIEW *>(pNMHDR)->iSubItem;
    // Clicking column 2 gives key 3, and clicking it again gives -3. Another column starts at its
    // positive key. The added one lets column 0 have a sign too.
    long key = mlSortKey != 0 && std::labs(mlSortKey) - 1 == column ? -mlSortKey : column + 1;
    mlSortKey = key;
    mvSort(key);
}

// Tests the event mask first, so unwanted events cost no hit test. True means the item consumed
// the event; on false the calling handler passes the message to the control.
bool VListCtrl::mbForwardMouse(long maskBit, int event, CPoint point, UINT keyFlags)
{
    int row = -1, column = -1;
    if (!(mlEventMask & maskBit) || !mbHitTest(point, row, column))
        return false;
    // The reference keeps the item alive through its own handler, even if that handler removes it
    // from the list.
    ItemRef item{moFindItem(row)};
    return item.p && item.p->mbOnMouseEvent(event, point, keyFlags, row, column, this);
}

void VListCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!mbForwardMouse(e_maskLButtonDown, VListCtrlItem::e_eventLButtonDown, point, nFlags))
        Default();
}

void VListCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!mbForwardMouse(e_maskLButtonUp, VListCtrlItem::e_eventLButtonUp, point, nFlags))
        Default();
}

void VListCtrl::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!mbForwardMouse(e_maskRButtonDown, VListCtrlItem::e_eventRButtonDown, point, nFlags))
        Default();
}

void VListCtrl::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (!mbForwardMouse(e_maskRButtonUp, VListCtrlItem::e_eventRButtonUp, point, nFlags))
        Default();
}

// The row hears of a double click without key flags.
void VListCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    if (!mbForwardMouse(e_maskLButtonDblClk, VListCtrlItem::e_eventLButtonDblClk, point, 0))
        Default();
}

void VListCtrl::OnContextMenu(CWnd *, CPoint pos)
{
    if (mlEventMask & e_maskContextMenu) {
        int row = -1, column = 0;
        // A position of (-1, -1) means the menu was asked for from the keyboard, so the first
        // selected row is used with column 0.
        if (pos.x == -1 && pos.y == -1) {
            row = GetNextItem(-1, LVNI_SELECTED);
        } else {
            // The hit test needs client coordinates, while the item still receives the original
            // screen position.
            CPoint client = pos;
            ScreenToClient(&client);
            if (!mbHitTest(client, row, column))
                row = -1;
        }
        ItemRef item{moFindItem(row)};
        if (item.p && item.p->mbOnMouseEvent(VListCtrlItem::e_eventContextMenu, pos, 0, row, column, this))
            return;
    }
    Default();
}

// Lets the control find the cell, and returns the item with a reference for the caller to release.
// The icon rectangle is written only when an item is found, so callers set it beforehand.
VListCtrlItem *VListCtrl::moItemInCell(CPoint point, int &row, int &column, RECT &iconRect)
{
    LVHITTESTINFO hit = {};
    hit.pt = point;
    SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    row = hit.iItem;
    column = hit.iSubItem;
    if (row < 0 || column < 0)
        return nullptr;
    VListCtrlItem *item = moFindItem(row);
    if (item) {
        CRect rect;
        GetSubItemRect(row, column, LVIR_ICON, rect);
        iconRect = rect;
    }
    return item;
}

void VListCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    int row, column;
    RECT icon = {};
    ItemRef item{moItemInCell(point, row, column, icon)};
    if (item.p) {
        // Each move over an item restarts the timer, so the hover call comes only after the
        // pointer has rested for kHoverDelay.
        KillTimer(kHoverTimer);
        SetTimer(kHoverTimer, kHoverDelay, nullptr);
        if (item.p->mbOnMouseMove(row, column, icon, nFlags, point, this))
            return;
    }
    Default();
}

void VListCtrl::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kHoverTimer) {
        Default();
        return;
    }
    // Windows timers repeat, so this one is stopped to give a single hover call per rest.
    KillTimer(kHoverTimer);
    // The pointer may have left the item since the timer was set, so the cell is looked up afresh.
    CPoint point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    int row, column;
    RECT icon = {};
    ItemRef item{moItemInCell(point, row, column, icon)};
    if (item.p)
        item.p->mbOnHover(row, column, icon, 0, point, this);
}

void VListCtrl::OnChar(UINT nChar, UINT, UINT)
{
    // Ctrl+A arrives as character code 1.
    if (nChar == 1 && (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        // Ctrl+A: every row selected, and the character goes no further.
        for (INT_PTR row = 0; row < maItems.GetSize(); ++row)
            SetItemState(static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
        return;
    }
    // Space acts as a left button release in column 0 of the first selected row, at a point one
    // pixel inside its icon. The item's answer is ignored and the control still gets the
    // character.
    if (nChar == L' ' && (mlEventMask & e_maskSpaceKey)) {
        int row = GetNextItem(-1, LVNI_SELECTED);
        ItemRef item{moFindItem(row)};
        if (item.p) {
            RECT icon = {};
            GetItemRect(row, &icon, LVIR_ICON);
            item.p->mbOnMouseEvent(VListCtrlItem::e_eventLButtonUp, CPoint(icon.left + 1, icon.top + 1), 0, row, 0,
                                   this);
        }
    }
    Default();
}

void VListCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT)
{
    // A repeat count above 1 is ignored, and only the first selected item is told. The control
    // handles the key afterwards in either case.
    if (nChar == VK_DELETE && nRepCnt == 1) {
        ItemRef item{moFindItem(GetNextItem(-1, LVNI_SELECTED))};
        if (item.p)
            item.p->mvOnDeleteKey();
    }
    Default();
}

void VListCtrl::OnVScroll(UINT nSBCode, UINT, CScrollBar *)
{
    // The control scrolls first, so the item sees the new position. The first item in the array is
    // told on behalf of the whole list, even if it is hidden.
    Default();
    if (maItems.GetSize() > 0)
        maItems[0]->mvOnVScroll(this, nSBCode);
}

// An empty list only scrolls.
BOOL VListCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    BOOL result = static_cast<BOOL>(Default());
    if (maItems.GetSize() > 0)
        maItems[0]->mvOnMouseWheel(this, nFlags, zDelta);
    return result;
}

LRESULT VListCtrl::OnRefresh(WPARAM, LPARAM)
{
    // Invalidate only marks the area; UpdateWindow paints it before the message returns.
    Invalidate();
    UpdateWindow();
    return 0;
}

// Appends the file's icon to the list's small image list and returns the resulting image count, so
// an added icon has the index count minus one. A null name just asks for the count, and an
// unchanged count means nothing was added.
LRESULT VListCtrl::OnGetFileIcon(WPARAM, LPARAM lParam)
{
    HIMAGELIST small = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
    if (!small)
        return 0;
    const wchar_t *fileName = reinterpret_cast<const wchar_t *>(lParam);
    if (!fileName)
        return ImageList_GetImageCount(small);
    IconCache cache;
    int id = cache.miGetIconForFileName(fileName);
    int size = IconCache::giPixelSize(3);
    HICON icon = nullptr;
    {
        // The lock covers the lookup and the copying of the icon. ImageList_GetIcon creates a
        // separate icon, so the lock can be released before it is used.
        CSingleLock lock(&cache.moGetLock(), TRUE);
        std::shared_ptr<IconImageList> list = cache.moGetImageList(size);
        int position = id;
        if (id >= 0 && list && list->maPositions.Lookup(id, position))
            icon = ImageList_GetIcon(list->GetSafeHandle(), position, ILD_NORMAL);
    }
    if (icon) {
        // Index -1 appends. The image list keeps its own copy, so the icon is destroyed here.
        ImageList_ReplaceIcon(small, -1, icon);
        DestroyIcon(icon);
    }
    return ImageList_GetImageCount(small);
}
