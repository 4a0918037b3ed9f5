// Start-up add-ins switched off for a run and switched back on: a "1" as the number 1, a text as
// it was.
#include <StartupAddIns.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A registry value as its type and raw bytes. Both are compared, so the text "1" and the number 1
// differ. REG_NONE without data stands for a value that is not there.
struct RawValue
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const RawValue &other) const { return type == other.type && data == other.data; }
};

RawValue dword(DWORD value)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&value);
    return {REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof(value))};
}

// The closing null is part of the data, so an empty text has two bytes and not none.
RawValue text(DWORD type, const wchar_t *value)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(value);
    return {type, std::vector<BYTE>(bytes, bytes + (wcslen(value) + 1) * sizeof(wchar_t))};
}

std::wstring keyOf(int family, const wchar_t *addIn)
{
    return std::wstring(StartupAddIns::kFamilies[family]) + L"\\" + addIn;
}

// Writes the key's default value, creating the key and its parents as needed. With a null value
// the key is created but gets no default value.
void write(const std::wstring &key, const RawValue *value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                                             nullptr))
        << key;
    if (value) {
        EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, nullptr, 0, value->type, value->data.data(),
                                                static_cast<DWORD>(value->data.size())))
            << key;
    }
    RegCloseKey(handle);
}

// The first call asks for the type and size, the second for the data. RRF_NOEXPAND keeps
// %ProgramFiles% as it is stored; expanded, it could not equal the bytes written.
RawValue read(const std::wstring &key)
{
    RawValue value;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr,
                     &size) != ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.data.data(),
                 &size);
    return value;
}
} // namespace

TEST(StartupAddIns, OnlyLoadingAddInsAreSwitchedOffAndComeBackOn)
{
    // "Loading" means the number 1 or a text that is not empty. Numbers 0 and 2 stay as they are.
    // The text "1" is the one case that does not come back as it was: it goes from "1" to empty to
    // the number 1.
    struct Case
    {
        int family;
        const wchar_t *name;
        RawValue before;
        RawValue during;
        RawValue after;
    } cases[] = {
        {0, L"TestOn", dword(1), dword(0), dword(1)},
        {0, L"TestOff", dword(0), dword(0), dword(0)},
        {0, L"TestTwo", dword(2), dword(2), dword(2)},
        {1, L"TestStringOne", text(REG_SZ, L"1"), text(REG_SZ, L""), dword(1)},
        {1, L"TestPlainPath", text(REG_SZ, L"C:\\addin.dll"), text(REG_SZ, L""), text(REG_SZ, L"C:\\addin.dll")},
        {1, L"TestPath", text(REG_EXPAND_SZ, L"%ProgramFiles%\\addin.dll"), text(REG_SZ, L""),
         text(REG_EXPAND_SZ, L"%ProgramFiles%\\addin.dll")},
        {1, L"TestEmpty", text(REG_SZ, L""), text(REG_SZ, L""), text(REG_SZ, L"")},
    };
    for (const Case &c : cases)
        write(keyOf(c.family, c.name), &c.before);
    // An add-in key without a default value must not be given one by the switching.
    write(keyOf(1, L"TestNoValue"), nullptr);

    // The same object must do both steps, as the earlier texts are no longer in the registry once
    // they are switched off.
    StartupAddIns addIns;
    addIns.mvSwitchOff();
    for (const Case &c : cases)
        EXPECT_TRUE(c.during == read(keyOf(c.family, c.name))) << c.name;
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), read(keyOf(1, L"TestNoValue")).type);

    addIns.mvRestore();
    for (const Case &c : cases)
        EXPECT_TRUE(c.after == read(keyOf(c.family, c.name))) << c.name;
    // A second restore writes the same values again.
    addIns.mvRestore();
    EXPECT_TRUE(dword(1) == read(keyOf(0, L"TestOn")));

    // RegDeleteTreeW also removes the add-in keys below; RegDeleteKeyW would fail on a key that
    // has subkeys.
    RegDeleteTreeW(HKEY_CURRENT_USER, StartupAddIns::kFamilies[0]);
    RegDeleteTreeW(HKEY_CURRENT_USER, StartupAddIns::kFamilies[1]);
}

TEST(StartupAddIns, AMissingFamilyLeavesTheOtherSwitched)
{
    // Makes sure that the first family's key cannot be opened; the walk of the second must still
    // take place.
    RegDeleteTreeW(HKEY_CURRENT_USER, StartupAddIns::kFamilies[0]);
    RawValue on = dword(1);
    write(keyOf(1, L"TestOn"), &on);
    StartupAddIns addIns;
    addIns.mvSwitchOff();
    // A number becomes 0 in this family too, where the texts above became empty: the type of the
    // value decides, not the family.
    EXPECT_TRUE(dword(0) == read(keyOf(1, L"TestOn")));
    addIns.mvRestore();
    EXPECT_TRUE(dword(1) == read(keyOf(1, L"TestOn")));
    RegDeleteTreeW(HKEY_CURRENT_USER, StartupAddIns::kFamilies[1]);
}

// An enumeration that fails for every index (here: a key opened without the right to enumerate)
// ends the walk instead of trying the next index for ever.
TEST(StartupAddIns, AnEnumerationErrorEndsTheWalk)
{
    RawValue on = dword(1);
    write(keyOf(0, L"TestOn"), &on);
    HKEY family = nullptr;
    // KEY_QUERY_VALUE does not include KEY_ENUMERATE_SUB_KEYS, so enumerating gives an access
    // error at each index and never ERROR_NO_MORE_ITEMS.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, StartupAddIns::kFamilies[0], 0, KEY_QUERY_VALUE, &family));
    StartupAddIns addIns;
    // Called directly, because only then can the test choose the rights of the handle.
    addIns.mvDisableAddInsUnderKey(family, StartupAddIns::kFamilies[0]);
    RegCloseKey(family);
    // The add-in was never reached, so its value is unchanged.
    EXPECT_TRUE(dword(1) == read(keyOf(0, L"TestOn")));
    RegDeleteTreeW(HKEY_CURRENT_USER, StartupAddIns::kFamilies[0]);
}
