/*
 * Loads the type information of one interface on demand and serves IDispatch calls from it.
 * GetTypeInfo, GetIDsOfNames and Invoke first make sure the description is there, then forward to
 * it. It is loaded once under the module's lock, kept in m_pInfo, and released by Cleanup, which
 * the module calls as a termination function.
 */
#include <atlcom.h>

#include <string>

namespace ATL {

HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo **ppInfo)
{
    if (ppInfo == nullptr)
        return E_POINTER;
    *ppInfo = nullptr;
    HRESULT hr = EnsureTI(lcid);
    // The stored pointer decides, not hr; hr is returned only when there is nothing to use.
    if (m_pInfo == nullptr)
        return hr;
    m_pInfo->AddRef();
    *ppInfo = m_pInfo;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTI(LCID lcid)
{
    if (_pAtlModule == nullptr || CAtlBaseModule::m_bInitFailed)
        return E_UNEXPECTED;
    CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
    // Another thread may have finished loading while this one waited for the lock. The lcid counts
    // only for the load that succeeds first.
    if (m_pInfo != nullptr)
        return S_OK;

    CComPtr<ITypeLib> typeLib;
    HRESULT hr;
    // The module's own library id with version 0xFFFF.0xFFFF means the type library is read from
    // the module's file, without needing its registration.
    if (IsEqualGUID(CAtlModule::m_libid, *m_plibid) && m_wMajor == 0xFFFF && m_wMinor == 0xFFFF) {
        wchar_t path[MAX_PATH];
        DWORD len = GetModuleFileNameW(_AtlBaseModule.GetModuleInstance(), path, MAX_PATH);
        if (len == 0 || len == MAX_PATH)
            return E_FAIL;
        hr = LoadTypeLib(path, &typeLib);
    } else {
        hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &typeLib);
    }
    if (FAILED(hr))
        return hr;
    CComPtr<ITypeInfo> typeInfo;
    hr = typeLib->GetTypeInfoOfGuid(*m_pguid, &typeInfo);
    if (FAILED(hr))
        return hr;
    // Registered before m_pInfo is set: if this fails, the CComPtr drops the type info and nothing
    // stays cached without a cleanup.
    hr = _pAtlModule->AddTermFunc(Cleanup, reinterpret_cast<DWORD_PTR>(this));
    if (FAILED(hr))
        return hr;
    m_pInfo = typeInfo.Detach();
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo **pptinfo)
{
    if (itinfo != 0)
        return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgdispid)
{
    HRESULT hr = EnsureTI(lcid);
    if (m_pInfo == nullptr)
        return hr;
    return m_pInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch *p, DISPID dispidMember, REFIID, LCID lcid, WORD wFlags,
                                   DISPPARAMS *pdispparams, VARIANT *pvarResult, EXCEPINFO *pexcepinfo,
                                   UINT *puArgErr)
{
    HRESULT hr = EnsureTI(lcid);
    if (m_pInfo == nullptr)
        return hr;
    return m_pInfo->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
}

void __stdcall CComTypeInfoHolder::Cleanup(DWORD_PTR dw)
{
    CComTypeInfoHolder *p = reinterpret_cast<CComTypeInfoHolder *>(dw);
    if (p->m_pInfo != nullptr)
        p->m_pInfo->Release();
    p->m_pInfo = nullptr;
}

} // namespace ATL
