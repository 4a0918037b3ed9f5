// A model view (window) of a document; fires the view events.
#pragma once

#include <string>

#include "EventSource.h"
#include "KrdxCom.h"

namespace krdx {

class KrdxDocument;

class KrdxModelView : public DispatchOf<IKrdxModelView>, public IConnectionPointContainer, public RefCounted {
public:
    KrdxModelView(KrdxDocument *document, std::wstring name);

    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return AddRefImpl(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseImpl(); }
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **points) override;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) override;

    STDMETHOD(ViewNext)(IKrdxModelView **next) override;

    const std::wstring &Name() const { return m_name; }
    void FirePrinting(const std::wstring &printFile);
    // The document closed: the view no longer leads anywhere.
    void Detach();

private:
    KrdxDocument *m_document;  // not counted: the document owns its views
    std::wstring m_name;
    EventSource m_events;
};

} // namespace krdx
