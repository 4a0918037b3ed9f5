/*
 * Turns the save events of one CAD document into counted, labelled output records. mlAdvise
 * connects the sink base that fits the document type, in a print task after a sink on each view.
 * The save handlers pass accepted paths through mvRecord to mvAddOutputFile, which takes the sheet
 * or configuration name from msLabel; a view's print event reaches the same method as an
 * informational entry. The COM helpers report failure by throwing _com_error, which the save and
 * view handlers swallow. mlUnadvise ends the connections and drops the document, so a sink is not
 * connected again afterwards.
 */
#include "CKXDocument.h"
#include "CKXView.h"
#include "KXManager.h"
#include "ZemManager.h"

namespace
{
// The sink version of the application's type library for each document type.
constexpr long kPart = 1;
constexpr long kAssembly = 2;
constexpr long kDrawing = 3;
constexpr long kConvertTask = 1;
constexpr long kPrintTask = 2;

// Throws _com_error instead of returning null, so callers use the result unchecked. A null object
// and an unsupported interface both raise E_POINTER; other failures keep their own code.
template <class Interface>
_com_ptr_t<_com_IIID<Interface, &__uuidof(Interface)>> required(IUnknown *object)
{
    _com_ptr_t<_com_IIID<Interface, &__uuidof(Interface)>> result;
    HRESULT hr = object ? object->QueryInterface(__uuidof(Interface), reinterpret_cast<void **>(&result)) : E_POINTER;
    if (FAILED(hr))
        _com_issue_error(hr == E_NOINTERFACE ? E_POINTER : hr);
    return result;
}

void check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

CString textOf(const _bstr_t &text)
{
    return text.length() ? CString(static_cast<const wchar_t *>(text)) : CString();
}

// The element objects of a VARIANT array of VT_DISPATCH.
std::vector<ATL::CComPtr<IDispatch>> dispatchElements(const VARIANT &list)
{
    std::vector<ATL::CComPtr<IDispatch>> elements;
    if (!(list.vt & VT_ARRAY) || !list.parray)
        _com_issue_error(E_POINTER);
    SAFEARRAY *array = list.parray;
    // Both bounds are inclusive and the lower one need not be 0: bounds 1 and 3 give three
    // elements, while an empty array has its upper bound one below the lower and skips the loop.
    LONG lower = 0, upper = -1;
    check(SafeArrayGetLBound(array, 1, &lower));
    check(SafeArrayGetUBound(array, 1, &upper));
    for (LONG i = lower; i <= upper; ++i)
    {
        _variant_t element;
        check(SafeArrayGetElement(array, &i, &element));
        if (element.vt != VT_DISPATCH || !element.pdispVal)
            _com_issue_error(E_POINTER);
        // The stored CComPtr takes its own reference, because the variant releases its one at the
        // end of each pass.
        elements.push_back(element.pdispVal);
    }
    return elements;
}
} // namespace

CKXDocument::CKXDocument(ZemManager *zemManager, KXManager *manager, IUnknown *document, long docType,
                         long taskType, unsigned short major, unsigned short minor)
    : m_zemManager(zemManager), m_manager(manager), m_document(document), m_docType(docType), m_taskType(taskType),
      m_major(major), m_minor(minor)
{
}

// mlUnadvise does nothing if it already ran, so a detached document can be deleted as usual. The
// connections end before the view sinks are freed.
CKXDocument::~CKXDocument()
{
    mlUnadvise();
    if (ATL::_IDispEvent *sink = mpTypeSink())
        gvDisconnectSink(sink);
    for (auto &view : m_views)
        delete view.second;
}

// Each of the three bases carries its own _IDispEvent with its own cookie, so a plain conversion
// of this would be ambiguous; the cast picks the base by document type.
ATL::_IDispEvent *CKXDocument::mpTypeSink()
{
    switch (m_docType)
    {
    case kPart:
        return static_cast<ATL::IDispEventImpl<1, CKXDocument, &DIID_DPartDocEvents, &LIBID_Krdx, 17, 0> *>(this);
    case kAssembly:
        return static_cast<ATL::IDispEventImpl<2, CKXDocument, &DIID_DAssemblyDocEvents, &LIBID_Krdx, 17, 0> *>(this);
    case kDrawing:
        return static_cast<ATL::IDispEventImpl<3, CKXDocument, &DIID_DDrawingDocEvents, &LIBID_Krdx, 17, 0> *>(this);
    default:
        return nullptr;
    }
}

// Follows the chain of views and connects those not yet in m_views, so a repeated call adds only
// new ones. A document with no view gives E_UNEXPECTED. A failure midway leaves the sinks
// connected so far in the map, for mlUnadvise and the destructor to handle.
HRESULT CKXDocument::mlAdviseViews()
{
    IKrdxModelDocPtr model = required<IKrdxModelDoc>(m_document);
    IKrdxModelViewPtr view;
    HRESULT hr = model->ModelFirstView(&view);
    if (FAILED(hr))
        return hr;
    if (!view)
        return E_UNEXPECTED;
    while (view)
    {
        // COM gives the same IUnknown pointer for one object whichever interface it is asked
        // through, which makes it usable as the map key.
        ATL::CComPtr<IUnknown> identity;
        check(view->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)));
        if (m_views.find(identity) == m_views.end())
        {
            CKXView *sink = new CKXView(this, identity, m_major);
            hr = sink->mlAdvise();
            if (FAILED(hr))
            {
                delete sink;
                return hr;
            }
            // Only a connected sink enters the map; from here on the destructor frees it.
            m_views[identity.p] = sink;
        }
        IKrdxModelViewPtr next;
        hr = view->ViewNext(&next);
        if (FAILED(hr))
            return hr;
        view = next;
    }
    return hr;
}

// A print task tolerates E_UNEXPECTED from the views, so a document without one still gets its own
// sink. Without a sink base for the type, the result is that of the views in a print task and
// E_UNEXPECTED otherwise. Callers must expect a thrown _com_error as well as a failed HRESULT.
HRESULT CKXDocument::mlAdvise()
{
    HRESULT hr = E_UNEXPECTED;
    if (m_taskType == kPrintTask)
    {
        hr = mlAdviseViews();
        if (FAILED(hr) && hr != E_UNEXPECTED)
            return hr;
    }
    ATL::_IDispEvent *sink = mpTypeSink();
    if (!sink)
        return hr;
    // Replaces the 17 of the template arguments: ATL looks up the event signatures in the type
    // library of this version, so it is set before events can arrive.
    sink->m_wMajorVerNum = m_major;
    sink->m_wMinorVerNum = 0;
    // A second connection would overwrite the cookie needed to end the first.
    if (sink->m_dwEventCookie != ATL::_IDispEvent::kNotAdvised)
        _com_issue_error(E_FAIL);
    if (!m_document)
        return E_INVALIDARG;
    return sink->DispEventAdvise(m_document, &sink->m_iid);
}

// The result covers the document's own sink only; what the view sinks return is dropped. Those
// sinks stay allocated until the destructor.
HRESULT CKXDocument::mlUnadvise()
{
    if (m_detached)
        return S_OK;
    HRESULT hr = S_OK;
    if (ATL::_IDispEvent *sink = mpTypeSink())
    {
        hr = !m_document ? E_INVALIDARG
             : sink->m_dwEventCookie != ATL::_IDispEvent::kNotAdvised ? sink->DispEventUnadvise(m_document, &sink->m_iid)
                                                                       : S_OK;
        // Reset even when the call above failed, so that the connection counts as ended either
        // way.
        sink->m_dwEventCookie = ATL::_IDispEvent::kNotAdvised;
    }
    for (auto &view : m_views)
        view.second->mlUnadvise();
    m_document.Release();
    m_detached = true;
    return hr;
}

// Only a part can qualify, and case is ignored. A point before the last backslash belongs to a
// folder: in "C:\out.dxf\part" the point is at 6 and the backslash at 10, so the answer is false.
bool CKXDocument::mbIsDxfDwgOutput(const CString &path) const
{
    if (m_docType != kPart)
        return false;
    int dot = path.ReverseFind(L'.');
    int slash = path.ReverseFind(L'\\');
    if (dot < 0 || dot < slash)
        return false;
    CString extension = path.Mid(dot);
    return extension.CompareNoCase(L".dxf") == 0 || extension.CompareNoCase(L".dwg") == 0;
}

void CKXDocument::mvRecord(const CString &path)
{
    if (m_zemManager)
        m_zemManager->mvEnsureVaultFolder(path);
    mvAddOutputFile(path, false);
}

// Leaves a part's .dxf and .dwg files to OnDocDxfDwgSaved, so a path reported by both events is
// recorded by one. Exceptions must not cross into the COM caller; after one the file may go
// unrecorded.
HRESULT __stdcall CKXDocument::OnDocFileSaved(BSTR path)
{
    try
    {
        CString file = path ? path : L"";
        if (!mbIsDxfDwgOutput(file))
            mvRecord(file);
    }
    catch (...)
    {
    }
    return S_OK;
}

// Takes exactly the paths that OnDocFileSaved skips. With mbSheetMetalExportAs set, the reported
// path stands for one file per flat-pattern feature; the whole list is built before the first is
// recorded, so a failure while building it records none.
HRESULT __stdcall CKXDocument::OnDocDxfDwgSaved(BSTR path)
{
    try
    {
        CString file = path ? path : L"";
        if (!mbIsDxfDwgOutput(file))
            return S_OK;
        if (!m_manager->mbSheetMetalExportAs())
        {
            mvRecord(file);
            return S_OK;
        }
        for (const CString &output : mvCollectDxfDwgOutputs(file))
            mvRecord(output);
    }
    catch (...)
    {
    }
    return S_OK;
}

HRESULT __stdcall CKXDocument::OnDocClosing(BSTR)
{
    m_manager->mlDetachDocument(this);
    return S_OK;
}

// Derives the names without looking on disk: "C:\out\Plate.dxf" with a feature "Flat1" gives
// "C:\out\Flat1 - Plate.dxf". A path with no backslash yields an empty folder and is used whole as
// the name.
std::vector<CString> CKXDocument::mvCollectDxfDwgOutputs(const CString &path)
{
    int slash = path.ReverseFind(L'\\');
    CString folder = path.Left(slash + 1);
    CString name = path.Mid(slash + 1);
    IKrdxModelDocPtr model = required<IKrdxModelDoc>(m_document);
    IKrdxFeatureManagerPtr features;
    check(model->ModelFeatureManager(&features));
    if (!features)
        _com_issue_error(E_POINTER);
    IKrdxFlatPatternFolderPtr patterns;
    check(features->FlatPatternFolder(&patterns));
    if (!patterns)
        _com_issue_error(E_POINTER);
    _variant_t list;
    check(patterns->FolderFeatures(&list));
    std::vector<CString> paths;
    for (const ATL::CComPtr<IDispatch> &element : dispatchElements(list))
    {
        IKrdxFeaturePtr feature = required<IKrdxFeature>(element);
        _bstr_t featureName;
        check(feature->FeatureName(featureName.GetAddress()));
        paths.push_back(folder + textOf(featureName) + L" - " + name);
    }
    return paths;
}

// A drawing is labelled by its sheet, type 0 by nothing, the others by their active configuration.
// A convert task passes the name through the manager first; other tasks use it as it is.
CString CKXDocument::msLabel()
{
    if (m_docType == kDrawing)
    {
        IKrdxDrawingPtr drawing = required<IKrdxDrawing>(m_document);
        ATL::CComPtr<IDispatch> sheetObject;
        check(drawing->DrawingSheet(&sheetObject));
        IKrdxSheetPtr sheet = required<IKrdxSheet>(sheetObject);
        _bstr_t name;
        check(sheet->SheetName(name.GetAddress()));
        CString label = textOf(name);
        if (m_taskType != kConvertTask)
            return label;
        // True for 20.9 and 21.2, false for 21.3. The result is ignored, so a failed sync does not
        // cost the output its label.
        if (m_major < 21 || (m_major == 21 && m_minor < 3))
            mlSyncDrawingItemNames(drawing);
        return m_manager->msSheetLabel(label);
    }
    if (m_docType == 0)
        return CString();
    IKrdxModelDocPtr model = required<IKrdxModelDoc>(m_document);
    IKrdxConfigurationManagerPtr configurations;
    check(model->ModelConfigurationManager(&configurations));
    if (!configurations)
        _com_issue_error(E_POINTER);
    IKrdxConfigurationPtr configuration;
    check(configurations->ActiveConfiguration(&configuration));
    if (!configuration)
        _com_issue_error(E_POINTER);
    _bstr_t name;
    check(configuration->ConfigurationName(name.GetAddress()));
    CString label = textOf(name);
    return m_taskType == kConvertTask ? m_manager->msConfigurationLabel(label) : label;
}

// The label comes first: if reading it throws, the output is neither counted nor recorded. Without
// a ZemManager the output is still counted.
void CKXDocument::mvAddOutputFile(const CString &path, bool informational)
{
    CString label = msLabel();
    m_manager->mvCountOutput();
    if (!m_zemManager)
        return;
    if (informational)
        m_zemManager->mvRecordSavedFile(path, label);
    else
        m_zemManager->mvRecordOutputFile(path, label);
}

// The path is read from the model, since the view sink passes none on.
void CKXDocument::mvOnViewEvent()
{
    try
    {
        IKrdxModelDocPtr model = required<IKrdxModelDoc>(m_document);
        _bstr_t path;
        check(model->ModelPathName(path.GetAddress()));
        mvAddOutputFile(textOf(path), true);
    }
    catch (...)
    {
    }
}

// Sets each drawing item's text to its name, going from the lists through their views to the
// items. S_FALSE means nothing was done, because regression mode is off or the toggle is on. A COM
// failure midway is returned as its HRESULT, and items already changed stay changed.
HRESULT CKXDocument::mlSyncDrawingItemNames(IKrdxDrawing *drawing)
{
    IKrdx *app = m_manager->mpGetApp();
    if (!app)
        return E_POINTER;
    if (!m_manager->mbRegressionMode())
        return S_FALSE;
    try
    {
        VARIANT_BOOL follows = VARIANT_FALSE;
        check(app->AppGetToggle(347, &follows));
        if (follows)
            return S_FALSE;
        _variant_t lists;
        check(drawing->DrawingViewLists(&lists));
        SAFEARRAY *outer = (lists.vt & VT_ARRAY) ? lists.parray : nullptr;
        if (!outer)
            return E_POINTER;
        LONG lower = 0, upper = -1;
        check(SafeArrayGetLBound(outer, 1, &lower));
        check(SafeArrayGetUBound(outer, 1, &upper));
        for (LONG i = lower; i <= upper; ++i)
        {
            _variant_t list;
            check(SafeArrayGetElement(outer, &i, &list));
            for (const ATL::CComPtr<IDispatch> &object : dispatchElements(list))
            {
                IKrdxDrawingViewPtr view = required<IKrdxDrawingView>(object);
                _variant_t items;
                check(view->ViewItems(&items));
                for (const ATL::CComPtr<IDispatch> &itemObject : dispatchElements(items))
                {
                    IKrdxViewItemPtr item = required<IKrdxViewItem>(itemObject);
                    _bstr_t name, text;
                    check(item->ItemName(name.GetAddress()));
                    check(item->ItemText(text.GetAddress()));
                    // Items that already match are not written to.
                    if (textOf(name) != textOf(text))
                        check(item->ItemSetText(name));
                }
            }
        }
        return S_OK;
    }
    catch (const _com_error &error)
    {
        return error.Error();
    }
}
