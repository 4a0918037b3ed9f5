/*
 * Counts live OLE objects atomically in the current module state; pair calls under one state,
 * since unloading needs zero.
 */
#include <afxdisp.h>

void AfxOleLockApp()
{
    InterlockedIncrement(&AfxGetModuleState()->m_nObjectCount);
}

void AfxOleUnlockApp()
{
    InterlockedDecrement(&AfxGetModuleState()->m_nObjectCount);
}

BOOL AfxOleCanExitApp()
{
    return AfxGetModuleState()->m_nObjectCount == 0;
}

HRESULT AfxDllCanUnloadNow()
{
    return AfxOleCanExitApp() ? S_OK : S_FALSE;
}
