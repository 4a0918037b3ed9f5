// The vault object that a client creates and logs in: lookups, dictionaries, tasks, utilities,
// and the vault's card variables, users and groups, workflows, administration and test hooks.
#pragma once
#include "ZemObject.h"
#include "resource.h"


// Declares one COM object that answers for several dual interfaces, so a client holding any of
// them can query for the others. The macro supplies the IDispatch part of each further interface
// from version 5.28 of the type library, so late-bound calls fail unless a matching library is
// registered. Collections are read through pairs of calls: a First...Position method hands out a
// position, and the caller gives it to the matching Next... method. Administration calls build on
// one another through the ids they return. The fields at the end belong to one object and are not
// shared between clients that create their own.
#define ZEM_DISPATCH(Itf) IDispatchImpl<Itf, &__uuidof(Itf), &LIBID_ZemInterfaceLib, 5, 28>

// ATL_NO_VTABLE leaves the vtable pointer unset while this class's constructor runs, so virtual
// calls belong in FinalConstruct and not in a constructor. Several bases bring their own
// IDispatch, and the COM map settles the ambiguity in favour of IZemVaultEx: a late-bound client
// sees the other interfaces' members only after querying for them.
class ATL_NO_VTABLE CZemVault : public ZemObject<IZemVaultEx>,
                                public CComCoClass<CZemVault, &CLSID_ZemVault>,
                                public ZEM_DISPATCH(IZemVariableManager),
                                public ZEM_DISPATCH(IZemUserManager2),
                                public ZEM_DISPATCH(IZemWorkflowManager),
                                public ZEM_DISPATCH(IZemVaultAdmin),
                                public ZEM_DISPATCH(IZemVaultTesting)
{
public:
    // Registration uses the script stored under this resource id, and creation with an outer
    // unknown is refused. In the map below, the first entry has to stay a plain interface entry,
    // because ATL takes the object's IUnknown identity from it.
    DECLARE_REGISTRY_RESOURCEID(IDR_ZEMVAULT)
    DECLARE_NOT_AGGREGATABLE(CZemVault)

    BEGIN_COM_MAP(CZemVault)
        COM_INTERFACE_ENTRY(IZemVaultEx)
        COM_INTERFACE_ENTRY(IZemVault5)
        COM_INTERFACE_ENTRY(IZemVault)
        COM_INTERFACE_ENTRY2(IDispatch, IZemVaultEx)
        COM_INTERFACE_ENTRY(IZemVariableManager)
        COM_INTERFACE_ENTRY(IZemUserManager2)
        COM_INTERFACE_ENTRY(IZemUserManager)
        COM_INTERFACE_ENTRY(IZemWorkflowManager)
        COM_INTERFACE_ENTRY(IZemVaultAdmin)
        COM_INTERFACE_ENTRY(IZemVaultTesting)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // IZemVault
    STDMETHOD(LoginAuto)(BSTR bsVaultName, long lParentWnd) override;
    STDMETHOD(LogOut)() override;
    STDMETHOD(IsLoggedIn)(VARIANT_BOOL *pbLoggedIn) override;
    STDMETHOD(QueryVaultVersion)(long *plMajor, long *plMinor) override;
    // By COM convention the caller owns what comes back through out parameters, here and below:
    // strings go to SysFreeString, arrays to SafeArrayDestroy, and interfaces are released.
    STDMETHOD(DescribeErrorCode)(long lCode, BSTR *pbsName, BSTR *pbsDescription) override;
    STDMETHOD(QueryVaultName)(BSTR *pbsName) override;
    STDMETHOD(QueryRootFolder)(IZemFolder **ppoFolder) override;
    STDMETHOD(LookUpFolderByPath)(BSTR bsPath, IZemFolder **ppoFolder) override;
    // The result is a bare IDispatch because its type depends on lKind; the caller queries it for
    // the interface it needs.
    STDMETHOD(LookUpObject)(long lKind, long lId, IDispatch **ppoObject) override;
    // bCreate is a VARIANT_BOOL, so true is VARIANT_TRUE (-1) and not 1.
    STDMETHOD(OpenDictionary)(BSTR bsName, VARIANT_BOOL bCreate, IZemDictionary **ppoDictionary) override;
    STDMETHOD(RemoveDictionary)(BSTR bsName) override;
    STDMETHOD(SetAddInDialogWindows)(long lDialogWnd, long lParentWnd) override;
    STDMETHOD(QueryComputerName)(BSTR *pbsName) override;
    STDMETHOD(QueryCheckedOutFiles)(SAFEARRAY **ppsaFiles) override;
    STDMETHOD(BrowseForFolder)(long lParentWnd, BSTR bsTitle, IZemFolder **ppoFolder) override;
    STDMETHOD(LookUpFileByPath)(BSTR bsPath, IZemFolder **ppoFolder, IZemFile **ppoFile) override;
    STDMETHOD(OpenTaskSetup)(BSTR bsTaskName, VARIANT_BOOL bCreate, IZemTaskSetup **ppoSetup) override;
    STDMETHOD(LaunchTask)(BSTR bsTaskName, IZemTaskInstance **ppoInstance) override;
    STDMETHOD(LookUpTaskInstance)(BSTR bsInstanceId, IZemTaskInstance **ppoInstance) override;
    STDMETHOD(TaskNames)(SAFEARRAY **ppsaNames) override;
    STDMETHOD(TaskInstanceIds)(BSTR bsTaskName, SAFEARRAY **ppsaIds) override;
    STDMETHOD(BrowseForFiles)(long lParentWnd, long lOptions, BSTR bsFilter, BSTR bsInitialFolder,
                              BSTR bsInitialFile, BSTR bsReserved, BSTR bsTitle, IZemStringList **ppoPaths) override;
    STDMETHOD(SearchFiles)(BSTR bsNamePattern, SAFEARRAY **ppsaFiles) override;
    STDMETHOD(QueryRootPath)(BSTR *pbsPath) override;
    STDMETHOD(QueryLoggedInUserId)(long *plUserId) override;
    STDMETHOD(QueryTaskHostName)(BSTR *pbsName) override;
    STDMETHOD(QueryClientLanguage)(BSTR *pbsLanguage) override;
    STDMETHOD(OpenUtility)(long lKind, IUnknown **ppoUtility) override;

    // IZemVariableManager
    STDMETHOD(FindVariable)(VARIANT vName, IZemVariable **ppoVariable) override;
    // The place in the walk travels in the IZemPosition, since this class declares no cursor of
    // its own.
    STDMETHOD(FirstVariablePosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextVariable)(IZemPosition *poPos, IZemVariable **ppoVariable) override;

    // IZemUserManager
    STDMETHOD(FindUser)(VARIANT vName, IZemUser **ppoUser) override;
    STDMETHOD(FindGroup)(VARIANT vName, IZemGroup **ppoGroup) override;
    STDMETHOD(LoggedInUser)(IZemUser **ppoUser) override;
    STDMETHOD(FirstUserPosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextUser)(IZemPosition *poPos, IZemUser **ppoUser) override;
    STDMETHOD(FirstGroupPosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextGroup)(IZemPosition *poPos, IZemGroup **ppoGroup) override;

    // IZemWorkflowManager
    STDMETHOD(FirstWorkflowPosition)(IZemPosition **ppoPos) override;
    STDMETHOD(NextWorkflow)(IZemPosition *poPos, IZemWorkflow **ppoWorkflow) override;
    STDMETHOD(FindWorkflow)(VARIANT vName, IZemWorkflow **ppoWorkflow) override;

    // IZemVaultAdmin
    STDMETHOD(CreateUser)(BSTR bsName, long *plId) override;
    STDMETHOD(CreateGroup)(BSTR bsName, long *plId) override;
    STDMETHOD(AddGroupMember)(long lGroupId, long lUserId) override;
    STDMETHOD(DenyFolderPermission)(long lFolderId, long lPrincipalId, long lPermissions) override;
    STDMETHOD(CreateVariable)(BSTR bsName, long lType, long lFlags, long *plId) override;
    // Ids flow from call to call: the workflow id returned here goes into AddWorkflowState, and
    // the state ids returned there become lFromStateId and lToStateId of AddWorkflowTransition.
    STDMETHOD(CreateWorkflow)(BSTR bsName, long *plId) override;
    STDMETHOD(AddWorkflowState)(long lWorkflowId, BSTR bsName, long *plId) override;
    STDMETHOD(AddWorkflowTransition)(long lWorkflowId, BSTR bsName, long lFromStateId, long lToStateId,
                                     long *plId) override;
    STDMETHOD(CreateSerialNumber)(BSTR bsName, BSTR bsPrefix, long lDigits, long lNext) override;
    // The array is an input, so by COM rules it remains the caller's to destroy.
    STDMETHOD(SetFileConfigurations)(long lFileId, SAFEARRAY *psaNames) override;

    // IZemVaultTesting
    STDMETHOD(FailOperation)(BSTR bsOperation, long hrResult, long lCount) override;
    STDMETHOD(ReadCallLog)(SAFEARRAY **ppsaCalls) override;
    STDMETHOD(ClearCallLog)() override;
    STDMETHOD(SetLoggedInUser)(BSTR bsUserName) override;
    STDMETHOD(SetComputerName)(BSTR bsComputerName) override;
    STDMETHOD(SetInstanceStatus)(BSTR bsInstanceId, long lStatus) override;
    STDMETHOD(SetBrowseAnswers)(BSTR bsFolderPath, SAFEARRAY *psaFilePaths) override;
    STDMETHOD(SetVaultVersion)(long lMajor, long lMinor) override;
    STDMETHOD(EndProcessAtCall)(long lCall, long lExitCode) override;

private:
    // An administrator's change: only the vault's administrator (its first user) may make it.
    template <class F>
    HRESULT Administer(const wchar_t *operation, F &&body);
    // The flag tells groups from users so that one body can serve both kinds; WalkPrincipals below
    // is shaped the same way.
    HRESULT CreatePrincipal(const wchar_t *operation, BSTR bsName, bool group, long *plId);
    HRESULT WalkPrincipals(const wchar_t *operation, bool groups, IZemPosition **ppoPos);

    // Window handles are kept as long. Windows uses only 32 significant bits of a handle, so
    // nothing is lost in a 64-bit process as long as the value is sign-extended on its way back to
    // an HWND.
    long mDialogWnd = 0;
    long mDialogParentWnd = 0;
    // Each new object starts from version 33.0; the pair is held here and not in the vault's
    // store.
    long mVersionMajor = 33;
    long mVersionMinor = 0;
};

// The registry key under HKEY_CURRENT_USER that names the vaults of this computer: one subkey per
// vault, whose value "Location" is the vault's folder.
extern const wchar_t VaultsKey[];
