/*
 * Describes the add-in to the vault, registering its six hooks as it does so, and routes each task
 * event to one handler by the kind in its command record. The vault object is taken from that
 * record for every event. Handlers share state through this object: the task type last read stays
 * in a member, and pages stay in m_pages so that a later button event finds the page an earlier
 * event created.
 */
#include "CHarnock.h"
#include "ComBoundary.h"
#include "TaskValues.h"
#include <afxwin.h>
#include <comdef.h>

OBJECT_ENTRY_AUTO(CLSID_Harnock, CHarnock)

namespace
{
// Packs the numbers that formatDescription shows: 33 * 1000000 + 2 * 10000 + 135 = 33020135.
// Change both together.
constexpr long kAddInVersion = 33020135;
constexpr long kRequiredVaultVersion = 33;

// The order in which the hooks are registered with the vault.
const VaultCommandKind kRegisteredHooks[] = {VaultCmd_TaskSetup,  VaultCmd_TaskSetupButton, VaultCmd_TaskDetails,
                                             VaultCmd_TaskLaunch, VaultCmd_TaskLaunchButton, VaultCmd_TaskRun};

CString formatDescription()
{
    CString description;
    description.Format(L"Add-in used to run custom KADRIX macros\r\nVersion %d, SP%d, Build %d", 33, 2, 135);
    return description;
}
} // namespace

STDMETHODIMP CHarnock::DescribeAddIn(AddInInfoRecord *info, IDispatch * /*vault*/,
                                     IZemAddInRegistration *registration)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!info || !registration)
        return E_POINTER;
    return glCallGuarded([&] {
        // All three strings are built before the first Detach, so a failed allocation throws while
        // the record is still unchanged. After Detach the record owns the strings.
        _bstr_t name(L"KADRIX Task Add-in");
        _bstr_t company(L"Kadrix Corporation");
        _bstr_t description(formatDescription().GetString());
        info->mbsAddInName = name.Detach();
        info->mbsCompany = company.Detach();
        info->mbsDescription = description.Detach();
        info->mlAddInVersion = kAddInVersion;
        info->mlRequiredVersionMajor = kRequiredVaultVersion;
        for (VaultCommandKind hook : kRegisteredHooks)
            registration->RegisterHook(hook, 0);
        return S_OK;
    });
}

STDMETHODIMP CHarnock::HandleVaultCommand(ZemCmd *command, SAFEARRAY **items)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!command || !items)
        return E_POINTER;
    // A record without a vault object has nothing to work on.
    if (!command->mpoVault)
        return E_POINTER;
    ATL::CComPtr<IZemVault5> vault;
    HRESULT hr = command->mpoVault->QueryInterface(&vault);
    if (FAILED(hr))
        return hr;
    return glCallGuarded([&] { return mlDispatchHook(vault, command, items); });
}

HRESULT CHarnock::mlDispatchHook(IZemVault5 *vault, ZemCmd *command, SAFEARRAY **items)
{
    switch (command->mlCmdKind)
    {
    case VaultCmd_TaskSetup:
        return OnCreateSetupPages(vault, command);
    case VaultCmd_TaskSetupButton:
        return OnSaveSetupPages(vault, command);
    case VaultCmd_TaskDetails:
        return OnShowInstanceFiles(vault, command);
    case VaultCmd_TaskRun:
        return OnExecuteTask(vault, command, items);
    case VaultCmd_TaskLaunch:
        return OnPrepareLaunch(vault, command, items);
    case VaultCmd_TaskLaunchButton:
        return OnSaveLaunchPage(vault, command);
    // An event outside the six hooks succeeds without doing anything.
    default:
        return S_OK;
    }
}

HRESULT CHarnock::mlLoadTaskType(IUnknown *task, bool fromInstance, unsigned long *taskType)
{
    _variant_t type;
    HRESULT hr = glReadTaskValue(task, fromInstance, TaskValue::Type, &type);
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE)
        m_taskType = e_taskGeneral;
    else
    {
        // The text "2" becomes the number 2; a value that cannot be converted throws _com_error
        // here, before m_taskType changes.
        if (type.vt != VT_I4)
            type.ChangeType(VT_I4);
        m_taskType = static_cast<unsigned long>(type.lVal);
    }
    *taskType = m_taskType;
    return S_OK;
}

