// A second vault client for the tests: logs in to a vault and races for the keys of a dictionary
// with test-and-set. Usage: vault_contender VAULT DICTIONARY ROUNDS TAG START_EVENT
// Exit code: the number of keys this process won, or 1000 and more on a failure.
#include <windows.h>
#include <atlbase.h>
#include <cwchar>
#include "ZemVault.h"

int wmain(int argc, wchar_t **argv)
{
    if (argc != 6)
        return 1000;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1001;
    int won = 0;
    {
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemDictionary> dictionary;
        if (FAILED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER))
            || vault->LoginAuto(CComBSTR(argv[1]), 0) != S_OK
            || vault->OpenDictionary(CComBSTR(argv[2]), VARIANT_TRUE, &dictionary) != S_OK)
            return 1002;
        HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, argv[5]);
        if (!start || WaitForSingleObject(start, 30000) != WAIT_OBJECT_0)
            return 1003;
        CloseHandle(start);
        int rounds = _wtoi(argv[3]);
        for (int key = 0; key < rounds; ++key) {
            VARIANT_BOOL wasSet = VARIANT_FALSE;
            HRESULT hr = dictionary->TestAndSetText(key, CComBSTR(argv[4]), &wasSet);
            if (FAILED(hr) || (hr == S_OK) != (wasSet == VARIANT_TRUE))
                return 1004;
            won += wasSet ? 1 : 0;
        }
    }
    CoUninitialize();
    return won;
}
