// Client-side COM wrappers: interface pointers, BSTR and VARIANT owners.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <memory>
#include <utility>

namespace ATL {

// Releases the old interface after taking the new one, so that assigning a pointer to itself is safe.
inline IUnknown *AtlComPtrAssign(IUnknown **pp, IUnknown *lp)
{
    // For self-assignment with a count of 1 the steps give 2 and then 1. Releasing first would
    // reach 0 and destroy the object before it could be taken again.
    if (lp != nullptr)
        lp->AddRef();
    if (*pp != nullptr)
        (*pp)->Release();
    *pp = lp;
    return lp;
}

// Replaces the pointer by the riid interface of lp. The result is null if lp is null or the query
// fails, and the HRESULT is not passed on, so callers test the returned pointer.
inline IUnknown *AtlComQIPtrAssign(IUnknown **pp, IUnknown *lp, REFIID riid)
{
    // The old reference is kept until the query is done, because it may be the one that keeps lp
    // alive.
    IUnknown *pTemp = *pp;
    *pp = nullptr;
    if (lp != nullptr)
        lp->QueryInterface(riid, reinterpret_cast<void **>(pp));
    if (pTemp != nullptr)
        pTemp->Release();
    return *pp;
}

template <class T>
class CComPtrBase {
protected:
    CComPtrBase() : p(nullptr) {}
    // Adds a reference, so the caller keeps its own. To hand over a reference that is already
    // owned, use Attach.
    CComPtrBase(T *lp) : p(lp)
    {
        if (p != nullptr)
            p->AddRef();
    }

public:
    typedef T _PtrClass;
    ~CComPtrBase()
    {
        if (p != nullptr)
            p->Release();
    }

    // Gives out the pointer without an AddRef; it is good for as long as the wrapper or someone
    // else holds a reference.
    operator T *() const { return p; }
    T &operator*() const { return *p; }
    // Only for out parameters: the pointer must be empty.
    T **operator&() { return &p; }
    // Calling Release through the arrow would drop a reference that the destructor drops again.
    // Use the wrapper's own Release member, which also clears the pointer.
    T *operator->() const { return p; }
    bool operator!() const { return p == nullptr; }
    bool operator==(T *pT) const { return p == pT; }
    bool operator!=(T *pT) const { return p != pT; }
    bool operator<(T *pT) const { return p < pT; }

    void Release()
    {
        // The member is cleared before the call, because the object's destruction may lead back to
        // this wrapper. A second Release then finds null and does nothing.
        T *pTemp = p;
        if (pTemp != nullptr) {
            p = nullptr;
            pTemp->Release();
        }
    }
    // Both point to the same object when their IUnknown pointers are equal.
    bool IsEqualObject(IUnknown *pOther) const
    {
        if (p == nullptr && pOther == nullptr)
            return true;
        if (p == nullptr || pOther == nullptr)
            return false;
        // Two interface pointers to one object may differ, but COM requires a query for IUnknown
        // to give the same pointer each time. Both queries add a reference, which is dropped after
        // the comparison.
        IUnknown *punk1 = nullptr;
        IUnknown *punk2 = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&punk1));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&punk2));
        bool same = punk1 == punk2;
        if (punk1 != nullptr)
            punk1->Release();
        if (punk2 != nullptr)
            punk2->Release();
        return same;
    }
    // Takes over a reference without adding one.
    void Attach(T *p2)
    {
        // Here the old pointer is released first, so p2 must carry a reference of its own, even if
        // it equals the one already held.
        if (p != nullptr)
            p->Release();
        p = p2;
    }
    T *Detach()
    {
        // The caller becomes responsible for the reference; the count does not change.
        T *pt = p;
        p = nullptr;
        return pt;
    }
    HRESULT CopyTo(T **ppT)
    {
        // The copy has its own reference, which the receiver must release. An empty wrapper yields
        // null and S_OK. What *ppT held before is overwritten without a release.
        if (ppT == nullptr)
            return E_POINTER;
        *ppT = p;
        if (p != nullptr)
            p->AddRef();
        return S_OK;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL)
    {
        // Writes straight into p, so the wrapper must be empty beforehand, as with operator&.
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void **>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR szProgID, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL)
    {
        CLSID clsid;
        // An unknown ProgID returns the lookup's error and leaves p as it was.
        HRESULT hr = CLSIDFromProgID(szProgID, &clsid);
        if (SUCCEEDED(hr))
            hr = ::CoCreateInstance(clsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void **>(&p));
        return hr;
    }
    template <class Q>
    HRESULT QueryInterface(Q **pp) const
    {
        // Needs a non-null p, since the call goes through it without a check.
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
    }

    // Accounts for one reference whenever it is not null.
    T *p;
};

template <class T>
class CComPtr : public CComPtrBase<T> {
public:
    CComPtr() {}
    CComPtr(T *lp) : CComPtrBase<T>(lp) {}
    CComPtr(const CComPtr<T> &lp) : CComPtrBase<T>(lp.p) {}
    // Moves the reference without touching the count and leaves the source empty.
    CComPtr(CComPtr<T> &&lp) noexcept { this->p = lp.Detach(); }

    T *operator=(T *lp)
    {
        // Skips a needless AddRef and Release pair when the pointer is already held. The cast to
        // IUnknown** relies on a COM interface beginning with IUnknown's part of the vtable.
        if (*this != lp)
            return static_cast<T *>(AtlComPtrAssign(reinterpret_cast<IUnknown **>(&this->p), lp));
        return *this;
    }
    T *operator=(const CComPtr<T> &lp)
    {
        if (*this != lp.p)
            return static_cast<T *>(AtlComPtrAssign(reinterpret_cast<IUnknown **>(&this->p), lp.p));
        return *this;
    }
    CComPtr<T> &operator=(CComPtr<T> &&lp) noexcept
    {
        if (this != std::addressof(lp)) // operator& yields the interface's address
            this->Attach(lp.Detach());
        return *this;
    }
    // From a pointer to another interface: queries for this one.
    template <typename Q>
    T *operator=(const CComPtr<Q> &lp)
    {
        // An interface that the object does not support leaves this pointer null, and that is the
        // only sign of failure.
        return static_cast<T *>(AtlComQIPtrAssign(reinterpret_cast<IUnknown **>(&this->p), lp.p, __uuidof(T)));
    }
};

template <class T, const IID *piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() {}
    // A T pointer is already the right interface and just gets a reference. The IUnknown overload
    // below has to query for it.
    CComQIPtr(T *lp) : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr<T, piid> &lp) : CComPtr<T>(lp.p) {}
    CComQIPtr(IUnknown *lp)
    {
        if (lp != nullptr)
            lp->QueryInterface(*piid, reinterpret_cast<void **>(&this->p));
    }
    T *operator=(T *lp) { return CComPtr<T>::operator=(lp); }
    T *operator=(const CComQIPtr<T, piid> &lp) { return CComPtr<T>::operator=(lp.p); }
    T *operator=(IUnknown *lp)
    {
        return static_cast<T *>(AtlComQIPtrAssign(reinterpret_cast<IUnknown **>(&this->p), lp, *piid));
    }
};

// A QI pointer to IUnknown is a plain reference to whatever was given.
template <>
class CComQIPtr<IUnknown, &IID_IUnknown> : public CComPtr<IUnknown> {
public:
    CComQIPtr() {}
    // Needs its own specialization: with T as IUnknown, the general template would declare the
    // same constructor twice. The query yields the pointer that identifies the object.
    CComQIPtr(IUnknown *lp)
    {
        if (lp != nullptr)
            lp->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&p));
    }
    IUnknown *operator=(IUnknown *lp)
    {
        return AtlComQIPtrAssign(&p, lp, IID_IUnknown);
    }
};

// Owns one BSTR and frees it in the destructor. A null m_str counts as an empty string, which the
// Sys functions used here accept as length 0.
class CComBSTR {
public:
    CComBSTR() : m_str(nullptr) {}
    // With no source, the nSize characters are left uninitialized and must be filled by the
    // caller. As in the constructors below, a failed allocation shows up as a null m_str.
    explicit CComBSTR(int nSize) : m_str(nSize == 0 ? nullptr : SysAllocStringLen(nullptr, nSize)) {}
    // Copies exactly nSize characters, embedded nulls included, so sz must hold at least that many
    // when it is not null.
    CComBSTR(int nSize, LPCOLESTR sz) : m_str(nSize == 0 ? nullptr : SysAllocStringLen(sz, nSize)) {}
    CComBSTR(LPCOLESTR pSrc) : m_str(pSrc == nullptr ? nullptr : SysAllocString(pSrc)) {}
    CComBSTR(LPCSTR pSrc);  // through the thread's ANSI code page
    CComBSTR(const CComBSTR &src) : m_str(src.Copy()) {}
    CComBSTR(CComBSTR &&src) noexcept : m_str(src.Detach()) {}
    CComBSTR(REFGUID guid);
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR &operator=(const CComBSTR &src);
    CComBSTR &operator=(CComBSTR &&src) noexcept;
    CComBSTR &operator=(LPCOLESTR pSrc);

    // Reads the stored length prefix instead of searching for a terminator, so embedded nulls
    // count. Two characters give a Length of 2 and a ByteLength of 4.
    unsigned int Length() const { return SysStringLen(m_str); }
    unsigned int ByteLength() const { return SysStringByteLen(m_str); }
    // The string still belongs to this object, so the receiver must not free it.
    operator BSTR() const { return m_str; }
    // Only for out parameters: the string must be empty.
    BSTR *operator&() { return &m_str; }
    // Tests the pointer, not the length: an allocated string of zero characters is not null and
    // gives false.
    bool operator!() const { return m_str == nullptr; }

    BSTR Copy() const;
    HRESULT CopyTo(BSTR *pbstr) const;
    HRESULT CopyTo(VARIANT *pvarDest) const;
    void Attach(BSTR src);
    BSTR Detach();
    void Empty();

    HRESULT Append(const CComBSTR &bstrSrc) { return AppendBSTR(bstrSrc.m_str); }
    HRESULT Append(LPCOLESTR lpsz);
    HRESULT Append(LPCOLESTR lpsz, int nLen);
    // The explicit length of 1 matters, since a single character has no terminator behind it.
    HRESULT Append(wchar_t ch) { return Append(&ch, 1); }
    // Passes the stored length along, so text after an embedded null is not lost. A null p gives
    // length 0.
    HRESULT AppendBSTR(BSTR p) { return Append(p, SysStringLen(p)); }
    CComBSTR &operator+=(const CComBSTR &bstrSrc);
    CComBSTR &operator+=(LPCOLESTR pszSrc);

    HRESULT ToLower();
    HRESULT ToUpper();
    bool LoadString(HINSTANCE hInst, UINT nID);
    bool LoadString(UINT nID);  // from the module's resource instance

    bool operator==(const CComBSTR &bstrSrc) const;
    bool operator==(LPCOLESTR pszSrc) const;
    bool operator!=(const CComBSTR &bstrSrc) const { return !operator==(bstrSrc); }
    bool operator!=(LPCOLESTR pszSrc) const { return !operator==(pszSrc); }
    bool operator<(const CComBSTR &bstrSrc) const;

    BSTR m_str;
};

// Derives from the plain structure and declares no data or virtual functions of its own, so its
// address can be passed wherever a VARIANT pointer is expected.
class CComVariant : public tagVARIANT {
public:
    // Sets the type to VT_EMPTY. Without it, the first Clear would read a random type and could
    // free a random pointer.
    CComVariant() { VariantInit(this); }
    ~CComVariant() { Clear(); }
    CComVariant(const VARIANT &varSrc);
    CComVariant(const CComVariant &varSrc);
    CComVariant(LPCOLESTR lpszSrc);
    CComVariant(LPCSTR lpszSrc);
    CComVariant(const CComBSTR &bstrSrc) : CComVariant(static_cast<LPCOLESTR>(bstrSrc.m_str)) {}
    CComVariant(bool bSrc);
    CComVariant(int nSrc, VARTYPE vtSrc = VT_I4);
    CComVariant(BYTE nSrc);
    CComVariant(short nSrc);
    CComVariant(long nSrc, VARTYPE vtSrc = VT_I4);
    CComVariant(float fltSrc);
    CComVariant(double dblSrc, VARTYPE vtSrc = VT_R8);
    CComVariant(LONGLONG nSrc);
    CComVariant(ULONGLONG nSrc);
    CComVariant(unsigned long nSrc);
    CComVariant(unsigned int nSrc, VARTYPE vtSrc = VT_UI4);
    CComVariant(IDispatch *pSrc);
    CComVariant(IUnknown *pSrc);

    CComVariant &operator=(const CComVariant &varSrc);
    CComVariant &operator=(const VARIANT &varSrc);
    CComVariant &operator=(LPCOLESTR lpszSrc);
    CComVariant &operator=(bool bSrc);
    CComVariant &operator=(int nSrc);
    CComVariant &operator=(long nSrc);
    CComVariant &operator=(double dblSrc);
    CComVariant &operator=(IDispatch *pSrc);
    CComVariant &operator=(IUnknown *pSrc);

    // Same type and value, as VarCmp would say, without coercion between types.
    bool operator==(const VARIANT &varSrc) const;
    bool operator!=(const VARIANT &varSrc) const { return !operator==(varSrc); }

    // VariantClear frees what the type says is held, such as a BSTR or an interface reference, and
    // sets VT_EMPTY, so clearing again in the destructor does no harm.
    HRESULT Clear() { return VariantClear(this); }
    // VariantCopy first frees the old contents, then duplicates a string or adds a reference to an
    // interface, so both variants are cleared independently. The source is not modified; the cast
    // just fits the parameter type.
    HRESULT Copy(const VARIANT *pSrc) { return VariantCopy(this, const_cast<VARIANT *>(pSrc)); }
    HRESULT Attach(VARIANT *pSrc);
    HRESULT Detach(VARIANT *pDest);
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT *pSrc = nullptr);

private:
    void ClearToError(HRESULT hr);
    CComVariant &Assign(CComVariant &&value);
};

} // namespace ATL
