/*
 * Answers automation calls on one application object and lets tests steer how they turn out. Many
 * operations first pass through Enter, which logs the call and reports a fault set for it, and do
 * their work only when that succeeds. Open and Import put documents into one counted list;
 * QuitDoc, the close step and the destructor take them out, and m_active points into that list
 * without a count. Both macro calls end in RunMacro, which combines the configured faults with the
 * real outcome. For shutdown, AppCloseStep closes the documents, and a later release that leaves
 * one reference posts WM_CLOSE.
 */
#include "KrdxApplication.h"

#include <algorithm>
#include <cstdio>

#include "BlockingDialog.h"
#include "KrdxDocument.h"
#include "KrdxFrame.h"
#include "KrdxMacroRunner.h"
#include "KrdxOpenRequest.h"
#include "KrdxPrinting.h"

namespace krdx {

namespace {

// The long parameters convert ints and bools to the type that %ld reads; arguments the format does
// not use are ignored.
std::wstring Format(const wchar_t *format, long a, long b = 0, long c = 0)
{
    wchar_t text[128];
    _snwprintf(text, ARRAYSIZE(text), format, a, b, c);
    // _snwprintf writes no terminator when the text fills the buffer, so a long text is cut to 127
    // characters here.
    text[ARRAYSIZE(text) - 1] = 0;
    return text;
}

bool SamePath(const std::wstring &a, const std::wstring &b)
{
    wchar_t fullA[MAX_PATH * 2], fullB[MAX_PATH * 2];
    // Full paths make a relative and an absolute spelling of one file match. When a name cannot be
    // expanded, as with an empty one, the texts are compared as they are, also ignoring case.
    if (GetFullPathNameW(a.c_str(), ARRAYSIZE(fullA), fullA, nullptr) == 0 ||
        GetFullPathNameW(b.c_str(), ARRAYSIZE(fullB), fullB, nullptr) == 0)
        return _wcsicmp(a.c_str(), b.c_str()) == 0;
    return _wcsicmp(fullA, fullB) == 0;
}

} // namespace

KrdxApplication::KrdxApplication(HWND mainWindow, bool regressionMode, KrdxVersion version, KrdxFaults faults)
    : m_events(static_cast<IKrdx *>(this), {DIID_DKrdxEvents}), m_frame(new KrdxFrame(mainWindow)),
      m_regressionMode(regressionMode), m_version(version), m_faults(std::move(faults))
{
}

KrdxApplication::~KrdxApplication()
{
    // The event source is a member and is destroyed after this body, so sinks are still connected
    // while the documents close.
    for (KrdxDocument *document : m_documents) {
        document->Close();
        document->Release();
    }
    m_frame->Release();
    for (void *block : m_grownMemory)
        VirtualFree(block, 0, MEM_RELEASE);
}

HRESULT KrdxApplication::QueryInterface(REFIID iid, void **out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the same pointer whichever interface is asked, as COM requires for
    // comparing identity. IDispatch leads to IKrdx, so the test operations have to be requested
    // through their own interface id.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKrdx)
        *out = static_cast<IKrdx *>(this);
    else if (iid == IID_IKrdxTesting)
        *out = static_cast<IKrdxTesting *>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG KrdxApplication::Release()
{
    // Both values are read first, because ReleaseImpl may destroy the object along with its
    // members.
    HWND window = m_frame->Window();
    bool closeStepDone = m_closeStepDone;
    ULONG left = ReleaseImpl();
    // After the close steps the application ends when nobody but the program holds it.
    if (closeStepDone && left == 1)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return left;
}

HRESULT KrdxApplication::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    if (points != nullptr)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT KrdxApplication::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return m_events.FindConnectionPoint(iid, point);
}

void KrdxApplication::Log(const std::wstring &entry)
{
    m_callLog += entry + L"\n";
}

// The call is logged before the fault is looked up, so a call that is made to fail still shows in
// the log. Only failure codes count; a success code set as the fault ends as S_OK.
HRESULT KrdxApplication::Enter(const wchar_t *operation, const std::wstring &arguments)
{
    Log(arguments.empty() ? std::wstring(operation) : std::wstring(operation) + L" " + arguments);
    HRESULT hr = m_faults.CallFault(operation);
    return FAILED(hr) ? Fail(hr, std::wstring(operation) + L" failed on request",
                              std::wstring(L"Krdx.Application.") + operation)
                     : S_OK;
}

HRESULT KrdxApplication::AppRevisionNumber(BSTR *revision)
{
    HRESULT hr = Enter(L"AppRevisionNumber");
    if (FAILED(hr))
        return hr;
    // A text set through SetRevision or the start faults replaces the number built from the
    // version.
    if (!m_faults.revision.empty())
        return ReturnText(m_faults.revision, revision);
    return ReturnText(Format(L"%ld.%ld.%ld", m_version.major, m_version.minor, m_version.point), revision);
}

HRESULT KrdxApplication::AppVersionTexts(BSTR *base, BSTR *current, BSTR *hotFixes)
{
    HRESULT hr = Enter(L"AppVersionTexts");
    if (FAILED(hr))
        return hr;
    if (base == nullptr || current == nullptr || hotFixes == nullptr)
        return E_POINTER;
    // The year is major + 1992: version 32.1.2 gives kx2024_1 as the base and kx2024_1.2 as the
    // current text.
    ReturnText(Format(L"kx%ld_%ld", m_version.Year(), m_version.minor), base);
    ReturnText(Format(L"kx%ld_%ld.%ld", m_version.Year(), m_version.minor, m_version.point), current);
    return ReturnText(L"", hotFixes);
}

HRESULT KrdxApplication::AppSetToggle(long setting, VARIANT_BOOL value)
{
    // VARIANT_TRUE is -1; the comparison turns it into 1, so switching on setting 5 is logged as
    // "AppSetToggle 5 1".
    HRESULT hr = Enter(L"AppSetToggle", Format(L"%ld %ld", setting, value != VARIANT_FALSE));
    if (SUCCEEDED(hr))
        m_toggles[setting] = value != VARIANT_FALSE;
    return hr;
}

HRESULT KrdxApplication::AppGetToggle(long setting, VARIANT_BOOL *value)
{
    HRESULT hr = Enter(L"AppGetToggle", Format(L"%ld", setting));
    if (FAILED(hr))
        return hr;
    auto found = m_toggles.find(setting);
    // A toggle that was never set reads as false, and the lookup adds no entry for it.
    return ReturnBool(found != m_toggles.end() && found->second, value);
}

HRESULT KrdxApplication::AppSetIntegerValue(long setting, long value, VARIANT_BOOL *ok)
{
    HRESULT hr = Enter(L"AppSetIntegerValue", Format(L"%ld %ld", setting, value));
    if (FAILED(hr))
        return hr;
    m_integers[setting] = value;
    return ReturnBool(true, ok);
}

// This switch and the three after it change no state; they leave a line in the log and return the
// fault set for them, if there is one.
HRESULT KrdxApplication::AppSwitchA(VARIANT_BOOL value)
{
    return Enter(L"AppSwitchA", Format(L"%ld", value != VARIANT_FALSE));
}

HRESULT KrdxApplication::AppSwitchB(VARIANT_BOOL value)
{
    return Enter(L"AppSwitchB", Format(L"%ld", value != VARIANT_FALSE));
}

HRESULT KrdxApplication::AppSwitchC(long number, VARIANT_BOOL value)
{
    return Enter(L"AppSwitchC", Format(L"%ld %ld", number, value != VARIANT_FALSE));
}

HRESULT KrdxApplication::AppSwitchD(long number)
{
    return Enter(L"AppSwitchD", Format(L"%ld", number));
}

HRESULT KrdxApplication::AppCloseStep(VARIANT_BOOL force, VARIANT_BOOL *done)
{
    HRESULT hr = Enter(L"AppCloseStep", Format(L"%ld", force != VARIANT_FALSE));
    if (FAILED(hr))
        return hr;
    // Forget erases the front entry on each pass, which is what brings this loop to its end.
    while (!m_documents.empty()) {
        KrdxDocument *document = m_documents.front();
        document->Close();
        Forget(document);
    }
    // Set before the callback runs: withdrawing can release a reference to this object, and
    // Release posts WM_CLOSE only when it sees this flag.
    m_closeStepDone = true;
    if (m_withdraw)
        m_withdraw();
    return ReturnBool(true, done);
}

HRESULT KrdxApplication::AppExit()
{
    HRESULT hr = Enter(L"AppExit");
    if (FAILED(hr))
        return hr;
    // Posted: the reply to this call goes out before the program ends.
    PostMessageW(m_frame->Window(), WM_CLOSE, 0, 0);
    return S_OK;
}

// With the noFrame fault the caller receives the application itself, a live object that is not a
// frame. In both cases the added reference belongs to the caller.
HRESULT KrdxApplication::AppGetFrame(IDispatch **frame)
{
    HRESULT hr = Enter(L"AppGetFrame");
    if (FAILED(hr))
        return hr;
    if (frame == nullptr)
        return E_POINTER;
    *frame = m_faults.noFrame ? static_cast<IDispatch *>(static_cast<IKrdx *>(this)) : m_frame;
    (*frame)->AddRef();
    return S_OK;
}

HRESULT KrdxApplication::AppRunCommand(long command, VARIANT argument, VARIANT *result)
{
    HRESULT hr = Enter(L"AppRunCommand", Format(L"%ld", command));
    if (FAILED(hr))
        return hr;
    if (result == nullptr)
        return E_POINTER;
    VariantInit(result);
    // One command is known, and the argument is ignored. For other numbers the result stays empty
    // and the call fails.
    if (command != KRDX_COMMAND_REGRESSION_MODE)
        return Fail(E_INVALIDARG, Format(L"Unknown command %ld.", command));
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = m_regressionMode ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Applies the faults in a fixed order: dialog, memory, death and hang before the macro runs, error
// code and success flag after it. A macro that fails still gives S_OK; the failure is reported
// through success and error. The module name is not used.
HRESULT KrdxApplication::RunMacro(BSTR path, BSTR, BSTR procedure, long *error, VARIANT_BOOL *success)
{
    if (success == nullptr)
        return E_POINTER;
    *success = VARIANT_FALSE;
    // The macro starts once the dialog has been answered. The qualifier is needed because the
    // member function of the same name hides the free one.
    if (!m_faults.runDialog.empty())
        krdx::ShowBlockingDialog(m_faults.runDialog, m_faults.runDialogParent);
    if (m_faults.runGrowMegabytes > 0)
        GrowWorkingSet(static_cast<long>(m_faults.runGrowMegabytes));
    // Ends the process at once with exit code 3: no destructor runs and the caller gets no reply.
    if (m_faults.runDies)
        TerminateProcess(GetCurrentProcess(), 3);
    // Nothing in the loop changes the flag and no messages are pumped, so the call stays stuck and
    // the window stops responding until the process is ended from outside.
    while (m_faults.runHangs)
        Sleep(1000);
    LARGE_INTEGER frequency, started, ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    MacroOutcome outcome = RunMacroFile(static_cast<IKrdx *>(this), Text(path), Text(procedure));
    QueryPerformanceCounter(&ended);
    // Ticks become milliseconds: 25,000 ticks at 10,000,000 per second are 2.5 ms. Starting with
    // 1000.0 keeps the whole calculation in floating point.
    RecordMacroTime(1000.0 * static_cast<double>(ended.QuadPart - started.QuadPart) / frequency.QuadPart);
    if (!outcome.message.empty())
        AddErrorMessage(outcome.message);
    // A code of 0 keeps the macro's own code, and runSuccess can turn success into failure but not
    // the reverse. With code 7 and runSuccess true, the caller sees error 7 together with the
    // macro's own success flag.
    if (m_faults.runErrorCode != 0)
        outcome.errorCode = m_faults.runErrorCode;
    if (!m_faults.runSuccess)
        outcome.success = false;
    if (error != nullptr)
        *error = outcome.errorCode;
    *success = outcome.success ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// For benchmarks: the milliseconds of each macro run, one line each, appended to the file that
// the environment variable KRDX_MACRO_TIMES names (inherited from whoever started the application).
void KrdxApplication::RecordMacroTime(double milliseconds)
{
    wchar_t path[MAX_PATH];
    // Nothing is recorded when the variable is not set.
    if (GetEnvironmentVariableW(L"KRDX_MACRO_TIMES", path, MAX_PATH) == 0)
        return;
    // Append access puts each write at the end of the file, which is created on first use. If it
    // cannot be opened the time is dropped, so the macro's result does not depend on it.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[32];
    int length = snprintf(line, sizeof(line), "%.3f\n", milliseconds);
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

// This form has no place for the macro's error code, so RunMacro gets null and reports just
// success or failure.
HRESULT KrdxApplication::AppRunMacro(BSTR path, BSTR module, BSTR procedure, VARIANT_BOOL *success)
{
    HRESULT hr = Enter(L"AppRunMacro", Text(path));
    return FAILED(hr) ? hr : RunMacro(path, module, procedure, nullptr, success);
}

HRESULT KrdxApplication::AppRunMacroEx(BSTR path, BSTR module, BSTR procedure, long, long *error,
                                       VARIANT_BOOL *success)
{
    HRESULT hr = Enter(L"AppRunMacroEx", Text(path));
    if (FAILED(hr))
        return hr;
    // Unlike RunMacro, this call insists on a place for the error code, and clears it before the
    // run. The unnamed options value is ignored.
    if (error == nullptr)
        return E_POINTER;
    *error = 0;
    return RunMacro(path, module, procedure, error, success);
}

HRESULT KrdxApplication::AppFirstDocument(IKrdxDocument **document)
{
    HRESULT hr = Enter(L"AppFirstDocument");
    if (FAILED(hr))
        return hr;
    // With no documents open the call succeeds and returns null.
    if (document == nullptr)
        return E_POINTER;
    *document = m_documents.empty() ? nullptr : m_documents.front();
    if (*document != nullptr)
        (*document)->AddRef();
    return S_OK;
}

IKrdxDocument *KrdxApplication::NextDocument(const KrdxDocument *document) const
{
    // Written as i + 1 < size because size() - 1 would wrap around on an empty list. The last
    // document and one that is not listed both give null, and the result carries no added
    // reference.
    for (size_t i = 0; i + 1 < m_documents.size(); ++i)
        if (m_documents[i] == document)
            return m_documents[i + 1];
    return nullptr;
}

// A name matches by title or by path, ignoring case, and the earliest document in the list wins.
// The result is not counted for the caller.
KrdxDocument *KrdxApplication::FindDocument(const std::wstring &name) const
{
    for (KrdxDocument *document : m_documents)
        if (_wcsicmp(document->Title().c_str(), name.c_str()) == 0 || SamePath(document->Path(), name))
            return document;
    return nullptr;
}

// The string passes to Fire, which frees it, so it is not freed here.
void KrdxApplication::FireApplicationEvent(DISPID id, const std::wstring &path)
{
    VARIANT argument;
    V_VT(&argument) = VT_BSTR;
    V_BSTR(&argument) = SysAllocString(path.c_str());
    m_events.Fire(DIID_DKrdxEvents, id, {argument});
}

// The list takes over the reference the document was created with; callers must not release it
// afterwards.
void KrdxApplication::AddDocument(KrdxDocument *document)
{
    m_documents.push_back(document);
    m_active = document;
    // The new document is listed before the events fire: a sink walks the documents from them.
    FireApplicationEvent(22, document->Path());
    FireApplicationEvent(12, document->Path());
    FireApplicationEvent(7, document->Path());
}

KrdxDocument *KrdxApplication::Open(const std::wstring &path, const std::wstring &configuration, long *error)
{
    *error = kxFileOk;
    // A document that is already open just becomes the active one: no event is fired and the
    // requested configuration is not applied.
    if (KrdxDocument *open = FindDocument(path)) {
        m_active = open;
        return open;
    }
    // The type is judged from the path alone, before the file is read, so a wrong extension is
    // reported even for a file that does not exist.
    if (DocumentTypeOfPath(path) == kxDocNone) {
        *error = kxFileUnsupportedExtension;
        return nullptr;
    }
    DocumentModel model = ReadDocumentFile(path, error);
    if (*error != kxFileOk)
        return nullptr;
    auto document = new KrdxDocument(this, path, std::move(model));
    // Starts as true so that a request without a configuration passes the check below.
    VARIANT_BOOL shown = VARIANT_TRUE;
    if (!configuration.empty()) {
        BSTR name = SysAllocString(configuration.c_str());
        document->ShowConfiguration(name, &shown);
        SysFreeString(name);
    }
    if (shown == VARIANT_FALSE) {
        *error = kxFileNoSuchConfiguration;
        // The document has not been listed and no event has fired, so dropping the creation
        // reference undoes the open and leaves the active document as it was.
        document->Release();
        return nullptr;
    }
    AddDocument(document);
    return document;
}

KrdxDocument *KrdxApplication::Import(const std::wstring &path, long *error)
{
    *error = kxFileOk;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *error = kxFileNotFound;
        return nullptr;
    }
    // The file is only checked for existence; the model comes from ImportedModel and not from its
    // contents. There is no search for an open document, so importing a path twice lists two
    // documents.
    auto document = new KrdxDocument(this, path, ImportedModel());
    AddDocument(document);
    return document;
}

void KrdxApplication::Forget(KrdxDocument *document)
{
    auto found = std::find(m_documents.begin(), m_documents.end(), document);
    if (found == m_documents.end())
        return;
    m_documents.erase(found);
    // The last document left in the list takes over: with A, B and C open and C active, forgetting
    // C makes B active. No event tells the sinks.
    if (m_active == document)
        m_active = m_documents.empty() ? nullptr : m_documents.back();
    // Comes last because it may destroy the document. A caller without a reference of its own must
    // not use the pointer after Forget.
    document->Release();
}

HRESULT KrdxApplication::GetOpenDocRequest(BSTR path, IKrdxOpenRequest **request)
{
    return ReturnObject(new KrdxOpenRequest(Text(path)), request);
}

HRESULT KrdxApplication::OpenDoc7(IKrdxOpenRequest *request, IKrdxDocument **document)
{
    HRESULT hr = Enter(L"OpenDoc7");
    if (FAILED(hr))
        return hr;
    if (document == nullptr)
        return E_POINTER;
    *document = nullptr;
    if (request == nullptr)
        return Fail(E_INVALIDARG, L"OpenDoc7 needs a open request.", L"Krdx.Application.OpenDoc7");
    // Read through the interface, so a request object of another kind works as well. Both strings
    // belong to this method and are freed after the open.
    BSTR path = nullptr, configuration = nullptr;
    request->get_FileName(&path);
    request->get_ConfigurationName(&configuration);
    long error = kxFileOk;
    KrdxDocument *opened = Open(Text(path), Text(configuration), &error);
    SysFreeString(path);
    SysFreeString(configuration);
    // Only our own request objects carry a result back.
    if (KrdxOpenRequest *ours = KrdxOpenRequest::From(request)) {
        ours->SetResult(error);
        ours->Release();
    }
    // A failed open also ends in S_OK, with a null document; the reason is in the request's
    // result.
    if (opened != nullptr) {
        *document = opened;
        opened->AddRef();
    }
    return S_OK;
}

HRESULT KrdxApplication::LoadFile4(BSTR path, BSTR, VARIANT *errors, IKrdxDocument **document)
{
    HRESULT hr = Enter(L"LoadFile4");
    if (FAILED(hr))
        return hr;
    if (document == nullptr)
        return E_POINTER;
    long error = kxFileOk;
    KrdxDocument *imported = Import(Text(path), &error);
    // The code goes into errors, and the call returns S_OK even when the import failed. The
    // unnamed arguments text is ignored.
    SetOutLong(errors, error);
    *document = imported;
    if (imported != nullptr)
        imported->AddRef();
    return S_OK;
}

HRESULT KrdxApplication::ActivateDoc(BSTR name, VARIANT *errors, IKrdxDocument **document)
{
    // This call does not pass through Enter, so it leaves no log line and a fault set for its name
    // has no effect on it.
    if (document == nullptr)
        return E_POINTER;
    KrdxDocument *found = FindDocument(Text(name));
    SetOutLong(errors, found != nullptr ? kxFileOk : kxFileNotFound);
    if (found != nullptr) {
        m_active = found;
        // The caller's reference is taken before the event fires, so the document outlives a sink
        // that closes it in response.
        found->AddRef();
        FireApplicationEvent(7, found->Path());
    }
    *document = found;
    return S_OK;
}

HRESULT KrdxApplication::get_ActiveDoc(IKrdxDocument **document)
{
    if (document == nullptr)
        return E_POINTER;
    *document = m_active;
    if (m_active != nullptr)
        m_active->AddRef();
    return S_OK;
}

HRESULT KrdxApplication::QuitDoc(BSTR name)
{
    HRESULT hr = Enter(L"QuitDoc");
    if (FAILED(hr))
        return hr;
    KrdxDocument *document = FindDocument(Text(name));
    // S_FALSE is a success code: quitting a document that is not open does not count as an error.
    if (document == nullptr)
        return S_FALSE;
    // Close has to come before Forget, which may drop the last reference.
    document->Close();
    Forget(document);
    return S_OK;
}

HRESULT KrdxApplication::SetExportOption(BSTR name, VARIANT value)
{
    if (SysStringLen(name) == 0)
        return Fail(E_INVALIDARG, L"An export option needs a name.");
    m_exportOptions[Text(name)] = VariantText(value);
    return S_OK;
}

HRESULT KrdxApplication::GetExportOption(BSTR name, VARIANT *value)
{
    if (value == nullptr)
        return E_POINTER;
    // An option that was never set gives an empty VARIANT and S_OK.
    VariantInit(value);
    auto found = m_exportOptions.find(Text(name));
    if (found == m_exportOptions.end())
        return S_OK;
    V_VT(value) = VT_BSTR;
    V_BSTR(value) = SysAllocString(found->second.c_str());
    return S_OK;
}

// Writes one name=value line for each option, ordered by name; put_ExportOptions reads the same
// form back.
std::wstring KrdxApplication::ExportOptionsText() const
{
    std::wstring text;
    for (const auto &option : m_exportOptions)
        text += option.first + L"=" + option.second + L"\n";
    return text;
}

HRESULT KrdxApplication::get_ExportOptions(BSTR *options)
{
    return ReturnText(ExportOptionsText(), options);
}

HRESULT KrdxApplication::put_ExportOptions(BSTR options)
{
    // The new text replaces the whole set, so options it does not name are gone.
    m_exportOptions.clear();
    const std::wstring text = Text(options);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        // Without a further line break the rest of the text is the last line. For "a=1\nb=2" the
        // first line ends at 3, the second starts at 4, and start then becomes 7, the length,
        // which ends the loop.
        std::wstring line = text.substr(start, end == std::wstring::npos ? end : end - start);
        size_t equals = line.find(L'=');
        // The first equals sign divides the line, so "a=b=c" sets a to "b=c". Lines without one,
        // or with nothing before it, are skipped.
        if (equals != std::wstring::npos && equals > 0)
            m_exportOptions[line.substr(0, equals)] = line.substr(equals + 1);
        start = end == std::wstring::npos ? text.size() : end + 1;
    }
    return S_OK;
}

HRESULT KrdxApplication::ClearErrorMessages()
{
    m_errorMessages.clear();
    return S_OK;
}

HRESULT KrdxApplication::get_ErrorMessages(VARIANT *messages)
{
    return ReturnTexts(m_errorMessages, messages);
}

HRESULT KrdxApplication::get_Printers(VARIANT *names)
{
    return ReturnTexts(InstalledPrinters(), names);
}

HRESULT KrdxApplication::get_Visible(VARIANT_BOOL *value)
{
    // Returns the flag last set through put_Visible, false at the start, and does not ask the
    // window.
    return ReturnBool(m_visible, value);
}

HRESULT KrdxApplication::put_Visible(VARIANT_BOOL value)
{
    m_visible = value != VARIANT_FALSE;
    ShowWindow(m_frame->Window(), m_visible ? SW_SHOW : SW_HIDE);
    return S_OK;
}

// The name has to be the one the operation passes to Enter, such as OpenDoc7. S_OK removes the
// fault again.
HRESULT KrdxApplication::FailCall(BSTR operation, long hr)
{
    if (hr == S_OK)
        m_faults.failingCalls.erase(Text(operation));
    else
        m_faults.failingCalls[Text(operation)] = hr;
    return S_OK;
}

HRESULT KrdxApplication::SetRunResult(long errorCode, VARIANT_BOOL success)
{
    m_faults.runErrorCode = errorCode;
    m_faults.runSuccess = success != VARIANT_FALSE;
    return S_OK;
}

HRESULT KrdxApplication::ShowBlockingDialog(BSTR title, BSTR parentTitle, long *answer)
{
    if (answer == nullptr)
        return E_POINTER;
    *answer = static_cast<long>(krdx::ShowBlockingDialog(Text(title), Text(parentTitle)));
    return S_OK;
}

HRESULT KrdxApplication::GrowWorkingSet(long megabytes)
{
    if (megabytes <= 0)
        return E_INVALIDARG;
    // The cast comes before the shift because 2048 megabytes would already overflow a 32-bit long.
    // A value of 3 gives 3,145,728 bytes, which the loop touches with 768 writes.
    SIZE_T size = static_cast<SIZE_T>(megabytes) << 20;
    void *block = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (block == nullptr)
        return E_OUTOFMEMORY;
    // Touching every page is what puts it into the working set.
    for (SIZE_T offset = 0; offset < size; offset += 4096)
        static_cast<volatile char *>(block)[offset] = 1;
    // The memory stays allocated until the application object is destroyed, so repeated calls add
    // up.
    m_grownMemory.push_back(block);
    return S_OK;
}

HRESULT KrdxApplication::SetRevision(BSTR revision)
{
    // Changes what AppRevisionNumber answers; AppVersionTexts goes on using the version numbers.
    // An empty text brings the computed revision back.
    m_faults.revision = Text(revision);
    return S_OK;
}

HRESULT KrdxApplication::get_CallLog(BSTR *log)
{
    // Reading does not clear the log, so each call returns the entries from the start.
    return ReturnText(m_callLog, log);
}

} // namespace krdx
