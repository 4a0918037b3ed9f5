// The common controls: image lists, list views, tabs, up-down controls, rich edits and extended
// combo boxes. Thin wrappers: one message per operation.
#pragma once

#include "afxwin.h"
#include <commctrl.h>
#include <richedit.h>

// Loads the rich edit 2.0 control's library once per process.
BOOL AfxInitRichEdit2();
BOOL AfxInitRichEdit();

// Wraps an HIMAGELIST and deletes it in the destructor, so a handle that must live on has to be
// detached first.
class CImageList : public CObject
{
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() : m_hImageList(nullptr) {}
    ~CImageList() override { DeleteImageList(); }

    static CImageList *FromHandle(HIMAGELIST hImageList);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    HIMAGELIST GetSafeHandle() const
    {
        const CImageList *self = this;
        // The compiler may assume that this is not null and drop the test below. The empty asm
        // claims to change self, so its value is no longer known and the test stays; it emits no
        // instruction.
        asm("" : "+r"(self));  // callable through a null pointer, as in MFC
        return self ? self->m_hImageList : nullptr;
    }
    operator HIMAGELIST() const { return GetSafeHandle(); }

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) { return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow)); }
    // A bitmap strip from the current resource module.
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL DeleteImageList();

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
    COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
    BOOL GetImageInfo(int nImage, IMAGEINFO *pImageInfo) const { return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo); }
    // An index of -1 makes ImageList_ReplaceIcon append. The list copies the icon, so the caller
    // still owns hIcon.
    int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
    // The bitmaps are copied and stay the caller's. A bitmap wider than one image adds several: 64
    // pixels at an image width of 16 give 4, and the result is the index of the first.
    int Add(CBitmap *pbmImage, CBitmap *pbmMask) { return ImageList_Add(m_hImageList, static_cast<HBITMAP>(pbmImage->GetSafeHandle()), static_cast<HBITMAP>(pbmMask->GetSafeHandle())); }
    // Pixels of the colour crMask become transparent; ImageList_AddMasked turns them black in the
    // source bitmap as well.
    int Add(CBitmap *pbmImage, COLORREF crMask) { return ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(pbmImage->GetSafeHandle()), crMask); }
    int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    // Makes a new icon each time, which the caller must free with DestroyIcon.
    HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }
    BOOL Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle) { return ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle); }

    HIMAGELIST m_hImageList;
};

// Wraps the list view control. Rows and columns are numbered from 0, and a method that looks for a
// row gives -1 when there is none.
class CListCtrl : public CWnd
{
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID)
    {
        return CreateEx(0, WC_LISTVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
    }

    // Attributes
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // With owner data (LVS_OWNERDATA) the list only knows how many rows there are.
    void SetItemCount(int nItems) { SendMessage(LVM_SETITEMCOUNT, nItems); }
    // The default flag keeps the control from repainting everything; only a change among visible
    // rows redraws.
    BOOL SetItemCountEx(int iCount, DWORD dwFlags = LVSICF_NOINVALIDATEALL) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, iCount, dwFlags)); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // A mask of 0 replaces every extended style, so to add one, combine it with GetExtendedStyle
    // first. The previous styles are returned.
    DWORD SetExtendedStyle(DWORD dwNewStyle) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle)); }
    CImageList *GetImageList(int nImageList) const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, nImageList))); }
    // A null pImageList removes the list, since GetSafeHandle accepts it. The control destroys its
    // image lists along with itself unless it has LVS_SHAREIMAGELISTS, and CImageList deletes its
    // handle too, so exactly one of them may own it.
    CImageList *SetImageList(CImageList *pImageList, int nImageListType) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, nImageListType, reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    BOOL SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, cr)); }
    BOOL SetTextColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, cr)); }
    BOOL SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, cr)); }
    BOOL SetCallbackMask(UINT nMask) { return static_cast<BOOL>(SendMessage(LVM_SETCALLBACKMASK, nMask)); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int iIndex) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex)); }
    CWnd *GetHeaderCtrl() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))); }

    // Columns
    BOOL GetColumn(int nCol, LVCOLUMNW *pColumn) const { return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, nCol, reinterpret_cast<LPARAM>(pColumn))); }
    BOOL SetColumn(int nCol, const LVCOLUMNW *pColumn) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, nCol, reinterpret_cast<LPARAM>(pColumn))); }
    int GetColumnWidth(int nCol) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, nCol)); }
    // Only the low word carries the width. The special value LVSCW_AUTOSIZE, -1, travels as 0xFFFF
    // and is still recognised.
    BOOL SetColumnWidth(int nCol, int cx) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, nCol, MAKELPARAM(cx, 0))); }
    int InsertColumn(int nCol, const LVCOLUMNW *pColumn) { return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, nCol, reinterpret_cast<LPARAM>(pColumn))); }
    int InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, nCol)); }

    // Items
    BOOL GetItem(LVITEMW *pItem) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItem(const LVITEMW *pItem) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCWSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam);
    // Adds a row, so iSubItem must be 0; texts of further columns are set afterwards. The result
    // is the actual index, which may differ from iItem in a sorted list.
    int InsertItem(const LVITEMW *pItem) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem))); }
    int InsertItem(int nItem, LPCWSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }
    int InsertItem(int nItem, LPCWSTR lpszItem, int nImage) { return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0); }
    int InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, nItem)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPWSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCWSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    // Uses LVIF_PARAM alone, so text, image and state of the row stay as they are.
    BOOL SetItemData(int nItem, DWORD_PTR dwData) { return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData)); }
    UINT GetItemState(int nItem, UINT nMask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, nItem, nMask)); }
    BOOL SetItemState(int nItem, LVITEMW *pItem) { return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    // The state image index sits in bits 12 to 15: a ticked row has 2, giving 2 - 1 = 1 and TRUE;
    // an unticked row has 1, giving 0 and FALSE.
    BOOL GetCheck(int nItem) const { return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) != 0; }
    // The inverse of GetCheck: image 2 (0x2000) is ticked and image 1 (0x1000) unticked. The
    // control supplies these images with LVS_EX_CHECKBOXES.
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE) { return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK); }
    // The search starts after nItem, so -1 includes row 0; the result is -1 when no row matches.
    int GetNextItem(int nItem, int nFlags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0))); }
    // A walk over the selected rows: the position is the row's index + 1.
    POSITION GetFirstSelectedItemPosition() const { return reinterpret_cast<POSITION>(static_cast<INT_PTR>(1 + GetNextItem(-1, LVNI_SELECTED))); }
    // The + 1 above makes null the end mark: no selection gives -1 + 1 = 0, while row 0 gives
    // position 1.
    int GetNextSelectedItem(POSITION &pos) const;
    int FindItem(LVFINDINFOW *pFindInfo, int nStart = -1) const { return static_cast<int>(SendMessage(LVM_FINDITEMW, nStart, reinterpret_cast<LPARAM>(pFindInfo))); }

    // Geometry and hit tests
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect &ref) const;
    // The caller fills in pt in client coordinates; the control writes the flags and the row back,
    // and -1 means no row there.
    int HitTest(LVHITTESTINFO *pHitTestInfo) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))); }
    int HitTest(CPoint pt, UINT *pFlags = nullptr) const;
    int SubItemHitTest(LVHITTESTINFO *pInfo) { return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo))); }
    BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, nItem, bPartialOK)); }
    BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, size.cx, size.cy)); }
    BOOL RedrawItems(int nFirst, int nLast) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, nFirst, nLast)); }
    BOOL Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, nItem)); }
    // pfnCompare receives the item data of two rows, not their indexes, so the rows need data it
    // can tell apart before the sort; dwData arrives as its third argument. Row indexes held from
    // before no longer fit.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) { return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare))); }
    // The control must have the focus first, and the returned edit box exists only while the label
    // is being edited.
    CEdit *EditLabel(int nItem) { return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABELW, nItem)))); }
};

// Wraps the tab control, which draws only the tabs: showing and hiding the pages is up to the
// owner.
class CTabCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTabCtrl)
public:
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previous index, or -1. Changing the tab this way sends no TCN_SELCHANGING or
    // TCN_SELCHANGE, so the caller has to switch the page itself.
    int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, nItem)); }
    int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
    // Unlike SetCurSel this does send the change notifications, unless the tabs are buttons, where
    // only the focus moves.
    void SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, nItem); }
    BOOL GetItem(int nItem, TCITEMW *pTabCtrlItem) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMW, nItem, reinterpret_cast<LPARAM>(pTabCtrlItem))); }
    BOOL SetItem(int nItem, TCITEMW *pTabCtrlItem) { return static_cast<BOOL>(SendMessage(TCM_SETITEMW, nItem, reinterpret_cast<LPARAM>(pTabCtrlItem))); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, nItem, reinterpret_cast<LPARAM>(lpRect))); }
    // The tab control does not destroy its image list, so the CImageList must outlive its use
    // there.
    CImageList *SetImageList(CImageList *pImageList) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    LONG InsertItem(int nItem, TCITEMW *pTabCtrlItem) { return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, nItem, reinterpret_cast<LPARAM>(pTabCtrlItem))); }
    LONG InsertItem(int nItem, LPCWSTR lpszItem) { return InsertItem(TCIF_TEXT, nItem, lpszItem, 0, 0); }
    LONG InsertItem(int nItem, LPCWSTR lpszItem, int nImage) { return InsertItem(TCIF_TEXT | TCIF_IMAGE, nItem, lpszItem, nImage, 0); }
    // The overloads that take a text end here. Fields left out of nMask are ignored, and the
    // control copies the text, so lpszItem need not outlive the call.
    LONG InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, int nImage, LPARAM lParam)
    {
        TCITEMW item = {};
        item.mask = nMask;
        item.pszText = const_cast<LPWSTR>(lpszItem);
        item.iImage = nImage;
        item.lParam = lParam;
        return InsertItem(nItem, &item);
    }
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, nItem)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    // With bLarger TRUE a page area is turned into the tab control's outer rectangle, with FALSE
    // the outer rectangle into the page area; lpRect is changed in place.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect)); }
    int HitTest(TCHITTESTINFO *pHitTestInfo) const { return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))); }
};

// Wraps the up-down control. SetRange and SetPos pack their values into 16-bit words; the methods
// ending in 32 take full integers.
class CSpinButtonCtrl : public CWnd
{
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    // The upper limit goes into the low word: 0 to 100 is sent as 0x00000064. A lower limit above
    // the upper one reverses the arrows.
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, nLower, nUpper); }
    DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
    void GetRange32(int &nLower, int &nUpper) const { SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper)); }
    // The old position comes back as an unsigned word; the cast to short restores its sign, so
    // 0xFFFB gives -5 and not 65531.
    int SetPos(int nPos) { return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0)))); }
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    int SetPos32(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
    // With UDS_SETBUDDYINT the value is read from the buddy window's text, which can hold
    // something invalid; a nonzero *lpbError tells that from a real position.
    int GetPos32(LPBOOL lpbError = nullptr) const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError))); }
    CWnd *SetBuddy(CWnd *pWndBuddy) { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy->GetSafeHwnd())))); }
    CWnd *GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    int SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, nBase)); }
    BOOL SetAccel(int nAccel, UDACCEL *pAccel) { return static_cast<BOOL>(SendMessage(UDM_SETACCEL, nAccel, reinterpret_cast<LPARAM>(pAccel))); }
};

// Wraps the rich edit control, whose window class is registered only when its library is loaded,
// so that has to happen before a control is created. Positions count characters from 0.
class CRichEditCtrl : public CWnd
{
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
    // The mask is empty at first, so without this the parent gets no EN_CHANGE or EN_SELCHANGE,
    // for example.
    DWORD SetEventMask(DWORD dwEventMask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, dwEventMask)); }
    void GetSel(CHARRANGE &cr) const { SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr)); }
    void GetSel(long &nStartChar, long &nEndChar) const { CHARRANGE cr; GetSel(cr); nStartChar = cr.cpMin; nEndChar = cr.cpMax; }
    void SetSel(CHARRANGE &cr) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr)); }
    // 0 and -1 select the whole text.
    void SetSel(long nStartChar, long nEndChar) { CHARRANGE cr = {nStartChar, nEndChar}; SetSel(cr); }
    CString GetSelText() const;
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE) { SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText)); }
    long GetTextLength() const { return static_cast<long>(SendMessage(WM_GETTEXTLENGTH)); }
    // Counts by the GTL_ flags, such as GTL_USECRLF for paragraph ends of two characters. Code
    // page 1200 is UTF-16.
    long GetTextLengthEx(DWORD dwFlags, UINT nCodePage = 1200) const
    {
        GETTEXTLENGTHEX info = {dwFlags, nCodePage};
        return static_cast<long>(SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&info)));
    }
    int GetTextRange(int nFirst, int nLast, CString &refString) const;
    // 0 sets the control's default limit of 64K characters; it does not lift the limit.
    void LimitText(long nChars = 0) { SendMessage(EM_EXLIMITTEXT, 0, nChars); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly)); }
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr) { return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, bSysColor, cr)); }
    // cbSize tells the control that this is a CHARFORMAT2W, so it is set here; the caller sets
    // dwMask, which names the members that count.
    BOOL SetDefaultCharFormat(CHARFORMAT2W &cf) { cf.cbSize = sizeof cf; return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf))); }
    DWORD GetDefaultCharFormat(CHARFORMAT2W &cf) const { cf.cbSize = sizeof cf; return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf))); }
    BOOL SetSelectionCharFormat(CHARFORMAT2W &cf) { cf.cbSize = sizeof cf; return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf))); }
    // The returned mask has bits only for attributes that are the same throughout the selection; a
    // mix of bold and plain text leaves out CFM_BOLD.
    DWORD GetSelectionCharFormat(CHARFORMAT2W &cf) const { cf.cbSize = sizeof cf; return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf))); }
    void SetOptions(WORD wOp, DWORD dwFlags) { SendMessage(EM_SETOPTIONS, wOp, dwFlags); }
    void HideSelection(BOOL bHide, BOOL bPerm) { SendMessage(EM_HIDESELECTION, bHide, bPerm); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    long LineFromChar(long nIndex) const { return static_cast<long>(SendMessage(EM_EXLINEFROMCHAR, 0, nIndex)); }
    // -1 asks for the line with the caret.
    int LineIndex(int nLine = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, nLine)); }
    // Searches the range in chrg; the match comes back in chrgText, and the result is its start or
    // -1.
    long FindText(DWORD dwFlags, FINDTEXTEXW *pFindText) const { return static_cast<long>(SendMessage(EM_FINDTEXTEXW, dwFlags, reinterpret_cast<LPARAM>(pFindText))); }
    // The control calls es.pfnCallback until it delivers no more bytes or fails; es.dwError then
    // holds the error, which the returned count does not show.
    long StreamIn(int nFormat, EDITSTREAM &es) { return static_cast<long>(SendMessage(EM_STREAMIN, nFormat, reinterpret_cast<LPARAM>(&es))); }
    long StreamOut(int nFormat, EDITSTREAM &es) { return static_cast<long>(SendMessage(EM_STREAMOUT, nFormat, reinterpret_cast<LPARAM>(&es))); }
    void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
};

// A combo box with images. The Win32 control holds a child combo box, which GetComboBoxCtrl gives.
class CComboBoxEx : public CComboBox
{
    DECLARE_DYNAMIC(CComboBoxEx)
public:
    int InsertItem(const COMBOBOXEXITEMW *pCBItem) { return static_cast<int>(SendMessage(CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pCBItem))); }
    int DeleteItem(int iIndex) { return static_cast<int>(SendMessage(CBEM_DELETEITEM, iIndex)); }
    BOOL GetItem(COMBOBOXEXITEMW *pCBItem) { return static_cast<BOOL>(SendMessage(CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(pCBItem))); }
    BOOL SetItem(const COMBOBOXEXITEMW *pCBItem) { return static_cast<BOOL>(SendMessage(CBEM_SETITEMW, 0, reinterpret_cast<LPARAM>(pCBItem))); }
    CImageList *SetImageList(CImageList *pImageList) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    CImageList *GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(CBEM_GETIMAGELIST))); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(CBEM_GETEXTENDEDSTYLE)); }
    // Unlike in CListCtrl, a mask is passed: only styles in dwExMask change, and 0 means all of
    // them.
    DWORD SetExtendedStyle(DWORD dwExMask, DWORD dwExStyles) { return static_cast<DWORD>(SendMessage(CBEM_SETEXTENDEDSTYLE, dwExMask, dwExStyles)); }
    BOOL HasEditChanged() { return static_cast<BOOL>(SendMessage(CBEM_HASEDITCHANGED)); }
    // The control has an edit box only with the CBS_DROPDOWN style.
    CEdit *GetEditCtrl() const { return static_cast<CEdit *>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(CBEM_GETEDITCONTROL)))); }
    CComboBox *GetComboBoxCtrl() const { return static_cast<CComboBox *>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(CBEM_GETCOMBOCONTROL)))); }
};
