/*
 * Supports event sinks that receive calls through IDispatch. A type library describes the
 * handler's signature, AtlGetFuncInfoFromId turns that into plain variant types, and
 * AtlPrepareSinkArgs uses them to put incoming arguments in order and convert them. _IDispEvent
 * holds the connection cookie, which also tells whether the sink is connected.
 */
#include <atlcom.h>

namespace ATL {

namespace {

// Aliases and enumerations stand for their underlying automation type.
VARTYPE UserDefinedType(ITypeInfo *pTypeInfo, HREFTYPE hrt)
{
    CComPtr<ITypeInfo> refInfo;
    if (FAILED(pTypeInfo->GetRefTypeInfo(hrt, &refInfo)))
        return VT_USERDEFINED;
    TYPEATTR *attr = nullptr;
    if (FAILED(refInfo->GetTypeAttr(&attr)))
        return VT_USERDEFINED;
    VARTYPE vt = VT_USERDEFINED;
    switch (attr->typekind) {
    case TKIND_ENUM:
        vt = VT_I4;
        break;
    case TKIND_ALIAS:
        // An alias may name another alias, so this recurses until it reaches a type that is not
        // user-defined.
        vt = attr->tdescAlias.vt == VT_USERDEFINED ? UserDefinedType(refInfo, attr->tdescAlias.hreftype)
                                                   : attr->tdescAlias.vt;
        break;
    case TKIND_INTERFACE:
        vt = VT_UNKNOWN;
        break;
    case TKIND_DISPATCH:
        vt = VT_DISPATCH;
        break;
    default:
        break;
    }
    refInfo->ReleaseTypeAttr(attr);
    return vt;
}

// Reduces a type description to one variant type. A long* gives VT_I4 | VT_BYREF; an IFoo* to a
// dispatch interface gives plain VT_DISPATCH, and IFoo** gives VT_DISPATCH | VT_BYREF, as only the
// innermost pointer is absorbed.
VARTYPE ParamType(ITypeInfo *pTypeInfo, const TYPEDESC &desc)
{
    if (desc.vt == VT_PTR) {
        VARTYPE target = ParamType(pTypeInfo, *desc.lptdesc);
        // A pointer to an interface is the interface itself.
        bool isInterface = desc.lptdesc->vt == VT_USERDEFINED && (target == VT_UNKNOWN || target == VT_DISPATCH);
        return isInterface ? target : static_cast<VARTYPE>(target | VT_BYREF);
    }
    if (desc.vt == VT_USERDEFINED)
        return UserDefinedType(pTypeInfo, desc.hreftype);
    return desc.vt;
}

} // namespace

HRESULT AtlGetFuncInfoFromId(ITypeInfo *pTypeInfo, DISPID dispidMember, _ATL_FUNC_INFO &info)
{
    if (pTypeInfo == nullptr)
        return E_INVALIDARG;
    TYPEATTR *attr = nullptr;
    HRESULT hr = pTypeInfo->GetTypeAttr(&attr);
    if (FAILED(hr))
        return hr;
    // Copied out because attr must not be read after its release.
    WORD cFuncs = attr->cFuncs;
    pTypeInfo->ReleaseTypeAttr(attr);

    for (WORD i = 0; i < cFuncs; ++i) {
        FUNCDESC *desc = nullptr;
        if (FAILED(pTypeInfo->GetFuncDesc(i, &desc)))
            continue;
        // The first description with this id wins. Each one fetched has to be released on every
        // path, including this skip.
        if (desc->memid != dispidMember) {
            pTypeInfo->ReleaseFuncDesc(desc);
            continue;
        }
        hr = S_OK;
        // pVarTypes has room for _ATL_MAX_VARTYPES entries, so a longer parameter list is refused
        // before anything is written.
        if (desc->cParams > _ATL_MAX_VARTYPES) {
            hr = E_FAIL;
        } else {
            info.cc = CC_STDCALL;
            info.vtReturn = ParamType(pTypeInfo, desc->elemdescFunc.tdesc);
            info.nParams = desc->cParams;
            for (SHORT p = 0; p < desc->cParams; ++p)
                info.pVarTypes[p] = ParamType(pTypeInfo, desc->lprgelemdescParam[p].tdesc);
        }
        pTypeInfo->ReleaseFuncDesc(desc);
        return hr;
    }
    return E_FAIL;
}

HRESULT AtlPrepareSinkArgs(const _ATL_FUNC_INFO &info, DISPPARAMS *pdispparams, VARIANT *coerced, VARIANT **ppArgs)
{
    // Every slot is initialised before the first return, so the caller can clear all of them
    // whatever the result.
    for (int i = 0; i < _ATL_MAX_VARTYPES; ++i)
        VariantInit(&coerced[i]);
    if (info.nParams < 0 || info.nParams > _ATL_MAX_VARTYPES)
        return E_INVALIDARG;
    UINT cArgs = pdispparams != nullptr ? pdispparams->cArgs : 0;
    if (cArgs < static_cast<UINT>(info.nParams))
        return DISP_E_BADPARAMCOUNT;
    for (SHORT i = 0; i < info.nParams; ++i) {
        // Arguments arrive last first.
        VARIANT *arg = &pdispparams->rgvarg[info.nParams - 1 - i];
        VARTYPE vt = info.pVarTypes[i];
        // A matching argument, or a parameter that takes a VARIANT, is passed by pointer to the
        // caller's own variant. Only converted values live in coerced, so both arrays must outlive
        // the handler call.
        if (V_VT(arg) == vt || vt == VT_VARIANT) {
            ppArgs[i] = arg;
            continue;
        }
        HRESULT hr = VariantChangeType(&coerced[i], arg, 0, vt);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        ppArgs[i] = &coerced[i];
    }
    return S_OK;
}

// _IDispEvent -------------------------------------------------------------------------------

HRESULT _IDispEvent::DispEventAdvise(IUnknown *pUnk, const IID *piid)
{
    // One object holds one connection; a second advise would overwrite the cookie needed to end
    // the first.
    if (m_dwEventCookie != kNotAdvised)
        return E_FAIL;
    DWORD cookie = 0;
    HRESULT hr = AtlAdvise(pUnk, reinterpret_cast<IUnknown *>(this), *piid, &cookie);
    if (SUCCEEDED(hr))
        m_dwEventCookie = cookie;
    return hr;
}

HRESULT _IDispEvent::DispEventUnadvise(IUnknown *pUnk, const IID *piid)
{
    HRESULT hr = AtlUnadvise(pUnk, *piid, m_dwEventCookie);
    // Forgotten whatever AtlUnadvise returned, so the object can be advised again.
    m_dwEventCookie = kNotAdvised;
    return hr;
}

HRESULT _IDispEvent::GetEventTypeInfo(LCID lcid, ITypeInfo **ppInfo) const
{
    CComPtr<ITypeLib> typeLib;
    HRESULT hr = LoadRegTypeLib(m_libid, m_wMajorVerNum, m_wMinorVerNum, lcid, &typeLib);
    if (FAILED(hr))
        return hr;
    return typeLib->GetTypeInfoOfGuid(m_iid, ppInfo);
}

} // namespace ATL
