// A run of hand-made commands against a fresh stand-in vault: the run's vault, its current folder
// and current file are set, and every window the commands open is answered by the UI driver.
#pragma once

#include "RunFixture.h"
#include "VaultFixture.h"

class VaultCommandTest : public VaultTest
{
protected:
    void SetUp() override;

    // Selects the vault file (its id, name and folder) as the run's only, current file.
    void Select(const std::wstring &relative);
    // Runs the commands from their records on a new action of the fixture's run.
    void Run(std::initializer_list<Bytes> commands);
    // The operation names the vault logged since the last clear.
    std::vector<std::wstring> Calls();
    std::wstring Path(const std::wstring &relative) const { return mRoot + L"\\" + relative; }
    bool Exists(const std::wstring &path) const;

    RunFixture f;
};

// The command records of the file and vault commands.
Bytes CopyRec(const std::wstring &source, const std::wstring &newName);
Bytes MoveRec(const std::wstring &oldPath, const std::wstring &newPath);
Bytes MoveFolderRec(const std::wstring &oldFolder, const std::wstring &newFolder);
Bytes DeleteRec(const std::wstring &path, bool alsoFromVault);
Bytes CreateFolderRec(const std::wstring &path);
Bytes GetRec(const std::wstring &path, bool ifMissingOrOlder);
Bytes LockRec(const std::wstring &path);
Bytes UnlockRec(const std::wstring &path, const std::wstring &comment, bool overwriteLatest);
