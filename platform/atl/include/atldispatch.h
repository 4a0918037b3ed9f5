// IDispatch over a type library: the type info holder and IDispatchImpl.
#pragma once

#include "atlbase.h"

namespace ATL {

// The type info of one interface, loaded on first use and kept until the module ends. Version
// 0xFFFF.0xFFFF of the module's own library loads it from the module file (its TYPELIB resource);
// any other comes from the registered library.
class CComTypeInfoHolder {
public:
    const GUID *m_pguid;
    const GUID *m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    ITypeInfo *m_pInfo;

    HRESULT GetTI(LCID lcid, ITypeInfo **ppInfo);
    HRESULT GetTI(LCID lcid);
    HRESULT EnsureTI(LCID lcid) { return m_pInfo != nullptr ? S_OK : GetTI(lcid); }

    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo **pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid);
    HRESULT Invoke(IDispatch *p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pdispparams,
                   VARIANT *pvarResult, EXCEPINFO *pexcepinfo, UINT *puArgErr);

    static void __stdcall Cleanup(DWORD_PTR dw);
};

// Implements the dual interface T's IDispatch part through the type info of *piid.
template <class T, const IID *piid = &__uuidof(T), const GUID *plibid = &CAtlModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
public:
    typedef tihclass _tihclass;

    STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) override
    {
        if (pctinfo == nullptr)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) override
    {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid) override
    {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pdispparams,
                      VARIANT *pvarResult, EXCEPINFO *pexcepinfo, UINT *puArgErr) override
    {
        return _tih.Invoke(static_cast<IDispatch *>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult,
                           pexcepinfo, puArgErr);
    }

protected:
    static _tihclass _tih;
    static HRESULT GetTI(LCID lcid, ITypeInfo **ppInfo) { return _tih.GetTI(lcid, ppInfo); }
};

template <class T, const IID *piid, const GUID *plibid, WORD wMajor, WORD wMinor, class tihclass>
typename IDispatchImpl<T, piid, plibid, wMajor, wMinor, tihclass>::_tihclass
    IDispatchImpl<T, piid, plibid, wMajor, wMinor, tihclass>::_tih = {piid, plibid, wMajor, wMinor, nullptr};

} // namespace ATL
