#pragma once
// The task add-in object that the vault client creates: it describes the add-in, registers the
// six task hooks and hands every task event to its hook handler.
#include <atlbase.h>
#include <atlcom.h>
#include <Harnock.h>
#include <ZemVault.h>
#include "TaskPages.h"

class ATL_NO_VTABLE CHarnock : public ATL::IDispatchImpl<IHarnock, &IID_IHarnock, &LIBID_HarnockLib, 1, 0>,
                               public IZemAddIn5,
                               public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                               public ATL::CComCoClass<CHarnock, &CLSID_Harnock>
{
public:
    CHarnock() = default;

    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CHarnock)
        COM_INTERFACE_ENTRY(IHarnock)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IZemAddIn5)
    END_COM_MAP()

    // IZemAddIn5
    STDMETHOD(DescribeAddIn)(AddInInfoRecord *info, IDispatch *vault, IZemAddInRegistration *registration) override;
    STDMETHOD(HandleVaultCommand)(ZemCmd *command, SAFEARRAY **items) override;

    // Reads "__type" of a set-up object (fromInstance false) or of a task instance and keeps it
    // as the task type of the command being handled. A missing value counts as a general task.
    HRESULT mlLoadTaskType(IUnknown *task, bool fromInstance, unsigned long *taskType);

    unsigned long mlGetTaskType() const { return m_taskType; }

private:
    HRESULT mlDispatchHook(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items);

    // Hook handlers.
    HRESULT OnCreateSetupPages(IZemVault5 *vault, ZemCmd *command);
    HRESULT OnSaveSetupPages(IZemVault5 *vault, ZemCmd *command);
    HRESULT OnShowInstanceFiles(IZemVault5 *vault, ZemCmd *command);
    HRESULT OnExecuteTask(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items);
    HRESULT OnPrepareLaunch(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items);
    HRESULT OnSaveLaunchPage(IZemVault5 *vault, ZemCmd *command);

    // Stores the menu command page's command (or none) as the task's explorer menu command.
    HRESULT mlSaveMenuCommand(IZemTaskSetup *setup, unsigned long taskType);

    unsigned long m_taskType = 0;
    TaskPages m_pages;
};
