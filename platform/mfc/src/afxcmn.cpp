// The common controls besides the list view.
#include "afxcmn.h"

IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)
IMPLEMENT_DYNAMIC(CComboBoxEx, CComboBox)

namespace {
using TempImageLists = afx_details::CTempHandleMap<CImageList, HIMAGELIST, CImageList, &CImageList::m_hImageList>;
}

// The library stays loaded for the life of the process, as MFC leaves it.
BOOL AfxInitRichEdit2()
{
    // The static is set on the first call only, so a failed load is remembered as null and later
    // calls return FALSE without trying again. Loading the library registers the rich edit window
    // class, so this must run before such a control is created.
    static HMODULE hRichEdit2 = ::LoadLibraryW(L"riched20.dll");
    return hRichEdit2 != nullptr;
}

BOOL AfxInitRichEdit()
{
    return AfxInitRichEdit2();
}

CImageList *CImageList::FromHandle(HIMAGELIST hImageList)
{
    return TempImageLists::FromHandle(hImageList);
}

BOOL CImageList::Attach(HIMAGELIST hImageList)
{
    // A second handle is refused because overwriting the first would leave nobody to destroy it.
    if (!hImageList || m_hImageList)
        return FALSE;
    m_hImageList = hImageList;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST hImageList = m_hImageList;
    m_hImageList = nullptr;
    return hImageList;
}

BOOL CImageList::DeleteImageList()
{
    // Detach clears the member before the list is destroyed, so the object is empty afterwards
    // even if the destroy call fails. An empty object gives FALSE.
    return m_hImageList && ImageList_Destroy(Detach());
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask)
{
    // A failed load yields null, which Attach turns into FALSE.
    return Attach(ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nBitmapID), cx, nGrow, crMask,
                                       IMAGE_BITMAP, LR_CREATEDIBSECTION));
}

CString CRichEditCtrl::GetSelText() const
{
    CHARRANGE cr;
    GetSel(cr);
    CString str;
    SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(str.GetBufferSetLength(cr.cpMax - cr.cpMin)));
    str.ReleaseBuffer();
    return str;
}

int CRichEditCtrl::GetTextRange(int nFirst, int nLast, CString &refString) const
{
    TEXTRANGEW textRange;
    textRange.chrg.cpMin = nFirst;
    textRange.chrg.cpMax = nLast;
    textRange.lpstrText = refString.GetBufferSetLength(nLast - nFirst);
    int nLength = static_cast<int>(SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&textRange)));
    // The control may copy fewer characters than the range asks for, so the string is cut to the
    // count it returned.
    refString.ReleaseBuffer(nLength);
    return nLength;
}
