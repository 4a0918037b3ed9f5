// Event sinks: IDispEventSimpleImpl and IDispEventImpl with their sink maps.
//
//   class CSink : public IDispEventImpl<1, CSink, &DIID_DEvents, &LIBID_Lib, 1, 0> {
//   public:
//       HRESULT __stdcall OnSaved(BSTR path);
//       BEGIN_SINK_MAP(CSink)
//           SINK_ENTRY_EX(1, DIID_DEvents, 7, &CSink::OnSaved)
//       END_SINK_MAP()
//   };
//
// Invoke finds the entry by sink id, event interface and dispatch id and calls the handler with
// the event's arguments in declaration order, each converted to the type the type library gives
// it (IDispEventImpl) or the entry's _ATL_FUNC_INFO gives it (SINK_ENTRY_INFO). A dispatch id
// without an entry, or whose type info cannot be loaded, is answered with S_OK and ignored.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "atlbase.h"

namespace ATL {

#define _ATL_MAX_VARTYPES 8

struct _ATL_FUNC_INFO {
    CALLCONV cc;
    VARTYPE vtReturn;
    SHORT nParams;
    VARTYPE pVarTypes[_ATL_MAX_VARTYPES];
};

template <class T>
struct _ATL_EVENT_ENTRY {
    UINT nControlID;  // the sink id: which IDispEventImpl base of T the entry belongs to
    const IID *piid;
    DISPID dispid;
    HRESULT (*pfnInvoke)(T *pT, const _ATL_FUNC_INFO &info, VARIANT **ppArgs, VARIANT *pvarResult);
    _ATL_FUNC_INFO *pInfo;  // null: taken from the type library
};

// Reads the parameter list of event dispidMember from its type info.
HRESULT AtlGetFuncInfoFromId(ITypeInfo *pTypeInfo, DISPID dispidMember, _ATL_FUNC_INFO &info);

// Points ppArgs[i] at the i-th argument of pdispparams (declaration order), converted to
// info.pVarTypes[i] in coerced[i] where its type differs. Initialises all _ATL_MAX_VARTYPES
// entries of coerced. Fewer arguments than parameters give DISP_E_BADPARAMCOUNT.
HRESULT AtlPrepareSinkArgs(const _ATL_FUNC_INFO &info, DISPPARAMS *pdispparams, VARIANT *coerced, VARIANT **ppArgs);

namespace details {

// One argument as a stdcall handler receives it from a VARIANT of the declared type: VARIANT
// parameters get the VARIANT, others the value's bytes.
template <class A>
A SinkArg(VARIANT *pv)
{
    if constexpr (std::is_same_v<A, VARIANT>) {
        return *pv;
    } else {
        static_assert(std::is_trivially_copyable_v<A> && sizeof(A) <= sizeof(LONGLONG),
                      "an event handler's parameters are automation types");
        A a;
        std::memcpy(&a, &pv->llVal, sizeof(A));
        return a;
    }
}

template <class R>
void SetSinkResult(VARIANT *pvarResult, VARTYPE vtReturn, const R &r)
{
    if (pvarResult == nullptr || vtReturn == VT_EMPTY || vtReturn == VT_VOID)
        return;
    // The caller's result is empty on entry, as Invoke requires; it is written, not freed.
    VariantInit(pvarResult);
    V_VT(pvarResult) = vtReturn == VT_HRESULT ? VT_ERROR : vtReturn;
    std::memcpy(&pvarResult->llVal, &r, sizeof(R) <= sizeof(LONGLONG) ? sizeof(R) : sizeof(LONGLONG));
}

template <class T, class C, class R, class... A, size_t... I>
HRESULT CallSinkWith(T *pT, R (C::*pmf)(A...), VARIANT **ppArgs, VARIANT *pvarResult, VARTYPE vtReturn,
                     std::index_sequence<I...>)
{
    C *pC = pT;
    if constexpr (std::is_void_v<R>) {
        (pC->*pmf)(SinkArg<A>(ppArgs[I])...);
    } else {
        R r = (pC->*pmf)(SinkArg<A>(ppArgs[I])...);
        SetSinkResult(pvarResult, vtReturn, r);
    }
    return S_OK;
}

// A handler must take exactly the event's parameters.
template <class T, class C, class R, class... A>
HRESULT CallSink(T *pT, R (C::*pmf)(A...), const _ATL_FUNC_INFO &info, VARIANT **ppArgs, VARIANT *pvarResult)
{
    if (info.nParams != static_cast<SHORT>(sizeof...(A)))
        return DISP_E_BADPARAMCOUNT;
    return CallSinkWith(pT, pmf, ppArgs, pvarResult, info.vtReturn, std::index_sequence_for<A...>());
}

} // namespace details

// Calls handler pmf of sink pT; generated for each sink-map entry.
template <class T, auto pmf>
HRESULT _AtlSinkInvoke(T *pT, const _ATL_FUNC_INFO &info, VARIANT **ppArgs, VARIANT *pvarResult)
{
    return details::CallSink(pT, pmf, info, ppArgs, pvarResult);
}

#define BEGIN_SINK_MAP(_class)                                                     \
    typedef _class _atl_event_classtype;                                           \
    static const ATL::_ATL_EVENT_ENTRY<_class> *_GetSinkMap()                      \
    {                                                                              \
        static const ATL::_ATL_EVENT_ENTRY<_class> map[] = {
// fn is the handler as &Class::Handler.
#define SINK_ENTRY_INFO(id, iid, dispid, fn, info) \
    {id, &iid, dispid, &ATL::_AtlSinkInvoke<_atl_event_classtype, fn>, info},
#define SINK_ENTRY_EX(id, iid, dispid, fn) SINK_ENTRY_INFO(id, iid, dispid, fn, nullptr)
#define END_SINK_MAP()                     \
    {0, nullptr, 0, nullptr, nullptr}};    \
    return map;                            \
    }

// What every sink shares: its event interface, type library and advise cookie. The first three
// virtual functions stand where IUnknown's stand, under other names, so that a COM object that
// is also a sink keeps its own IUnknown.
class _IDispEvent {
public:
    static const DWORD kNotAdvised = 0xFEFEFEFE;

    virtual HRESULT STDMETHODCALLTYPE _LocDEQueryInterface(REFIID riid, void **ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

    // Advises through pUnk's IConnectionPointContainer; fails with E_FAIL when already advised.
    // The cookie changes only on success.
    HRESULT DispEventAdvise(IUnknown *pUnk, const IID *piid);
    // The cookie is the not-advised value afterwards whatever the result.
    HRESULT DispEventUnadvise(IUnknown *pUnk, const IID *piid);

    // The type info of m_iid from the registered library m_libid, version m_wMajorVerNum.m_wMinorVerNum.
    HRESULT GetEventTypeInfo(LCID lcid, ITypeInfo **ppInfo) const;

    GUID m_libid = GUID_NULL;
    IID m_iid = IID_NULL;
    unsigned short m_wMajorVerNum = 0;
    unsigned short m_wMinorVerNum = 0;
    DWORD m_dwEventCookie = kNotAdvised;

protected:
    ~_IDispEvent() = default;
};

template <UINT nID, const IID *piid>
class _IDispEventLocator : public _IDispEvent {
protected:
    ~_IDispEventLocator() = default;
};

template <UINT nID, class T, const IID *pdiid = &IID_NULL>
class IDispEventSimpleImpl : public _IDispEventLocator<nID, pdiid> {
public:
    STDMETHOD(_LocDEQueryInterface)(REFIID riid, void **ppvObject) override
    {
        if (ppvObject == nullptr)
            return E_POINTER;
        *ppvObject = nullptr;
        if (IsEqualGUID(riid, IID_NULL))
            return E_NOINTERFACE;
        if (IsEqualGUID(riid, *pdiid) || IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
            IsEqualGUID(riid, this->m_iid)) {
            *ppvObject = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // A sink lives as long as its owner says, not by references.
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    STDMETHOD(GetTypeInfoCount)(UINT *) { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID, LCID lcid, WORD, DISPPARAMS *pdispparams, VARIANT *pvarResult,
                      EXCEPINFO *, UINT *)
    {
        const _ATL_EVENT_ENTRY<T> *pFound = nullptr;
        for (const _ATL_EVENT_ENTRY<T> *pMap = T::_GetSinkMap(); pMap->piid != nullptr; ++pMap) {
            if (pMap->nControlID == nID && pMap->dispid == dispidMember && IsEqualGUID(*pMap->piid, *pdiid)) {
                pFound = pMap;
                break;
            }
        }
        if (pFound == nullptr)
            return S_OK;

        _ATL_FUNC_INFO info;
        if (pFound->pInfo != nullptr)
            info = *pFound->pInfo;
        else if (FAILED(GetFuncInfoFromId(*pdiid, dispidMember, lcid, info)))
            return S_OK;

        VARIANT coerced[_ATL_MAX_VARTYPES];
        VARIANT *args[_ATL_MAX_VARTYPES] = {};
        HRESULT hr = AtlPrepareSinkArgs(info, pdispparams, coerced, args);
        if (SUCCEEDED(hr)) {
            VARIANT result;
            VariantInit(&result);
            hr = pFound->pfnInvoke(static_cast<T *>(this), info, args, pvarResult != nullptr ? pvarResult : &result);
            VariantClear(&result);
        }
        for (VARIANT &v : coerced)
            VariantClear(&v);
        return hr;
    }

    virtual HRESULT GetFuncInfoFromId(const IID &, DISPID, LCID, _ATL_FUNC_INFO &) { return E_NOTIMPL; }

    HRESULT DispEventAdvise(IUnknown *pUnk, const IID *piid = pdiid) { return _IDispEvent::DispEventAdvise(pUnk, piid); }
    HRESULT DispEventUnadvise(IUnknown *pUnk, const IID *piid = pdiid)
    {
        return _IDispEvent::DispEventUnadvise(pUnk, piid);
    }

protected:
    ~IDispEventSimpleImpl() = default;
};

// A sink whose handlers' parameter types come from the type library; the library and version
// are the members m_libid, m_wMajorVerNum and m_wMinorVerNum, which start as the template's and
// may be changed before advising.
template <UINT nID, class T, const IID *pdiid = &IID_NULL, const GUID *plibid = &GUID_NULL, WORD wMajor = 0,
          WORD wMinor = 0>
class IDispEventImpl : public IDispEventSimpleImpl<nID, T, pdiid> {
public:
    IDispEventImpl()
    {
        this->m_libid = *plibid;
        this->m_iid = *pdiid;
        this->m_wMajorVerNum = wMajor;
        this->m_wMinorVerNum = wMinor;
    }

    STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) override
    {
        if (pctinfo == nullptr)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo **pptinfo) override
    {
        if (pptinfo == nullptr)
            return E_POINTER;
        *pptinfo = nullptr;
        if (itinfo != 0)
            return DISP_E_BADINDEX;
        return this->GetEventTypeInfo(lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid) override
    {
        CComPtr<ITypeInfo> typeInfo;
        HRESULT hr = this->GetEventTypeInfo(lcid, &typeInfo);
        return FAILED(hr) ? hr : typeInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
    }
    HRESULT GetFuncInfoFromId(const IID &, DISPID dispidMember, LCID lcid, _ATL_FUNC_INFO &info) override
    {
        CComPtr<ITypeInfo> typeInfo;
        HRESULT hr = this->GetEventTypeInfo(lcid, &typeInfo);
        return FAILED(hr) ? hr : AtlGetFuncInfoFromId(typeInfo, dispidMember, info);
    }

protected:
    ~IDispEventImpl() = default;
};

} // namespace ATL
