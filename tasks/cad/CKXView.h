#pragma once
// The sink of one model view of a document in a print task: its print event records the document
// as an informational output.
#include <atlbase.h>
#include <atlcom.h>
#include <KrdxPtr.h>

class CKXDocument;

// Ends every remote connection to a sink before it is freed: one that an application could not
// take back (it died) would keep a stub on the sink, and COM's shutdown would call into freed
// memory through it.
void gvDisconnectSink(ATL::_IDispEvent *sink);

class CKXView : public ATL::IDispEventImpl<4, CKXView, &DIID_DModelViewEvents, &LIBID_Krdx, 17, 0>
{
public:
    CKXView(CKXDocument *owner, IUnknown *view, unsigned short major);
    virtual ~CKXView();

    HRESULT mlAdvise();
    HRESULT mlUnadvise();
    HRESULT __stdcall OnViewEvent10(BSTR printFile);

    BEGIN_SINK_MAP(CKXView)
        SINK_ENTRY_EX(4, DIID_DModelViewEvents, 10, &CKXView::OnViewEvent10)
    END_SINK_MAP()

private:
    CKXDocument *m_owner;
    ATL::CComPtr<IUnknown> m_view;
    unsigned short m_major;
    bool m_detached = false;
};
