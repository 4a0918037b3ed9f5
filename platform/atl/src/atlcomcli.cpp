/*
 * Wraps the two automation value types, BSTR and VARIANT, so that each object owns what it holds.
 * The string class keeps a single BSTR that may be null; copies allocate, while Attach and Detach
 * move ownership without allocating. The variant class builds on VARIANT itself and often uses raw
 * byte moves, which are correct only because one side is marked empty or takes the other's value.
 * Variant operations that cannot signal failure through a return code leave a VT_ERROR value
 * holding the HRESULT.
 */
#include <atlbase.h>

#include <cstring>
#include <cwchar>

namespace ATL {

// CComBSTR ----------------------------------------------------------------------------------

CComBSTR::CComBSTR(LPCSTR pSrc) : m_str(nullptr)
{
    if (pSrc == nullptr)
        return;
    // A source length of -1 makes the count include the terminating zero: "abc" gives 4. The BSTR
    // is then asked for 3 characters, since SysAllocStringLen adds room for the zero itself, and
    // the second conversion fills all 4.
    int len = MultiByteToWideChar(CP_THREAD_ACP, 0, pSrc, -1, nullptr, 0);
    if (len <= 0)
        return;
    m_str = SysAllocStringLen(nullptr, len - 1);
    if (m_str != nullptr)
        MultiByteToWideChar(CP_THREAD_ACP, 0, pSrc, -1, m_str, len);
}

CComBSTR::CComBSTR(REFGUID guid) : m_str(nullptr)
{
    OLECHAR text[64];
    if (StringFromGUID2(guid, text, 64) != 0)
        m_str = SysAllocString(text);
}

CComBSTR &CComBSTR::operator=(const CComBSTR &src)
{
    // Equal pointers mean self-assignment or two null strings. Without this test self-assignment
    // would copy from memory just freed.
    if (m_str != src.m_str) {
        SysFreeString(m_str);
        m_str = src.Copy();
    }
    return *this;
}

CComBSTR &CComBSTR::operator=(CComBSTR &&src) noexcept
{
    // The source ends up null and nothing is allocated, which is what lets this be noexcept.
    if (m_str != src.m_str)
        Attach(src.Detach());
    return *this;
}

CComBSTR &CComBSTR::operator=(LPCOLESTR pSrc)
{
    if (pSrc != m_str) {
        SysFreeString(m_str);
        m_str = pSrc == nullptr ? nullptr : SysAllocString(pSrc);
    }
    return *this;
}

// Copies by byte length instead of up to the first zero, so embedded zeros and an odd byte count
// survive. A null string stays null and does not turn into an empty one.
BSTR CComBSTR::Copy() const
{
    if (m_str == nullptr)
        return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char *>(m_str), SysStringByteLen(m_str));
}

HRESULT CComBSTR::CopyTo(BSTR *pbstr) const
{
    if (pbstr == nullptr)
        return E_POINTER;
    *pbstr = Copy();
    // A null copy is an error only if there was something to copy.
    return (*pbstr == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
}

HRESULT CComBSTR::CopyTo(VARIANT *pvarDest) const
{
    if (pvarDest == nullptr)
        return E_POINTER;
    // The old content of the target is overwritten, not released, so the caller must pass a
    // variant that owns nothing.
    V_VT(pvarDest) = VT_BSTR;
    V_BSTR(pvarDest) = Copy();
    return (V_BSTR(pvarDest) == nullptr && m_str != nullptr) ? E_OUTOFMEMORY : S_OK;
}

void CComBSTR::Attach(BSTR src)
{
    if (m_str != src) {
        SysFreeString(m_str);
        m_str = src;
    }
}

// The caller becomes the owner and must free the string with SysFreeString.
BSTR CComBSTR::Detach()
{
    BSTR s = m_str;
    m_str = nullptr;
    return s;
}

void CComBSTR::Empty()
{
    SysFreeString(m_str);
    m_str = nullptr;
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz)
{
    return lpsz == nullptr ? S_OK : Append(lpsz, static_cast<int>(wcslen(lpsz)));
}

HRESULT CComBSTR::Append(LPCOLESTR lpsz, int nLen)
{
    // Length 0 is a no-op only when a string already exists. On a null string it goes on and
    // leaves an allocated empty one.
    if (lpsz == nullptr || (m_str != nullptr && nLen == 0))
        return S_OK;
    if (nLen < 0)
        return E_INVALIDARG;
    unsigned int n1 = Length();
    BSTR b = SysAllocStringLen(nullptr, n1 + nLen);
    if (b == nullptr)
        return E_OUTOFMEMORY;
    if (n1 != 0)
        memcpy(b, m_str, n1 * sizeof(OLECHAR));
    memcpy(b + n1, lpsz, nLen * sizeof(OLECHAR));
    b[n1 + nLen] = 0;
    // Freed only after both copies are done, so lpsz may point into this very string, and a failed
    // allocation above leaves the old text in place.
    SysFreeString(m_str);
    m_str = b;
    return S_OK;
}

CComBSTR &CComBSTR::operator+=(const CComBSTR &bstrSrc)
{
    AppendBSTR(bstrSrc.m_str);
    return *this;
}

CComBSTR &CComBSTR::operator+=(LPCOLESTR pszSrc)
{
    Append(pszSrc);
    return *this;
}

HRESULT CComBSTR::ToLower()
{
    if (m_str != nullptr)
        CharLowerBuffW(m_str, Length());
    return S_OK;
}

HRESULT CComBSTR::ToUpper()
{
    if (m_str != nullptr)
        CharUpperBuffW(m_str, Length());
    return S_OK;
}

bool CComBSTR::LoadString(HINSTANCE hInst, UINT nID)
{
    Empty();
    const wchar_t *text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and
    // returns its length. That text need not end in a zero, so the length must go along to
    // SysAllocStringLen.
    int len = ::LoadStringW(hInst, nID, reinterpret_cast<LPWSTR>(&text), 0);
    if (len <= 0)
        return false;
    m_str = SysAllocStringLen(text, len);
    return m_str != nullptr;
}

bool CComBSTR::LoadString(UINT nID)
{
    return LoadString(_AtlBaseModule.GetResourceInstance(), nID);
}

// Compares by the user's locale and takes a null string as equal to an empty one, unlike the
// overload for plain pointers.
bool CComBSTR::operator==(const CComBSTR &bstrSrc) const
{
    return VarBstrCmp(m_str, bstrSrc.m_str, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

// Compares character values without a locale, up to the first zero. Null equals only null here,
// not an empty string.
bool CComBSTR::operator==(LPCOLESTR pszSrc) const
{
    if (m_str == nullptr || pszSrc == nullptr)
        return m_str == nullptr && pszSrc == nullptr;
    return wcscmp(m_str, pszSrc) == 0;
}

bool CComBSTR::operator<(const CComBSTR &bstrSrc) const
{
    return VarBstrCmp(m_str, bstrSrc.m_str, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_LT);
}

// CComVariant -------------------------------------------------------------------------------

void CComVariant::ClearToError(HRESULT hr)
{
    // Has to come before the new tag is set: Clear reads vt to find out what must be released.
    Clear();
    vt = VT_ERROR;
    scode = hr;
}

CComVariant::CComVariant(const VARIANT &varSrc)
{
    // The assignment releases the old value first, so it must find a valid VT_EMPTY here and not
    // uninitialised bytes.
    VariantInit(this);
    *this = varSrc;
}

CComVariant::CComVariant(const CComVariant &varSrc)
{
    VariantInit(this);
    *this = static_cast<const VARIANT &>(varSrc);
}

CComVariant::CComVariant(LPCOLESTR lpszSrc)
{
    VariantInit(this);
    *this = lpszSrc;
}

CComVariant::CComVariant(LPCSTR lpszSrc)
{
    VariantInit(this);
    CComBSTR text(lpszSrc);
    vt = VT_BSTR;
    // Detach moves the BSTR into the variant; otherwise the destructor of text would free it.
    bstrVal = text.Detach();
    if (bstrVal == nullptr && lpszSrc != nullptr)
        ClearToError(E_OUTOFMEMORY);
}

CComVariant::CComVariant(bool bSrc)
{
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool cannot simply be stored as a number.
    boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(int nSrc, VARTYPE vtSrc)
{
    vt = vtSrc;
    intVal = nSrc;
    if (vtSrc != VT_I4 && vtSrc != VT_INT)
        ClearToError(E_INVALIDARG);
}

CComVariant::CComVariant(BYTE nSrc)
{
    vt = VT_UI1;
    bVal = nSrc;
}

CComVariant::CComVariant(short nSrc)
{
    vt = VT_I2;
    iVal = nSrc;
}

CComVariant::CComVariant(long nSrc, VARTYPE vtSrc)
{
    vt = vtSrc;
    lVal = nSrc;
    if (vtSrc != VT_I4 && vtSrc != VT_ERROR)
        ClearToError(E_INVALIDARG);
}

CComVariant::CComVariant(float fltSrc)
{
    vt = VT_R4;
    fltVal = fltSrc;
}

CComVariant::CComVariant(double dblSrc, VARTYPE vtSrc)
{
    vt = vtSrc;
    dblVal = dblSrc;
    if (vtSrc != VT_R8 && vtSrc != VT_DATE)
        ClearToError(E_INVALIDARG);
}

CComVariant::CComVariant(LONGLONG nSrc)
{
    vt = VT_I8;
    llVal = nSrc;
}

CComVariant::CComVariant(ULONGLONG nSrc)
{
    vt = VT_UI8;
    ullVal = nSrc;
}

CComVariant::CComVariant(unsigned long nSrc)
{
    vt = VT_UI4;
    ulVal = nSrc;
}

CComVariant::CComVariant(unsigned int nSrc, VARTYPE vtSrc)
{
    vt = vtSrc;
    uintVal = nSrc;
    if (vtSrc != VT_UI4 && vtSrc != VT_UINT)
        ClearToError(E_INVALIDARG);
}

CComVariant::CComVariant(IDispatch *pSrc)
{
    vt = VT_DISPATCH;
    pdispVal = pSrc;
    // VariantClear releases an interface pointer, so the variant needs a reference of its own.
    // Null is kept as a valid VT_DISPATCH value.
    if (pdispVal != nullptr)
        pdispVal->AddRef();
}

CComVariant::CComVariant(IUnknown *pSrc)
{
    vt = VT_UNKNOWN;
    punkVal = pSrc;
    if (punkVal != nullptr)
        punkVal->AddRef();
}

CComVariant &CComVariant::operator=(const CComVariant &varSrc)
{
    // The cast selects the VARIANT overload; without it this operator would call itself without
    // end.
    return *this = static_cast<const VARIANT &>(varSrc);
}

CComVariant &CComVariant::operator=(const VARIANT &varSrc)
{
    if (static_cast<const VARIANT *>(this) != &varSrc) {
        HRESULT hr = VariantCopy(this, const_cast<VARIANT *>(&varSrc));
        if (FAILED(hr))
            ClearToError(hr);
    }
    return *this;
}

CComVariant &CComVariant::operator=(LPCOLESTR lpszSrc)
{
    Clear();
    vt = VT_BSTR;
    bstrVal = SysAllocString(lpszSrc);
    if (bstrVal == nullptr && lpszSrc != nullptr)
        ClearToError(E_OUTOFMEMORY);
    return *this;
}

CComVariant &CComVariant::operator=(bool bSrc)
{
    return Assign(CComVariant(bSrc));
}

CComVariant &CComVariant::operator=(int nSrc)
{
    return Assign(CComVariant(nSrc));
}

CComVariant &CComVariant::operator=(long nSrc)
{
    return Assign(CComVariant(nSrc));
}

CComVariant &CComVariant::operator=(double dblSrc)
{
    return Assign(CComVariant(dblSrc));
}

CComVariant &CComVariant::operator=(IDispatch *pSrc)
{
    return Assign(CComVariant(pSrc));
}

CComVariant &CComVariant::operator=(IUnknown *pSrc)
{
    return Assign(CComVariant(pSrc));
}

// Takes over a new value; the old one goes with the temporary.
CComVariant &CComVariant::Assign(CComVariant &&value)
{
    // Swaps the raw bytes with the temporary. Ownership moves with the bits, so no string is
    // copied and no reference is counted, and each value still has exactly one owner afterwards.
    VARIANT old;
    memcpy(&old, static_cast<VARIANT *>(this), sizeof(VARIANT));
    memcpy(static_cast<VARIANT *>(this), static_cast<VARIANT *>(&value), sizeof(VARIANT));
    memcpy(static_cast<VARIANT *>(&value), &old, sizeof(VARIANT));
    return *this;
}

bool CComVariant::operator==(const VARIANT &varSrc) const
{
    // VarCmp answers VARCMP_NULL when an operand is VT_NULL, so two nulls would otherwise come out
    // unequal.
    if (vt == VT_NULL && varSrc.vt == VT_NULL)
        return true;
    // Nothing is converted for the comparison: a VT_I4 of 5 and a VT_R8 of 5.0 are unequal.
    if (vt != varSrc.vt)
        return false;
    return VarCmp(const_cast<CComVariant *>(this), const_cast<VARIANT *>(&varSrc), LOCALE_USER_DEFAULT, 0) ==
           static_cast<HRESULT>(VARCMP_EQ);
}

HRESULT CComVariant::Attach(VARIANT *pSrc)
{
    if (pSrc == nullptr)
        return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr))
        return hr;
    memcpy(static_cast<VARIANT *>(this), pSrc, sizeof(VARIANT));
    // The bytes now belong to this object. Marking the source empty keeps a later VariantClear on
    // it from releasing them a second time.
    pSrc->vt = VT_EMPTY;
    return S_OK;
}

HRESULT CComVariant::Detach(VARIANT *pDest)
{
    if (pDest == nullptr)
        return E_POINTER;
    // pDest must be an initialised variant, since its old value is released here. If that fails,
    // this object keeps its value.
    HRESULT hr = VariantClear(pDest);
    if (FAILED(hr))
        return hr;
    memcpy(pDest, static_cast<VARIANT *>(this), sizeof(VARIANT));
    vt = VT_EMPTY;
    return S_OK;
}

// Converts pSrc into this object, or this object in place when pSrc is null.
HRESULT CComVariant::ChangeType(VARTYPE vtNew, const VARIANT *pSrc)
{
    VARIANT *pVar = const_cast<VARIANT *>(pSrc != nullptr ? pSrc : this);
    return VariantChangeType(this, pVar, 0, vtNew);
}

} // namespace ATL
