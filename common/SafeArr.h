// Owning, locked views of one-dimensional automation arrays of values or vault records, and the
// out-parameter proxy through which such a view receives an array from an automation call.
#pragma once

#include "ComError.h"

#include <exception>
#include <oleauto.h>

// What an element type may be read from: the automation types of its size and meaning, or, for a
// vault record, the record's GUID in the vault's type library. Each element type specialises it.
template <class T>
struct SafeArrElement;

template <VARTYPE... Types>
struct SafeArrValueElement {
    static constexpr bool isRecord = false;
    static bool mbAccepts(VARTYPE vt) { return ((vt == Types) || ...); }
};

// Records specialise SafeArrElement from this and define their GUID as recordGuid.
struct SafeArrRecordElement {
    static constexpr bool isRecord = true;
};

template <> struct SafeArrElement<LONG> : SafeArrValueElement<VT_I4, VT_INT, VT_ERROR> {};
template <> struct SafeArrElement<INT> : SafeArrValueElement<VT_I4, VT_INT, VT_ERROR> {};
template <> struct SafeArrElement<ULONG> : SafeArrValueElement<VT_UI4, VT_UINT> {};
template <> struct SafeArrElement<UINT> : SafeArrValueElement<VT_UI4, VT_UINT> {};
template <> struct SafeArrElement<SHORT> : SafeArrValueElement<VT_I2, VT_BOOL> {};
template <> struct SafeArrElement<USHORT> : SafeArrValueElement<VT_UI2> {};
template <> struct SafeArrElement<BYTE> : SafeArrValueElement<VT_UI1> {};
template <> struct SafeArrElement<LONGLONG> : SafeArrValueElement<VT_I8> {};
template <> struct SafeArrElement<ULONGLONG> : SafeArrValueElement<VT_UI8> {};
template <> struct SafeArrElement<FLOAT> : SafeArrValueElement<VT_R4> {};
template <> struct SafeArrElement<DOUBLE> : SafeArrValueElement<VT_R8, VT_DATE> {};
template <> struct SafeArrElement<BSTR> : SafeArrValueElement<VT_BSTR> {};
template <> struct SafeArrElement<VARIANT> : SafeArrValueElement<VT_VARIANT> {};
template <> struct SafeArrElement<IUnknown *> : SafeArrValueElement<VT_UNKNOWN, VT_DISPATCH> {};
template <> struct SafeArrElement<IDispatch *> : SafeArrValueElement<VT_DISPATCH> {};

// The record information of a vault record type (the vault's type library 5.28, locale 9);
// raises with "Couldn't get record info from guids." when there is none.
IRecordInfo *gpGetVaultRecordInfo(REFGUID recordGuid);

// The element count of dimension 1; raises with the fixed texts when a bound cannot be read.
long glGetSafeArrCount(SAFEARRAY *array);

// Raises E_INVALIDARG unless the array is one-dimensional with elements of the given size and of
// a type the element accepts; an array from outside is checked before it is indexed.
template <class T>
void gvCheckSafeArrLayout(SAFEARRAY *array);

template <class T>
class SafeArrOut;

template <class T>
class SafeArr {
public:
    SafeArr() = default;
    // A new vector of the automation type with lower bound 0 (extra: SafeArrayCreateVectorEx's).
    SafeArr(VARTYPE vt, ULONG count, PVOID extra = nullptr);
    // A new, zero-filled vector of the element's vault record type.
    explicit SafeArr(ULONG count);
    // Takes over an existing array: checks and locks it; destroys it when that fails.
    explicit SafeArr(SAFEARRAY *array)
    {
        if (array)
            mvAdopt(array);
    }
    SafeArr(const SafeArr &) = delete;
    SafeArr &operator=(const SafeArr &) = delete;
    ~SafeArr() { mvRelease(); }

    // Attributes
    SAFEARRAY *mpGetArray() const { return m_pArray; }
    T *mpGetData() const { return m_pData; }
    // The element count of dimension 1, read once it is known to be non-zero.
    long mlGetCount();
    // In place, no bounds check.
    T &operator[](long index) { return m_pData[index]; }
    const T &operator[](long index) const { return m_pData[index]; }

private:
    friend class SafeArrOut<T>;

    // Locks a new or received array and makes it this wrapper's; on failure the array is destroyed
    // and the wrapper keeps what it held.
    void mvAdopt(SAFEARRAY *array);
    // Unlocks and destroys the array held.
    void mvRelease();
    // Gives up the array without destroying it.
    SAFEARRAY *mpDetach();

    SAFEARRAY *m_pArray = nullptr;
    T *m_pData = nullptr;
    long m_lCount = 0;
};

// Passed as the SAFEARRAY** of an automation call: the wrapper hands its array (unlocked) to the
// slot, and adopts and locks what the call leaves there. The callee is responsible for an array
// it replaces.
template <class T>
class SafeArrOut {
public:
    explicit SafeArrOut(SafeArr<T> &owner) : m_owner(owner), m_pArray(owner.mpDetach()) {}
    SafeArrOut(const SafeArrOut &) = delete;
    SafeArrOut &operator=(const SafeArrOut &) = delete;
    // Raises when the array left in the slot cannot be taken, unless an exception is already
    // on its way; either way that array is destroyed and the owner stays empty.
    ~SafeArrOut() noexcept(false);

    operator SAFEARRAY **() { return &m_pArray; }

private:
    SafeArr<T> &m_owner;
    SAFEARRAY *m_pArray;
    int m_nUncaught = std::uncaught_exceptions();
};

template <class T>
void gvCheckSafeArrLayout(SAFEARRAY *array)
{
    bool fits = SafeArrayGetDim(array) == 1 && SafeArrayGetElemsize(array) == sizeof(T);
    VARTYPE vt = VT_EMPTY;
    if (fits && FAILED(SafeArrayGetVartype(array, &vt)))
        fits = false;
    if constexpr (SafeArrElement<T>::isRecord) {
        IRecordInfo *info = nullptr;
        GUID guid = GUID_NULL;
        fits = fits && vt == VT_RECORD && SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info &&
            SUCCEEDED(info->GetGuid(&guid)) && IsEqualGUID(guid, SafeArrElement<T>::recordGuid);
        if (info)
            info->Release();
    } else {
        fits = fits && SafeArrElement<T>::mbAccepts(vt);
    }
    if (!fits)
        gvThrowComError(E_INVALIDARG, L"The array does not hold the expected elements.");
}

template <class T>
SafeArr<T>::SafeArr(VARTYPE vt, ULONG count, PVOID extra)
{
    static_assert(!SafeArrElement<T>::isRecord, "a record vector is created by its count");
    if (!SafeArrElement<T>::mbAccepts(vt))
        gvThrowComError(E_INVALIDARG, L"The array does not hold the expected elements.");
    SAFEARRAY *array = SafeArrayCreateVectorEx(vt, 0, count, extra);
    if (!array)
        gvThrowComError(E_OUTOFMEMORY, L"SafeArrayCreateVectorEx failed.");
    mvAdopt(array);
}

template <class T>
SafeArr<T>::SafeArr(ULONG count)
{
    static_assert(SafeArrElement<T>::isRecord, "a value vector is created by its automation type");
    IRecordInfo *info = gpGetVaultRecordInfo(SafeArrElement<T>::recordGuid);
    SAFEARRAY *array = SafeArrayCreateVectorEx(VT_RECORD, 0, count, info);
    info->Release(); // the array holds its own reference
    if (!array)
        gvThrowComError(E_OUTOFMEMORY, L"SafeArrayCreateVectorEx failed.");
    mvAdopt(array);
}

template <class T>
void SafeArr<T>::mvAdopt(SAFEARRAY *array)
{
    void *data = nullptr;
    try {
        gvCheckSafeArrLayout<T>(array);
        HRESULT hr = SafeArrayAccessData(array, &data);
        if (FAILED(hr))
            gvThrowAutomationError(hr, L"Could not lock safe array.");
    } catch (...) {
        SafeArrayDestroy(array);
        throw;
    }
    if (!data)
        SafeArrayUnaccessData(array);
    mvRelease();
    m_pArray = array;
    m_pData = static_cast<T *>(data);
    m_lCount = 0;
}

template <class T>
void SafeArr<T>::mvRelease()
{
    SAFEARRAY *array = mpDetach();
    if (array)
        SafeArrayDestroy(array);
}

template <class T>
SAFEARRAY *SafeArr<T>::mpDetach()
{
    if (m_pData)
        SafeArrayUnaccessData(m_pArray);
    SAFEARRAY *array = m_pArray;
    m_pArray = nullptr;
    m_pData = nullptr;
    m_lCount = 0;
    return array;
}

template <class T>
long SafeArr<T>::mlGetCount()
{
    if (!m_pArray || m_lCount != 0)
        return m_lCount;
    m_lCount = glGetSafeArrCount(m_pArray);
    return m_lCount;
}

template <class T>
SafeArrOut<T>::~SafeArrOut() noexcept(false)
{
    if (!m_pArray)
        return;
    try {
        m_owner.mvAdopt(m_pArray);
    } catch (...) {
        if (std::uncaught_exceptions() == m_nUncaught)
            throw;
    }
}
