/*
 * Checks one vault file out as a step of an action. mbEdit stores the path from the dialog,
 * Serialize carries it through the archive, and mbExecute expands it, looks the file up and calls
 * the vault. The lookup and the check-out share one result code, so that their failures end in the
 * same warning and a false result.
 */
#include "CmdLockFile.h"

#include <ZemErrorCodes.h>

#include "Action.h"
#include "ActionData.h"
#include "BenchmarkScenarioLoader.h"
#include "CheckOutHelpers.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

using ATL::CComBSTR;
using ATL::CComPtr;

CmdLockFile::CmdLockFile(Action *pOwner)
    : Cmd(pOwner, e_CmdLockFile, 103, L"Check out file")
{
}

void CmdLockFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    // The base fields come first and msPath follows; stored commands are read back in this same
    // order.
    gvSerializeFields(ar, msPath);
}

bool CmdLockFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sPath;
    if (!gbExpandPath(handler, run, msPath, sPath))
        return false;
    VaultFileRef ref;
    HRESULT hr = ref.mlLookUp(run.mpVault, sPath);
    // A file the user already holds here stays checked out: the check-out is skipped (code 0).
    bool bSkip = false;
    if (hr == S_OK && run.mbBeforeEvent) {
        bool bCheckedOut = false;
        if (!gbIsFileCheckedOut(run, ref.mpFolder, ref.mpFile, sPath, bCheckedOut, bSkip))
            return false;
        if (bSkip)
            run.mKeptCheckedOut.insert(ref.mlFileId);
        else if (bCheckedOut)
            hr = E_ZEM_FILE_IS_LOCKED;
    }
    // A lookup that finds no vault file answers 1; a check-out fails only with a negative code.
    if (hr == S_OK && !bSkip) {
        HRESULT hrCheckOut = ref.mpFile->CheckOutFile(ref.mlFolderId, reinterpret_cast<LONG_PTR>(run.mhParent), 0);
        if (FAILED(hrCheckOut))
            hr = hrCheckOut;
    }
    if (hr != S_OK) {
        gvShowCmdWarning(run, goVuskText(104, L"Error checking out file") + L"\n" +
                                  goDescribeFileFailure(run.mpVault, hr, sPath));
        return false;
    }
    // Also reached for a file whose check-out was skipped, so such a file is recorded and
    // refreshed like a newly checked-out one.
    gvRecordCheckOut(run, sPath);
    mpGetOwner()->mbRefreshNeeded = true;
    return true;
}

bool CmdLockFile::mbEdit(CWnd *pParent)
{
    CLockFileDlg dlg(msPath, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msPath = dlg.msPath;
    msText = msPath;
    return true;
}
