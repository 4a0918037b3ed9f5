/*
 * Answers the list control's questions about one row by reading the shared FileInfo, so an item
 * can be made afresh at each step of a walk. A walk begins with one of the Start methods, which
 * gives a position over the children or the drawings, and goes on with a Next method, which turns
 * each row into an item until S_FALSE. Setting a check mark writes the row's print flag and tells
 * the dialog the difference, which keeps the dialog's total right. The dialog is held by plain
 * pointer, so it must outlive any item that still reports to it.
 */
#include "FileRefItemImp.h"
#include "PrintUIDlg.h"
#include "PrintUIPos.h"
#include <new>

namespace {

// SysAllocString returns null for a null text, so an empty string is put in its place. The
// receiver frees the BSTR.
BSTR NewText(const wchar_t *text)
{
    return SysAllocString(text ? text : L"");
}

} // namespace

IFileRefItem *FileRefItemImp::mpMake(FileInfo *pRow, PrintUIDlg *pOwner)
{
    auto *item = new (std::nothrow) FileRefItemImp(pRow, pOwner);
    if (!item)
        return nullptr;
    // This reference belongs to the caller, who gives it up with Release.
    item->AddRef();
    return static_cast<IFileRefItem *>(item);
}

STDMETHODIMP FileRefItemImp::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown goes through the same base as IFileRefItem, so each query for it on one item gives
    // the same pointer, as COM identity requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileRefItem))
        *ppv = static_cast<IFileRefItem *>(this);
    else if (IsEqualIID(riid, IID_IFileRefItem2))
        *ppv = static_cast<IFileRefItem2 *>(this);
    else if (IsEqualIID(riid, IID_IFileRefItem3))
        *ppv = static_cast<IFileRefItem3 *>(this);
    else if (IsEqualIID(riid, IID_IFileRefItemIcon))
        *ppv = static_cast<IFileRefItemIcon *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT FileRefItemImp::mlStartWalk(const FileInfoList &rows, IUnknown **ppoPosition)
{
    if (!ppoPosition)
        return E_INVALIDARG;
    auto *position = new (std::nothrow) PrintUIPos(rows);
    if (!position)
        return E_OUTOFMEMORY;
    position->AddRef();
    *ppoPosition = static_cast<IUnknown *>(position);
    return S_OK;
}

HRESULT FileRefItemImp::mlNextItem(IUnknown *poPosition, PrintUIDlg *pOwner, IFileRefItem **ppoItem)
{
    if (!poPosition || !ppoItem)
        return E_INVALIDARG;
    HRESULT hr;
    RefPtr<PrintUIPos> position = PrintUIPos::mpFrom(poPosition, &hr);
    if (!position)
        return hr;
    FileInfo *row = position->mpNext();
    // The end of the walk is a success code and leaves ppoItem unwritten, so callers must tell
    // S_FALSE from S_OK.
    if (!row)
        return S_FALSE;
    *ppoItem = mpMake(row, pOwner);
    return *ppoItem ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP FileRefItemImp::StartChildWalk(long, long, IUnknown **ppoPosition)
{
    return mlStartWalk(m_row->moChildren, ppoPosition);
}

STDMETHODIMP FileRefItemImp::NextChildItem(long, long, IUnknown *poPosition, IFileRefItem **ppoItem)
{
    return mlNextItem(poPosition, m_pOwner, ppoItem);
}

STDMETHODIMP FileRefItemImp::StartChildWalkAgain(long, long, IUnknown **ppoPosition)
{
    return mlStartWalk(m_row->moChildren, ppoPosition);
}

STDMETHODIMP FileRefItemImp::NextChildItemFlagged(long, long, IUnknown *poPosition, long *plFlag, IFileRefItem **ppoItem)
{
    if (plFlag)
        *plFlag = 1;
    return mlNextItem(poPosition, m_pOwner, ppoItem);
}

STDMETHODIMP FileRefItemImp::GetStatusMessage(long, long *plKind, long *plValue, BSTR *pbsText)
{
    if (!plKind || !plValue || !pbsText)
        return E_POINTER;
    if (m_row->msStatusText.mbIsEmpty()) {
        *plKind = 1;
        *plValue = 0;
        return S_OK;
    }
    *plKind = 36;
    *plValue = m_row->mlState;
    *pbsText = NewText(m_row->msStatusText);
    return S_OK;
}

STDMETHODIMP FileRefItemImp::GetName(long, BSTR *pbsName)
{
    if (!pbsName)
        return E_POINTER;
    *pbsName = NewText(m_row->msFileName);
    return S_OK;
}

STDMETHODIMP FileRefItemImp::GetPath(long, BSTR *pbsPath)
{
    if (!pbsPath)
        return E_POINTER;
    *pbsPath = NewText(m_row->msFolderPath);
    return S_OK;
}

STDMETHODIMP FileRefItemImp::GetCheckState(long, long, long lColumnId, long *plState, long *plEnabled)
{
    if (!plState || !plEnabled)
        return E_POINTER;
    // The box follows the status text while SetCheckState goes by mlState; mlBuildRows sets the
    // two together, and they must stay in step.
    bool box = lColumnId == PrintColumn && m_row->msStatusText.mbIsEmpty();
    *plState = box && m_row->mbPrint ? 1 : 0;
    *plEnabled = box ? 1 : 0;
    return S_OK;
}

// A row that cannot be printed has no box: its flag stays clear whatever is asked.
STDMETHODIMP FileRefItemImp::SetCheckState(long, long, long, long lColumnId, long lValue)
{
    bool before = m_row->mbPrint;
    if (lColumnId == PrintColumn && m_row->mlState == FileInfo::e_printable)
        m_row->mbPrint = lValue != 0;
    // The difference is 1, 0 or -1: checking a clear row gives 1 - 0 = 1, asking for what is
    // already set gives 0.
    if (m_pOwner)
        m_pOwner->mvOnPrintFlagChanged(static_cast<int>(m_row->mbPrint) - static_cast<int>(before));
    return 0x40201;
}

STDMETHODIMP FileRefItemImp::GetStateValue(long lKind, long *plValue)
{
    if (!plValue)
        return E_POINTER;
    *plValue = lKind == 8 ? m_row->mlVersion : m_row->mlRowValue;
    return S_OK;
}

STDMETHODIMP FileRefItemImp::GetItemId(BSTR *pbsId)
{
    if (!pbsId)
        return E_POINTER;
    wchar_t text[32];
    // The id comes from the row, not from the item, so items made at different times for one row
    // share it. _snwprintf writes no terminator when the text fills the buffer, hence the next
    // line.
    _snwprintf(text, 32, L"%p", static_cast<void *>(m_row.mpGet()));
    text[31] = L'\0';
    *pbsId = NewText(text);
    return S_OK;
}

STDMETHODIMP FileRefItemImp::StartSecondChildWalk(long, long, IUnknown **ppoPosition)
{
    // Only the start differs for drawings: NextChildItem steps through whichever list the position
    // was made for.
    return mlStartWalk(m_row->moDrawings, ppoPosition);
}

STDMETHODIMP FileRefItemImp::GetProperty(long lProperty, long, VARIANT *pvValue)
{
    if (!pvValue)
        return E_POINTER;
    switch (lProperty) {
    case 0:
        V_VT(pvValue) = VT_BSTR;
        V_BSTR(pvValue) = NewText(m_row->msConfiguration);
        return S_OK;
    case 2:
        V_VT(pvValue) = VT_I4;
        V_I4(pvValue) = (m_row->mlListFlags & 2) ? 2 : 1;
        return S_OK;
    case 4:
        V_VT(pvValue) = VT_I4;
        V_I4(pvValue) = 1234;
        return S_OK;
    }
    return E_NOTIMPL;
}

STDMETHODIMP FileRefItemImp::GetIcon(VARIANT *pvIcon)
{
    if (!(m_row->mlListFlags & 4))
        return E_NOTIMPL;
    if (!pvIcon)
        return E_POINTER;
    V_VT(pvIcon) = VT_I4;
    V_I4(pvIcon) = 417;
    return S_OK;
}
