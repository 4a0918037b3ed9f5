// The test server's aggregatable, free-threaded dual-interface class.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "atltest.h"
#include "resource.h"

// CComMultiThreadModel gives ObjectLock a real critical section and makes reference counting
// interlocked, which an object called from several threads needs. IDispatchImpl looks up version
// 1.0 of the type library, so its two numbers must follow that library. With no aggregation macro
// here, CComCoClass's default applies and the class can be aggregated.
class ATL_NO_VTABLE CAtlTestObject : public IDispatchImpl<IAtlTestObject, &IID_IAtlTestObject, &LIBID_AtlTestLib, 1, 0>,
                                     public ISupportErrorInfoImpl<&IID_IAtlTestObject>,
                                     public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<CAtlTestObject, &CLSID_AtlTestObject> {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_ATLTESTOBJECT)

    BEGIN_COM_MAP(CAtlTestObject)
        COM_INTERFACE_ENTRY(IAtlTestObject)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(Add)(long a, long b, long *sum) override;
    STDMETHOD(get_Name)(BSTR *name) override;
    STDMETHOD(put_Name)(BSTR name) override;
    // Reports "Test failure" with the given code (0: the default code).
    STDMETHOD(Fail)(long code) override;
    STDMETHOD(FailFromTable)() override;

private:
    // Read and written under ObjectLock.
    CComBSTR m_name;
};
