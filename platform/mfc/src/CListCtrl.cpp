// CListCtrl: the list view control.
#include "afxcmn.h"

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMNW column = {};
    // The control heeds only the fields named in mask. Width and subitem are optional: -1 keeps
    // their bit out, so the control uses its own default.
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

namespace {

LVITEMW ItemOf(UINT nMask, int nItem, int nSubItem, LPCWSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam)
{
    LVITEMW item = {};
    // Callers may pass anything for the fields that nMask leaves out. The const_cast below is
    // needed because the same structure also serves for reading text; inserting and setting only
    // read it.
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return item;
}

} // namespace

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam)
{
    // Subitem 0 is the row itself; the other columns are filled afterwards through SetItem or
    // SetItemText.
    LVITEMW item = ItemOf(nMask, nItem, 0, lpszItem, nImage, nState, nStateMask, lParam);
    return InsertItem(&item);
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCWSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam)
{
    LVITEMW item = ItemOf(nMask, nItem, nSubItem, lpszItem, nImage, nState, nStateMask, lParam);
    return SetItem(&item);
}

// The buffer grows until the text fits, as MFC's does.
CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    CString str;
    int nLen = 128;
    int nRes;
    do {
        // Doubled before first use, so the first try has 256 characters. The result excludes the
        // NUL, so 255 means the buffer is full and the text may be cut; the loop then tries 512. A
        // text of exactly 255 characters costs one extra round.
        nLen *= 2;
        item.cchTextMax = nLen;
        item.pszText = str.GetBufferSetLength(nLen);
        nRes = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
    } while (nRes >= nLen - 1);
    // Cuts the string back from the buffer size to the text up to the NUL.
    str.ReleaseBuffer();
    return str;
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPWSTR lpszText, int nLen) const
{
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    // nLen includes the closing NUL, and longer text is cut without an error.
    item.cchTextMax = nLen;
    item.pszText = lpszText;
    return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText)
{
    // The row travels in the message's first parameter, so iItem can stay 0.
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    // Starting from zero means that a row GetItem cannot find yields 0, the same as a row whose
    // data is 0.
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    GetItem(&item);
    return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEMW item = {};
    item.state = nState;
    // Only the bits in nMask change: nState 0 with nMask LVIS_SELECTED deselects the row and
    // leaves its focus alone.
    item.stateMask = nMask;
    return SetItemState(nItem, &item);
}

int CListCtrl::GetNextSelectedItem(POSITION &pos) const
{
    // The position holds the row index plus one, so that row 0 differs from the null that ends the
    // walk. With rows 0 and 3 selected, pos 1 returns 0 and becomes 4; the next call returns 3,
    // finds no more (-1) and sets pos to null.
    int nOldPos = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(1 + GetNextItem(nOldPos, LVNI_SELECTED)));
    return nOldPos;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    // The rectangle is also input: left carries the wanted part of the item until the control
    // overwrites it.
    lpRect->left = nCode;
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, nItem, reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect &ref) const
{
    // Here two fields are input, top for the subitem and left for the area, so whatever ref held
    // before is lost.
    ref.top = iSubItem;
    ref.left = nArea;
    return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, iItem, reinterpret_cast<LPARAM>(&ref)));
}

int CListCtrl::HitTest(CPoint pt, UINT *pFlags) const
{
    LVHITTESTINFO hti = {};
    hti.pt = pt;
    int nRes = HitTest(&hti);
    // Callers that need only the row may pass null for pFlags.
    if (pFlags)
        *pFlags = hti.flags;
    return nRes;
}
