/*
 * Exposes a document's view to COM clients and sends them its events. Clients subscribe through
 * FindConnectionPoint, which hands over to the event source, and walk the views with ViewNext,
 * which asks the document. Detach cuts both links, after which ViewNext gives null with S_OK.
 */
#include "KrdxModelView.h"

#include "KrdxDocument.h"

namespace krdx {

KrdxModelView::KrdxModelView(KrdxDocument *document, std::wstring name)
    : m_document(document), m_name(std::move(name)),
      m_events(static_cast<IKrdxModelView *>(this), {DIID_DModelViewEvents})
{
}

HRESULT KrdxModelView::QueryInterface(REFIID iid, void **out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // IUnknown has to give the same pointer each time, as COM compares objects by it; with two
    // interface bases, one is therefore fixed here.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKrdxModelView)
        *out = static_cast<IKrdxModelView *>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT KrdxModelView::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    if (points != nullptr)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT KrdxModelView::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return m_events.FindConnectionPoint(iid, point);
}

HRESULT KrdxModelView::ViewNext(IKrdxModelView **next)
{
    if (next == nullptr)
        return E_POINTER;
    *next = m_document != nullptr ? m_document->NextView(this) : nullptr;
    // The caller gets a reference of its own, since the document's NextView result is passed on as
    // a plain pointer.
    if (*next != nullptr)
        (*next)->AddRef();
    return S_OK;
}

void KrdxModelView::FirePrinting(const std::wstring &printFile)
{
    VARIANT file;
    V_VT(&file) = VT_BSTR;
    V_BSTR(&file) = SysAllocString(printFile.c_str());
    m_events.Fire(DIID_DModelViewEvents, 10, {file});
}

void KrdxModelView::Detach()
{
    // A client may hold the view longer than the document lives, so the uncounted pointer must be
    // cleared.
    m_document = nullptr;
    m_events.DisconnectAll();
}

} // namespace krdx
