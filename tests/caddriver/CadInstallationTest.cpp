// Installation discovery: folders by version and registry view, the class registration, the
// package level and the command line.
#include <CadInstallation.h>
#include <gtest/gtest.h>
#include <string>

namespace
{
// A year no stand-in installation uses, and a class id of the test's own.
constexpr long kYear = 2031;
// Has to stay the same id as the text in kClassKey: the tests register the class under the text
// and look it up by this value.
const CLSID kClassId = {0x5b0c6e21, 0x7d1a, 0x4b59, {0x9e, 0x41, 0x2a, 0x6c, 0x11, 0x90, 0x3f, 0x77}};
constexpr wchar_t kSetup[] = L"SOFTWARE\\Kadrix\\Kadrix 2031\\Setup";
constexpr wchar_t kLastRun[] = L"SOFTWARE\\Kadrix\\Kadrix 2031\\GeneralLast Run Kadrix";
constexpr wchar_t kClassKey[] = L"SOFTWARE\\Classes\\CLSID\\{5B0C6E21-7D1A-4B59-9E41-2A6C11903F77}";

// The view selects the 64-bit or 32-bit side of the registry; 0 means the test process's own. A
// null name writes the key's default value, as the class registration needs. A failed ASSERT
// leaves only this helper, not the calling test.
void setText(HKEY root, const std::wstring &key, const wchar_t *name, const wchar_t *value, REGSAM view = 0)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &handle, nullptr));
    // The size is in bytes and includes the terminating null: "D:\K64" has 6 characters and is
    // stored as 14 bytes.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void setDword(HKEY root, const std::wstring &key, const wchar_t *name, DWORD value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    RegCloseKey(handle);
}

// The setup key is deleted in both views because the tests write to either. Results are ignored,
// since a key that does not exist is the normal case.
void removeKeys()
{
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kSetup, view, 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, kLastRun);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
}

class CadInstallationTest : public testing::Test
{
protected:
    // Clearing beforehand as well keeps leftovers of an aborted run from deciding a result.
    void SetUp() override { removeKeys(); }
    void TearDown() override { removeKeys(); }
};
} // namespace

TEST_F(CadInstallationTest, AWantedVersionTakesItsFolderFromEitherRegistryView)
{
    // The stored folder ends in two backslashes, and the expected path still has just one before
    // the program name.
    setText(HKEY_LOCAL_MACHINE, kSetup, L"Kadrix Location", L"C:\\Program Files\\Kadrix 2031\\\\", KEY_WOW64_32KEY);
    long version = kYear;
    CadProgram program = goGetExecutablePath(kClassId, version);
    EXPECT_STREQ(L"C:\\Program Files\\Kadrix 2031\\KRDX.EXE", program.path.GetString());
    EXPECT_FALSE(program.asRegistered);
    EXPECT_EQ(kYear, version);
    // The path built from the folder is quoted: unquoted, "C:\Program" could be run instead.
    EXPECT_STREQ(L"\"C:\\Program Files\\Kadrix 2031\\KRDX.EXE\" /B", gsCommandLine(program, false).GetString());

    // The 32-bit entry is still present, so this also shows that the folder in the 64-bit view is
    // preferred.
    setText(HKEY_LOCAL_MACHINE, kSetup, L"Kadrix Folder", L"D:\\K64", KEY_WOW64_64KEY);
    EXPECT_STREQ(L"D:\\K64\\KRDX.EXE", goGetExecutablePath(kClassId, version).path.GetString());
}

TEST_F(CadInstallationTest, WithoutTheVersionsFolderTheClassRegistrationDecides)
{
    setText(HKEY_LOCAL_MACHINE, std::wstring(kClassKey) + L"\\LocalServer32", nullptr, L"\"C:\\K\\KRDX.EXE\" /Automation");
    struct Case
    {
        // The number after the last dot decides the version, 28 giving 2020. Without a usable
        // number, or without a name before it as in ".28", the version passed in is left alone.
        const wchar_t *progId;
        long version;
    } cases[] = {{L"Krdx.Application.28", 2020}, {L"Krdx.Application", kYear}, {L"Krdx.Application.x8", kYear},
                 {L".28", kYear}, {L"Krdx.Application.", kYear}};
    for (const Case &c : cases)
    {
        setText(HKEY_LOCAL_MACHINE, std::wstring(kClassKey) + L"\\ProgID", nullptr, c.progId);
        // Set anew for each case, because the call may overwrite it.
        long version = kYear;
        CadProgram program = goGetExecutablePath(kClassId, version);
        EXPECT_EQ(c.version, version) << c.progId;
        EXPECT_TRUE(program.asRegistered);
        // The registered text is used as registered.
        EXPECT_STREQ(L"\"C:\\K\\KRDX.EXE\" /Automation /R", gsCommandLine(program, true).GetString());
    }
    // With the registration gone and no version wanted there is nothing to find. An empty program
    // must give an empty command line, not a lone switch.
    long none = 0;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
    EXPECT_TRUE(goGetExecutablePath(kClassId, none).path.IsEmpty());
    EXPECT_TRUE(gsCommandLine(CadProgram(), true).IsEmpty());
}

TEST_F(CadInstallationTest, PackageLevelComesFromTheUserThenTheMachine)
{
    EXPECT_EQ(0, glGetPackageLevel(kYear));
    const DWORD installed[] = {0, 1, 2, 3, 4, 5};
    // Installed values 1 to 4 map to 1, 2, 4 and 8, doubling each time; 0 and the out-of-range 5
    // give 0.
    const long levels[] = {0, 1, 2, 4, 8, 0};
    for (int i = 0; i < 6; ++i)
    {
        setDword(HKEY_LOCAL_MACHINE, kSetup, L"Kadrix Office Installed", installed[i]);
        EXPECT_EQ(levels[i], glGetPackageLevel(kYear)) << installed[i];
    }
    // The machine's value is still 5 from the last round, which alone would give 0. The user's 7
    // takes precedence and is returned without being mapped.
    setDword(HKEY_CURRENT_USER, kLastRun, L"Highest Package", 7);
    EXPECT_EQ(7, glGetPackageLevel(kYear));
}

// The limit lies at 21.3: 21.2 needs the mode and 21.3 does not. 20.9 needs it even at level 4, so
// the major number counts before the minor. If no version was read the level decides, 0 meaning
// yes and 4 no. Forcing or a product type error turns the mode on regardless.
TEST(RegressionMode, FollowsLevelVersionForcingAndProductTypeErrors)
{
    struct Case
    {
        long level;
        bool versionRead;
        unsigned short major, minor;
        bool forced, productTypeError, expected;
    } cases[] = {
        {0, true, 21, 2, false, false, true},  {0, true, 21, 3, false, false, false}, {0, true, 21, 3, true, false, true},
        {4, true, 33, 0, false, false, false}, {0, false, 0, 0, false, false, true},  {4, false, 33, 0, false, false, false},
        {4, true, 33, 0, false, true, true},   {4, true, 20, 9, false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, gbNeedsRegressionMode(c.level, c.versionRead, c.major, c.minor, c.forced, c.productTypeError))
            << c.level << " " << c.major << "." << c.minor;
}
