// What a run killed with its host left changed: noted before the change, put back at the next
// run's start, and never for a run whose process is still alive.
#include "TaskVaultFixture.h"
#include <RunJournal.h>
#include <StartupAddIns.h>
#include <StlExportSettingsGuard.h>
#include <memory>
#include <new>

namespace
{
constexpr wchar_t kAddIn[] = L"Software\\Kadrix\\AddInsStartup\\TestJournal";
constexpr wchar_t kOther[] = L"Software\\HarnockTests\\Journal";

RawRegistryValue valueOf(const wchar_t *key, const wchar_t *name)
{
    RawRegistryValue value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) == ERROR_SUCCESS) {
        RawRegistryValue::mbRead(handle, name, value);
        RegCloseKey(handle);
    }
    return value;
}

void setValue(const wchar_t *key, const wchar_t *name, const RawRegistryValue &value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                             nullptr));
    EXPECT_TRUE(value.mbWrite(handle, name));
    RegCloseKey(handle);
}

bool runNoted(const CString &run)
{
    HKEY handle = nullptr;
    bool found = RegOpenKeyExW(HKEY_CURRENT_USER, CString(RunJournal::kRoot) + L"\\" + run, 0, KEY_READ, &handle)
        == ERROR_SUCCESS;
    if (found)
        RegCloseKey(handle);
    return found;
}

// This process under a creation time it does not have: a run whose process has ended.
CString deadRun()
{
    return RunJournal::gsRunName(GetCurrentProcessId(), FILETIME{1, 0});
}

// The notes of this process's run handed to an ended run, as a killed host leaves them.
void abandonCurrentRun()
{
    HKEY runs = nullptr, dead = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, RunJournal::kRoot, 0, KEY_ALL_ACCESS, &runs));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(runs, deadRun(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &dead, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCopyTreeW(runs, RunJournal::gsCurrentRunName(), dead));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(runs, RunJournal::gsCurrentRunName()));
    RegCloseKey(dead);
    RegCloseKey(runs);
}

std::wstring tempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    return path;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class RunJournalTest : public TaskVaultTest
{
protected:
    void SetUp() override
    {
        TaskVaultTest::SetUp();
        mvClean();
    }
    void TearDown() override
    {
        mvClean();
        TaskVaultTest::TearDown();
    }
    void mvClean()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, RunJournal::kRoot);
        RegDeleteTreeW(HKEY_CURRENT_USER, kAddIn);
        RegDeleteTreeW(HKEY_CURRENT_USER, kOther);
        RegDeleteTreeW(HKEY_CURRENT_USER, StlExportSettings::Key);
    }
};
} // namespace

TEST_F(RunJournalTest, WhatAKilledRunChangedComesBackAtTheNextRunsStart)
{
    using namespace StlExportSettings;
    setValue(kAddIn, nullptr, RawRegistryValue::moText(L"1"));
    setValue(Key, NumberValue, RawRegistryValue::moNumber(7));
    setValue(Key, AngleValue, RawRegistryValue::moText(L"0.1"));
    std::wstring macro = tempFile(L"TFRFFFE.kxb");
    CComPtr<IZemTaskInstance> instance = LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(30.0)}});

    // The run switches the add-ins off, sets the STL values and writes a macro file; then its host
    // is killed: nothing of it is put back, its guard never ends.
    StartupAddIns addIns;
    addIns.mvSwitchOff();
    alignas(StlExportSettingsGuard) unsigned char killed[sizeof(StlExportSettingsGuard)];
    new (killed) StlExportSettingsGuard(instance);
    RunJournal::gvNoteFile(macro.c_str());
    EXPECT_EQ(RawRegistryValue::moText(L""), valueOf(kAddIn, nullptr));
    EXPECT_EQ(RawRegistryValue::moNumber(51), valueOf(Key, NumberValue));
    abandonCurrentRun();

    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(1), valueOf(kAddIn, nullptr));
    EXPECT_EQ(RawRegistryValue::moNumber(7), valueOf(Key, NumberValue));
    EXPECT_EQ(RawRegistryValue::moText(L"0.1"), valueOf(Key, AngleValue));
    EXPECT_FALSE(exists(macro));
    EXPECT_FALSE(runNoted(deadRun()));
}

// Two hosts on one machine: the notes of a run still alive (here this process's own) stay, and a
// value someone changed after the killed run wrote it is left as it is now.
TEST_F(RunJournalTest, ALiveRunsNotesAndLaterChangesAreLeftAlone)
{
    setValue(kOther, L"Changed", RawRegistryValue::moNumber(3));
    RunJournal::gvNoteRegistryChange(kOther, L"Changed", RawRegistryValue::moNumber(1), RawRegistryValue::moNumber(2));
    std::wstring deadMacro = tempFile(L"TFRFFFD.kxb");
    RunJournal::gvNoteFile(deadMacro.c_str());
    abandonCurrentRun();

    setValue(kOther, L"Live", RawRegistryValue::moNumber(2));
    RunJournal::gvNoteRegistryChange(kOther, L"Live", RawRegistryValue(), RawRegistryValue::moNumber(2));
    std::wstring liveMacro = tempFile(L"TFRFFFC.kxb");
    RunJournal::gvNoteFile(liveMacro.c_str());

    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(3), valueOf(kOther, L"Changed"));
    EXPECT_FALSE(exists(deadMacro));
    EXPECT_FALSE(runNoted(deadRun()));
    EXPECT_EQ(RawRegistryValue::moNumber(2), valueOf(kOther, L"Live"));
    EXPECT_TRUE(exists(liveMacro));
    EXPECT_TRUE(runNoted(RunJournal::gsCurrentRunName()));
    DeleteFileW(liveMacro.c_str());
}

// A run that ends puts back what it changed and drops its notes with it.
TEST_F(RunJournalTest, ARunThatEndsLeavesNoNotes)
{
    setValue(kAddIn, nullptr, RawRegistryValue::moNumber(1));
    StartupAddIns addIns;
    addIns.mvSwitchOff();
    addIns.mvRestore();
    abandonCurrentRun();
    setValue(kAddIn, nullptr, RawRegistryValue::moNumber(0));
    RunJournal::gvRecoverAbandonedRuns();
    EXPECT_EQ(RawRegistryValue::moNumber(0), valueOf(kAddIn, nullptr));
}

// Two runs at once (two hosts on one machine): the second one's old value is the first one's
// task value, and whichever ends last must still put back what the user had.
TEST_F(RunJournalTest, TwoRunsAtOncePutBackTheUsersStlValue)
{
    using namespace StlExportSettings;
    setValue(Key, NumberValue, RawRegistryValue::moNumber(7));
    setValue(Key, AngleValue, RawRegistryValue::moText(L"0.1"));
    auto first = std::make_unique<StlExportSettingsGuard>(LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(30.0)}}));
    auto second = std::make_unique<StlExportSettingsGuard>(LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(2.0)}, {L"StlCustomAngle", _variant_t(90.0)}}));
    EXPECT_EQ(RawRegistryValue::moNumber(61), valueOf(Key, NumberValue));
    first.reset();
    second.reset();
    EXPECT_EQ(RawRegistryValue::moNumber(7), valueOf(Key, NumberValue));
    EXPECT_EQ(RawRegistryValue::moText(L"0.1"), valueOf(Key, AngleValue));
}
