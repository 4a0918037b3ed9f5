// The test server's single-threaded class that refuses aggregation.
#include <atlbase.h>
#include <atlcom.h>

#include "atltest.h"
#include "resource.h"

// CComSingleThreadModel counts references without interlocked operations, so an instance must stay
// in its apartment; the registration test expects "Apartment" for this class.
class ATL_NO_VTABLE CAtlTestSolo : public IPersist,
                                   public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CAtlTestSolo, &CLSID_AtlTestSolo> {
public:
    // Replaces CComCoClass's default, so that CreateInstance with an outer object fails with
    // CLASS_E_NOAGGREGATION.
    DECLARE_NOT_AGGREGATABLE(CAtlTestSolo)
    DECLARE_REGISTRY_RESOURCEID(IDR_ATLTESTSOLO)

    BEGIN_COM_MAP(CAtlTestSolo)
        COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    STDMETHOD(GetClassID)(CLSID *pClassID) override
    {
        if (pClassID == nullptr)
            return E_POINTER;
        *pClassID = CLSID_AtlTestSolo;
        return S_OK;
    }
};

OBJECT_ENTRY_AUTO(CLSID_AtlTestSolo, CAtlTestSolo)
