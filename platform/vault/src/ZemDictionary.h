// A named dictionary of the vault, shared by every client of the vault: its test-and-set runs
// under the vault's lock, so that exactly one client wins.
#pragma once
#include "ZemObject.h"

class ATL_NO_VTABLE CZemDictionary : public ZemObject<IZemDictionary>
{
public:
    BEGIN_COM_MAP(CZemDictionary)
        COM_INTERFACE_ENTRY(IZemDictionary)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, const std::wstring &name, IZemDictionary **out);

    STDMETHOD(DictionaryName)(BSTR *pbsName) override;
    STDMETHOD(ReadText)(long lKey, BSTR *pbsText, VARIANT_BOOL *pbFound) override;
    STDMETHOD(WriteText)(long lKey, BSTR bsText) override;
    STDMETHOD(TestAndSetText)(long lKey, BSTR bsText, VARIANT_BOOL *pbWasSet) override;
    STDMETHOD(RemoveKey)(long lKey) override;
    STDMETHOD(KeyCount)(long *plCount) override;

private:
    std::wstring mName;
};
