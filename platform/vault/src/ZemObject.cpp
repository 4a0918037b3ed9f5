/*
 * Converts between the VARIANT, BSTR and SAFEARRAY values of the COM interfaces and the C++
 * strings, numbers and vectors used inside. NameOf and VersionOf read arguments and answer
 * E_INVALIDARG for what cannot be converted; the two array makers hand out arrays that the caller
 * must destroy.
 */
#include "ZemObject.h"

HRESULT NameOf(const VARIANT &value, std::wstring &name)
{
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, const_cast<VARIANT *>(&value), 0, VT_BSTR);
    if (FAILED(hr))
        return E_INVALIDARG;
    name = TextOf(V_BSTR(&text));
    VariantClear(&text);
    return S_OK;
}

HRESULT VersionOf(const VARIANT &value, long &version)
{
    version = 0;
    // Automation passes an omitted optional argument as VT_ERROR, so a left-out version also means
    // the latest.
    if (V_VT(&value) == VT_EMPTY || V_VT(&value) == VT_ERROR)
        return S_OK;
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT *>(&value), 0, VT_I4)))
        return E_INVALIDARG;
    version = V_I4(&number) > 0 ? V_I4(&number) : 0;
    return S_OK;
}

HRESULT MakeTextArray(const std::vector<std::wstring> &texts, SAFEARRAY **out)
{
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
        BSTR text = SysAllocString(texts[i].c_str());
        HRESULT hr = text ? SafeArrayPutElement(array, &i, text) : E_OUTOFMEMORY;
        // SafeArrayPutElement stores its own copy of the BSTR, so this one is freed on success and
        // failure alike.
        SysFreeString(text);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
    }
    *out = array;
    return S_OK;
}

HRESULT MakeRecordArray(const GUID &record, ULONG count, SAFEARRAY **out)
{
    IRecordInfo *info = nullptr;
    HRESULT hr = GetRecordInfoFromGuids(LIBID_ZemInterfaceLib, 5, 28, 9, record, &info);
    if (FAILED(hr))
        return hr;
    *out = SafeArrayCreateVectorEx(VT_RECORD, 0, count, info);
    info->Release();
    return *out ? S_OK : E_OUTOFMEMORY;
}
