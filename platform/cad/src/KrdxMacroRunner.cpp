/*
 * Runs one procedure of a macro file in the VBScript engine and turns whatever goes wrong into an
 * error code and a message. The file is read, lowered and handed to the engine, whose top-level
 * code runs before the procedure is looked up and called. Script errors reach ScriptSite through a
 * callback during those engine calls, and RunScript reads the recorded error after the failing
 * call returns. The host and the site are stack objects, so the engine has to be closed before
 * they go.
 */
#include "KrdxMacroRunner.h"

#include <activscp.h>

#include <vector>

#include "KrdxCom.h"
#include "KrdxMacroHost.h"
#include "VbaLowering.h"

namespace krdx {

namespace {

const CLSID kVBScript = {0xB54F3741, 0x5B07, 0x11cf, {0xA4, 0xB0, 0x00, 0xAA, 0x00, 0x4A, 0x55, 0xE8}};

// Run error codes of the application's macro runs.
enum RunError : long {
    kRunCompileError = 1,
    kRunInvalidProcedure = 6,
    kRunWrongArgumentCount = 9,
    kRunUnhandled = 12,
    kRunOverflow = 13,
    kRunTypeMismatch = 14,
    kRunArgumentMissing = 15,
    kRunCallFailed = 20,
    kRunInvalidIndex = 22,
    kRunPermissionDenied = 23,
    kRunTooManyFiles = 25,
    kRunSaveFailed = 27,
    kRunOpenFailed = 28,
};

// The last error the engine reported. The flag set tells a reported error from a call that merely
// failed, where the other fields hold nothing useful.
struct ScriptError {
    bool set = false;
    HRESULT scode = S_OK;
    std::wstring description, source;
    long line = 0, column = 0;
};

class ScriptSite : public IActiveScriptSite {
public:
    explicit ScriptSite(KrdxMacroHost *host) : m_host(host) {}

    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_IActiveScriptSite ? static_cast<IActiveScriptSite *>(this) : nullptr;
        if (*out == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The counts are constants because the site lives on RunScript's stack; a Release by the
    // engine must not delete it.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetLCID)(LCID *lcid) override
    {
        if (lcid == nullptr)
            return E_POINTER;
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    STDMETHOD(GetItemInfo)(LPCOLESTR name, DWORD mask, IUnknown **item, ITypeInfo **info) override
    {
        if (info != nullptr)
            *info = nullptr;
        if (item != nullptr)
            *item = nullptr;
        // The name must be the one RunScript gave to AddNamedItem; the engine asks for the object
        // behind it here.
        if (_wcsicmp(name, L"Application") != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        if ((mask & SCRIPTINFO_IUNKNOWN) != 0 && item != nullptr) {
            *item = m_host;
            // The engine releases the item when it is done with it, so the reference is counted on
            // its behalf.
            m_host->AddRef();
        }
        return S_OK;
    }
    STDMETHOD(GetDocVersionString)(BSTR *version) override
    {
        if (version != nullptr)
            *version = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(OnScriptTerminate)(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
    STDMETHOD(OnStateChange)(SCRIPTSTATE) override { return S_OK; }
    STDMETHOD(OnScriptError)(IActiveScriptError *error) override
    {
        EXCEPINFO info = {};
        error->GetExceptionInfo(&info);
        // A source may postpone filling in the texts; without this call they could be missing from
        // the message.
        if (info.pfnDeferredFillIn != nullptr)
            info.pfnDeferredFillIn(&info);
        DWORD context = 0;
        ULONG line = 0;
        LONG column = 0;
        error->GetSourcePosition(&context, &line, &column);
        m_error.set = true;
        // An EXCEPINFO carries its error either in scode or in wCode, with the other left at zero.
        m_error.scode = info.scode != 0 ? info.scode : static_cast<HRESULT>(info.wCode);
        m_error.description = Text(info.bstrDescription);
        m_error.source = Text(info.bstrSource);
        m_error.line = static_cast<long>(line);
        // The engine counts columns from 0 but lines from the starting number given to
        // ParseScriptText, which is 1, so only the column is shifted.
        m_error.column = column + 1;
        // GetExceptionInfo passes ownership of the strings, and the fields above already hold
        // their own text.
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrHelpFile);
        return S_OK;
    }
    STDMETHOD(OnEnterScript)() override { return S_OK; }
    STDMETHOD(OnLeaveScript)() override { return S_OK; }

    const ScriptError &Error() const { return m_error; }

private:
    KrdxMacroHost *m_host;
    ScriptError m_error;
};

// Chooses the run error in three steps: the failing method's name, then the error number, then
// whether the application raised it. A source ending in ".OpenDoc7" therefore gives 28 whatever
// its scode is. The order matters, since a failed save or open would otherwise be reported under a
// more general code.
long RunErrorOf(const ScriptError &error)
{
    const std::wstring source = error.source;
    auto from = [&](const wchar_t *operation) {
        // The length test comes first, as the subtraction would wrap around for a source shorter
        // than the operation name.
        return source.size() >= wcslen(operation) && source.compare(source.size() - wcslen(operation), std::wstring::npos,
                                                                     operation) == 0;
    };
    if (from(L".SaveAs") || from(L".ExportFlatPatterns") || from(L".Publish3DPdf") || from(L".PublishStep242"))
        return kRunSaveFailed;
    if (from(L".OpenDoc7") || from(L".LoadFile4"))
        return kRunOpenFailed;
    // The low word holds the VBA error number, which differs from the run error: 0x800A000D is
    // error 13 and becomes 14, and 0x800A01C2 is error 450 and becomes 9.
    switch (static_cast<unsigned long>(error.scode)) {
    case 0x800A0006: return kRunOverflow;
    case 0x800A0009: return kRunInvalidIndex;
    case 0x800A000D: return kRunTypeMismatch;
    case 0x800A0043: return kRunTooManyFiles;
    case 0x800A0046: return kRunPermissionDenied;
    case 0x800A01C2: return kRunWrongArgumentCount;
    case 0x800A01C1: return kRunArgumentMissing;
    case 0x800A01B6:
    case 0x800A01A8: return kRunCallFailed;
    default: break;
    }
    // The prefix is 16 characters long, so a source such as "Krdx.Application.Foo" with an
    // unlisted number gives 20, and an empty source gives 12.
    return source.compare(0, 16, L"Krdx.Application") == 0 ? kRunCallFailed : kRunUnhandled;
}

std::wstring Position(long line, long column)
{
    wchar_t text[64];
    _snwprintf(text, ARRAYSIZE(text), L"Line %ld, column %ld: ", line, column);
    // _snwprintf writes no terminator when the text fills the buffer, so the last place is set by
    // hand.
    text[ARRAYSIZE(text) - 1] = 0;
    return text;
}

// The engine gives compile errors (and some run-time errors) without a description.
std::wstring Describe(const ScriptError &error, const wchar_t *fallback)
{
    wchar_t code[32];
    _snwprintf(code, ARRAYSIZE(code), L" (0x%08lX)", static_cast<unsigned long>(error.scode));
    code[ARRAYSIZE(code) - 1] = 0;
    return Position(error.line, error.column) + (error.description.empty() ? fallback : error.description) + code;
}

MacroOutcome Failure(long code, std::wstring message)
{
    MacroOutcome outcome;
    outcome.errorCode = code;
    outcome.message = std::move(message);
    return outcome;
}

bool ReadAnsiFile(const std::wstring &path, std::wstring *text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    // Files of 64 MB (67108864 bytes) or more get no buffer and are refused below. This also keeps
    // the size within the DWORD and int that the calls take.
    std::string bytes(size.QuadPart < (64 << 20) ? static_cast<size_t>(size.QuadPart) : 0, '\0');
    DWORD read = 0;
    BOOL ok = size.QuadPart < (64 << 20) && (bytes.empty() || ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr));
    CloseHandle(file);
    // A short read counts as failure, so a macro is never run from part of its text. An empty file
    // skips ReadFile and succeeds with an empty text.
    if (!ok || read != bytes.size())
        return false;
    int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text->assign(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &(*text)[0], length);
    return true;
}

// Holds one counted interface pointer and releases it on every way out of the scope; a pointer
// that was never filled is left alone.
template <class T>
struct Released {
    T *p = nullptr;
    ~Released()
    {
        if (p != nullptr)
            p->Release();
    }
};

MacroOutcome RunScript(IKrdx *application, const std::wstring &text, const std::wstring &procedure)
{
    KrdxMacroHost host(application);
    ScriptSite site(&host);
    // Declared after host and site, so on an early return the parser and the engine are released
    // while both still exist.
    Released<IActiveScript> engine;
    Released<IActiveScriptParse64> parser;
    // COM must already be initialised on the calling thread. Each step below runs only if the one
    // before succeeded, and a failure in any of them ends in the same message.
    HRESULT hr = CoCreateInstance(kVBScript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                  reinterpret_cast<void **>(&engine.p));
    if (SUCCEEDED(hr))
        hr = engine.p->QueryInterface(__uuidof(IActiveScriptParse64), reinterpret_cast<void **>(&parser.p));
    if (SUCCEEDED(hr))
        hr = engine.p->SetScriptSite(&site);
    if (SUCCEEDED(hr))
        hr = parser.p->InitNew();
    // SCRIPTITEM_GLOBALMEMBERS lets the script use the host's members without a prefix, so a bare
    // KrdxChrW(65) reaches the host's Invoke.
    if (SUCCEEDED(hr))
        hr = engine.p->AddNamedItem(L"Application", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    if (FAILED(hr))
        return Failure(kRunUnhandled, L"The macro engine cannot be started.");

    EXCEPINFO excep = {};
    // Compiles the text; its top-level statements wait until the engine is started below. That is
    // why a failure here is a compile error and one there a run-time error.
    hr = parser.p->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 1, 0, nullptr, &excep);
    MacroOutcome outcome;
    if (FAILED(hr)) {
        outcome = Failure(kRunCompileError, Describe(site.Error(), L"Syntax error"));
    } else if (FAILED(engine.p->SetScriptState(SCRIPTSTATE_STARTED)) && site.Error().set) {
        outcome = Failure(RunErrorOf(site.Error()), Describe(site.Error(), L"Run-time error"));
    } else {
        // Belongs to this inner block so that the script's dispatch is released before the engine
        // is closed.
        Released<IDispatch> script;
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR name = const_cast<LPOLESTR>(procedure.c_str());
        hr = engine.p->GetScriptDispatch(nullptr, &script.p);
        if (SUCCEEDED(hr))
            hr = script.p->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) {
            outcome = Failure(kRunInvalidProcedure, L"The macro has no procedure '" + procedure + L"'.");
        } else {
            DISPPARAMS none = {};
            VARIANT result;
            VariantInit(&result);
            // The call passes no EXCEPINFO; the details come from the error the site has recorded,
            // if there is one.
            hr = script.p->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
            VariantClear(&result);
            if (FAILED(hr))
                outcome = site.Error().set ? Failure(RunErrorOf(site.Error()), Describe(site.Error(), L"Run-time error"))
                                           : Failure(kRunUnhandled, L"The procedure failed.");
            else
                outcome.success = true;
        }
    }
    // Closing makes the engine let go of the site and the host, which are about to leave the
    // stack. The macro's files follow once no script can write to them.
    engine.p->Close();
    host.CloseFiles();
    return outcome;
}

} // namespace

MacroOutcome RunMacroFile(IKrdx *application, const std::wstring &path, const std::wstring &procedure)
{
    std::wstring source;
    if (!ReadAnsiFile(path, &source))
        return Failure(kRunOpenFailed, L"The macro file '" + path + L"' cannot be opened.");
    LoweredMacro lowered = LowerVba(source);
    // The lowering reports its own position and has no HRESULT, so this message ends without a
    // code in brackets.
    if (!lowered.error.empty())
        return Failure(kRunCompileError, Position(lowered.line, lowered.column) + lowered.error);
    // An empty procedure name means "main".
    return RunScript(application, lowered.text, procedure.empty() ? L"main" : procedure);
}

} // namespace krdx
