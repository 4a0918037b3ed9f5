/*
 * Checks how SettingsLight turns registry values into folders, a language and opened vault keys.
 * The fixture clears the product key around each test through ProductKeySandbox, and its helpers
 * plant values or read them back in the machine's 64-bit and 32-bit views and in the user's
 * branch. A SettingsLight remembers the folders it has found, so tests that change a value between
 * cases build a new one. Some tests also reach beyond the product key, to key permissions,
 * temporary files, shell folders and the environment.
 */
#include "ProductKeySandbox.h"

#include <SettingsLight.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

namespace {

const REGSAM view64 = KEY_WOW64_64KEY;
const REGSAM view32 = KEY_WOW64_32KEY;

class SettingsLightTest : public testing::Test {
protected:
    // Clearing beforehand as well keeps values left by an interrupted run out of the test.
    void SetUp() override { ProductKeySandbox::mvClear(); }
    void TearDown() override { ProductKeySandbox::mvClear(); }

    // Plants in the 64-bit view unless told otherwise; tests about the 32-bit view name it.
    static void machine(const wchar_t *name, const wchar_t *value, REGSAM view = view64)
    {
        ProductKeySandbox::mvSetString(HKEY_LOCAL_MACHINE, view, L"", name, value);
    }
    static void userLanguage(const wchar_t *value)
    {
        ProductKeySandbox::mvSetString(HKEY_CURRENT_USER, 0, L"Vaults\\_-Global\\Settings", L"0", value);
    }
    // A value that doesn't exist comes back as the text "<absent>", which the language tests
    // compare with.
    static std::wstring machineValue(const wchar_t *name, REGSAM view = view64)
    {
        return ProductKeySandbox::msGetString(HKEY_LOCAL_MACHINE, view, L"", name);
    }
    static std::wstring userValue(const wchar_t *subkey, const wchar_t *name)
    {
        return ProductKeySandbox::msGetString(HKEY_CURRENT_USER, 0, subkey, name);
    }
};

TEST_F(SettingsLightTest, WithoutClientFoldersAreEmptyOrBuiltOnNothing)
{
    SettingsLight settings;
    // Without a Location these kinds give an empty string, and so does -1: an unknown kind is
    // answered rather than reported.
    for (int kind : {0, 1, 2, 5, 7, 16, 17, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_STREQ(L"", settings.moGetPath(kind));
    }
    // With no folder to build on, only the fixed relative part is left, and GB stands in for the
    // language that isn't set.
    EXPECT_STREQ(L"LanFiles\\", settings.moGetPath(e_stringFileFolder));
    EXPECT_STREQ(L"Lang\\GB\\", settings.moGetPath(e_languageFolder));
    EXPECT_STREQ(L"GB", settings.moGetLanguage());
}

TEST_F(SettingsLightTest, LocationEndsWithOneBackslash)
{
    // Both spellings must give the same result, so callers can append a file name without looking
    // at the end of the path. Kinds 0, 2, 5 and 7 all lead to Location when nothing else is set.
    for (const wchar_t *location : {L"C:\\Client", L"C:\\Client\\"}) {
        machine(L"Location", location);
        SettingsLight settings;
        for (int kind : {0, 2, 5, 7}) {
            SCOPED_TRACE(kind);
            EXPECT_STREQ(L"C:\\Client\\", settings.moGetPath(kind));
        }
    }
}

TEST_F(SettingsLightTest, EachRegistryViewHasItsOwnInstallationFolder)
{
    machine(L"Location", L"C:\\Client64", view64);
    machine(L"Location", L"C:\\Client32", view32);
    SettingsLight settings;
    EXPECT_STREQ(L"C:\\Client64\\", settings.moGetPath(e_installationFolder64));
    EXPECT_STREQ(L"C:\\Client32\\", settings.moGetPath(e_installationFolder32));
    // With both views filled, the general kind takes the 64-bit folder.
    EXPECT_STREQ(L"C:\\Client64\\", settings.moGetPath(e_installationFolder));
}

TEST_F(SettingsLightTest, FoldersFallBackOnTheInstallationAndSharedFolders)
{
    machine(L"Location", L"C:\\Client");
    machine(L"SharedLocation", L"C:\\Shared");
    SettingsLight settings;
    const struct {
        int kind;
        const wchar_t *path;
    } cases[] = {
        {e_sharedFolder, L"C:\\Shared\\"},
        {e_stringFileFolder, L"C:\\Shared\\LanFiles\\"},
        {e_fileFormatFilterFolder, L"C:\\Shared\\FileFormats\\InsoBin\\"},
        {e_languageFolder, L"C:\\Client\\Lang\\GB\\"},
        {e_defaultDataFolder, L"C:\\Client\\Default Data\\"},
        {e_defaultCardFolder, L"C:\\Client\\Default Cards\\"},
        {e_stringFileParentFolder, L"C:\\Shared\\"},
        {e_defaultConfigurationsFolder, L"C:\\Client\\Default Configurations\\"},
        {e_vaultConfigurationsFile, L"C:\\Client\\Default Configurations\\Hoardset.ini"},
        {e_helpWebAddressTemplate, L"https://help.kadrix.com/%s/%s/EnterpriseVORN/%s/%s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(c.path, settings.moGetPath(c.kind));
    }
}

TEST_F(SettingsLightTest, FolderValuesOverrideTheFallbacks)
{
    machine(L"Location", L"C:\\Client");
    const struct {
        const wchar_t *value;
        int kind;
        const wchar_t *path;
    } cases[] = {
        {L"LanFileDir", e_stringFileFolder, L"D:\\Texts\\Lan\\"},
        {L"InsoBinDir", e_fileFormatFilterFolder, L"D:\\Texts\\Lan\\"},
        {L"LangDir", e_languageFolder, L"D:\\Texts\\Lan\\GB\\"},
        {L"DefaultDataDir", e_defaultDataFolder, L"D:\\Texts\\Lan\\"},
        {L"DefaultCardDir", e_defaultCardFolder, L"D:\\Texts\\Lan\\"},
        {L"DefConfigDir", e_defaultConfigurationsFolder, L"D:\\Texts\\Lan\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Values from earlier cases stay in place, which does no harm because each kind here
        // follows its own value.
        machine(c.value, L"D:\\Texts\\Lan");
        SettingsLight settings;
        EXPECT_STREQ(c.path, settings.moGetPath(c.kind));
    }
    SettingsLight settings;
    // LanFileDir is still D:\Texts\Lan from the first case, so the parent is that path without its
    // last part.
    EXPECT_STREQ(L"D:\\Texts\\", settings.moGetPath(e_stringFileParentFolder));
}

TEST_F(SettingsLightTest, ReadFoldersAreCachedAndEmptyOnesReadAgain)
{
    SettingsLight settings;
    // An empty answer isn't remembered, so an installation that appears later is found by the same
    // object.
    EXPECT_STREQ(L"", settings.moGetPath(e_installationFolder));
    machine(L"Location", L"C:\\First");
    EXPECT_STREQ(L"C:\\First\\", settings.moGetPath(e_installationFolder));
    machine(L"Location", L"C:\\Second");
    // Once found, the folder is kept for the life of the object; the second location would need a
    // new SettingsLight.
    EXPECT_STREQ(L"C:\\First\\", settings.moGetPath(e_installationFolder));
}

struct LanguageCase {
    const char *what;
    const wchar_t *user;    // value "0" of Vaults\_-Global\Settings, null: absent
    const wchar_t *machine; // DefaultLanguage, null: absent
    const wchar_t *language;
    // Null stands for a case in which nothing may be written.
    const wchar_t *writtenBack; // what the three places hold afterwards ("<absent>": not written)
};

TEST_F(SettingsLightTest, LanguageComesFromTheUserThenTheMachine)
{
    // The user's value wins unless it is S, in either case, which passes the choice on to the
    // machine. There S leads to GB. With user "s" and machine DE the result is DE, and it is
    // written to all three places. A language that came from the user, or the GB used when the
    // machine has no value, is written nowhere.
    const LanguageCase cases[] = {
        {"user FR", L"FR", L"DE", L"FR", nullptr},
        {"user S, no machine", L"S", nullptr, L"GB", nullptr},
        {"user s, machine DE", L"s", L"DE", L"DE", L"DE"},
        {"no user, machine S", nullptr, L"S", L"GB", L"GB"},
        {"no user, machine IT", nullptr, L"IT", L"IT", L"IT"},
        {"nothing", nullptr, nullptr, L"GB", nullptr},
    };
    for (const LanguageCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases write languages back, and these would otherwise decide the next case.
        ProductKeySandbox::mvClear();
        if (c.user)
            userLanguage(c.user);
        if (c.machine)
            machine(L"DefaultLanguage", c.machine);
        SettingsLight settings;
        EXPECT_STREQ(c.language, settings.moGetLanguage());
        if (!c.writtenBack) {
            // Comparing a pointer with a std::wstring compares the texts. The machine must still
            // hold exactly what was planted, or nothing.
            EXPECT_EQ(c.machine ? c.machine : L"<absent>", machineValue(L"DefaultLanguage"));
            EXPECT_EQ(L"<absent>", userValue(L"", L"Language"));
            continue;
        }
        EXPECT_EQ(c.writtenBack, userValue(L"Vaults\\_-Global\\Settings", L"0"));
        EXPECT_EQ(c.writtenBack, userValue(L"", L"Language"));
        EXPECT_EQ(c.writtenBack, machineValue(L"DefaultLanguage"));
    }
}

TEST_F(SettingsLightTest, LanguageIsWrittenToTheThirtyTwoBitViewOnlyWhereItIsSet)
{
    machine(L"DefaultLanguage", L"IT");
    // This value makes the 32-bit key exist, so the missing language below can't be put down to a
    // missing key.
    machine(L"Location", L"C:\\Client32", view32);
    EXPECT_STREQ(L"IT", SettingsLight().moGetLanguage());
    EXPECT_EQ(L"<absent>", machineValue(L"DefaultLanguage", view32));

    ProductKeySandbox::mvClear();
    machine(L"DefaultLanguage", L"IT");
    // A language already present in the 32-bit view is brought into line: SE becomes IT.
    machine(L"DefaultLanguage", L"SE", view32);
    EXPECT_STREQ(L"IT", SettingsLight().moGetLanguage());
    EXPECT_EQ(L"IT", machineValue(L"DefaultLanguage", view32));
}

// A standard user may read the machine key but not write it: the configured language still
// counts.
TEST_F(SettingsLightTest, LanguageIsReadFromAMachineKeyThatRefusesWriting)
{
    machine(L"DefaultLanguage", L"NL");
    HKEY key;
    // Only the rights needed to replace the key's permissions are asked for.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, gszProductKey, 0, READ_CONTROL | WRITE_DAC, &key));
    // Everyone may read; nobody may write.
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    // Ample for one entry: 8 bytes of ACL header, 8 of entry header and mask, and 12 for the SID
    // make 28. The descriptor merely points to this buffer, so it must stay alive until the
    // permissions are set.
    BYTE aclBuffer[256];
    PACL acl = reinterpret_cast<PACL>(aclBuffer);
    InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    // What isn't granted is refused, so leaving out the write rights is enough. WRITE_DAC must
    // stay, or the test couldn't open the key at its end to lift the restriction.
    AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | WRITE_DAC | DELETE, everyone);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd));
    RegCloseKey(key);
    // The entry holds its own copy of the SID, so this one can go.
    FreeSid(everyone);

    // Access is checked when a key is opened, so a fresh attempt shows whether the restriction
    // works. If writing were still possible, the rest of the test would prove nothing.
    HKEY writable = nullptr;
    LONG refused = RegOpenKeyExW(HKEY_LOCAL_MACHINE, gszProductKey, 0, KEY_READ | KEY_WRITE, &writable);
    // Closed before the assertion, which leaves the test at once when it fails.
    if (writable)
        RegCloseKey(writable);
    ASSERT_EQ(ERROR_ACCESS_DENIED, refused);

    SettingsLight settings;
    EXPECT_STREQ(L"NL", settings.moGetLanguage());
    // The machine key can't be written, yet the user's copy of the language still is.
    EXPECT_EQ(L"NL", userValue(L"", L"Language"));

    // A null DACL lets the sandbox remove the key again.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, gszProductKey, 0, WRITE_DAC, &key));
    // A null ACL grants everyone full access, whereas an ACL without entries would refuse
    // everyone.
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd));
    RegCloseKey(key);
}

TEST_F(SettingsLightTest, HelpFileFallsBackOnTheEnglishOne)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so none is added here.
    std::wstring lang = std::wstring(temp) + L"HarnockHelpTest";
    CreateDirectoryW(lang.c_str(), nullptr);
    CreateDirectoryW((lang + L"\\GB").c_str(), nullptr);
    CreateDirectoryW((lang + L"\\FR").c_str(), nullptr);
    std::wstring english = lang + L"\\GB\\Ambrey.chm";
    // An empty file is enough, since only its existence matters.
    CloseHandle(CreateFileW(english.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    machine(L"LangDir", lang.c_str());
    userLanguage(L"FR");

    SettingsLight settings;
    // The user's language is FR, but only GB has a help file.
    EXPECT_EQ(english, std::wstring(settings.moGetPath(e_helpFile)));
    DeleteFileW(english.c_str());
    // With neither file present the path in the user's own language is given, so a returned path
    // doesn't promise that the file exists. The same object now gives another answer than before,
    // which shows that the help file is looked up anew on each call.
    EXPECT_EQ(lang + L"\\FR\\Ambrey.chm", std::wstring(settings.moGetPath(e_helpFile)));
    std::wstring french = lang + L"\\FR\\Ambrey.chm";
    CloseHandle(CreateFileW(french.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ(french, std::wstring(settings.moGetPath(e_helpFile)));
    DeleteFileW(french.c_str());
    // Only empty directories can be removed, so the files go first and the parent last.
    RemoveDirectoryW((lang + L"\\GB").c_str());
    RemoveDirectoryW((lang + L"\\FR").c_str());
    RemoveDirectoryW(lang.c_str());
}

TEST_F(SettingsLightTest, UserDataFolderIsCreatedBelowLocalApplicationData)
{
    wchar_t local[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, TRUE));
    std::wstring expected = std::wstring(local) + L"\\KADRIX\\KADRIX VORN\\";
    // This removes the folder only if it is empty, so data already kept there stays untouched.
    RemoveDirectoryW(expected.c_str());
    SettingsLight settings;
    EXPECT_EQ(expected, std::wstring(settings.moGetPath(e_userDataFolder)));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(expected.c_str()));
}

// Points a shell folder of the user somewhere that cannot be made, for the test's duration.
class ShellFolderOverride {
public:
    // Saves the old value with its type and size before overwriting it, so that the destructor can
    // put back exactly what was there.
    ShellFolderOverride(const wchar_t *name, const wchar_t *path) : m_name(name)
    {
        // A fatal assertion can't be used in a constructor, hence EXPECT_EQ.
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, userShellFolders, 0, KEY_ALL_ACCESS, &m_key));
        DWORD size = sizeof(m_old);
        m_hadOld = RegQueryValueExW(m_key, name, nullptr, &m_oldType, reinterpret_cast<BYTE *>(m_old), &size) ==
            ERROR_SUCCESS;
        m_oldSize = size;
        // The size is in bytes and includes the terminator.
        RegSetValueExW(m_key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(path),
            static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t)));
    }
    ~ShellFolderOverride()
    {
        // A value that didn't exist before is deleted again, since an empty one left behind would
        // not be the same as none.
        if (m_hadOld)
            RegSetValueExW(m_key, m_name, 0, m_oldType, reinterpret_cast<const BYTE *>(m_old), m_oldSize);
        else
            RegDeleteValueW(m_key, m_name);
        RegCloseKey(m_key);
    }

private:
    static constexpr const wchar_t *userShellFolders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const wchar_t *m_name;
    HKEY m_key = nullptr;
    bool m_hadOld = false;
    DWORD m_oldType = 0, m_oldSize = 0;
    wchar_t m_old[MAX_PATH] = {};
};

// Without any base folder nothing is made, least of all below the current drive's root.
TEST_F(SettingsLightTest, UserDataFolderIsEmptyWithoutABaseFolder)
{
    // Both overrides rely on there being no drive Q:, so that the shell can neither find nor
    // create the folders.
    ShellFolderOverride local(L"Local AppData", L"Q:\\NoSuchDrive\\Local");
    ShellFolderOverride roaming(L"AppData", L"Q:\\NoSuchDrive\\Roaming");
    wchar_t appData[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    // APPDATA could still supply a base folder, so it is removed as well. It is saved first and
    // restored at the end, because the environment is shared with later tests in this process.
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    wchar_t probe[MAX_PATH];
    // Confirms that the shell really has no folder to offer; otherwise the empty path below would
    // prove nothing.
    ASSERT_FALSE(SHGetSpecialFolderPathW(nullptr, probe, CSIDL_LOCAL_APPDATA, TRUE));

    SettingsLight settings;
    EXPECT_STREQ(L"", settings.moGetPath(e_userDataFolder));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"\\KADRIX"));
    SetEnvironmentVariableW(L"APPDATA", appData);
}

struct VaultKeyCase {
    const char *what;
    bool inDatabases, inVaults;         // the vault's key exists there
    bool valueInDatabases, valueInVaults; // with the value "DateFmt"
    // The case names call the lowest hexadecimal digit the mode: 0x104 is mode 4 and 0x302 is mode
    // 2.
    DWORD flags;
    const wchar_t *valueName;
    bool ok;
    const wchar_t *branch; // whose key the caller's Registry holds: "Databases", "Vaults" or null
};

TEST_F(SettingsLightTest, OpenVaultKeyTriesTheBranchesOfTheMode)
{
    // Mode 1 looks only in Databases and mode 2 only in Vaults. Mode 4 reaches Vaults when
    // Databases lacks the key or the wanted value. Mode 8 takes Vaults when both have the key, but
    // turns to Databases if only that one has the value. Mode 3 is no combination of 1 and 2: it
    // is refused like mode 0, even though both keys exist.
    const VaultKeyCase cases[] = {
        {"mode 4, only Vaults", false, true, false, false, 0x104, nullptr, true, L"Vaults"},
        {"mode 1, only Vaults", false, true, false, false, 0x101, nullptr, false, nullptr},
        {"mode 1, Databases", true, true, false, false, 0x101, nullptr, true, L"Databases"},
        {"mode 2, Vaults", true, true, false, false, 0x102, nullptr, true, L"Vaults"},
        {"mode 8, both", true, true, false, false, 0x108, nullptr, true, L"Vaults"},
        {"mode 4, value only in Vaults", true, true, false, true, 0x104, L"DateFmt", true, L"Vaults"},
        {"mode 8, value only in Databases", true, true, true, false, 0x108, L"DateFmt", true, L"Databases"},
        {"mode 2, value missing", true, true, true, false, 0x302, L"DateFmt", false, L"Vaults"},
        {"mode 3", true, true, false, false, 0x103, nullptr, false, nullptr},
        {"mode 0", true, true, false, false, 0x100, nullptr, false, nullptr},
    };
    for (const VaultKeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        ProductKeySandbox::mvClear();
        machine(L"Location", L"C:\\Client");
        // Each key carries the name of its own branch, so the test can tell which one was opened.
        if (c.inDatabases)
            ProductKeySandbox::mvSetString(HKEY_LOCAL_MACHINE, view64, L"Databases\\Main", L"Branch", L"Databases");
        if (c.valueInDatabases)
            ProductKeySandbox::mvSetString(HKEY_LOCAL_MACHINE, view64, L"Databases\\Main", L"DateFmt", L"103");
        if (c.inVaults)
            ProductKeySandbox::mvSetString(HKEY_CURRENT_USER, 0, L"Vaults\\Main", L"Branch", L"Vaults");
        if (c.valueInVaults)
            ProductKeySandbox::mvSetString(HKEY_CURRENT_USER, 0, L"Vaults\\Main", L"DateFmt", L"103");

        SettingsLight settings;
        // A new Registry for each case, so a key left from the previous one can't pass for a
        // result.
        Registry key;
        EXPECT_EQ(c.ok, settings.mbOpenVaultKey(L"Main", key, c.valueName, FALSE, c.flags));
        CString branch;
        // Failure doesn't always mean that no key is held: in "mode 2, value missing" the call
        // returns false while the caller's Registry holds the Vaults key.
        if (c.branch) {
            EXPECT_TRUE(key.mbQueryString(L"Branch", branch));
            EXPECT_STREQ(c.branch, branch);
        } else {
            EXPECT_EQ(nullptr, key.mhGetKey());
        }
    }
}

TEST_F(SettingsLightTest, OpenVaultKeyRefusesAnEmptyName)
{
    machine(L"Location", L"C:\\Client");
    ProductKeySandbox::mvSetString(HKEY_CURRENT_USER, 0, L"Vaults\\Main", L"Branch", L"Vaults");
    SettingsLight settings;
    Registry key;
    // The same mode opens Main in the table test above, so the refusal here is due to the name
    // alone, whether empty or null.
    EXPECT_FALSE(settings.mbOpenVaultKey(L"", key, nullptr, FALSE, 0x102));
    EXPECT_FALSE(settings.mbOpenVaultKey(nullptr, key, nullptr, FALSE, 0x102));
}

TEST_F(SettingsLightTest, OpenVaultKeyCreatesTheUsersKeyAndReadsTheThirtyTwoBitDatabases)
{
    machine(L"Location", L"C:\\Client");
    machine(L"Location", L"C:\\Client32", view32);
    ProductKeySandbox::mvSetString(HKEY_LOCAL_MACHINE, view32, L"Databases\\Main", L"Branch", L"Databases32");
    SettingsLight settings;
    Registry key;
    // The key exists only in the 32-bit view. Flags 0x501 find it there, while 0x101 below finds
    // nothing, although the mode digit is 1 in both.
    ASSERT_TRUE(settings.mbOpenVaultKey(L"Main", key, nullptr, FALSE, 0x501));
    CString branch;
    EXPECT_TRUE(key.mbQueryString(L"Branch", branch));
    EXPECT_STREQ(L"Databases32", branch);
    EXPECT_FALSE(settings.mbOpenVaultKey(L"Main", key, nullptr, FALSE, 0x101));

    // TRUE asks for a missing key to be created. Nothing was planted under New, so success means
    // the call made it.
    ASSERT_TRUE(settings.mbOpenVaultKey(L"New", key, nullptr, TRUE, 0x302));
    EXPECT_TRUE(key.mbSetString(L"DateFmt", L"103"));
    // Read back by a separate path, which shows that the new key could be written and lies in the
    // user's branch.
    EXPECT_EQ(L"103", userValue(L"Vaults\\New", L"DateFmt"));
}

} // namespace
