// A second vault client for the store tests: logs in to a vault and, round after round, loads
// the actions, renames the one it added in the round before (found by its id) and adds one more,
// and saves them.
// Usage: vusk_saver VAULT TAG ROUNDS START_EVENT INDEX COUNT: in each round the COUNT clients all
// load before any of them saves, so that every save but the first merges. Exit code: 0, or the failing step (14: the action
// added before is not there under its id and name).
#include <windows.h>

#include <atlbase.h>

#include <string>
#include <vector>

#include "Action.h"
#include "ActionStore.h"
#include "ZemVault.h"

int wmain(int argc, wchar_t **argv)
{
    if (argc != 7 || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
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
        const int index = _wtoi(argv[5]), count = _wtoi(argv[6]);
        // Kept open to the end, so that a round's events live until every client has seen them.
        std::vector<HANDLE> loadedEvents;
        ActionStore store;
        Action *added = nullptr;
        int addedId = 0;
        CString addedName;
        for (int round = 0, rounds = _wtoi(argv[3]); round < rounds && !result; round++) {
            store.mbLoadActions(vault);
            std::vector<HANDLE> loaded;
            for (int client = 0; client < count; client++) {
                std::wstring name = std::wstring(argv[4]) + L"_" + std::to_wstring(round) + L"_" + std::to_wstring(client);
                loaded.push_back(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
            }
            SetEvent(loaded[index]);
            if (WaitForMultipleObjects(count, loaded.data(), TRUE, 60000) != WAIT_OBJECT_0) {
                result = 15;
                break;
            }
            loadedEvents.insert(loadedEvents.end(), loaded.begin(), loaded.end());
            if (round > 0) {
                Action *before = nullptr;
                for (POSITION pos = store.mActions.GetHeadPosition(); pos && !before;) {
                    Action *a = store.mActions.GetNext(pos);
                    before = a->miGetId() == addedId ? a : nullptr;
                }
                if (!before || before->moGetName() != addedName) {
                    result = 14;
                    break;
                }
                before->mvSetName(addedName + L"r");
                before->mbModified = true;
            }
            added = new Action;
            added->mvSetId(++store.miHighestId);
            addedName = CString(argv[2]) + CString(L'0' + round);
            added->mvSetName(addedName);
            added->mbModified = true;
            store.mActions.AddTail(added);
            if (!store.mbSaveActions(vault))
                result = 13;
            addedId = added->miGetId();
        }
    }
    CoUninitialize();
    return result;
}
