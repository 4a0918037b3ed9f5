/*
 * Declares a sink with one event base per document type, of which a given object connects only the
 * one matching m_docType. An owner calls mlAdvise once after construction and mlUnadvise, or the
 * destructor, at the end. Events then arrive through the sink map, while view sinks call back
 * through mvOnViewEvent.
 */
#pragma once
// The sink of one open document (part, assembly or drawing): its save events record every file
// the application writes as an output of the current source file.
#include <afxstr.h>
#include <atlbase.h>
#include <atlcom.h>
#include <KrdxPtr.h>
#include <map>
#include <vector>

class CKXView;
class KXManager;
class ZemManager;

class CKXDocument : public ATL::IDispEventImpl<1, CKXDocument, &DIID_DPartDocEvents, &LIBID_Krdx, 17, 0>,
                    public ATL::IDispEventImpl<2, CKXDocument, &DIID_DAssemblyDocEvents, &LIBID_Krdx, 17, 0>,
                    public ATL::IDispEventImpl<3, CKXDocument, &DIID_DDrawingDocEvents, &LIBID_Krdx, 17, 0>
{
public:
    CKXDocument(ZemManager *zemManager, KXManager *manager, IUnknown *document, long docType, long taskType,
                unsigned short major, unsigned short minor);
    virtual ~CKXDocument();

    HRESULT mlAdvise();
    HRESULT mlUnadvise();
    bool mbDetached() const { return m_detached; }

    HRESULT __stdcall OnDocFileSaved(BSTR path);
    HRESULT __stdcall OnDocDxfDwgSaved(BSTR path);
    HRESULT __stdcall OnDocClosing(BSTR path);
    void mvOnViewEvent();

    bool mbIsDxfDwgOutput(const CString &path) const;
    std::vector<CString> mvCollectDxfDwgOutputs(const CString &path);
    void mvAddOutputFile(const CString &path, bool informational);
    HRESULT mlSyncDrawingItemNames(IKrdxDrawing *drawing);

    // The first number of an entry ties it to the base with that ID, so the same handler can serve
    // different event numbers: OnDocDxfDwgSaved is 26 for a part, 31 for an assembly and 23 for a
    // drawing. A handler's signature must fit all the events mapped to it.
    BEGIN_SINK_MAP(CKXDocument)
        SINK_ENTRY_EX(1, DIID_DPartDocEvents, 7, &CKXDocument::OnDocFileSaved)
        SINK_ENTRY_EX(2, DIID_DAssemblyDocEvents, 7, &CKXDocument::OnDocFileSaved)
        SINK_ENTRY_EX(3, DIID_DDrawingDocEvents, 7, &CKXDocument::OnDocFileSaved)
        SINK_ENTRY_EX(1, DIID_DPartDocEvents, 2, &CKXDocument::OnDocClosing)
        SINK_ENTRY_EX(2, DIID_DAssemblyDocEvents, 2, &CKXDocument::OnDocClosing)
        SINK_ENTRY_EX(3, DIID_DDrawingDocEvents, 2, &CKXDocument::OnDocClosing)
        SINK_ENTRY_EX(1, DIID_DPartDocEvents, 76, &CKXDocument::OnDocFileSaved)
        SINK_ENTRY_EX(2, DIID_DAssemblyDocEvents, 94, &CKXDocument::OnDocFileSaved)
        SINK_ENTRY_EX(1, DIID_DPartDocEvents, 26, &CKXDocument::OnDocDxfDwgSaved)
        SINK_ENTRY_EX(2, DIID_DAssemblyDocEvents, 31, &CKXDocument::OnDocDxfDwgSaved)
        SINK_ENTRY_EX(3, DIID_DDrawingDocEvents, 23, &CKXDocument::OnDocDxfDwgSaved)
    END_SINK_MAP()

private:
    // The sink base of this document's type; null for another type.
    ATL::_IDispEvent *mpTypeSink();
    HRESULT mlAdviseViews();
    CString msLabel();
    void mvRecord(const CString &path);

    // May be null, in which case outputs are only counted; m_manager is used unchecked and must
    // outlive this sink.
    ZemManager *m_zemManager;
    KXManager *m_manager;
    ATL::CComPtr<IUnknown> m_document;
    long m_docType;
    long m_taskType;
    bool m_detached = false;
    unsigned short m_major;
    unsigned short m_minor;
    // Keyed by COM identity. The CKXView holds the reference that keeps the key's object alive
    // until it is unadvised; the sinks are owned here.
    std::map<IUnknown *, CKXView *> m_views;
};
