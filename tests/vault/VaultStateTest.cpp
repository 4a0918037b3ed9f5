// The vault's state file: what is written reads back the same, and damage is found, not guessed
// around.
#include <gtest/gtest.h>
#include "VaultState.h"
#include "ZemErrorCodes.h"

namespace {

// Builds the state that the tests below write out, damage or replay changes on. Its texts hold a
// tab, a line break, a backslash and a non-ASCII letter, which a format of lines and tab-separated
// fields has to escape.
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
    // The map takes a copy, so the version has to be in the file before this line.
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
    // Equal texts alone would not show a character that ToText dropped, as both texts would lack
    // it; the decoded name and comment are therefore checked too.
    EXPECT_EQ(text, read.ToText());
    EXPECT_EQ(L"tab\there.kdxprt", read.files.begin()->second.name);
    EXPECT_EQ(L"line\nbreak \\ backslash", read.files.begin()->second.versions[0].comment);
    EXPECT_EQ(0, text.find("ZemVaultState\t1\n"));
}

TEST(VaultState, DamageIsRefusedWithItsReason)
{
    std::string good = Sample().ToText();
    std::string changed = good;
    // "Busy" becomes "busy": the length and layout stay the same, so only the checksum can tell.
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

namespace {

// A journal: its header and two records, the second of two changes.
std::string SampleJournal()
{
    VaultValueKey key{1, 3, 0, L"@", 9};
    // The tab inside the value has to be escaped, or it would read as a field separator.
    return VaultJournal::Header(7) + VaultJournal::Record({VaultChange::Entry(L"VuskAddInDict", 1, L"Busy\ttab")})
        + VaultJournal::Record({VaultChange::Removal(L"VuskAddInDict", 1), VaultChange::Value(key, StoredValue{VT_BSTR, L"x"})});
}

TEST(VaultJournal, RecordsReadBackAndAnAppendCutShortIsLeftOut)
{
    std::string journal = SampleJournal();
    std::string lastRecord = VaultJournal::Record({VaultChange::Dictionary(L"Other")});
    // The cuts leave nothing, one byte, half, and all but the last byte of a further record.
    for (size_t cut : {size_t(0), size_t(1), lastRecord.size() / 2, lastRecord.size() - 1}) {
        std::string text = journal + lastRecord.substr(0, cut);
        std::vector<std::string> records;
        size_t consumed = 0;
        std::wstring error;
        ASSERT_EQ(S_OK, VaultJournal::ReadRecords(text, records, consumed, error)) << cut;
        // Consumed stops at the end of the last whole record, leaving out the partial bytes after
        // it.
        EXPECT_EQ(journal.size(), consumed);
        // The header counts as a record, so the changes start at records[1].
        ASSERT_EQ(3u, records.size());
        long generation = 0;
        EXPECT_TRUE(VaultJournal::ReadHeader(records[0], generation));
        EXPECT_EQ(7, generation);
        EXPECT_FALSE(VaultJournal::ReadHeader(records[1], generation));
        std::vector<VaultChange> changes;
        ASSERT_TRUE(VaultJournal::ReadChanges(records[1], changes));
        // ReadChanges appends to the vector: one change from the first record and two from the
        // second make three.
        ASSERT_TRUE(VaultJournal::ReadChanges(records[2], changes));
        ASSERT_EQ(3u, changes.size());
        VaultState state = Sample();
        // Sample already holds "Busy" under key 1; clearing it means the value found next can only
        // come from the change.
        state.dictionaries[L"VuskAddInDict"].clear();
        changes[0].ApplyTo(state);
        EXPECT_EQ(L"Busy\ttab", state.dictionaries[L"VuskAddInDict"][1]);
        changes[1].ApplyTo(state);
        changes[2].ApplyTo(state);
        // Uses count, since operator[] would insert the missing key.
        EXPECT_EQ(0u, state.dictionaries[L"VuskAddInDict"].count(1));
        // The inner parentheses keep the macro from splitting its argument at the commas in the
        // braces.
        EXPECT_EQ(L"x", (state.values[VaultValueKey{1, 3, 0, L"@", 9}].text));
    }
}

// Unlike a record cut short, a complete record that fails its checksum is an error, even when it
// is the last one.
TEST(VaultJournal, ADamagedRecordIsRefused)
{
    std::string journal = SampleJournal();
    std::string inFirst = journal, inLast = journal, closing = journal;
    inFirst[inFirst.find("Busy")] = 'b';
    inLast[inLast.rfind("Unentry")] = 'u';
    // Flips the low bit of the second character after "End" and its tab, so the closing line is
    // damaged while the record's contents stay intact.
    closing[closing.rfind("End\t") + 5] ^= 1;
    for (const std::string &text : {inFirst, inLast, closing}) {
        std::vector<std::string> records;
        size_t consumed = 0;
        std::wstring error;
        EXPECT_EQ(E_ZEM_CANT_OPEN_DATABASE, VaultJournal::ReadRecords(text, records, consumed, error));
        EXPECT_NE(std::wstring::npos, error.find(L"does not match its checksum")) << std::string(error.begin(), error.end());
    }
}

} // namespace
