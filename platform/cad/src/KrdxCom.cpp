/*
 * Loads the type library of the running executable and answers type lookups from it, and converts
 * between C++ values and the BSTR, VARIANT and SAFEARRAY forms that COM callers exchange. Type
 * lookups share one library pointer that is loaded on first use. The array results go through one
 * template that builds the SAFEARRAY while a callback fills its elements.
 */
#include "KrdxCom.h"

#include <ocidl.h>

#include <mutex>

namespace krdx {

namespace {

// Returns a borrowed pointer that stays valid for the life of the process, so callers must not
// release it. After a failed load it stays null and there is no second attempt, because call_once
// has already run.
ITypeLib *OwnTypeLibrary()
{
    static ITypeLib *library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        wchar_t path[MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A length equal to MAX_PATH means the path was cut off, so it is not used.
        if (length > 0 && length < MAX_PATH)
            LoadTypeLibEx(path, REGKIND_NONE, &library);
    });
    return library;
}

} // namespace

HRESULT TypeInfoOf(REFGUID guid, ITypeInfo **info)
{
    ITypeLib *library = OwnTypeLibrary();
    return library != nullptr ? library->GetTypeInfoOfGuid(guid, info) : TYPE_E_CANTLOADLIBRARY;
}

std::vector<IID> HandedOutInterfaces()
{
    std::vector<IID> interfaces = {IID_IConnectionPointContainer, IID_IConnectionPoint};
    ITypeLib *library = OwnTypeLibrary();
    for (UINT i = 0; library != nullptr && i < library->GetTypeInfoCount(); ++i) {
        ITypeInfo *info = nullptr;
        if (FAILED(library->GetTypeInfo(i, &info)))
            continue;
        TYPEATTR *attributes = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attributes))) {
            // A dual interface is reported as TKIND_DISPATCH, so testing for TKIND_INTERFACE alone
            // would miss it.
            if (attributes->typekind == TKIND_INTERFACE || attributes->typekind == TKIND_DISPATCH)
                interfaces.push_back(attributes->guid);
            info->ReleaseTypeAttr(attributes);
        }
        info->Release();
    }
    return interfaces;
}

// An empty text still gives a non-null BSTR, so null can only mean that memory ran out.
HRESULT ReturnText(const std::wstring &text, BSTR *out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnBool(bool value, VARIANT_BOOL *out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

namespace {

// Treats out as uninitialised and overwrites it without clearing it. The callback writes straight
// into the zeroed elements, so the array then owns the BSTR or reference put there.
template <class Fill>
HRESULT ReturnVariantArray(size_t count, VARIANT *out, Fill fill)
{
    if (out == nullptr)
        return E_POINTER;
    VariantInit(out);
    SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (array == nullptr)
        return E_OUTOFMEMORY;
    VARIANT *elements = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void **>(&elements));
    for (size_t i = 0; i < count; ++i)
        fill(i, elements[i]);
    SafeArrayUnaccessData(array);
    V_VT(out) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(out) = array;
    return S_OK;
}

} // namespace

HRESULT ReturnTexts(const std::vector<std::wstring> &texts, VARIANT *out)
{
    return ReturnVariantArray(texts.size(), out, [&](size_t i, VARIANT &element) {
        V_VT(&element) = VT_BSTR;
        V_BSTR(&element) = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
    });
}

HRESULT ReturnObjects(const std::vector<IDispatch *> &objects, VARIANT *out)
{
    if (out == nullptr) {
        // The caller has already given up these references, so they are dropped even when there is
        // nowhere to put them.
        for (IDispatch *object : objects)
            object->Release();
        return E_POINTER;
    }
    return ReturnVariantArray(objects.size(), out, [&](size_t i, VARIANT &element) {
        V_VT(&element) = VT_DISPATCH;
        V_DISPATCH(&element) = objects[i];
    });
}

std::wstring Text(BSTR text)
{
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

std::string Utf8(const std::wstring &text)
{
    // The first call only measures. With an explicit length no terminator is counted, so "é" gives
    // 2 and an empty text gives 0.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

std::wstring LowerCase(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

HRESULT Fail(HRESULT hr, const std::wstring &description, const std::wstring &source)
{
    ICreateErrorInfo *create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetSource(const_cast<LPOLESTR>(source.c_str()));
        create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        IErrorInfo *info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)))) {
            // SetErrorInfo keeps its own reference for the calling thread, so both local ones are
            // released.
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return hr;
}

std::wstring VariantText(const VARIANT &value)
{
    VARIANT text;
    VariantInit(&text);
    std::wstring result;
    // VARIANT_ALPHABOOL turns a boolean into "True" or "False" instead of "-1" or "0". A value
    // that cannot be converted gives an empty text.
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT *>(&value), VARIANT_ALPHABOOL, VT_BSTR)))
        result = Text(V_BSTR(&text));
    VariantClear(&text);
    return result;
}

// The fallback is used only when the conversion fails, as for the text "abc". An empty VARIANT
// converts to 0 instead.
long VariantLong(const VARIANT &value, long fallback)
{
    VARIANT number;
    VariantInit(&number);
    long result = fallback;
    if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT *>(&value), 0, VT_I4)))
        result = V_I4(&number);
    return result;
}

void SetOutLong(VARIANT *target, long value)
{
    if (target == nullptr || V_VT(target) == VT_ERROR)
        return;
    // A reference to another VARIANT is followed one level. If that slot points to a long, the
    // number goes through the pointer; otherwise the old content is cleared and replaced.
    VARIANT *slot = V_VT(target) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(target) : target;
    if (V_VT(slot) == (VT_BYREF | VT_I4)) {
        *V_I4REF(slot) = value;
        return;
    }
    VariantClear(slot);
    V_VT(slot) = VT_I4;
    V_I4(slot) = value;
}

} // namespace krdx
