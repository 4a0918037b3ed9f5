// The add-in object that the vault client creates: it names the add-in, registers the
// administration command, the actions' menu commands and the hooks their triggers need, and turns
// menu commands into runs of the stored actions.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <Vusk.h>
#include <ZemVault.h>

#include "ActionStore.h"
#include "EventTriggers.h"

class ATL_NO_VTABLE CVuskAddIn : public ATL::IDispatchImpl<IVuskAddIn, &IID_IVuskAddIn, &LIBID_VuskLib, 1, 0>,
                                 public IZemAddIn5,
                                 public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                 public ATL::CComCoClass<CVuskAddIn, &CLSID_VuskAddIn>
{
public:
    CVuskAddIn() = default;
    ~CVuskAddIn();

    DECLARE_REGISTRY_RESOURCEID(103)

    BEGIN_COM_MAP(CVuskAddIn)
        COM_INTERFACE_ENTRY(IVuskAddIn)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IZemAddIn5)
    END_COM_MAP()

    // IZemAddIn5
    STDMETHOD(DescribeAddIn)(AddInInfoRecord *pInfo, IDispatch *pVault, IZemAddInRegistration *pRegistration) override;
    STDMETHOD(HandleVaultCommand)(ZemCmd *pCmd, SAFEARRAY **ppItems) override;

    // The files of a folder and of all its sub-folders, in the vault's order.
    static void mvCollectFolderFiles(IZemVault5 *pVault, long lFolderId, CStringList &names, CList<long> &fileIds,
                                     CList<bool> &flags, CList<long> &folderIds);

private:
    HRESULT mlDescribe(AddInInfoRecord *pInfo, IZemVault5 *pVault, IZemAddInRegistration *pRegistration);
    HRESULT mlHandle(ZemCmd *pCmd, IZemVault5 *pVault, SAFEARRAY *pItems);
    void mvRegisterActions(IZemAddInRegistration *pRegistration);
    // Runs the actions that a vault event triggers; true when a before-event is to be cancelled.
    bool mbRunEventTriggers(long lKind, const CStringList &paths, const CString &sEventPath,
                            const std::vector<std::unique_ptr<StateActionData>> &stateEntries, ActionData &run);
    void mvAdministrate(ZemCmd *pCmd, IZemVault5 *pVault, bool bLoadedNow);

    ActionStore mStore;
    bool mbHandling = false;
};
