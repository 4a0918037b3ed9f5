/*
 * Implements an open document as a COM object that reports its configurations, sheets and views,
 * writes output files, prints, and fires events to connected sinks. Saving, exporting and printing
 * first call Enter and stop when it fails. Save and publish calls meet in SaveOutput, which fires
 * the events before, describes the output, writes the file and fires the event after; flat pattern
 * export and printing follow their own paths. The selected configuration and sheet are kept as
 * indexes into the model, and CurrentLabel turns them into the name put on the output. A save that
 * fails still returns S_OK, with ok set to false.
 */
#include "KrdxDocument.h"

#include <algorithm>

#include "KrdxApplication.h"
#include "KrdxDrawingObjects.h"
#include "KrdxModelObjects.h"
#include "KrdxModelView.h"
#include "KrdxOutputWriter.h"
#include "KrdxPrinting.h"

namespace krdx {

namespace {

// The VARIANT gets its own BSTR copy of the text. The copy stops at the first null character,
// since SysAllocString takes a C string.
VARIANT TextArgument(const std::wstring &text)
{
    VARIANT value;
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text.c_str());
    return value;
}

VARIANT LongArgument(long number)
{
    VARIANT value;
    V_VT(&value) = VT_I4;
    V_I4(&value) = number;
    return value;
}

// Keeps the trailing slash so that a file name can be appended directly: "C:\jobs\a.dxf" gives
// "C:\jobs\". A path without a slash gives an empty text, and NameOf then returns the whole path.
std::wstring FolderOf(const std::wstring &path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring &path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// 1-based page numbers of a VARIANT (empty, a number or an array of numbers).
std::vector<long> PageNumbers(const VARIANT &pages)
{
    // An empty result means "no selection", which PrintOut2 takes as all sheets. A missing
    // argument, an empty VARIANT and the number 0 end up here, because VariantLong gives 0 for
    // them and only positive numbers are kept.
    std::vector<long> numbers;
    const VARIANT *value = V_VT(&pages) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(&pages) : &pages;
    if ((V_VT(value) & VT_ARRAY) == 0) {
        long number = VariantLong(*value, 0);
        if (number > 0)
            numbers.push_back(number);
        return numbers;
    }
    SAFEARRAY *array = (V_VT(value) & VT_BYREF) ? *V_ARRAYREF(value) : V_ARRAY(value);
    // These defaults keep the loop from running when the bounds cannot be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        // An array of VARIANTs may mix types, so its elements are converted one by one. An array
        // of plain longs is read directly, and elements of other types are skipped.
        if ((V_VT(value) & VT_TYPEMASK) == VT_VARIANT)
            SafeArrayGetElement(array, &i, &element);
        else {
            long number = 0;
            if ((V_VT(value) & VT_TYPEMASK) == VT_I4 && SUCCEEDED(SafeArrayGetElement(array, &i, &number)))
                numbers.push_back(number);
            continue;
        }
        // An element that cannot be converted is added as 0. It matches no sheet, but it keeps the
        // list from being empty and so from selecting all sheets.
        numbers.push_back(VariantLong(element, 0));
        // SafeArrayGetElement made a copy, which has to be freed here.
        VariantClear(&element);
    }
    return numbers;
}

} // namespace

// Creates the model views in the order of the model's list, which is the order NextView walks. The
// event source is set up with the part, assembly and drawing interfaces whatever the document's
// type is; EventInterface later picks the one to fire on.
KrdxDocument::KrdxDocument(KrdxApplication *application, std::wstring path, DocumentModel model)
    : m_application(application), m_path(std::move(path)), m_model(std::move(model)),
      m_events(static_cast<IKrdxDocument *>(this), {DIID_DPartDocEvents, DIID_DAssemblyDocEvents, DIID_DDrawingDocEvents})
{
    for (const auto &name : m_model.modelViews)
        m_views.push_back(new KrdxModelView(this, name));
}

KrdxDocument::~KrdxDocument()
{
    // A client may still hold a view after the document is gone, so views are detached before the
    // document drops its own reference.
    for (KrdxModelView *view : m_views) {
        view->Detach();
        view->Release();
    }
}

HRESULT KrdxDocument::QueryInterface(REFIID iid, void **out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // The class has several IDispatch bases, so IUnknown and IDispatch are always answered through
    // IKrdxDocument. That keeps the object's COM identity the same, and it means that late-bound
    // calls on the plain IDispatch reach the members of IKrdxDocument. The other dual interfaces
    // must be asked for by their own IID.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKrdxDocument)
        *out = static_cast<IKrdxDocument *>(this);
    else if (iid == IID_IKrdxModelDoc)
        *out = static_cast<IKrdxModelDoc *>(this);
    else if (iid == IID_IKrdxDrawing && m_model.type == kxDocDrawing)
        *out = static_cast<IKrdxDrawing *>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT KrdxDocument::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    if (points != nullptr)
        *points = nullptr;
    // Listing is not offered; clients have to ask FindConnectionPoint for the interface they want.
    return E_NOTIMPL;
}

HRESULT KrdxDocument::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return m_events.FindConnectionPoint(iid, point);
}

// Passes the operation's name to the application and returns its answer. Callers return a failed
// result at once, before they check pointers or change anything.
HRESULT KrdxDocument::Enter(const wchar_t *operation)
{
    return m_application->Enter(operation);
}

std::wstring KrdxDocument::Title() const
{
    return NameOf(m_path);
}

IID KrdxDocument::EventInterface() const
{
    return m_model.type == kxDocAssembly ? DIID_DAssemblyDocEvents
           : m_model.type == kxDocDrawing ? DIID_DDrawingDocEvents
                                          : DIID_DPartDocEvents;
}

KrdxModelView *KrdxDocument::NextView(const KrdxModelView *view) const
{
    // Comparing i + 1 with the size avoids an underflow on an empty list. The last view and an
    // unknown view both give null. The result is not counted, so a caller that hands it out must
    // add a reference.
    for (size_t i = 0; i + 1 < m_views.size(); ++i)
        if (m_views[i] == view)
            return m_views[i + 1];
    return nullptr;
}

void KrdxDocument::Close()
{
    if (m_closed)
        return;
    // Set before the event is fired, so that a sink calling back into Close returns at once and
    // the event is not fired twice.
    m_closed = true;
    // The event has to go out before DisconnectAll, or no sink would be left to receive it.
    m_events.Fire(EventInterface(), 2, {TextArgument(m_path)});
    m_events.DisconnectAll();
    for (KrdxModelView *view : m_views)
        view->Detach();
}

HRESULT KrdxDocument::DocNext(IKrdxDocument **next)
{
    HRESULT hr = Enter(L"DocNext");
    if (FAILED(hr))
        return hr;
    if (next == nullptr)
        return E_POINTER;
    *next = m_application->NextDocument(this);
    // NextDocument's result is handed to the COM caller, who needs a reference of its own. After
    // the last document the caller gets null with S_OK.
    if (*next != nullptr)
        (*next)->AddRef();
    return S_OK;
}

HRESULT KrdxDocument::DocType(long *type)
{
    HRESULT hr = Enter(L"DocType");
    if (FAILED(hr))
        return hr;
    if (type == nullptr)
        return E_POINTER;
    *type = m_model.type;
    return S_OK;
}

HRESULT KrdxDocument::GetPathName(BSTR *path)
{
    return ReturnText(m_path, path);
}

HRESULT KrdxDocument::GetTitle(BSTR *title)
{
    return ReturnText(Title(), title);
}

HRESULT KrdxDocument::get_ConfigurationNames(VARIANT *names)
{
    return ReturnTexts(m_model.configurations, names);
}

HRESULT KrdxDocument::get_ActiveConfigurationName(BSTR *name)
{
    // The index starts at 0 and is changed only by ShowConfiguration, so the only case to guard
    // against here is a model without configurations.
    return ReturnText(m_model.configurations.empty() ? std::wstring() : m_model.configurations[m_configuration], name);
}

// Selects by exact, case-sensitive name; the first match wins. An unknown name keeps the current
// selection and returns S_OK with ok set to false. With a null ok the selection still changes
// before E_POINTER comes back.
HRESULT KrdxDocument::ShowConfiguration(BSTR name, VARIANT_BOOL *ok)
{
    for (size_t i = 0; i < m_model.configurations.size(); ++i) {
        if (m_model.configurations[i] == Text(name)) {
            m_configuration = i;
            return ReturnBool(true, ok);
        }
    }
    return ReturnBool(false, ok);
}

HRESULT KrdxDocument::get_SheetNames(VARIANT *names)
{
    std::vector<std::wstring> sheets;
    for (const auto &sheet : m_model.sheets)
        sheets.push_back(sheet.name);
    return ReturnTexts(sheets, names);
}

HRESULT KrdxDocument::get_CurrentSheetName(BSTR *name)
{
    return ReturnText(m_model.sheets.empty() ? std::wstring() : m_model.sheets[m_sheet].name, name);
}

// Works like ShowConfiguration, but for the sheet that CurrentLabel and DrawingSheet use.
HRESULT KrdxDocument::ActivateSheet(BSTR name, VARIANT_BOOL *ok)
{
    for (size_t i = 0; i < m_model.sheets.size(); ++i) {
        if (m_model.sheets[i].name == Text(name)) {
            m_sheet = i;
            return ReturnBool(true, ok);
        }
    }
    return ReturnBool(false, ok);
}

HRESULT KrdxDocument::SheetPaper(BSTR name, long *paperSize, double *width, double *height)
{
    if (paperSize == nullptr || width == nullptr || height == nullptr)
        return E_POINTER;
    for (const auto &sheet : m_model.sheets) {
        if (sheet.name == Text(name)) {
            *paperSize = sheet.paperSize;
            *width = sheet.width;
            *height = sheet.height;
            return S_OK;
        }
    }
    // There is no ok argument here, so an unknown name is reported as a COM error with a
    // description.
    return Fail(E_INVALIDARG, L"The drawing has no sheet named '" + Text(name) + L"'.");
}

HRESULT KrdxDocument::get_VirtualComponents(VARIANT *paths)
{
    std::vector<std::wstring> components;
    // The paths are composed, not looked up on disk: for a document in "C:\jobs\" the component
    // "bolt" gives "C:\jobs\bolt.kdxprt".
    for (const auto &name : m_model.components)
        components.push_back(FolderOf(m_path) + name + L".kdxprt");
    return ReturnTexts(components, paths);
}

std::wstring KrdxDocument::CurrentLabel() const
{
    if (m_model.type == kxDocDrawing)
        return m_model.sheets.empty() ? std::wstring() : m_model.sheets[m_sheet].name;
    return m_model.configurations.empty() ? std::wstring() : m_model.configurations[m_configuration];
}

// The event numbers depend on both the document type and the target. A native file or a drawing
// fires 7 first; otherwise an assembly fires 94 and a part 76. With dxfEvent a second event
// follows: 31 for an assembly, 23 for a drawing, 26 for a part. Event 8 closes the sequence with
// the error code, also when writing failed.
long KrdxDocument::SaveOutput(const std::wstring &path, const std::wstring &kind, bool dxfEvent)
{
    const IID events = EventInterface();
    if (IsNativeExtension(path) || m_model.type == kxDocDrawing)
        m_events.Fire(events, 7, {TextArgument(path)});
    else
        m_events.Fire(events, m_model.type == kxDocAssembly ? 94 : 76, {TextArgument(path)});
    if (dxfEvent)
        m_events.Fire(events, m_model.type == kxDocAssembly ? 31 : m_model.type == kxDocDrawing ? 23 : 26,
                      {TextArgument(path)});

    OutputDescription output;
    output.source = m_path;
    output.documentType = m_model.type;
    output.kind = kind;
    output.nativeText = DocumentFileText(m_model);
    // Only the options that apply to this target path go into the output.
    for (const auto &option : m_application->ExportOptionValues())
        if (OptionAppliesTo(option.first, path))
            output.options.push_back(option);
    output.label = CurrentLabel();
    // By default the output has a single page, named after the current sheet or configuration. The
    // sheet list below may replace it.
    output.pages.push_back(output.label);
    if (m_model.type == kxDocDrawing) {
        // A drawing's PDF holds the sheets named by the option "ExportSheets" (";" between names).
        auto sheets = m_application->ExportOptionValues().find(L"ExportSheets");
        if (sheets != m_application->ExportOptionValues().end() && !sheets->second.empty() &&
            path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".pdf") == 0) {
            output.pages.clear();
            output.label.clear();
            size_t start = 0;
            // For "A;;B" the start runs 0, 2, 3: "A" is added, the empty name between the
            // separators is skipped, "B" takes the rest, and start becomes 5, past the size of 4,
            // which ends the loop. The label becomes "A, B". Allowing start to equal the size is
            // valid for substr and covers a trailing ";".
            while (start <= sheets->second.size()) {
                size_t end = sheets->second.find(L';', start);
                std::wstring name = sheets->second.substr(start, end == std::wstring::npos ? end : end - start);
                if (!name.empty()) {
                    output.pages.push_back(name);
                    output.label += (output.label.empty() ? L"" : L", ") + name;
                }
                start = end == std::wstring::npos ? sheets->second.size() + 1 : end + 1;
            }
        }
    }
    long error = WriteOutputFile(path, output);
    if (error != kxFileOk)
        m_application->AddErrorMessage(L"Could not save '" + path + L"'.");
    m_events.Fire(events, 8, {TextArgument(path), LongArgument(error)});
    return error;
}

HRESULT KrdxDocument::SaveAs(BSTR path, long, VARIANT *errors, VARIANT *warnings, VARIANT_BOOL *ok)
{
    HRESULT hr = Enter(L"SaveAs");
    if (FAILED(hr))
        return hr;
    const std::wstring target = Text(path);
    // This value stands when the extension is unknown. In that case nothing is written and no
    // event is fired, but the caller still gets the code through errors.
    long error = kxFileUnsupportedExtension;
    if (IsKnownOutputExtension(target))
        error = SaveOutput(target, L"Save as", IsDxfOrDwg(target));
    SetOutLong(errors, error);
    SetOutLong(warnings, 0);
    return ReturnBool(error == kxFileOk, ok);
}

HRESULT KrdxDocument::ExportFlatPatterns(BSTR path, long, VARIANT_BOOL *ok)
{
    HRESULT hr = Enter(L"ExportFlatPatterns");
    if (FAILED(hr))
        return hr;
    const std::wstring announced = Text(path);
    if (m_model.type != kxDocPart || m_model.flatPatterns.empty() || !IsDxfOrDwg(announced))
        return ReturnBool(false, ok);
    // The export announces the path it was given and writes one file per flat pattern beside it.
    m_events.Fire(DIID_DPartDocEvents, 26, {TextArgument(announced)});
    // Or-ing the codes keeps an earlier failure visible after a later success. The combined value
    // is only compared with kxFileOk; the code of a single file goes out with its own event 8.
    long failed = 0;
    for (const auto &pattern : m_model.flatPatterns) {
        // With the path "C:\out\part.dxf" and the pattern "Flat1" this gives "C:\out\Flat1 -
        // part.dxf".
        const std::wstring file = FolderOf(announced) + pattern + L" - " + NameOf(announced);
        OutputDescription output;
        output.source = m_path;
        output.documentType = m_model.type;
        output.kind = L"Flat pattern " + pattern;
        output.label = CurrentLabel();
        output.pages.push_back(pattern);
        for (const auto &option : m_application->ExportOptionValues())
            if (OptionAppliesTo(option.first, file))
                output.options.push_back(option);
        long error = WriteOutputFile(file, output);
        failed |= error;
        m_events.Fire(DIID_DPartDocEvents, 8, {TextArgument(file), LongArgument(error)});
    }
    return ReturnBool(failed == kxFileOk, ok);
}

HRESULT KrdxDocument::Publish3DPdf(BSTR path, BSTR theme, long views, VARIANT_BOOL withModelViews, VARIANT_BOOL *ok)
{
    HRESULT hr = Enter(L"Publish3DPdf");
    if (FAILED(hr))
        return hr;
    const std::wstring target = Text(path);
    if (m_model.type == kxDocDrawing || target.size() < 4 || _wcsicmp(target.c_str() + target.size() - 4, L".pdf") != 0)
        return ReturnBool(false, ok);
    // A null or empty theme skips the check, since SysStringLen gives 0 for both.
    if (SysStringLen(theme) > 0 && GetFileAttributesW(theme) == INVALID_FILE_ATTRIBUTES) {
        m_application->AddErrorMessage(L"The theme '" + Text(theme) + L"' does not exist.");
        return ReturnBool(false, ok);
    }
    // The text becomes the kind of the output, for example "3D PDF (views 3, model views)". The
    // longest possible one has 39 characters, so it fits with its terminator.
    wchar_t viewText[64];
    _snwprintf(viewText, ARRAYSIZE(viewText), L"3D PDF (views %ld%ls)", views,
               withModelViews != VARIANT_FALSE ? L", model views" : L"");
    return ReturnBool(SaveOutput(target, viewText, false) == kxFileOk, ok);
}

HRESULT KrdxDocument::PublishStep242(BSTR path, VARIANT_BOOL *ok)
{
    HRESULT hr = Enter(L"PublishStep242");
    if (FAILED(hr))
        return hr;
    if (m_model.type == kxDocDrawing)
        return ReturnBool(false, ok);
    return ReturnBool(SaveOutput(Text(path), L"STEP AP242", false) == kxFileOk, ok);
}

HRESULT KrdxDocument::SetPrinter(BSTR name, VARIANT_BOOL *ok)
{
    if (!PrinterExists(Text(name)))
        return ReturnBool(false, ok);
    // Reached only for a printer that exists; an unknown name leaves the earlier choice in place.
    m_print.printer = Text(name);
    return ReturnBool(true, ok);
}

HRESULT KrdxDocument::get_Printer(BSTR *name)
{
    // The default printer is looked up on each call and not stored, so a document without its own
    // choice follows a change of the default.
    return ReturnText(m_print.printer.empty() ? DefaultPrinter() : m_print.printer, name);
}

// Only stores the values; they take effect when PrintOut2 passes m_print to PrintPages.
HRESULT KrdxDocument::PageSetup(long paperSize, long orientation, VARIANT_BOOL scaleToFit, long scale)
{
    m_print.paperSize = paperSize;
    m_print.orientation = orientation;
    m_print.scaleToFit = scaleToFit != VARIANT_FALSE;
    m_print.scale = scale;
    return S_OK;
}

HRESULT KrdxDocument::SetMargins(double top, double bottom, double left, double right)
{
    m_print.margins[0] = top;
    m_print.margins[1] = bottom;
    m_print.margins[2] = left;
    m_print.margins[3] = right;
    return S_OK;
}

HRESULT KrdxDocument::SetHeaderFooter(BSTR headerLeft, BSTR headerCenter, BSTR headerRight, BSTR footerLeft,
                                      BSTR footerCenter, BSTR footerRight)
{
    // The first three texts are the header and the last three the footer, both as left, center,
    // right. A null text becomes empty and so clears that position.
    const BSTR texts[] = {headerLeft, headerCenter, headerRight, footerLeft, footerCenter, footerRight};
    for (int i = 0; i < 3; ++i) {
        m_print.header[i] = Text(texts[i]);
        m_print.footer[i] = Text(texts[i + 3]);
    }
    return S_OK;
}

HRESULT KrdxDocument::PrintOut2(VARIANT pages, long copies, BSTR printer, BSTR printToFile, VARIANT_BOOL *ok)
{
    HRESULT hr = Enter(L"PrintOut2");
    if (FAILED(hr))
        return hr;
    // The argument comes first, then the document's own printer, then the default one. The choice
    // holds for this job only and is not stored in m_print.
    std::wstring printerName = SysStringLen(printer) > 0 ? Text(printer) : m_print.printer;
    if (printerName.empty())
        printerName = DefaultPrinter();
    if (!PrinterExists(printerName)) {
        m_application->AddErrorMessage(L"The printer '" + printerName + L"' is not installed.");
        return ReturnBool(false, ok);
    }
    std::vector<std::wstring> labels;
    if (m_model.type == kxDocDrawing) {
        std::vector<long> numbers = PageNumbers(pages);
        // Sheets are matched by 1-based position and printed in drawing order: pages {3, 1} print
        // sheet 1 and then sheet 3. Repeated numbers do not repeat a sheet, and numbers past the
        // end are ignored unless nothing is left to print.
        for (size_t i = 0; i < m_model.sheets.size(); ++i)
            if (numbers.empty() || std::find(numbers.begin(), numbers.end(), static_cast<long>(i + 1)) != numbers.end())
                labels.push_back(L"Sheet: " + m_model.sheets[i].name);
        if (labels.empty()) {
            m_application->AddErrorMessage(L"The pages to print are not in the drawing.");
            return ReturnBool(false, ok);
        }
    } else
        labels.push_back(L"Configuration: " + CurrentLabel());
    std::wstring file = Text(printToFile);
    if (file.empty()) {
        const std::wstring folder = PrintFolder(m_application->Version().Year());
        // The call fails when the folder already exists, which does no harm, so its result is not
        // checked.
        CreateDirectoryW(folder.c_str(), nullptr);
        file = folder + L"\\" + Title() + L".prn";
    }
    // The views announce the job before PrintPages runs, with the final file path, so the path
    // must be settled by now.
    for (KrdxModelView *view : m_views)
        view->FirePrinting(file);
    std::vector<std::vector<std::wstring>> texts;
    for (const auto &label : labels)
        texts.push_back({Title(), label, L"Source: " + m_path});
    // An empty text means success. A copy count below 1 is raised to 1.
    std::wstring error = PrintPages(m_print, printerName, texts, copies < 1 ? 1 : copies, file);
    if (!error.empty())
        m_application->AddErrorMessage(error);
    return ReturnBool(error.empty(), ok);
}

HRESULT KrdxDocument::ForceRebuild(VARIANT_BOOL *ok)
{
    return ReturnBool(true, ok);
}

HRESULT KrdxDocument::ModelFirstView(IKrdxModelView **view)
{
    HRESULT hr = Enter(L"ModelFirstView");
    if (FAILED(hr))
        return hr;
    if (view == nullptr)
        return E_POINTER;
    *view = m_views.empty() ? nullptr : m_views.front();
    // The list keeps its own reference, so the caller gets an extra one. A document without views
    // gives null with S_OK.
    if (*view != nullptr)
        (*view)->AddRef();
    return S_OK;
}

HRESULT KrdxDocument::ModelPathName(BSTR *path)
{
    return ReturnText(m_path, path);
}

HRESULT KrdxDocument::ModelConfigurationManager(IKrdxConfigurationManager **manager)
{
    // The manager gets the configuration name as it is now; a drawing passes an empty text,
    // because its label would be a sheet name.
    return ReturnObject(new KrdxConfigurationManager(m_model.type == kxDocDrawing ? std::wstring() : CurrentLabel()),
                        manager);
}

HRESULT KrdxDocument::ModelFeatureManager(IKrdxFeatureManager **manager)
{
    return ReturnObject(new KrdxFeatureManager(m_model.flatPatterns), manager);
}

HRESULT KrdxDocument::DrawingSheet(IDispatch **sheet)
{
    HRESULT hr = Enter(L"DrawingSheet");
    if (FAILED(hr))
        return hr;
    if (m_model.sheets.empty())
        return Fail(E_UNEXPECTED, L"The drawing has no sheet.");
    // The new object's first reference passes to the caller, and ReturnObject releases it if the
    // pointer is null.
    return ReturnObject(static_cast<IDispatch *>(new KrdxSheet(m_model.sheets[m_sheet].name)), sheet);
}

HRESULT KrdxDocument::DrawingViewLists(VARIANT *lists)
{
    if (lists == nullptr)
        return E_POINTER;
    // The result is an array of arrays with one element per sheet, in sheet order. Two sheets with
    // 2 and 0 views give two elements, the second an empty array.
    SAFEARRAY *outer = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(m_model.sheets.size()));
    if (outer == nullptr)
        return E_OUTOFMEMORY;
    for (LONG s = 0; s < static_cast<LONG>(m_model.sheets.size()); ++s) {
        std::vector<IDispatch *> views;
        for (size_t v = 0; v < m_model.sheets[s].views.size(); ++v)
            views.push_back(new KrdxDrawingView(this, s, v));
        VARIANT list;
        ReturnObjects(views, &list);
        // SafeArrayPutElement copies the VARIANT, including the inner array and its references, so
        // the local one must be cleared afterwards. It also takes the index by address as a LONG,
        // hence the type of s.
        SafeArrayPutElement(outer, &s, &list);
        VariantClear(&list);
    }
    VariantInit(lists);
    V_VT(lists) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(lists) = outer;
    return S_OK;
}

} // namespace krdx
