/*
 * Hands out rows one at a time and finds the position object again behind a bare IUnknown.
 */
#include "PrintUIPos.h"

const IID IID_PrintUIPos = {0xB694AFE1, 0x11E9, 0x4A8D, {0xAA, 0x8E, 0xA3, 0x5B, 0x1F, 0x8E, 0x15, 0x13}};

// The cursor points into the member list, not the argument, so m_rows must stay declared before
// m_pCursor.
PrintUIPos::PrintUIPos(const FileInfoList &rows) : m_rows(rows), m_pCursor(m_rows.mpGetHead())
{
}

FileInfo *PrintUIPos::mpNext()
{
    if (!m_pCursor)
        return nullptr;
    FileInfo *row = m_pCursor->value.mpGet();
    m_pCursor = m_pCursor->pNext;
    return row;
}

STDMETHODIMP PrintUIPos::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown))
        *ppv = static_cast<IUnknown *>(this);
    else if (IsEqualIID(riid, IID_PrintUIPos))
        *ppv = this;
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

RefPtr<PrintUIPos> PrintUIPos::mpFrom(IUnknown *pUnknown, HRESULT *phr)
{
    PrintUIPos *position = nullptr;
    *phr = pUnknown ? pUnknown->QueryInterface(IID_PrintUIPos, reinterpret_cast<void **>(&position)) : E_INVALIDARG;
    if (FAILED(*phr))
        return RefPtr<PrintUIPos>();
    RefPtr<PrintUIPos> result(position);
    // Gives back the reference that QueryInterface added; result must hold its own by then.
    position->Release();
    return result;
}
