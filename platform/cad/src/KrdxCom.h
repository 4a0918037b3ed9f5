// The COM plumbing of the application's objects: reference counting, IDispatch through the
// application's own type library (its TYPELIB resource), and small VARIANT and BSTR helpers.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "Krdx.h"

namespace krdx {

// The type info of one interface of the application's type library, loaded once.
HRESULT TypeInfoOf(REFGUID guid, ITypeInfo **info);
// What the application hands out to other processes: the interfaces of its type library and its
// connection points.
std::vector<IID> HandedOutInterfaces();

// Reference count shared by every object; Delete happens at zero.
class RefCounted {
public:
    virtual ~RefCounted() = default;
    ULONG AddRefImpl() { return InterlockedIncrement(&m_refs); }
    ULONG ReleaseImpl()
    {
        ULONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return left;
    }

private:
    LONG m_refs = 1;
};

// IDispatch of the dual interface I through the type library: the late-bound calls of macros and
// of other processes reach the same vtable methods.
template <class I>
class DispatchOf : public I {
public:
    STDMETHOD(GetTypeInfoCount)(UINT *count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID, ITypeInfo **info) override
    {
        if (info == nullptr)
            return E_POINTER;
        *info = nullptr;
        return index == 0 ? TypeInfoOf(__uuidof(I), info) : DISP_E_BADINDEX;
    }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        ITypeInfo *info = nullptr;
        HRESULT hr = TypeInfoOf(__uuidof(I), &info);
        if (FAILED(hr))
            return hr;
        hr = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return hr;
    }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                      UINT *argErr) override
    {
        ITypeInfo *info = nullptr;
        HRESULT hr = TypeInfoOf(__uuidof(I), &info);
        if (FAILED(hr))
            return hr;
        hr = info->Invoke(static_cast<I *>(this), id, flags, params, result, excep, argErr);
        info->Release();
        return hr;
    }
};

// Out-parameter helpers: each checks the pointer and returns S_OK.
HRESULT ReturnText(const std::wstring &text, BSTR *out);
HRESULT ReturnBool(bool value, VARIANT_BOOL *out);
// A VT_ARRAY|VT_VARIANT of VT_BSTR elements.
HRESULT ReturnTexts(const std::vector<std::wstring> &texts, VARIANT *out);
// A VT_ARRAY|VT_VARIANT of VT_DISPATCH elements; the array takes over the given references.
HRESULT ReturnObjects(const std::vector<IDispatch *> &objects, VARIANT *out);
// Hands out an object that was created with one reference (which the caller now owns).
template <class I, class T>
HRESULT ReturnObject(T *object, I **out)
{
    if (out == nullptr) {
        if (object != nullptr)
            object->Release();
        return E_POINTER;
    }
    *out = object;
    return S_OK;
}

std::wstring Text(BSTR text);
std::string Utf8(const std::wstring &text);
std::wstring LowerCase(std::wstring text);
// Sets error info and returns hr. Failures of a named operation carry the source
// "Krdx.Application.<operation>", so that a macro run can tell a failed save or open.
HRESULT Fail(HRESULT hr, const std::wstring &description, const std::wstring &source = L"Krdx.Application");
// The value of a VARIANT as text / as a 32-bit number (reads through references).
std::wstring VariantText(const VARIANT &value);
long VariantLong(const VARIANT &value, long fallback);
// Writes a number into an [in, out] VARIANT when one was passed (a missing optional argument is
// VT_ERROR and stays as it is).
void SetOutLong(VARIANT *target, long value);

} // namespace krdx

namespace krdx {

// An object with one dual interface I (plus IDispatch and IUnknown).
template <class I>
class SingleDispatch : public DispatchOf<I>, public RefCounted {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != __uuidof(I))
            return E_NOINTERFACE;
        *out = static_cast<I *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return AddRefImpl(); }
    STDMETHOD_(ULONG, Release)() override { return ReleaseImpl(); }
};

} // namespace krdx
