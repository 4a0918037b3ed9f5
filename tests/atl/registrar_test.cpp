// The registrar: scripts applied to and removed from the registry.
#include <gtest/gtest.h>

#include "atl_test_module.h"
#include "registry_probe.h"

namespace {

// Applies registry scripts to a scratch key under HKEY_CURRENT_USER and reads the results back
// from the registry. One larger script is used for both registration and unregistration; short
// one-line scripts cover replacements and errors. The fixture deletes the scratch key around each
// test, so every check starts from an absent key. The last test takes its script from the
// resources of a DLL instead of a string.
const wchar_t kBase[] = L"Software\\AtlRegistrarTest";

class RegistrarTest : public testing::Test {
protected:
    // Clearing beforehand as well removes what an aborted run may have left.
    void SetUp() override { DeleteTree(HKEY_CURRENT_USER, kBase); }
    void TearDown() override { DeleteTree(HKEY_CURRENT_USER, kBase); }

    static std::wstring Path(const wchar_t *sub) { return std::wstring(kBase) + L"\\" + sub; }
    static RegValue Value(const wchar_t *sub, const wchar_t *name) { return ReadValue(HKEY_CURRENT_USER, Path(sub), name); }

    // A new registrar for each test, so replacements do not carry over.
    CRegObject ro;
};

// NoRemove on the two outer keys keeps unregistration from removing Software or the scratch key.
// Kept appears both as a value and as a key; the two do not collide, and only the value is
// protected.
const wchar_t kScript[] =
    L"HKCU\r\n"
    L"{\r\n"
    L"\tNoRemove Software\r\n"
    L"\t{\r\n"
    L"\t\tNoRemove AtlRegistrarTest\r\n"
    L"\t\t{\r\n"
    L"\t\t\tval Count = d '42'\r\n"
    L"\t\t\tval Bytes = b '00ff7A'\r\n"
    L"\t\t\tNoRemove val Kept = s 'stays'\r\n"
    L"\t\t\tForceRemove Fresh = s '%Name%'\r\n"
    L"\t\t\t{\r\n"
    L"\t\t\t\t'Quoted Key' = s 'it''s 100%% {so}'\r\n"
    L"\t\t\t}\r\n"
    L"\t\t\tKept = s 'kept'\r\n"
    L"\t\t\tDelete Stale\r\n"
    L"\t\t\tPlain\r\n"
    L"\t\t}\r\n"
    L"\t}\r\n"
    L"}\r\n";

TEST_F(RegistrarTest, RegistersKeysValuesAndReplacements)
{
    // These subkeys exist beforehand so that ForceRemove and Delete have whole trees to clear.
    CreateKey(HKEY_CURRENT_USER, Path(L"Fresh\\Old"));
    CreateKey(HKEY_CURRENT_USER, Path(L"Stale\\Deep"));
    ASSERT_EQ(S_OK, ro.AddReplacement(L"NAME", L"Val\x00FC"));
    ASSERT_EQ(S_OK, ro.StringRegister(kScript));

    RegValue count = Value(L"", L"Count");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), count.type);
    EXPECT_EQ(42u, count.Number());
    RegValue bytes = Value(L"", L"Bytes");
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), bytes.type);
    // Each pair of hex digits is one byte, in either letter case.
    EXPECT_EQ((std::vector<BYTE>{0x00, 0xFF, 0x7A}), bytes.bytes);
    EXPECT_EQ(L"stays", Value(L"", L"Kept").Text());
    RegValue fresh = Value(L"Fresh", nullptr);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), fresh.type);
    EXPECT_EQ(L"Val\x00FC", fresh.Text());
    // Inside quotes a doubled quote gives one, a doubled percent sign gives one, and braces are
    // plain text.
    EXPECT_EQ(L"it's 100% {so}", Value(L"Fresh\\Quoted Key", nullptr).Text());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Fresh\\Old")));  // ForceRemove
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Stale")));       // Delete
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Plain")));
    // A key without an assignment is created with no default value.
    EXPECT_FALSE(Value(L"Plain", nullptr).exists);
}

TEST_F(RegistrarTest, UnregistrationHonoursNoRemove)
{
    ASSERT_EQ(S_OK, ro.AddReplacement(L"Name", L"x"));
    ASSERT_EQ(S_OK, ro.StringRegister(kScript));
    CreateKey(HKEY_CURRENT_USER, Path(L"Kept\\Extra"));  // not in the script: goes with its parent
    CreateKey(HKEY_CURRENT_USER, Path(L"Other"));        // not in the script at all: stays

    ASSERT_EQ(S_OK, ro.StringUnregister(kScript));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kBase));
    EXPECT_FALSE(Value(L"", L"Count").exists);
    EXPECT_FALSE(Value(L"", L"Bytes").exists);
    EXPECT_EQ(L"stays", Value(L"", L"Kept").Text());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Fresh")));
    // The key had no NoRemove, so it goes together with the unknown subkey.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Kept")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path(L"Plain")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path(L"Other")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software"));

    // Removing again finds nothing to remove, which is no error.
    EXPECT_EQ(S_OK, ro.StringUnregister(kScript));
}

TEST_F(RegistrarTest, ReplacementNamesIgnoreCaseAndLaterValuesWin)
{
    ASSERT_EQ(S_OK, ro.AddReplacement(L"Module", L"first"));
    ASSERT_EQ(S_OK, ro.AddReplacement(L"MODULE", L"second"));
    ASSERT_EQ(S_OK, ro.StringRegister(L"HKCU { NoRemove Software { AtlRegistrarTest = s '%module%' } }"));
    // All three spellings name one entry, and the second call replaced its value.
    EXPECT_EQ(L"second", Value(L"", nullptr).Text());
    EXPECT_EQ(E_INVALIDARG, ro.AddReplacement(nullptr, L"x"));
}

TEST_F(RegistrarTest, FaultyScriptsFailAndWriteNothing)
{
    // In order: an undefined replacement, an unknown root, an unknown value type, a number that is
    // not one, an odd count of hex digits, a backslash in a key name and an unclosed quote. The
    // last case checks the rollback.
    struct Case {
        const wchar_t *script;
    } cases[] = {
        {L"HKCU { NoRemove Software { AtlRegistrarTest = s '%Unknown%' } }"},
        {L"HKXX { AtlRegistrarTest }"},
        {L"HKCU { NoRemove Software { AtlRegistrarTest = q 'x' } }"},
        {L"HKCU { NoRemove Software { AtlRegistrarTest { val N = d 'many' } } }"},
        {L"HKCU { NoRemove Software { AtlRegistrarTest { val B = b '123' } } }"},
        {L"HKCU { NoRemove Software { 'AtlRegistrarTest\\Sub' } }"},
        {L"HKCU { NoRemove Software { AtlRegistrarTest = s 'open"},
        // The block fails after writing its first keys: they are taken back.
        {L"HKCU { NoRemove Software { AtlRegistrarTest { First { val V = s 'x' } Second = z 'y' } } }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.script, c.script + wcslen(c.script)));
        EXPECT_EQ(DISP_E_EXCEPTION, ro.StringRegister(c.script));
        // The scratch key itself must be absent too, which also gives the next case an empty
        // start.
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase));
    }
}

TEST_F(RegistrarTest, RegistersFromTheModulesResources)
{
    // Loaded here only to learn its full path, which ResourceRegister takes.
    HMODULE server = LoadLibraryW(L"atltestserver.dll");
    ASSERT_NE(nullptr, server);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(server, path, MAX_PATH);
    // A missing resource type and a missing id within an existing type give different errors.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), ro.ResourceRegister(path, 101, L"NOSUCHTYPE"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), ro.ResourceRegister(path, 999, L"REGISTRY"));
    // The class script needs %MODULE% and %APPID%.
    EXPECT_EQ(DISP_E_EXCEPTION, ro.ResourceRegister(path, 101, L"REGISTRY"));
    FreeLibrary(server);
}

} // namespace
