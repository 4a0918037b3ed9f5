// A file's card: the variables of the vault and their values per version and configuration.
#pragma once
#include "ZemObject.h"

// Card values: "@" (or an empty name) is the file itself; a value written while the file is
// checked out is pending (version 0) until the check-in.
namespace CardValues {

std::wstring ConfigurationKey(const std::wstring &configuration);
// The value of a variable of a file version (0 = latest), pending values of the user's own
// check-out included; nullptr when none is stored.
const StoredValue *Find(const VaultState &state, long userId, long fileId, long version,
                        const std::wstring &configuration, long variableId);

} // namespace CardValues

// A card variable: of the vault (fileId 0), or bound to one version of one file.
class ATL_NO_VTABLE CZemVariable : public ZemObject<IZemCardVariable>
{
public:
    BEGIN_COM_MAP(CZemVariable)
        COM_INTERFACE_ENTRY(IZemCardVariable)
        COM_INTERFACE_ENTRY(IZemVariable)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    template <class Out>
    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long variableId, long fileId, long version,
                        Out **out)
    {
        return MakeZemObject<CZemVariable>(session, out, [&](CZemVariable &v) {
            v.mId = variableId;
            v.mFileId = fileId;
            v.mVersion = version;
            return S_OK;
        });
    }

    STDMETHOD(VariableId)(long *plId) override;
    STDMETHOD(VariableType)(long *plType) override;
    STDMETHOD(VariableFlags)(long *plFlags) override;
    STDMETHOD(VariableName)(BSTR *pbsName) override;
    STDMETHOD(VariableValue)(BSTR bsConfiguration, VARIANT *pvValue) override;

private:
    template <class F>
    HRESULT ReadVariable(F &&body);

    long mId = 0;
    long mFileId = 0;
    long mVersion = 0;
};

class ATL_NO_VTABLE CZemCardReader : public ZemObject<IZemCardReader2>
{
public:
    BEGIN_COM_MAP(CZemCardReader)
        COM_INTERFACE_ENTRY(IZemCardReader2)
        COM_INTERFACE_ENTRY(IZemCardReader)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, long fileId, IDispatch **out);

    STDMETHOD(ReadVersionData)(VARIANT vVersion, long lFolderId, SAFEARRAY **ppsaVariables,
                               SAFEARRAY **ppsaConfigurations, VersionDataRecord *pData) override;
    STDMETHOD(ReadCardValueText)(BSTR bsVariable, BSTR bsConfiguration, long lFolderId, VARIANT *pvValue,
                                 VARIANT_BOOL *pbFound) override;

private:
    long mFileId = 0;
};
