// An open document with its model views, configurations, sheets and the events it fires.
#pragma once

#include <string>
#include <vector>

#include "EventSource.h"
#include "KrdxCom.h"
#include "KrdxDocumentFile.h"
#include "KrdxPrintSettings.h"

namespace krdx {

// Only pointers to these two classes are used here, so the declarations are enough and this header
// need not include theirs.
class KrdxApplication;
class KrdxModelView;

// The three dual interfaces each bring their own IDispatch and IUnknown, but share a single
// reference count from RefCounted. A cast to IUnknown or IDispatch is therefore ambiguous and has
// to go through one of the interfaces.
class KrdxDocument : public DispatchOf<IKrdxDocument>,
                     public DispatchOf<IKrdxModelDoc>,
                     public DispatchOf<IKrdxDrawing>,
                     public IConnectionPointContainer,
                     public RefCounted {
public:
    // The new document starts with one reference, which belongs to its creator.
    KrdxDocument(KrdxApplication *application, std::wstring path, DocumentModel model);

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return AddRefImpl(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseImpl(); }

    // IConnectionPointContainer
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **points) override;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint **point) override;

    // IKrdxDocument
    STDMETHOD(DocNext)(IKrdxDocument **next) override;
    STDMETHOD(DocType)(long *type) override;
    STDMETHOD(GetPathName)(BSTR *path) override;
    STDMETHOD(GetTitle)(BSTR *title) override;
    STDMETHOD(get_ConfigurationNames)(VARIANT *names) override;
    STDMETHOD(get_ActiveConfigurationName)(BSTR *name) override;
    STDMETHOD(ShowConfiguration)(BSTR name, VARIANT_BOOL *ok) override;
    STDMETHOD(get_SheetNames)(VARIANT *names) override;
    STDMETHOD(get_CurrentSheetName)(BSTR *name) override;
    STDMETHOD(ActivateSheet)(BSTR name, VARIANT_BOOL *ok) override;
    STDMETHOD(SheetPaper)(BSTR name, long *paperSize, double *width, double *height) override;
    STDMETHOD(get_VirtualComponents)(VARIANT *paths) override;
    STDMETHOD(SaveAs)(BSTR path, long options, VARIANT *errors, VARIANT *warnings, VARIANT_BOOL *ok) override;
    STDMETHOD(ExportFlatPatterns)(BSTR path, long options, VARIANT_BOOL *ok) override;
    STDMETHOD(Publish3DPdf)(BSTR path, BSTR theme, long views, VARIANT_BOOL withModelViews, VARIANT_BOOL *ok) override;
    STDMETHOD(PublishStep242)(BSTR path, VARIANT_BOOL *ok) override;
    STDMETHOD(SetPrinter)(BSTR name, VARIANT_BOOL *ok) override;
    STDMETHOD(get_Printer)(BSTR *name) override;
    STDMETHOD(PageSetup)(long paperSize, long orientation, VARIANT_BOOL scaleToFit, long scale) override;
    STDMETHOD(SetMargins)(double top, double bottom, double left, double right) override;
    STDMETHOD(SetHeaderFooter)(BSTR headerLeft, BSTR headerCenter, BSTR headerRight, BSTR footerLeft,
                               BSTR footerCenter, BSTR footerRight) override;
    STDMETHOD(PrintOut2)(VARIANT pages, long copies, BSTR printer, BSTR printToFile, VARIANT_BOOL *ok) override;
    STDMETHOD(ForceRebuild)(VARIANT_BOOL *ok) override;

    // IKrdxModelDoc
    STDMETHOD(ModelFirstView)(IKrdxModelView **view) override;
    STDMETHOD(ModelPathName)(BSTR *path) override;
    STDMETHOD(ModelConfigurationManager)(IKrdxConfigurationManager **manager) override;
    STDMETHOD(ModelFeatureManager)(IKrdxFeatureManager **manager) override;

    // IKrdxDrawing
    STDMETHOD(DrawingSheet)(IDispatch **sheet) override;
    STDMETHOD(DrawingViewLists)(VARIANT *lists) override;

    const std::wstring &Path() const { return m_path; }
    std::wstring Title() const;
    long Type() const { return m_model.type; }
    // Gives write access to the model. Removing configurations or sheets through it could leave
    // m_configuration or m_sheet past the end, since those indexes are checked only against an
    // empty list.
    DocumentModel &Model() { return m_model; }
    // The model view after the given one (null at the end).
    KrdxModelView *NextView(const KrdxModelView *view) const;
    // Fires the closing event and lets go of every sink and view.
    void Close();

private:
    // Private, so a document can live only on the heap and ends through Release. It does not call
    // Close, so the closing event is fired only when Close is called explicitly.
    ~KrdxDocument() override;
    HRESULT Enter(const wchar_t *operation);
    IID EventInterface() const;
    // Writes one output: the events before, the file, the event after; returns KrdxFileError.
    long SaveOutput(const std::wstring &path, const std::wstring &kind, bool dxfEvent);
    // The current sheet's name for a drawing, otherwise the current configuration's name; empty
    // when there is none.
    std::wstring CurrentLabel() const;

    // Not counted, and used without a null check, so the application must outlive calls on the
    // document.
    KrdxApplication *m_application;
    // Set in the constructor and not changed afterwards, so a SaveAs to another path leaves the
    // title and the source name as they were.
    std::wstring m_path;
    DocumentModel m_model;
    // Index into the model's configurations; it has no meaning while that list is empty. The same
    // goes for m_sheet and the sheets.
    size_t m_configuration = 0;
    size_t m_sheet = 0;
    EventSource m_events;
    std::vector<KrdxModelView *> m_views;  // counted
    // Kept between print jobs. An empty printer name stands for the default printer.
    PrintSettings m_print;
    // Makes a second Close do nothing.
    bool m_closed = false;
};

} // namespace krdx
