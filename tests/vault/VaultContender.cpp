// A second vault client for the tests: logs in to a vault and races for the keys of a dictionary
// with test-and-set. Usage: vault_contender VAULT DICTIONARY ROUNDS TAG START_EVENT [churn]
// With "churn" each round also takes and gives back a lock key of its own, writes its progress
// (key ProgressKey(TAG): the round's number, a space and padding), and every eighth round writes
// the whole state, so that a kill lands in any kind of write.
// Exit code: the number of keys this process won, or 1000 and more on a failure.
// Usage: vault_contender get VAULT LOCAL_PATH START_EVENT: gets the file's versions 1 and 2 in
// turn to its own local copy until it is killed (or after 100,000 gets).
#include <windows.h>
#include <atlbase.h>
#include <cwchar>
#include <string>
#include "ZemVault.h"

namespace {

long ProgressKey(const wchar_t *tag) { return -1000 - tag[0]; }
long LockKey(const wchar_t *tag) { return -2000 - tag[0]; }

// One round of churn; false on a failure.
bool Churn(IZemVaultEx *vault, IZemDictionary *dictionary, const wchar_t *tag, int round)
{
    VARIANT_BOOL wasSet = VARIANT_FALSE;
    std::wstring progress = std::to_wstring(round + 1) + L" " + std::wstring(1000, L'.');
    if (dictionary->TestAndSetText(LockKey(tag), CComBSTR(L"Busy"), &wasSet) != S_OK
        || dictionary->WriteText(ProgressKey(tag), CComBSTR(progress.c_str())) != S_OK
        || dictionary->RemoveKey(LockKey(tag)) != S_OK)
        return false;
    if (round % 8 != 7)
        return true;
    CComBSTR scratch((std::wstring(L"Scratch") + tag).c_str());
    CComPtr<IZemDictionary> made;
    return vault->OpenDictionary(scratch, VARIANT_TRUE, &made) == S_OK && vault->RemoveDictionary(scratch) == S_OK;
}

bool WaitForStart(const wchar_t *name)
{
    HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, name);
    bool started = start && WaitForSingleObject(start, 30000) == WAIT_OBJECT_0;
    if (start)
        CloseHandle(start);
    return started;
}

int GetInTurn(wchar_t **argv)
{
    CComPtr<IZemVaultEx> vault;
    CComPtr<IZemFile> file;
    if (FAILED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER)) || vault->LoginAuto(CComBSTR(argv[2]), 0) != S_OK
        || vault->LookUpFileByPath(CComBSTR(argv[3]), nullptr, &file) != S_OK)
        return 1002;
    if (!WaitForStart(argv[4]))
        return 1003;
    for (long got = 0; got < 100000; ++got)
        if (file->FetchLocalCopy(0, CComVariant(got % 2 + 1), CComVariant(), 0, nullptr) != S_OK)
            return 1004;
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 5 && argc != 6 && argc != 7)
        return 1000;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1001;
    if (argc == 5)
        return std::wstring(argv[1]) == L"get" ? GetInTurn(argv) : 1000;
    bool churn = argc == 7 && std::wstring(argv[6]) == L"churn";
    int won = 0;
    {
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemDictionary> dictionary;
        if (FAILED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER))
            || vault->LoginAuto(CComBSTR(argv[1]), 0) != S_OK
            || vault->OpenDictionary(CComBSTR(argv[2]), VARIANT_TRUE, &dictionary) != S_OK)
            return 1002;
        if (!WaitForStart(argv[5]))
            return 1003;
        int rounds = _wtoi(argv[3]);
        for (int key = 0; key < rounds; ++key) {
            VARIANT_BOOL wasSet = VARIANT_FALSE;
            HRESULT hr = dictionary->TestAndSetText(key, CComBSTR(argv[4]), &wasSet);
            if (FAILED(hr) || (hr == S_OK) != (wasSet == VARIANT_TRUE))
                return 1004;
            won += wasSet ? 1 : 0;
            if (churn && !Churn(vault, dictionary, argv[4], key))
                return 1005;
        }
    }
    CoUninitialize();
    return won;
}
