// Named dictionaries: reads, writes, removal, and test-and-set between processes.
#include "VaultFixture.h"
#include <map>
#include <random>

namespace {

// Exercises dictionaries first through one client, then through separate contender processes that
// compete for the same integer keys. The single-process tests pin down the exact HRESULTs, since
// S_FALSE (missing, or already set) also passes SUCCEEDED. The process tests start contenders on a
// named event, take their exit codes as win counts, and compare these or the contenders' progress
// entries with what the dictionary holds afterwards. Each test creates the dictionary it needs, by
// an open with VARIANT_TRUE or through its contenders.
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
    // Starts as the opposite of the expected answer, so the check below proves that the call wrote
    // it.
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
    // ReadText stores a new string through the raw pointer, so the old one is freed first.
    text.Empty();
    dictionary->ReadText(1, &text, &found);
    EXPECT_STREQ(L"Busy", text);
    EXPECT_EQ(S_OK, dictionary->RemoveKey(1));
    EXPECT_EQ(S_FALSE, dictionary->RemoveKey(1));
    // Succeeds because the key was just removed, and leaves it set for the other client's attempt
    // below to lose.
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
    // A handle opened before the removal stays callable, but a write through it fails instead of
    // bringing the dictionary back.
    EXPECT_EQ(E_ZEM_KEY_NOT_FOUND, seen->WriteText(3, CComBSTR(L"x")));
    // The dictionary is already gone here, so this also shows that the null out pointer is
    // reported ahead of the missing dictionary.
    EXPECT_EQ(E_POINTER, dictionary->TestAndSetText(1, CComBSTR(L"x"), nullptr));
}

// Two client processes race for the same keys: every key is won by exactly one of them.
TEST_F(VaultDictionaries, TestAndSetHasOneWinnerBetweenTwoProcesses)
{
    const int rounds = 200;
    std::wstring eventName = L"ZemVaultContenders_" + mName;
    // Manual reset, so a single SetEvent releases both contenders.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, start);
    PROCESS_INFORMATION processes[2] = {StartContender(L"Race", rounds, L"A", eventName),
                                        StartContender(L"Race", rounds, L"B", eventName)};
    Sleep(500);
    SetEvent(start);
    DWORD won[2] = {Finish(processes[0]), Finish(processes[1])};
    CloseHandle(start);
    // A win count is at most 200, so an exit code of 1000 or more cannot be one.
    ASSERT_LT(won[0], 1000u);
    ASSERT_LT(won[1], 1000u);
    // A key won twice would push the sum above 200, and one won by nobody would leave it below.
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
    // The sum alone could hide one double win offset by one lost key, so the stored values are
    // counted per contender too.
    EXPECT_EQ(won[0], counted[L"A"]);
    EXPECT_EQ(won[1], counted[L"B"]);
}

// Clients killed (kill -9) at random points of their writes while another goes on: the vault
// always opens again, keeps every write that was answered, and takes new writes.
TEST_F(VaultDictionaries, AClientKilledAtAnyPointLeavesAVaultThatOpens)
{
    const int rounds = 120;
    unsigned seed = GetTickCount();
    std::mt19937 random(seed);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
        std::wstring dictionaryName = L"Churn" + std::to_wstring(trial);
        std::wstring eventName = L"ZemVaultChurn_" + mName + L"_" + std::to_wstring(trial);
        // Created already signalled: this test needs no common start.
        HANDLE start = CreateEventW(nullptr, TRUE, TRUE, eventName.c_str());
        ASSERT_NE(nullptr, start);
        PROCESS_INFORMATION victim = StartContender(dictionaryName, rounds, L"A", eventName, true);
        PROCESS_INFORMATION survivor = StartContender(dictionaryName, rounds, L"B", eventName, true);
        // The victim dies once its progress reaches a random round, or as soon as it is seen.
        int target = std::uniform_int_distribution<int>(0, rounds - 1)(random), progress = 0;
        DWORD deadline = GetTickCount() + 120000;
        CComPtr<IZemDictionary> dictionary;
        // The 1 ms wait both paces the polling and ends it if the victim exits by itself.
        while (progress < target && WaitForSingleObject(victim.hProcess, 1) == WAIT_TIMEOUT
               && GetTickCount() < deadline) {
            // Opens without creating, so that polling never makes the dictionary itself; until a
            // contender has, the result is S_FALSE and the loop retries.
            if (!dictionary && mVault->OpenDictionary(CComBSTR(dictionaryName.c_str()), VARIANT_FALSE, &dictionary) != S_OK)
                continue;
            CComBSTR text;
            VARIANT_BOOL found = VARIANT_FALSE;
            // Progress is kept under a negative key, -1065 for A and -1066 for B, clear of the
            // raced keys 0 to 119. S_FALSE is accepted because the entry may not exist yet.
            ASSERT_TRUE(SUCCEEDED(dictionary->ReadText(-1000 - L'A', &text, &found)));
            // The entry is a number, a space and 1000 dots; _wtoi stops at the space, so "57 ..."
            // gives 57.
            progress = text ? _wtoi(text) : 0;
        }
        TerminateProcess(victim.hProcess, 9);
        // The result is ignored: the victim may have been killed or have finished already.
        Finish(victim);
        EXPECT_LT(Finish(survivor), 1000u);
        CloseHandle(start);

        CComPtr<IZemVaultEx> fresh = Login();
        ASSERT_TRUE(fresh);
        CComPtr<IZemDictionary> seen;
        ASSERT_EQ(S_OK, fresh->OpenDictionary(CComBSTR(dictionaryName.c_str()), VARIANT_FALSE, &seen));
        CComBSTR text;
        VARIANT_BOOL found = VARIANT_FALSE;
        if (progress) {
            ASSERT_EQ(S_OK, seen->ReadText(-1000 - L'A', &text, &found));
            // The victim may have got further between the last poll and the kill, so a later round
            // is fine but an earlier one means an answered write was lost.
            EXPECT_GE(_wtoi(text), progress);
        }
        text.Empty();
        ASSERT_EQ(S_OK, seen->ReadText(-1000 - L'B', &text, &found));
        // Comparing the whole text also catches a long value that was cut short.
        EXPECT_EQ(std::to_wstring(rounds) + L" " + std::wstring(1000, L'.'), std::wstring(text));
        for (int key = 0; key < rounds; ++key) {
            text.Empty();
            ASSERT_EQ(S_OK, seen->ReadText(key, &text, &found)) << key;
            EXPECT_TRUE(text == CComBSTR(L"A") || text == CComBSTR(L"B")) << key;
        }
        VARIANT_BOOL wasSet = VARIANT_FALSE;
        // Key 120 lies just past the raced range, so it must still be free.
        EXPECT_EQ(S_OK, seen->TestAndSetText(rounds, CComBSTR(L"after"), &wasSet));
    }
}

} // namespace
