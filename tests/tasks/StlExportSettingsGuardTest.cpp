// The STL export settings in the prefix's HKCU, changed for a run and put back.
#include "TaskVaultFixture.h"
#include <StlExportSettingsGuard.h>
#include <sddl.h>

namespace
{
// Equality compares the registry type and the raw bytes, so the same number stored under another
// type counts as different. A default RawValue equals what Get returns for a missing value.
struct RawValue
{
    DWORD type = REG_NONE;    // REG_NONE: no value
    std::vector<BYTE> data;
    bool operator==(const RawValue &o) const { return type == o.type && data == o.data; }
};

// The bytes are kept in memory order whatever the type. 0x07000000 is laid out as 00 00 00 07,
// which read as REG_DWORD_BIG_ENDIAN is 7.
RawValue dword(DWORD value, DWORD type = REG_DWORD)
{
    RawValue raw{type, std::vector<BYTE>(4)};
    memcpy(raw.data.data(), &value, 4);
    return raw;
}

// The terminator is part of the data, so "0.1" takes 8 bytes. A string stored without it would not
// compare equal.
RawValue text(const std::wstring &value)
{
    RawValue raw{REG_SZ, std::vector<BYTE>((value.size() + 1) * 2)};
    memcpy(raw.data.data(), value.c_str(), raw.data.size());
    return raw;
}

// Gives a test an existing but empty settings key, held open in mKey with full access. Set and Get
// work through that handle, so a test that closes it must open it again before TearDown.
class StlExportSettingsGuardTest : public TaskVaultTest
{
protected:
    void SetUp() override
    {
        TaskVaultTest::SetUp();
        // The result is ignored because the key may not exist; deleting it first keeps values left
        // by an earlier run out of the test.
        RegDeleteTreeW(HKEY_CURRENT_USER, StlExportSettings::Key);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, StlExportSettings::Key, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &mKey, nullptr));
    }
    void TearDown() override
    {
        RegCloseKey(mKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, StlExportSettings::Key);
        TaskVaultTest::TearDown();
    }

    void Set(const wchar_t *name, const RawValue &value)
    {
        // REG_NONE removes the value, so a case can ask for "not there". The result is ignored
        // because the value may be missing already.
        if (value.type == REG_NONE)
            RegDeleteValueW(mKey, name);
        else
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(mKey, name, 0, value.type, value.data.data(),
                                                    static_cast<DWORD>(value.data.size())));
    }
    RawValue Get(const wchar_t *name)
    {
        RawValue value;
        DWORD size = 0;
        // The first query fetches the type and size, the second the bytes. A failed first query
        // also gives the "no value" result, so a missing value and an unreadable one look alike
        // here.
        if (RegQueryValueExW(mKey, name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
            return RawValue();
        value.data.resize(size);
        RegQueryValueExW(mKey, name, nullptr, &value.type, value.data.data(), &size);
        return value;
    }

    HKEY mKey = nullptr;
};
} // namespace

TEST_F(StlExportSettingsGuardTest, ChangesForTheRunAndPutsBackWhatWasThere)
{
    using namespace StlExportSettings;
    // The settings change when the quality is 3, given as a number or as text; with 2 or no
    // quality they stay as they were. The angle is given in degrees and expected as radians with
    // eight decimals: 30 gives 0.52359878 and 90 gives 1.57079633. The deviations 0.0, 1.0 and 2.0
    // are expected as 42, 51 and 61.
    const struct
    {
        _variant_t quality;
        double deviation, angle;
        RawValue oldNumber, oldAngle;
        RawValue runNumber, runAngle;    // REG_NONE in type: the same as before
    } cases[] = {
        {_variant_t(3L), 1.0, 30.0, dword(7), text(L"0.1"), dword(51), text(L"0.52359878")},
        {_variant_t(3L), 0.0, 0.0, RawValue(), RawValue(), dword(42), text(L"0.00000000")},
        // Old values of another type or size are still replaced for the run and come back as they
        // were stored.
        {_variant_t(L"3"), 2.0, 90.0, dword(0x07000000, REG_DWORD_BIG_ENDIAN), text(L"x"), dword(61),
         text(L"1.57079633")},
        {_variant_t(3L), 1.0, 30.0, text(L"7"), dword(1), dword(51), text(L"0.52359878")},
        {_variant_t(3L), 1.0, 30.0, RawValue{REG_BINARY, {1, 2, 3, 4, 5, 6}}, RawValue{REG_BINARY, {}}, dword(51),
         text(L"0.52359878")},
        {_variant_t(2L), 1.0, 30.0, dword(7), text(L"0.1"), RawValue{}, RawValue{}},
        {_variant_t(), 1.0, 30.0, dword(7), text(L"0.1"), RawValue{}, RawValue{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::vector<std::pair<std::wstring, _variant_t>> values = {
            {L"StlCustomDeviation", _variant_t(c.deviation)}, {L"StlCustomAngle", _variant_t(c.angle)}};
        // An empty quality is left out of the task altogether, which tests a value that was never
        // stored rather than one stored empty.
        if (c.quality.vt != VT_EMPTY)
            values.push_back({L"StlQuality", c.quality});
        CComPtr<IZemTaskInstance> instance = LaunchTask(values);
        // The old values must be in place before the guard is constructed, since that is the state
        // it has to bring back.
        Set(NumberValue, c.oldNumber);
        Set(AngleValue, c.oldAngle);
        {
            // The inner scope ends the guard, so the checks after it see the restored state. Where
            // the old value was missing, as in the second case, it must be missing again and not
            // left at 42.
            StlExportSettingsGuard guard(instance);
            EXPECT_EQ(c.runNumber.type == REG_NONE ? c.oldNumber : c.runNumber, Get(NumberValue));
            EXPECT_EQ(c.runAngle.type == REG_NONE ? c.oldAngle : c.runAngle, Get(AngleValue));
        }
        EXPECT_EQ(c.oldNumber, Get(NumberValue));
        EXPECT_EQ(c.oldAngle, Get(AngleValue));
    }
}

TEST_F(StlExportSettingsGuardTest, WithoutTheKeyNothingIsWrittenOrMade)
{
    // The handle would refer to a deleted key, so it is closed and cleared first. The key is
    // created again at the end to give TearDown a valid handle.
    RegCloseKey(mKey);
    mKey = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, StlExportSettings::Key);
    CComPtr<IZemTaskInstance> instance = LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(30.0)}});
    { StlExportSettingsGuard guard(instance); }
    HKEY key = nullptr;
    // ERROR_FILE_NOT_FOUND shows that the guard did not create the key, neither while it lived nor
    // when it ended.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, StlExportSettings::Key, 0, KEY_READ, &key));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, StlExportSettings::Key, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &mKey, nullptr));
}

TEST_F(StlExportSettingsGuardTest, AFailedReadIsThrownAndWhatWasWrittenIsRestored)
{
    using namespace StlExportSettings;
    // "wide" cannot be converted to a number, so reading the angle fails while the quality and the
    // deviation are still readable.
    CComPtr<IZemTaskInstance> instance = LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(L"wide")}});
    Set(NumberValue, dword(7));
    try {
        // When a constructor throws, the object's own destructor does not run, so the old number
        // has to be restored without relying on ~StlExportSettingsGuard.
        StlExportSettingsGuard guard(instance);
        ADD_FAILURE() << "nothing thrown";
    } catch (const _com_error &error) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, error.Error());
    }
    EXPECT_EQ(dword(7), Get(NumberValue));
}

// A key the user may write but not read: the task's values hold for the run, and nothing that
// could not be read is put back.
TEST_F(StlExportSettingsGuardTest, AKeyThatCannotBeReadStillGetsTheTasksValues)
{
    using namespace StlExportSettings;
    Set(NumberValue, dword(7));
    SECURITY_DESCRIPTOR *writeOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x60006;;;WD)", SDDL_REVISION_1,
                                                                     reinterpret_cast<PSECURITY_DESCRIPTOR *>(&writeOnly),
                                                                     nullptr));
    // Access is checked when a key is opened. mKey was opened earlier with full access and keeps
    // it, so Get still reads the values while a fresh open for reading is refused.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(mKey, DACL_SECURITY_INFORMATION, writeOnly));
    LocalFree(writeOnly);
    HKEY probe = nullptr;
    // Confirms that the denial is in force; if the key could still be read, the checks below would
    // test the ordinary case.
    ASSERT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_READ, &probe));
    CComPtr<IZemTaskInstance> instance = LaunchTask(
        {{L"StlQuality", _variant_t(3L)}, {L"StlCustomDeviation", _variant_t(1.0)}, {L"StlCustomAngle", _variant_t(30.0)}});
    RawValue during, after;
    {
        StlExportSettingsGuard guard(instance);
        during = Get(NumberValue);
    }
    after = Get(NumberValue);
    EXPECT_EQ(dword(51), during);
    // The old 7 could not be read, so there was nothing to put back and the run's 51 stays.
    EXPECT_EQ(dword(51), after);
    EXPECT_EQ(text(L"0.52359878"), Get(AngleValue));
    SECURITY_DESCRIPTOR *open = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1,
                                                         reinterpret_cast<PSECURITY_DESCRIPTOR *>(&open), nullptr);
    // Full access is given back through mKey, because TearDown deletes the key by path and needs a
    // fresh open to succeed.
    RegSetKeySecurity(mKey, DACL_SECURITY_INFORMATION, open);
    LocalFree(open);
}
