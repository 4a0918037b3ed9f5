// Writes a text file from a template with its variables expanded. In a vault folder the
// output is checked out and in, or added; a failure to write leaves the old output whole and undoes
// the command's own check-out, a failed check-in leaves the new output checked out, and a refused
// add or check-in fails the command. Writers of one output take turns.
#pragma once

#include "Cmd.h"
#include "ZemVault.h"

class VarHandler;

class CmdGenerateFile : public Cmd
{
public:
    explicit CmdGenerateFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

    // The run's counter goes into the output's file name; the counter then grows by one.
    static void mvInsertCounter(CString &sOutput, ActionData &run);
    // The name of the mutex that orders the writers of an output, one for every spelling of it (a
    // drive letter, a linked folder, a short name), before and after the output exists: its folder's
    // identity on disk and its long name upper-cased. The output file's own identity would not do,
    // as each writer moves a new file over it. Without a folder to know, its full path upper-cased.
    static CString moOutputLockName(const CString &sOutput);

private:
    static void mvShowFailure(ActionData &run, UINT nId, const wchar_t *pszFormat, const CString &sPath, HRESULT hr);
    static bool mbGetLatestVersion(ActionData &run, IZemFile *pFile, const CString &sPath);
    static bool mbCheckOut(ActionData &run, IZemFolder *pFolder, IZemFile *pFile, const CString &sPath);
    // False when the vault refused the file (the user is told); a file outside the vault's folders is
    // not added, which is no failure.
    static bool mbAddToVault(ActionData &run, const CString &sPath, bool &bAdded);
    static bool mbCheckIn(ActionData &run, const CString &sPath);
    static void mvUndoCheckOut(ActionData &run, const CString &sPath);
    bool mbWrite(ActionData &run, VarHandler &handler, const CString &sTemplate, const CString &sOutput);

    CString msOutputFile;
    CString msTemplate;
    CString msAssignTo;
    int miUseCounter = 0;
    int miAppend = 0;
};
