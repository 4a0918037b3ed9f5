// Named dictionaries: reads, writes, removal, and test-and-set between processes.
#include "VaultFixture.h"
#include <map>

namespace {

class VaultDictionaries : public VaultTest
{
};

TEST_F(VaultDictionaries, MissingDictionaryOpensOnlyWhenCreated)
{
    CComPtr<IZemDictionary> dictionary;
    EXPECT_EQ(S_FALSE, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &dictionary));
    EXPECT_EQ(nullptr, dictionary.p);
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
    CComPtr<IZemDictionary> again;
    EXPECT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &again));
    EXPECT_EQ(E_INVALIDARG, mVault->OpenDictionary(CComBSTR(L""), VARIANT_TRUE, &again));
}

TEST_F(VaultDictionaries, KeysAreReadWrittenTestedAndRemoved)
{
    CComPtr<IZemDictionary> dictionary;
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
    CComBSTR text;
    VARIANT_BOOL found = VARIANT_TRUE;
    EXPECT_EQ(S_FALSE, dictionary->ReadText(2, &text, &found));
    EXPECT_EQ(VARIANT_FALSE, found);
    EXPECT_EQ(nullptr, text.m_str);
    ASSERT_EQ(S_OK, dictionary->WriteText(2, CComBSTR(L"17")));
    EXPECT_EQ(S_OK, dictionary->ReadText(2, &text, &found));
    EXPECT_EQ(VARIANT_TRUE, found);
    EXPECT_STREQ(L"17", text);

    VARIANT_BOOL wasSet = VARIANT_FALSE;
    EXPECT_EQ(S_OK, dictionary->TestAndSetText(1, CComBSTR(L"Busy"), &wasSet));
    EXPECT_EQ(VARIANT_TRUE, wasSet);
    EXPECT_EQ(S_FALSE, dictionary->TestAndSetText(1, CComBSTR(L"Other"), &wasSet));
    EXPECT_EQ(VARIANT_FALSE, wasSet);
    text.Empty();
    dictionary->ReadText(1, &text, &found);
    EXPECT_STREQ(L"Busy", text);
    EXPECT_EQ(S_OK, dictionary->RemoveKey(1));
    EXPECT_EQ(S_FALSE, dictionary->RemoveKey(1));
    EXPECT_EQ(S_OK, dictionary->TestAndSetText(1, CComBSTR(L"Busy"), &wasSet));

    // Another client of the vault sees the same entries.
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IZemDictionary> seen;
    ASSERT_EQ(S_OK, other->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &seen));
    text.Empty();
    EXPECT_EQ(S_OK, seen->ReadText(2, &text, &found));
    EXPECT_STREQ(L"17", text);
    EXPECT_EQ(S_FALSE, seen->TestAndSetText(1, CComBSTR(L"Busy"), &wasSet));

    ASSERT_EQ(S_OK, mVault->RemoveDictionary(CComBSTR(L"VuskAddInDict")));
    EXPECT_EQ(E_ZEM_KEY_NOT_FOUND, seen->WriteText(3, CComBSTR(L"x")));
    EXPECT_EQ(E_POINTER, dictionary->TestAndSetText(1, CComBSTR(L"x"), nullptr));
}

// Two client processes race for the same keys: every key is won by exactly one of them.
TEST_F(VaultDictionaries, TestAndSetHasOneWinnerBetweenTwoProcesses)
{
    const int rounds = 200;
    std::wstring eventName = L"ZemVaultContenders_" + mName;
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, start);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring contender = exe;
    contender = contender.substr(0, contender.find_last_of(L'\\') + 1) + L"vault_contender.exe";
    PROCESS_INFORMATION processes[2] = {};
    const wchar_t *tags[2] = {L"A", L"B"};
    for (int i = 0; i < 2; ++i) {
        std::wstring command = L"\"" + contender + L"\" " + mName + L" Race " + std::to_wstring(rounds) + L" " + tags[i]
            + L" " + eventName;
        STARTUPINFOW startup = {sizeof startup};
        ASSERT_TRUE(CreateProcessW(contender.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &processes[i]));
    }
    Sleep(500);
    SetEvent(start);
    DWORD won[2] = {};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(processes[i].hProcess, 120000));
        GetExitCodeProcess(processes[i].hProcess, &won[i]);
        CloseHandle(processes[i].hProcess);
        CloseHandle(processes[i].hThread);
    }
    CloseHandle(start);
    ASSERT_LT(won[0], 1000u);
    ASSERT_LT(won[1], 1000u);
    EXPECT_EQ(static_cast<DWORD>(rounds), won[0] + won[1]);

    CComPtr<IZemDictionary> race;
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"Race"), VARIANT_FALSE, &race));
    std::map<std::wstring, DWORD> counted;
    for (int key = 0; key < rounds; ++key) {
        CComBSTR text;
        VARIANT_BOOL found = VARIANT_FALSE;
        ASSERT_EQ(S_OK, race->ReadText(key, &text, &found)) << key;
        ++counted[text.m_str];
    }
    EXPECT_EQ(won[0], counted[L"A"]);
    EXPECT_EQ(won[1], counted[L"B"]);
}

} // namespace
