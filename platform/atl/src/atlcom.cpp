/*
 * Answers interface queries from a COM class's interface map and records error details for the
 * calling thread. A query adds the matching entry's offset to the object pointer and hands the
 * result out with a reference already added. The error reporters all go through SetErrorInfoFor,
 * which gives up quietly when a step fails, so the caller gets its error code whether or not the
 * details could be stored.
 */
#include <atlcom.h>

namespace ATL {

HRESULT WINAPI AtlInternalQueryInterface(void *pThis, const _ATL_INTMAP_ENTRY *pEntries, REFIID iid, void **ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    *ppvObject = nullptr;
    // IUnknown is always the first entry, so that every query for it gives the same pointer.
    if (InlineIsEqualUnknown(iid)) {
        IUnknown *pUnk = reinterpret_cast<IUnknown *>(reinterpret_cast<INT_PTR>(pThis) + pEntries->dw);
        pUnk->AddRef();
        *ppvObject = pUnk;
        return S_OK;
    }
    // The map ends at the entry whose pFunc is null.
    for (; pEntries->pFunc != nullptr; ++pEntries) {
        if (IsEqualGUID(*pEntries->piid, iid)) {
            IUnknown *pUnk = reinterpret_cast<IUnknown *>(reinterpret_cast<INT_PTR>(pThis) + pEntries->dw);
            pUnk->AddRef();
            *ppvObject = pUnk;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

namespace {

void SetErrorInfoFor(const CLSID &clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile, const IID &iid)
{
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId != nullptr) {
        create->SetSource(progId);
        CoTaskMemFree(progId);
    }
    // Help goes in only as a pair: an id without a file, or a file with id 0, is dropped.
    if (dwHelpID != 0 && lpszHelpFile != nullptr) {
        create->SetHelpContext(dwHelpID);
        create->SetHelpFile(const_cast<LPOLESTR>(lpszHelpFile));
    }
    create->SetDescription(const_cast<LPOLESTR>(lpszDesc));
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info))))
        SetErrorInfo(0, info);
}

} // namespace

HRESULT WINAPI AtlReportError(const CLSID &clsid, LPCOLESTR lpszDesc, const IID &iid, HRESULT hRes)
{
    return AtlReportError(clsid, lpszDesc, 0, nullptr, iid, hRes);
}

HRESULT WINAPI AtlReportError(const CLSID &clsid, LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                              const IID &iid, HRESULT hRes)
{
    SetErrorInfoFor(clsid, lpszDesc, dwHelpID, lpszHelpFile, iid);
    // A caller that passes 0 still gets a failure code, so a reported error cannot look like
    // success.
    return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}

HRESULT WINAPI AtlReportError(const CLSID &clsid, UINT nID, const IID &iid, HRESULT hRes, HINSTANCE hInst)
{
    CComBSTR desc;
    if (!desc.LoadString(hInst, nID))
        desc = L"Unknown Error";
    SetErrorInfoFor(clsid, desc, 0, nullptr, iid);
    // With hRes 0 the string id becomes the code part of the result: id 0x200 gives 0x80040200.
    return hRes == 0 ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, nID) : hRes;
}

} // namespace ATL
