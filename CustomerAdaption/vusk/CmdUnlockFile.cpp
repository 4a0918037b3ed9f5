/*
 * Checks one vault file in when its action runs. mbExecute expands the stored path and comment and
 * looks the path up in the vault; only an S_OK lookup reaches CheckInFile. mbEdit lets a dialog
 * change the stored fields, which Serialize writes and reads.
 */
#include "CmdUnlockFile.h"

#include "Action.h"
#include "ActionData.h"
#include "BenchmarkScenarioLoader.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

using ATL::CComBSTR;
using ATL::CComPtr;

CmdUnlockFile::CmdUnlockFile(Action *pOwner) : Cmd(pOwner, e_CmdUnlockFile, 106, L"Check in file")
{
}

void CmdUnlockFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, msComment);
    // The version must be set before loading to count: at 1600, for example, the flag is not read
    // and keeps its value.
    if (ar.IsStoring() || miFormatVersion >= 1700)
        gvSerializeField(ar, mbOverwriteLatest);
}

bool CmdUnlockFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sPath;
    if (!gbExpandPath(handler, run, msPath, sPath))
        return false;
    CString sComment = handler.moExpandVariables(msComment, false);
    VaultFileRef ref;
    HRESULT hr = ref.mlLookUp(run.mpVault, sPath);
    // The erase both asks and clears: an id found there is dropped, and the command ends as done
    // without a check-in.
    if (hr == S_OK && run.mbBeforeEvent && run.mKeptCheckedOut.erase(ref.mlFileId)) {
        mpGetOwner()->mbRefreshNeeded = true;
        return true;
    }
    if (hr == S_OK) {
        const long lFlags = mbOverwriteLatest ? 104 : 40;
        ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder();
        if (pRecorder)
            pRecorder->BeginFileSet(BenchmarkScenarioLoader::moPaths(sPath), lFlags, 0);
        hr = ref.mpFile->CheckInFile(reinterpret_cast<LONG_PTR>(run.mhParent), CComBSTR(sComment), lFlags, 0);
        if (pRecorder)
            pRecorder->EndFileSet();
        if (hr >= 0) {
            mpGetOwner()->mbRefreshNeeded = true;
            return true;
        }
    }
    // A lookup's S_FALSE and a failed check-in both end here and still return true, unlike a path
    // that did not expand.
    gvShowCmdWarning(run, goVuskText(107, L"Error checking in file") + L"\n" + goDescribeFileFailure(run.mpVault, hr, sPath));
    return true;
}

bool CmdUnlockFile::mbEdit(CWnd *pParent)
{
    CUnlockFileDlg dlg(msPath, msComment, mpGetOwner(), mpGetVault(), mbOverwriteLatest ? 1 : 0, pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msPath = dlg.msPath;
    msComment = dlg.msComment;
    mbOverwriteLatest = dlg.miOverwriteLatest != 0;
    msText = msPath;
    return true;
}
