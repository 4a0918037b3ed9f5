// What every COM object of the stand-in vault shares: the session it acts in, the boundary that
// turns a call into an HRESULT with error information, and the creation of its sibling objects.
#pragma once
#include <atlbase.h>
#include <atlcom.h>
#include <atldispatch.h>
#include "ZemVault.h"
#include "VaultErrors.h"
#include "VaultSession.h"
#include <memory>
#include <new>
#include <algorithm>
#include <string>
#include <vector>

using namespace ATL;

// Out parameters: cleared first, so that a failure leaves nothing behind.
inline HRESULT ClearOut(BSTR *out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return S_OK;
}

template <class T>
HRESULT ClearOut(T **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return S_OK;
}

inline HRESULT ClearOut(long *out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    return S_OK;
}

inline HRESULT ClearOut(VARIANT_BOOL *out)
{
    if (!out)
        return E_POINTER;
    *out = VARIANT_FALSE;
    return S_OK;
}

inline HRESULT ClearOut(VARIANT *out)
{
    if (!out)
        return E_POINTER;
    VariantInit(out);
    return S_OK;
}

inline HRESULT ClearOut(SAFEARRAY **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return S_OK;
}

// Base of an object that serves one dual interface of the vault's type library.
template <class Itf>
class ATL_NO_VTABLE ZemObject : public CComObjectRootEx<CComMultiThreadModel>,
                                public IDispatchImpl<Itf, &__uuidof(Itf), &LIBID_ZemInterfaceLib, 5, 28>,
                                public ISupportErrorInfo
{
public:
    void Bind(std::shared_ptr<VaultSession> session) { mSession = std::move(session); }

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID) override { return S_OK; }

protected:
    // Runs one operation: records it, answers a failure a test asked for, keeps exceptions inside
    // and sets the error information of a failure.
    template <class F>
    HRESULT Call(const wchar_t *operation, F &&body)
    {
        HRESULT hr = mSession ? mSession->Enter(operation) : E_ZEM_NOT_LOGGED_IN;
        if (SUCCEEDED(hr)) {
            try {
                hr = body();
            } catch (const std::bad_alloc &) {
                hr = E_OUTOFMEMORY;
            } catch (...) {
                hr = E_UNEXPECTED;
            }
        }
        if (FAILED(hr))
            ReportVaultError(hr, __uuidof(Itf));
        else
            ClearVaultError();
        return hr;
    }

    // A value the object knows without asking the store.
    template <class T>
    HRESULT Answer(const wchar_t *operation, T *out, T value)
    {
        return Call(operation, [&] {
            HRESULT hr = ClearOut(out);
            if (SUCCEEDED(hr))
                *out = value;
            return hr;
        });
    }

    std::shared_ptr<VaultSession> mSession;
};

// Makes a new object of class T in a session, initialised by init (which may fail), and hands
// out the interface Out.
template <class T, class Out, class Init>
HRESULT MakeZemObject(const std::shared_ptr<VaultSession> &session, Out **out, Init &&init)
{
    CComObject<T> *object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    object->AddRef();
    object->Bind(session);
    hr = init(*object);
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(__uuidof(Out), reinterpret_cast<void **>(out));
    object->Release();
    return hr;
}

inline HRESULT CopyText(const std::wstring &text, BSTR *out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

inline std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// A name given as a VT_BSTR VARIANT (or anything that converts to text).
HRESULT NameOf(const VARIANT &value, std::wstring &name);
// A version given as a VARIANT: empty, 0 or negative = the latest.
HRESULT VersionOf(const VARIANT &value, long &version);
// A vector of BSTRs as a new SAFEARRAY.
HRESULT MakeTextArray(const std::vector<std::wstring> &texts, SAFEARRAY **out);
// A new VT_RECORD vector of the vault's record type with count zeroed elements.
HRESULT MakeRecordArray(const GUID &record, ULONG count, SAFEARRAY **out);

// A new VT_RECORD vector holding copies of records (which own their strings from then on).
template <class Record>
HRESULT RecordsToArray(const std::vector<Record> &records, SAFEARRAY **out)
{
    HRESULT hr = MakeRecordArray(__uuidof(Record), static_cast<ULONG>(records.size()), out);
    Record *data = nullptr;
    if (SUCCEEDED(hr) && !records.empty() && SUCCEEDED(SafeArrayAccessData(*out, reinterpret_cast<void **>(&data)))) {
        std::copy(records.begin(), records.end(), data);
        SafeArrayUnaccessData(*out);
    }
    return hr;
}
