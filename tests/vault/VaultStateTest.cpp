// The vault's state file: what is written reads back the same, and damage is found, not guessed
// around.
#include <gtest/gtest.h>
#include "VaultState.h"
#include "ZemErrorCodes.h"

namespace {

VaultState Sample()
{
    VaultState state;
    state.name = L"Demo \u00e9";
    long root = state.NewId();
    state.folders[root] = VaultFolder{root, 0, L""};
    VaultFile file;
    file.id = state.NewId();
    file.folderId = root;
    file.name = L"tab\there.kdxprt";
    file.checkOutUser = 2;
    file.checkOutComputer = L"HOST";
    VaultVersion version;
    version.version = 1;
    version.comment = L"line\nbreak \\ backslash";
    version.date = 45000.5;
    version.configurations = {L"Default", L"@"};
    version.references = {{7, 0}};
    file.versions.push_back(version);
    state.files[file.id] = file;
    state.values[VaultValueKey{1, file.id, 1, L"Default", 9}] = StoredValue{VT_R8, L"0.10000000000000001"};
    state.dictionaries[L"VuskAddInDict"][1] = L"Busy";
    state.tasks[L"Convert"].values[L"__type"] = StoredValue{VT_I4, L"1"};
    return state;
}

TEST(VaultState, TextReadsBackTheSame)
{
    std::string text = Sample().ToText();
    VaultState read;
    std::wstring error;
    ASSERT_EQ(S_OK, VaultState::FromText(text, read, error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(text, read.ToText());
    EXPECT_EQ(L"tab\there.kdxprt", read.files.begin()->second.name);
    EXPECT_EQ(L"line\nbreak \\ backslash", read.files.begin()->second.versions[0].comment);
    EXPECT_EQ(0, text.find("ZemVaultState\t1\n"));
}

TEST(VaultState, DamageIsRefusedWithItsReason)
{
    std::string good = Sample().ToText();
    std::string changed = good;
    changed[changed.find("Busy")] = 'b';
    const struct { std::string text; const wchar_t *reason; } cases[] = {
        {good.substr(0, good.size() / 2), L"truncated"},
        {changed, L"checksum"},
        {std::string(), L"truncated"},
    };
    for (const auto &c : cases) {
        VaultState read;
        std::wstring error;
        EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, VaultState::FromText(c.text, read, error));
        EXPECT_NE(std::wstring::npos, error.find(c.reason)) << std::string(error.begin(), error.end());
    }
}

} // namespace
