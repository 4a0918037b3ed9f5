// The client as a new user meets it: folders that are not for a demo vault, names too long,
// vaults this computer lost, commands with a bad id, an add over a file that is in the way.
#include "ClientProcess.h"
#include "VaultFixture.h"
#include "VaultFolder.h"
#include <algorithm>

namespace {

// Gives the tests a folder and a vault name to work on. MakeDemo runs create-demo on that same
// pair and may be called more than once in a test, since its exit code and text depend on the
// state the folder is in by then.
class VaultClientWaysOut : public VaultFolderTest
{
protected:
    VaultClientWaysOut() : VaultFolderTest(L"ClientWays_") {}
    // The name goes onto the command line without quotes, so it arrives as one argument only while
    // it holds no space; the folder is quoted and may hold some.
    ClientRun MakeDemo() { return RunVaultClient(L"create-demo " + Quoted(mFolder) + L" " + mName); }
};

// The names of the files in a folder, sorted; none when it is missing.
std::vector<std::wstring> FileNames(const std::wstring &folder)
{
    // For a missing folder FindFirstFileW returns INVALID_HANDLE_VALUE, so the loop runs zero
    // times and there is no handle to close. The names are sorted because the search order depends
    // on the file system, and the callers compare whole lists.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    for (bool more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found))
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Lies under HKEY_CURRENT_USER. The closing backslash lets a vault's name be appended as it is to
// give that vault's key, whose Location value holds the folder.
constexpr wchar_t VaultsKeyPath[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Vaults\\";

} // namespace

TEST_F(VaultClientWaysOut, AFolderWithOtherFilesIsRefusedAndKept)
{
    CreateDirectoryW(mFolder.c_str(), nullptr);
    // The user's file lies one level down, so the folder itself holds nothing but a subfolder;
    // that alone must be enough for the refusal.
    CreateDirectoryW((mFolder + L"\\Parts").c_str(), nullptr);
    HANDLE file = CreateFileW((mFolder + L"\\Parts\\bracket.kdxprt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "mine", 4, &written, nullptr);
    CloseHandle(file);
    ClientRun refused = MakeDemo();
    EXPECT_EQ(1u, refused.exitCode);
    EXPECT_EQ(L"The folder " + mFolder + L" holds other files: a demo vault is made only in a new or empty folder.\n",
              refused.output);
    EXPECT_FALSE(HoldsVault(mFolder));
}

TEST_F(VaultClientWaysOut, ANameTooLongIsRefusedBeforeAnythingIsWritten)
{
    // 300 characters against a limit of 255.
    ClientRun refused = RunVaultClient(L"create-demo " + Quoted(mFolder) + L" " + std::wstring(300, L'n'));
    EXPECT_EQ(1u, refused.exitCode);
    EXPECT_EQ(L"A vault name has 1 to 255 characters and no backslash.\n", refused.output);
    EXPECT_FALSE(HoldsVault(mFolder));
    // The same folder still takes a vault, which shows that the refused call left nothing in it
    // that counts as other files.
    EXPECT_EQ(0u, MakeDemo().exitCode);
}

TEST_F(VaultClientWaysOut, AVaultThisComputerLostIsMadeKnownAgain)
{
    ASSERT_EQ(0u, MakeDemo().exitCode);
    // Takes away just this user's registry entry; the vault in the folder stays whole, which is
    // the state the next commands have to recognise.
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(VaultsKeyPath) + mName).c_str());
    ClientRun lost = RunVaultClient(L"checkout " + Quoted(mFolder) + L" " + Quoted(mFolder + L"\\Parts\\shaft.kdxprt"));
    EXPECT_EQ(1u, lost.exitCode);
    EXPECT_NE(std::wstring::npos, lost.output.find(L"Make it known on this computer with: vaultclient create-demo ")) << lost.output;
    // The same command that made the vault now registers it again, instead of refusing the folder
    // for the files it holds.
    ClientRun known = MakeDemo();
    EXPECT_EQ(0u, known.exitCode);
    EXPECT_EQ(L"The vault in " + mFolder + L" was not known on this computer: known again as \"" + mName + L"\"\n", known.output);
    EXPECT_EQ(0u, RunVaultClient(L"checkout " + Quoted(mFolder) + L" " + Quoted(mFolder + L"\\Parts\\shaft.kdxprt")).exitCode);
}

// The former vault's archive is set aside whole, never mixed with the new vault's.
TEST_F(VaultClientWaysOut, AVaultWhoseStateWasDeletedIsMadeAgain)
{
    ASSERT_EQ(0u, MakeDemo().exitCode);
    const std::wstring archive = mFolder + L"\\.zemvault\\archive";
    const std::vector<std::wstring> kept = FileNames(archive);
    // Without this check two empty lists would compare equal further down and prove nothing.
    ASSERT_FALSE(kept.empty());
    // With its state file gone the folder no longer counts as a vault, although the archive is
    // still there.
    ASSERT_TRUE(DeleteFileW((mFolder + L"\\.zemvault\\state.zem").c_str()));
    ClientRun gone = RunVaultClient(L"addins " + Quoted(mFolder));
    EXPECT_EQ(1u, gone.exitCode);
    EXPECT_NE(std::wstring::npos, gone.output.find(L"Make one with: vaultclient create-demo ")) << gone.output;
    ClientRun made = MakeDemo();
    EXPECT_EQ(0u, made.exitCode);
    EXPECT_EQ(L"Demo vault made in " + mFolder + L"\n", made.output);
    // The old archive is found whole under a new name, file for file.
    EXPECT_EQ(kept, FileNames(archive + L".former1"));
    // A new demo vault archives as many files as the first one did. Had the old files stayed in
    // the folder, the count could be higher.
    EXPECT_EQ(kept.size(), FileNames(archive).size());
}

TEST_F(VaultClientWaysOut, ACommandIdMustBeANumber)
{
    ASSERT_EQ(0u, MakeDemo().exitCode);
    // Letters, digits followed by letters, a sign, and numbers too large for an int: 2147483648 is
    // one past INT_MAX.
    for (const wchar_t *id : {L"abc", L"102abc", L"-1", L"", L"2147483648", L"12345678901"}) {
        ClientRun run = RunVaultClient(L"menu " + Quoted(mFolder) + L" \"" + id + L"\" " + Quoted(mFolder + L"\\Parts\\shaft.kdxprt"));
        EXPECT_EQ(1u, run.exitCode) << id;
        // Compares from the last "The command id" to the end, so output printed before it does not
        // matter. If the text is missing, rfind gives npos and substr throws, which fails the
        // test.
        EXPECT_EQ(L"The command id \"" + std::wstring(id) + L"\" is not a number.\n", run.output.substr(run.output.rfind(L"The command id"))) << id;
    }
    // The highest id there is has ten digits.
    ClientRun highest = RunVaultClient(L"menu " + Quoted(mFolder) + L" 2147483647 " + Quoted(mFolder + L"\\Parts\\shaft.kdxprt"));
    // INT_MAX passes the number check and fails one step later, in the search for an add-in, hence
    // the different message.
    EXPECT_EQ(1u, highest.exitCode);
    EXPECT_NE(std::wstring::npos, highest.output.find(L"No add-in registered menu command 2147483647\n")) << highest.output;
}

TEST_F(VaultClientWaysOut, AnAddDoesNotOverwriteALocalFileThatIsNotInTheVault)
{
    ASSERT_EQ(0u, MakeDemo().exitCode);
    std::wstring inTheWay = mFolder + L"\\Documents\\plan.txt";
    // The source folder stands beside the vault's folder, and its file has the same name as the
    // one in Documents, so the add would land on that path.
    CreateDirectoryW((mFolder + L"-src").c_str(), nullptr);
    std::wstring source = mFolder + L"-src\\plan.txt";
    for (const std::wstring &path : {inTheWay, source}) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // The two contents differ, so reading the file back tells which one survived.
        WriteFile(file, path == source ? "new" : "mine", path == source ? 3 : 4, &written, nullptr);
        CloseHandle(file);
    }
    ClientRun add = RunVaultClient(L"add " + Quoted(mFolder) + L" " + Quoted(source) + L" " + Quoted(mFolder + L"\\Documents"));
    // This folder is not inside the fixture's own, so the test removes it itself once the client
    // has run.
    RemoveTree(mFolder + L"-src");
    EXPECT_EQ(1u, add.exitCode);
    EXPECT_NE(std::wstring::npos, add.output.find(L"is not in the vault and would be overwritten by the add")) << add.output;
    HANDLE file = CreateFileW(inTheWay.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[8] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    EXPECT_EQ("mine", std::string(buffer, read));
}

// A vault is known by its folder, whatever path reaches it: another drive letter to the same folder
// is the vault made before, not one to make known again.
TEST_F(VaultClientWaysOut, AVaultIsKnownByAnyPathToItsFolder)
{
    ASSERT_EQ(S_OK, ZemCreateVault(mFolder.c_str(), mName.c_str()));
    const std::wstring other = ThroughDriveZ(mFolder);
    // Stops here if the other path does not reach the folder, as the checks below would then say
    // nothing about two paths to one vault.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(other.c_str())) << other;
    EXPECT_EQ(mName, KnownVaultName(other));
    std::wstring message;
    EXPECT_EQ(S_FALSE, CreateDemoVaultFolder(other, L"", message));
    EXPECT_EQ(L"The vault \"" + mName + L"\" is already in " + other + L": reopened as it is", message);
    wchar_t location[MAX_PATH] = {};
    // RegGetValueW takes and returns this size in bytes, not in characters.
    DWORD bytes = sizeof location;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, (std::wstring(VaultsKeyPath) + mName).c_str(), L"Location",
                                          RRF_RT_REG_SZ, nullptr, location, &bytes));
    // Reopening through the other drive leaves the registered path as it was first written.
    EXPECT_EQ(mFolder, location);
}
