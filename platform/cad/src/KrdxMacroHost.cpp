/*
 * Implements the late-bound object that a macro's built-in calls arrive at. The constructor
 * registers the built-ins, giving each its argument limits and a lambda. GetIDsOfNames turns a
 * name into a table position, and Invoke then orders the arguments, checks their count and runs
 * the lambda. A failing lambda's HRESULT travels back in the EXCEPINFO. Numbered output files live
 * in one map shared by the open, print, close and FreeFile built-ins, and files still open are
 * closed with the host.
 */
#include "KrdxMacroHost.h"

#include <shlobj.h>
#include <shlwapi.h>

#include "KrdxCom.h"
#include "VbaLowering.h"

namespace krdx {

namespace {

// VBA's "Invalid procedure call or argument" and "Bad file name or number".
const HRESULT kInvalidCall = 0x800A0005;
const HRESULT kBadFileNumber = 0x800A0034;

// A null result means the caller discards the value, as when a function is called as a statement;
// that still counts as success.
HRESULT SetLong(VARIANT *result, long value)
{
    if (result != nullptr) {
        V_VT(result) = VT_I4;
        V_I4(result) = value;
    }
    return S_OK;
}

HRESULT SetBool(VARIANT *result, bool value)
{
    if (result != nullptr) {
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT SetText(VARIANT *result, const std::wstring &text)
{
    if (result != nullptr) {
        V_VT(result) = VT_BSTR;
        // The explicit length keeps embedded null characters, and the receiver of the VARIANT owns
        // the new string.
        V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    return S_OK;
}

// The elements of an array argument as texts.
bool ArrayTexts(const VARIANT &value, std::vector<std::wstring> *texts)
{
    if ((V_VT(&value) & VT_ARRAY) == 0)
        return false;
    SAFEARRAY *array = (V_VT(&value) & VT_BYREF) ? *V_ARRAYREF(&value) : V_ARRAY(&value);
    if (array == nullptr || SafeArrayGetDim(array) != 1)
        return false;
    // These starting bounds describe an empty range, so the loop is skipped if the bounds cannot
    // be read. An empty array likewise has upper = lower - 1 and yields true with no texts.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const VARTYPE type = V_VT(&value) & VT_TYPEMASK;
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        if (type == VT_VARIANT)
            SafeArrayGetElement(array, &i, &element);
        else if (type == VT_BSTR) {
            BSTR text = nullptr;
            // SafeArrayGetElement hands out a copy of the string, so it is put into element for
            // VariantClear to free below.
            SafeArrayGetElement(array, &i, &text);
            V_VT(&element) = VT_BSTR;
            V_BSTR(&element) = text;
        } else
            return false;
        texts->push_back(VariantText(element));
        VariantClear(&element);
    }
    return true;
}

} // namespace

// The application pointer is kept without a reference, so the application must outlive the host.
// Several lambdas capture this, which ties the table to this one object's address.
KrdxMacroHost::KrdxMacroHost(IKrdx *application) : m_application(application)
{
    Define(L"Krdx", 0, 0, [this](const Arguments &, VARIANT *result) {
        if (result != nullptr) {
            V_VT(result) = VT_DISPATCH;
            V_DISPATCH(result) = m_application;
            // The receiver releases what it gets in the result, so it needs a reference of its
            // own.
            m_application->AddRef();
        }
        return S_OK;
    });
    Define(L"KrdxChrW", 1, 1, [](const Arguments &args, VARIANT *result) {
        // The fallback 0x10000 lies just above the accepted range, so getting it back leads to the
        // invalid-call error.
        long code = VariantLong(*args[0], 0x10000);
        if (code < -32768 || code > 65535)
            return kInvalidCall;
        // Negative codes are the signed form of the upper half: -3 & 0xFFFF is 0xFFFD, the same
        // character as 65533.
        return SetText(result, std::wstring(1, static_cast<wchar_t>(code & 0xFFFF)));
    });
    Define(L"KrdxAscW", 1, 1, [](const Arguments &args, VARIANT *result) {
        std::wstring text = VariantText(*args[0]);
        if (text.empty())
            return kInvalidCall;
        // The cast to short gives the signed result VBA has: 0xFFFD comes back as -3, which
        // KrdxChrW accepts again.
        return SetLong(result, static_cast<short>(text[0]));
    });
    Define(L"KrdxJoin", 1, 2, [](const Arguments &args, VARIANT *result) {
        std::vector<std::wstring> texts;
        if (!ArrayTexts(*args[0], &texts))
            return kInvalidCall;
        std::wstring delimiter = args.size() > 1 ? VariantText(*args[1]) : L" ";
        std::wstring joined;
        // The delimiter goes before each text but the first, so one element gives no delimiter and
        // an empty array gives an empty text.
        for (size_t i = 0; i < texts.size(); ++i)
            joined += (i > 0 ? delimiter : L"") + texts[i];
        return SetText(result, joined);
    });
    Define(L"KrdxIIf", 3, 3, [](const Arguments &args, VARIANT *result) {
        VARIANT condition;
        VariantInit(&condition);
        // The conversion turns any nonzero number into true, so a condition of 5 selects args[1].
        // Both alternatives were already evaluated by the caller, unlike the branches of an If
        // statement.
        if (FAILED(VariantChangeType(&condition, args[0], 0, VT_BOOL)))
            return static_cast<HRESULT>(0x800A000D);  // type mismatch
        return result != nullptr ? VariantCopy(result, V_BOOL(&condition) ? args[1] : args[2]) : S_OK;
    });
    Define(kLikeBuiltin, 2, 2, [](const Arguments &args, VARIANT *result) {
        return SetBool(result, VbaLike(VariantText(*args[0]), VariantText(*args[1])));
    });
    Define(L"StrPtr", 1, 1, [](const Arguments &args, VARIANT *result) {
        // The bound Windows functions take the text itself.
        return SetText(result, VariantText(*args[0]));
    });
    Define(L"SHCreateDirectoryExW", 2, 3, [](const Arguments &args, VARIANT *result) {
        // The window handle in args[0] is ignored, as are the optional security attributes; the
        // path is args[1]. The function's own error code becomes the macro's return value, with 0
        // for success.
        return SetLong(result, SHCreateDirectoryExW(nullptr, VariantText(*args[1]).c_str(), nullptr));
    });
    Define(L"PathIsRelativeW", 1, 1, [](const Arguments &args, VARIANT *result) {
        return SetLong(result, PathIsRelativeW(VariantText(*args[0]).c_str()) ? 1 : 0);
    });
    Define(kFileOpenBuiltin, 3, 3, [this](const Arguments &args, VARIANT *) { return FileOpen(args); });
    Define(kFilePrintBuiltin, 2, 2, [this](const Arguments &args, VARIANT *) { return FilePrint(args); });
    Define(kFileCloseBuiltin, 1, 1,
           [this](const Arguments &args, VARIANT *) { return FileClose(VariantLong(*args[0], -1)); });
    Define(L"FreeFile", 0, 1, [this](const Arguments &, VARIANT *result) {
        long number = 1;
        // Finds the lowest free number: with 1 and 3 open it gives 2. Nothing is reserved, so a
        // second call before the file is opened returns the same number.
        while (m_files.count(number) != 0)
            ++number;
        return SetLong(result, number);
    });
    Define(L"KrdxDebugPrint", 0, 1, [](const Arguments &, VARIANT *) { return S_OK; });
    Define(L"DoEvents", 0, 0, [](const Arguments &, VARIANT *result) {
        MSG message;
        // Empties the calling thread's message queue without waiting. Window procedures run inside
        // this call, so application code can be entered while the macro is still in the middle of
        // a statement.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return SetLong(result, 0);
    });
}

KrdxMacroHost::~KrdxMacroHost()
{
    CloseFiles();
}

void KrdxMacroHost::Define(const wchar_t *name, size_t minArgs, size_t maxArgs, Builtin builtin)
{
    // The position fixes the DISPID: the first entry gets 1, the second 2. Entries are added only
    // during construction, so an id once handed out stays valid for the host's life.
    m_entries.push_back({name, minArgs, maxArgs, std::move(builtin)});
}

std::vector<std::wstring> KrdxMacroHost::Names() const
{
    std::vector<std::wstring> names;
    for (const auto &entry : m_entries)
        names.push_back(entry.name);
    return names;
}

HRESULT KrdxMacroHost::QueryInterface(REFIID iid, void **out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch *>(this) : nullptr;
    if (*out == nullptr)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// Zero announces that there is no type information, in line with GetTypeInfo; callers have to bind
// by name.
HRESULT KrdxMacroHost::GetTypeInfoCount(UINT *count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT KrdxMacroHost::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    if (info != nullptr)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT KrdxMacroHost::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    if (names == nullptr || ids == nullptr || count == 0)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Names match without regard to case, as VBA identifiers do. Only names[0] is a member;
        // further names would be named arguments, which stay DISPID_UNKNOWN and make the call
        // return DISP_E_UNKNOWNNAME.
        if (_wcsicmp(m_entries[i].name.c_str(), names[0]) == 0) {
            ids[0] = static_cast<DISPID>(i + 1);
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT KrdxMacroHost::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                              UINT *)
{
    if (id < 1 || static_cast<size_t>(id) > m_entries.size())
        return DISP_E_MEMBERNOTFOUND;
    const Entry &entry = m_entries[id - 1];
    Arguments args;
    // DISPPARAMS holds the arguments last to first, so the loop runs downwards: with three
    // arguments it reads rgvarg[2], [1], [0]. The collected pointers still refer to the caller's
    // variants and are good only during this call.
    for (UINT i = params != nullptr ? params->cArgs : 0; i > 0; --i) {
        VARIANT *arg = &params->rgvarg[i - 1];
        args.push_back(V_VT(arg) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(arg) : arg);
    }
    if (args.size() < entry.minArgs || args.size() > entry.maxArgs)
        return DISP_E_BADPARAMCOUNT;
    // The caller's variant may hold garbage. KrdxIIf depends on this step, because VariantCopy
    // clears its destination before writing.
    if (result != nullptr)
        VariantInit(result);
    HRESULT hr = entry.builtin(args, result);
    if (SUCCEEDED(hr))
        return hr;
    if (excep != nullptr) {
        ZeroMemory(excep, sizeof(*excep));
        excep->scode = hr;
        // The built-in's name goes out as the error source, and the caller frees the string.
        excep->bstrSource = SysAllocString(entry.name.c_str());
    }
    return DISP_E_EXCEPTION;
}

HRESULT KrdxMacroHost::FileOpen(const Arguments &args)
{
    const long number = VariantLong(*args[0], -1);
    // A number is usable from 1 to 511 and only while it is not open, so a second open cannot
    // overwrite and lose a handle.
    if (number < 1 || number > 511 || m_files.count(number) != 0)
        return kBadFileNumber;
    const bool append = _wcsicmp(VariantText(*args[2]).c_str(), L"Append") == 0;
    // Append keeps an existing file or creates a new one; any other mode text empties the file.
    // Other processes may read it meanwhile but not write.
    HANDLE file = CreateFileW(VariantText(*args[1]).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0x800A004C;  // path not found
    if (append)
        SetFilePointer(file, 0, nullptr, FILE_END);
    m_files[number] = file;
    return S_OK;
}

HRESULT KrdxMacroHost::FilePrint(const Arguments &args)
{
    auto found = m_files.find(VariantLong(*args[0], -1));
    if (found == m_files.end())
        return kBadFileNumber;
    // VBA writes files in the system's narrow code page.
    const std::wstring line = VariantText(*args[1]) + L"\r\n";
    // The first call only measures. Since the length is passed explicitly, no terminating null is
    // counted or written to the file, and the line break keeps the input from ever being empty.
    int size = WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    return WriteFile(found->second, bytes.data(), size, &written, nullptr) ? S_OK : 0x800A0039;  // device I/O error
}

HRESULT KrdxMacroHost::FileClose(long number)
{
    // Number 0 stands for all files; it can never be a key of its own, because FileOpen starts at
    // 1.
    if (number == 0) {
        CloseFiles();
        return S_OK;
    }
    auto found = m_files.find(number);
    if (found == m_files.end())
        return S_OK;  // VBA ignores closing a number that is not open
    CloseHandle(found->second);
    m_files.erase(found);
    return S_OK;
}

void KrdxMacroHost::CloseFiles()
{
    for (auto &file : m_files)
        CloseHandle(file.second);
    // Clearing the map makes a repeated call harmless, such as the destructor's after an explicit
    // close.
    m_files.clear();
}

} // namespace krdx
