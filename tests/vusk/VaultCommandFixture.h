// A run of hand-made commands against a fresh stand-in vault: the run's vault, its current folder
// and current file are set, and every window the commands open is answered by the UI driver.
#pragma once

#include <map>

#include "RunFixture.h"
#include "VaultFixture.h"

class VaultCommandTest : public VaultTest
{
protected:
    void SetUp() override;

    // Selects the vault file (its id, name and folder) as the run's only, current file.
    void Select(const std::wstring &relative);
    // The same after clearing an earlier selection.
    void SelectOnly(const std::wstring &relative);
    // Text card variables that may be written without a check-out.
    void CreateCardVariables(std::initializer_list<const wchar_t *> names);
    // Writes a card value of a vault file in every configuration, through the vault's updater.
    void SetCard(const std::wstring &relative, const std::wstring &variable, const std::wstring &value);
    // A card value of a vault file as the vault's reader gives it.
    CComVariant CardValue(const std::wstring &relative, const wchar_t *variable, const wchar_t *config = L"@");
    // Runs the commands from their records on a new action of the fixture's run.
    void Run(std::initializer_list<Bytes> commands);
    // The operation names the vault logged since the last clear.
    std::vector<std::wstring> Calls();
    std::wstring Path(const std::wstring &relative) const { return mRoot + L"\\" + relative; }
    bool Exists(const std::wstring &path) const;

    RunFixture f;
    std::map<std::wstring, long> mCardVariableIds;
};

// A run of shell commands whose lines start the recording program: it writes what it received to
// mArgs, and a value that ran a command writes mPwn. The test's folder is the current one (for the
// files a line names, and for the bare names the shell finds there) until the test ends.
class RecordingShellTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        mArgs = mRoot + L"\\args.txt";
        mPwn = mRoot + L"\\pwn.txt";
        SetEnvironmentVariableW(L"VUSK_ARGS_OUT", mArgs.c_str());
        GetCurrentDirectoryW(MAX_PATH, mPrevious);
        SetCurrentDirectoryW(mRoot.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(mPrevious);
        SetEnvironmentVariableW(L"VUSK_ARGS_OUT", nullptr);
        VaultCommandTest::TearDown();
    }

    std::wstring mArgs, mPwn;

private:
    wchar_t mPrevious[MAX_PATH] = L"";
};

// Every file and folder below a folder (a folder's name ends in a backslash), with the files'
// contents.
void ListTree(const std::wstring &folder, std::map<std::wstring, std::string> &tree);

// The command records of the file and vault commands.
Bytes CopyRec(const std::wstring &source, const std::wstring &newName);
Bytes MoveRec(const std::wstring &oldPath, const std::wstring &newPath);
Bytes MoveFolderRec(const std::wstring &oldFolder, const std::wstring &newFolder);
Bytes DeleteRec(const std::wstring &path, bool alsoFromVault);
Bytes CreateFolderRec(const std::wstring &path);
Bytes GetRec(const std::wstring &path, bool ifMissingOrOlder);
Bytes LockRec(const std::wstring &path);
Bytes UnlockRec(const std::wstring &path, const std::wstring &comment, bool overwriteLatest);
Bytes CardRec(int kind, const std::wstring &file, const std::wstring &folder, const std::wstring &value,
              const std::wstring &variable, int type, std::initializer_list<std::wstring> configs = {});
Bytes GenerateRec(const std::wstring &output, const std::wstring &templ, const std::wstring &assignTo, bool counter,
                  bool append);
