// The vault's serial-number generators (utility kind 11) and a value taken from one.
#pragma once
#include "ZemObject.h"

// A snapshot of one number. NextSerialNumber fills the two public fields when it makes the object,
// and the getters answer from them without going back to the store.
class ATL_NO_VTABLE CZemSerialNumberValue : public ZemObject<IZemSerialNumberValue>
{
public:
    BEGIN_COM_MAP(CZemSerialNumberValue)
        COM_INTERFACE_ENTRY(IZemSerialNumberValue)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    std::wstring text;
    // The bare number; text holds the same number with padding and prefix.
    long counter = 0;

    STDMETHOD(SerialNumberText)(BSTR *pbsValue) override;
    STDMETHOD(SerialNumberCounter)(long *plValue) override;
};

// Adds no state of its own: the counters live in the store, so objects on the same store draw from
// the same ones.
class ATL_NO_VTABLE CZemSerialNumbers : public ZemObject<IZemSerialNumbers>
{
public:
    BEGIN_COM_MAP(CZemSerialNumbers)
        COM_INTERFACE_ENTRY(IZemSerialNumbers)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(NextSerialNumber)(BSTR bsGenerator, long lFileId, BSTR bsPath, long lMode, long lFlags1, long lFlags2,
                                long lFlags3, IZemSerialNumberValue **ppoValue) override;
    STDMETHOD(GeneratorNames)(SAFEARRAY **ppsaNames) override;
};
