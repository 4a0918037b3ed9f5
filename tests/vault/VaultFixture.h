// A fresh vault for each test: ZemVault.dll registered as a client registers it, a new vault
// folder under the temp folder, and a vault object logged in to it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <atlbase.h>
#include <functional>
#include <string>
#include <vector>
#include "ZemVault.h"
#include "ZemVaultApi.h"

class VaultTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The folder this test's vault is made in, given a fresh path in the temp folder.
    virtual std::wstring VaultFolder(const std::wstring &fresh) { return fresh; }
    // A new vault object logged in to this test's vault.
    CComPtr<IZemVaultEx> Login();
    // Writes a local file (parent folders created) and returns its path.
    std::wstring WriteLocal(const std::wstring &relative, const std::string &contents);
    std::string ReadLocal(const std::wstring &path);
    // Adds a local file below the root to the vault folder of its path, checked in.
    CComPtr<IZemFile> AddFile(const std::wstring &relative, const std::string &contents, bool checkIn = true);
    CComPtr<IZemFolder> Folder(const std::wstring &relative);
    // Whether a look-up by path finds a file below the root.
    bool Found(const std::wstring &relative);
    long FolderIdOf(const std::wstring &relative);
    // Gives the version of a checked-out file these configuration names.
    void SetConfigurations(long fileId, const std::vector<const wchar_t *> &names);
    // Makes a checked-out file reference the others (file and folder ids), as the vault's batch
    // reference adder does.
    void AddReferences(long fileId, const std::vector<VaultIdPairRecord> &references);
    // Starts a vault_contender client on this test's vault (see VaultContender.cpp).
    PROCESS_INFORMATION StartContender(const std::wstring &dictionary, int rounds, const wchar_t *tag,
                                       const std::wstring &startEvent, bool churn = false);
    // Starts a vault_contender client with these arguments after its name.
    PROCESS_INFORMATION StartContender(const std::wstring &arguments);
    // Waits for a contender's end and returns its exit code.
    static DWORD Finish(PROCESS_INFORMATION &process);
    // The description of the thread's error information.
    static std::wstring ErrorDescription();

    std::wstring mRoot;
    std::wstring mName;
    CComPtr<IZemVaultEx> mVault;
    CComPtr<IZemVaultAdmin> mAdmin;
    CComPtr<IZemVaultTesting> mTesting;
};

// Runs an action once ZemVault.dll in this process next reaches a seam between a look and an open:
// point, a VaultRules::Between (VaultRules::BeforeNext there).
void BeforeNextInTheVault(long point, std::function<void()> action);

// Frees the texts of a version record.
void ClearVersionData(VersionDataRecord &data);

// Removes a folder tree (read-only files included).
void RemoveTree(const std::wstring &path);
// Copies a folder tree to a new folder in an existing one.
void CopyTree(const std::wstring &from, const std::wstring &to);

// The same folder or file through Wine's drive Z:, which maps the Unix root, rather than through C:.
std::wstring ThroughDriveZ(const std::wstring &path);
// Writes a file in a folder by its exact name from outside Wine, as a Unix program would: on a disk
// that tells letter case it may stand beside a name that differs in case only, which Wine itself
// would take for that one. False when Wine offers no way out.
bool WriteFromOutsideWine(const std::wstring &folder, const std::string &name, const std::string &contents);

// Makes a link at a path (its name plain letters) to a folder from outside Wine, as a Unix program
// would; Wine shows it as a link. False when Wine offers no way out.
bool LinkFromOutsideWine(const std::wstring &link, const std::wstring &target);

// Removes a link, a file or a folder tree from outside Wine, links never followed: Wine cannot
// remove a link to a folder.
bool RemoveFromOutsideWine(const std::wstring &link);

// Swaps a folder and a link (its name plain letters) to and fro from outside Wine, as a second
// program would, atomically each time, until a file named "stop" appears beside them; the count of
// swaps goes then into a file "swapped" there. False when Wine offers no way out.
bool SwapFromOutsideWine(const std::wstring &folder, const std::wstring &link);

// A drive letter mapped to a folder for as long as it lives, as Wine maps its own; an empty letter
// when none was free or Wine offers no way to map one. Made and gone once the process sees the
// folder's serial change. The folder goes only after the letter: Wine would take a new folder that
// reuses its file index for the letter's root until it looks at its drives again.
class MappedDrive
{
public:
    explicit MappedDrive(const std::wstring &folder);
    // A device's name ("com9") made to lead to the folder instead, as Wine maps its devices.
    MappedDrive(const std::wstring &folder, const char *device);
    // A share "\\server\share" made to lead to the folder, as Wine maps the shares it is given;
    // Letter() is then the share's path.
    MappedDrive(const std::wstring &folder, const char *server, const char *share);
    ~MappedDrive();
    MappedDrive(const MappedDrive &) = delete;
    MappedDrive &operator=(const MappedDrive &) = delete;
    const std::wstring &Letter() const { return mLetter; }

private:
    std::wstring mLetter;
    std::string mLink;
    std::wstring mFolder;  // a drive letter's
    DWORD mSerial = 0;     // the folder's before the letter was mapped
};
