// Vault tasks: the set-up object of a task definition and a launched task instance, with their
// named values, card variable entries, menu commands, status and progress.
#pragma once
#include "ZemObject.h"

// Edits one task definition, found by name. Description, class id, values, variables and menu
// commands go to the store with each call; there is no separate commit. Published pages stay in
// this object, so another set-up object for the same task does not see them.
class ATL_NO_VTABLE CZemTaskSetup : public ZemObject<IZemTaskSetup>
{
public:
    BEGIN_COM_MAP(CZemTaskSetup)
        COM_INTERFACE_ENTRY(IZemTaskSetup)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, const std::wstring &taskName, IZemTaskSetup **out);
    void FinalRelease();

    STDMETHOD(PrepareSetup)(long lFlags) override;
    STDMETHOD(ReadTaskName)(BSTR *pbsName) override;
    STDMETHOD(ReadTaskDescription)(BSTR *pbsText) override;
    STDMETHOD(WriteTaskDescription)(BSTR bsText) override;
    STDMETHOD(ReadAddInClassId)(BSTR *pbsClsid) override;
    STDMETHOD(WriteAddInClassId)(BSTR bsClsid) override;
    STDMETHOD(ValueNames)(SAFEARRAY **ppsaNames) override;
    STDMETHOD(RemoveSetupValue)(BSTR bsName) override;
    STDMETHOD(ReadPublishedPages)(SAFEARRAY **ppsaPages) override;
    STDMETHOD(ReadSetupVariable)(long lVariableId, VARIANT *pvValue) override;
    STDMETHOD(WriteSetupVariable)(long lVariableId, VARIANT vValue) override;
    STDMETHOD(ReadSetupValue)(BSTR bsName, VARIANT *pvValue) override;
    STDMETHOD(WriteSetupValue)(BSTR bsName, VARIANT vValue) override;
    STDMETHOD(PublishSetupPages)(SAFEARRAY *psaPages) override;
    STDMETHOD(SetupValueCount)(long *plCount) override;
    STDMETHOD(StoreMenuCommands)(SAFEARRAY *psaCommands) override;
    STDMETHOD(ReadMenuCommands)(SAFEARRAY **ppsaCommands) override;

private:
    // Defined in the source file, so only code there can use it.
    template <class F>
    HRESULT WithTask(bool write, F &&body);

    // The key into the vault's tasks; nothing read from the task is cached beside it.
    std::wstring mName;
    long mPrepared = 0;
    // Owned by this object: null until pages are first published, replaced by PublishSetupPages
    // and freed by FinalRelease.
    SAFEARRAY *mPages = nullptr;
};

// One launched run of a task, working on the copies that LaunchVaultTask made. The object holds
// nothing but the id, so several objects may stand for the same instance and see each other's
// changes.
class ATL_NO_VTABLE CZemTaskInstance : public ZemObject<IZemTaskInstance>
{
public:
    BEGIN_COM_MAP(CZemTaskInstance)
        COM_INTERFACE_ENTRY(IZemTaskInstance)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    static HRESULT Make(const std::shared_ptr<VaultSession> &session, const std::wstring &id, IZemTaskInstance **out);

    STDMETHOD(ReadInstanceId)(BSTR *pbsId) override;
    STDMETHOD(ReadTaskName)(BSTR *pbsName) override;
    STDMETHOD(ReadInstanceStatus)(long *plStatus) override;
    // hrResult is the outcome the task reports, not the result of this call; ReadStatusText gives
    // it back.
    STDMETHOD(ReportInstanceStatus)(long lStatus, long hrResult, BSTR bsText, VARIANT vAttachments,
                                    long lReserved) override;
    // Sets both counts and may move the status to running, so it comes before AdvanceProgress,
    // which changes only the current count and the text.
    STDMETHOD(StartProgress)(long lTotal, long lCurrent, BSTR bsText) override;
    STDMETHOD(AdvanceProgress)(long lCurrent, BSTR bsText) override;
    // The key is matched against the vault's card variables first and only then against the
    // instance's entries.
    STDMETHOD(ReadInstanceVariable)(VARIANT vKey, VARIANT *pvValue) override;
    STDMETHOD(WriteInstanceVariable)(VARIANT vKey, VARIANT vValue) override;
    STDMETHOD(ReadProgress)(long *plTotal, long *plCurrent, BSTR *pbsText) override;
    STDMETHOD(ReadInstanceValue)(BSTR bsName, VARIANT *pvValue) override;
    STDMETHOD(WriteInstanceValue)(BSTR bsName, VARIANT vValue) override;
    STDMETHOD(ReadStatusText)(long *phrResult, BSTR *pbsText) override;
    STDMETHOD(ReadStatusAttachments)(SAFEARRAY **ppsaFiles) override;

private:
    template <class F>
    HRESULT WithInstance(bool write, F &&body);

    // The key into the vault's instances; NewInstanceId makes it as a GUID in text form with
    // braces.
    std::wstring mId;
};

// Whether an array holds elements of one of the vault's record types.
bool IsRecordArray(SAFEARRAY *array, const GUID &record, ULONG size);
// Creates an instance of a task with a copy of its values; its id comes back.
HRESULT LaunchVaultTask(VaultState &state, const std::wstring &taskName, std::wstring &id);
