/*
 * Answers text lookups with a cleared output and S_FALSE, but only after InitStringService has
 * accepted a non-empty product and module.
 */
#include "ZemStringService.h"

STDMETHODIMP CZemStringService::InitStringService(BSTR bsProduct, BSTR bsModule)
{
    if (!bsProduct || !*bsProduct || !bsModule || !*bsModule)
        return E_INVALIDARG;
    mInitialised = true;
    return S_OK;
}

STDMETHODIMP CZemStringService::GetString(long, BSTR, BSTR *pbsText)
{
    if (!pbsText)
        return E_POINTER;
    *pbsText = nullptr;
    return mInitialised ? S_FALSE : E_ZEM_NOT_INITIALIZED;
}
