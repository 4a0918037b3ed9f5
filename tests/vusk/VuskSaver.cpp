// A second vault client for the store tests: logs in to a vault and, round after round, loads
// the actions, adds one of its own and saves them.
// Usage: vusk_saver VAULT TAG ROUNDS START_EVENT. Exit code: 0, or the failing step.
#include <windows.h>

#include <atlbase.h>

#include "Action.h"
#include "ActionStore.h"
#include "ZemVault.h"

int wmain(int argc, wchar_t **argv)
{
    if (argc != 5 || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 10;
    int result = 0;
    {
        CComPtr<IZemVaultEx> vault;
        if (FAILED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER)) ||
            vault->LoginAuto(CComBSTR(argv[1]), 0) != S_OK)
            return 11;
        HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
        if (!start || WaitForSingleObject(start, 30000) != WAIT_OBJECT_0)
            return 12;
        CloseHandle(start);
        ActionStore store;
        for (int round = 0, rounds = _wtoi(argv[3]); round < rounds && !result; round++) {
            store.mbLoadActions(vault);
            auto *action = new Action;
            action->mvSetId(++store.miHighestId);
            action->mvSetName(CString(argv[2]) + CString(L'0' + round));
            action->mbModified = true;
            store.mActions.AddTail(action);
            if (!store.mbSaveActions(vault))
                result = 13;
        }
    }
    CoUninitialize();
    return result;
}
