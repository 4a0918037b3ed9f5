// The vault's string service: texts of the vault's modules by id. This client is English, so it
// holds no translations: every lookup answers S_FALSE and the caller keeps its English default.
#pragma once
#include "ZemObject.h"
#include "resource.h"

class ATL_NO_VTABLE CZemStringService : public CComObjectRootEx<CComMultiThreadModel>,
                                        public CComCoClass<CZemStringService, &CLSID_VaultStringService>,
                                        public IZemStringService
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_ZEMSTRINGSERVICE)
    DECLARE_NOT_AGGREGATABLE(CZemStringService)

    BEGIN_COM_MAP(CZemStringService)
        COM_INTERFACE_ENTRY(IZemStringService)
    END_COM_MAP()

    STDMETHOD(InitStringService)(BSTR bsProduct, BSTR bsModule) override;
    STDMETHOD(GetString)(long lId, BSTR bsSection, BSTR *pbsText) override;

private:
    bool mInitialised = false;
};
