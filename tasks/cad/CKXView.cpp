/*
 * Connects to one model view and forwards its print event to the owning document, which must
 * outlive it. mlAdvise works once per object, since mlUnadvise releases the view for good.
 */
#include "CKXView.h"
#include "CKXDocument.h"

CKXView::CKXView(CKXDocument *owner, IUnknown *view, unsigned short major)
    : m_owner(owner), m_view(view), m_major(major)
{
}

void gvDisconnectSink(ATL::_IDispEvent *sink)
{
    CoDisconnectObject(reinterpret_cast<IUnknown *>(sink), 0);
}

CKXView::~CKXView()
{
    mlUnadvise();
    gvDisconnectSink(this);
}

HRESULT CKXView::mlAdvise()
{
    m_wMajorVerNum = m_major;
    m_wMinorVerNum = 0;
    if (m_dwEventCookie != kNotAdvised)
        _com_issue_error(E_FAIL);
    if (!m_view)
        return E_INVALIDARG;
    return DispEventAdvise(m_view);
}

HRESULT CKXView::mlUnadvise()
{
    if (m_detached)
        return S_OK;
    HRESULT hr = m_dwEventCookie != kNotAdvised ? DispEventUnadvise(m_view) : S_OK;
    // Cleared even after a failed unadvise, so the connection is not ended twice.
    m_dwEventCookie = kNotAdvised;
    m_view.Release();
    m_detached = true;
    return hr;
}

HRESULT __stdcall CKXView::OnViewEvent10(BSTR)
{
    m_owner->mvOnViewEvent();
    return S_OK;
}
