// Writes a text file from a template with its variables expanded. In a vault folder the
// output is checked out and in, or added; a failure to write leaves the old output whole and undoes
// the command's own check-out, a failed check-in leaves the new output checked out. Writers of one
// output take turns.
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
    // The name of the mutex that orders the writers of an output: its full path upper-cased, with
    // its separators made forward slashes.
    static CString moOutputLockName(const CString &sOutput);

private:
    static void mvShowFailure(ActionData &run, UINT nId, const wchar_t *pszFormat, const CString &sPath, HRESULT hr);
    static bool mbGetLatestVersion(ActionData &run, IZemFile *pFile, const CString &sPath);
    static bool mbCheckOut(ActionData &run, IZemFolder *pFolder, IZemFile *pFile, const CString &sPath);
    static bool mbAddToVault(ActionData &run, const CString &sPath);
    static bool mbCheckIn(ActionData &run, const CString &sPath);
    static void mvUndoCheckOut(ActionData &run, const CString &sPath);
    bool mbWrite(ActionData &run, VarHandler &handler, const CString &sTemplate, const CString &sOutput);

    CString msOutputFile;
    CString msTemplate;
    CString msAssignTo;
    int miUseCounter = 0;
    int miAppend = 0;
};
