#pragma once
// The error policy of the task add-in's vault calls: a failure raises its HRESULT, a missing
// object raises E_POINTER, a failed query other than E_NOINTERFACE raises.
#include <atlbase.h>
#include <comdef.h>

inline void gvCheckVaultCall(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

template <class T>
T *gpRequired(T *object)
{
    if (!object)
        _com_issue_error(E_POINTER);
    return object;
}

// Null when the object does not offer the interface.
template <class Interface>
ATL::CComPtr<Interface> goQueryOptional(IUnknown *object)
{
    ATL::CComPtr<Interface> result;
    HRESULT hr = object ? object->QueryInterface(&result) : E_NOINTERFACE;
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    return result;
}

// A batch utility of the vault by kind, queried for its interface (null when it lacks it): the
// result of OpenUtility.
template <class Interface, class Vault>
HRESULT glOpenUtility(Vault *vault, long kind, ATL::CComPtr<Interface> &utility)
{
    ATL::CComPtr<IUnknown> object;
    HRESULT hr = gpRequired(vault)->OpenUtility(kind, &object);
    if (SUCCEEDED(hr))
        utility = goQueryOptional<Interface>(object);
    return hr;
}

// A VARIANT_BOOL reading of a stored value: VT_BOOL as it is, any other type converted (a failed
// conversion raises); true only for VARIANT_TRUE.
inline bool gbIsVariantTrue(const VARIANT &value)
{
    _variant_t converted(value);
    if (converted.vt != VT_BOOL)
        converted.ChangeType(VT_BOOL);
    return converted.boolVal == VARIANT_TRUE;
}
