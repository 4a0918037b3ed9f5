/*
 * Moves a file, renames it, or does both, on disk or inside the vault. mbExecute expands the two
 * paths, fills the missing parts of the new path from the old one, and stops early when nothing
 * would change. Whether the two folders are known to the vault then picks the way: one MoveFileW
 * call when neither is, a vault rename followed by a vault move when both are, and a warning when
 * just one is. mbEdit and Serialize supply the two stored paths.
 */
#include "CmdMoveFile.h"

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
using ATL::CComQIPtr;

CmdMoveFile::CmdMoveFile(Action *pOwner)
    : Cmd(pOwner, e_CmdMoveFile, 98, L"Move file")
{
}

void CmdMoveFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msOldPath, msNewPath);
}

bool CmdMoveFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sOldPath, sNewPath;
    if (!gbExpandPath(handler, run, msOldPath, sOldPath) || !gbExpandPath(handler, run, msNewPath, sNewPath))
        return false;
    CString sOldName = goAfterLastBackslash(sOldPath), sNewName = goAfterLastBackslash(sNewPath);
    CString sOldFolder = sOldPath.Left(sOldPath.ReverseFind(L'\\') + 1);
    CString sNewFolder = sNewPath.Left(sNewPath.ReverseFind(L'\\') + 1);
    // Without a readable current folder a bare name stays as it is, as a copy keeps it.
    CString sCurrentFolder = sOldFolder.IsEmpty() ? goCurrentFolderPath(run) : CString();
    if (!sCurrentFolder.IsEmpty()) {
        sOldFolder = sCurrentFolder + L"\\";
        sOldPath = sOldFolder + sOldName;
    }
    bool bSameFolder = true, bSameName = true;
    if (sNewFolder.IsEmpty()) {
        sNewFolder = sOldFolder;
        sNewPath = sOldFolder + sNewName;
    } else
        bSameFolder = sOldFolder.CompareNoCase(sNewFolder) == 0;
    if (sNewName.IsEmpty()) {
        sNewName = sOldName;
        sNewPath = sNewFolder + sOldName;
    } else
        bSameName = sOldName.CompareNoCase(sNewName) == 0;
    // The comparisons ignore case, so X.txt for x.txt counts as no change.
    if (bSameFolder && bSameName)
        return true;

    CComPtr<IZemFolder> pOldFolder, pNewFolder;
    bool bOldInVault = run.mpVault->LookUpFolderByPath(CComBSTR(sOldFolder), &pOldFolder) == S_OK;
    bool bNewInVault = run.mpVault->LookUpFolderByPath(CComBSTR(sNewFolder), &pNewFolder) == S_OK;
    CString sRoot = goVaultRootPath(run.mpVault);
    const CString sError = goVuskText(99, L"Error moving/renaming file");
    if (!bOldInVault && !bNewInVault) {
        // The new path has been completed by now, so one call covers a move, a rename or both.
        if (!MoveFileW(sOldPath, sNewPath)) {
            gvShowCmdWarning(run, sError + goLastErrorSuffix(sOldPath));
            return false;
        }
        mpGetOwner()->mbRefreshNeeded = true;
        return true;
    }
    if (bOldInVault != bNewInVault) {
        gvShowCmdWarning(run, sError);
        return false;
    }

    const LONG_PTR hParent = reinterpret_cast<LONG_PTR>(run.mhParent);
    HRESULT hr = S_OK;
    // The rename goes first because MoveToFolder takes folder ids and no new name.
    if (!bSameName) {
        CComPtr<IZemFolder> pFolder;
        CComPtr<IZemFile> pFile;
        hr = run.mpVault->LookUpFileByPath(CComBSTR(sOldPath), &pFolder, &pFile);
        if (hr == S_OK)
            hr = gpRequire(pFile)->RenameFile(hParent, CComBSTR(sNewName), 1);
        if (hr != S_OK) {
            gvShowCmdWarning(run, sError + L"\n" + goVuskText(179, L"Cause:") + goDescribeVaultCode(run.mpVault, hr));
            return false;
        }
        // Set before the move is tried, so that a rename followed by a failed move still
        // refreshes.
        mpGetOwner()->mbRefreshNeeded = true;
        if (ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder())
            pRecorder->LogRenameScenario(L"Renaming this file", sOldPath.GetString(), sNewName.GetString(),
                                         sRoot.GetString(), 8);
        // The move below looks the file up again and must find it under its new name.
        sOldPath = sOldFolder + sNewName;
    }
    if (!bSameFolder) {
        CComPtr<IZemFolder> pFolder;
        CComPtr<IZemFile> pFile;
        long lSourceId = 0, lTargetId = 0;
        hr = run.mpVault->LookUpFileByPath(CComBSTR(sOldPath), &pFolder, &pFile);
        if (hr == S_OK)
            hr = gpRequire(pFolder)->FolderId(&lSourceId);
        if (hr == S_OK)
            hr = gpRequire(pNewFolder)->FolderId(&lTargetId);
        if (hr == S_OK) {
            CComQIPtr<IZemFile4> pMovable(gpRequire(pFile));
            hr = gpRequire<IZemFile4>(pMovable)->MoveToFolder(hParent, lSourceId, lTargetId, 0);
        }
        // A rename done above is not undone when the move fails.
        if (hr != S_OK) {
            gvShowCmdWarning(run, sError + L"\n" + goVuskText(179, L"Cause:") + goDescribeVaultCode(run.mpVault, hr));
            return false;
        }
        if (ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder())
            pRecorder->LogMoveFileScenario(L"Moving this file", sOldPath.GetString(), sNewFolder.GetString(),
                                           sRoot.GetString(), 8, 0);
    }
    mpGetOwner()->mbRefreshNeeded = true;
    return true;
}

bool CmdMoveFile::mbEdit(CWnd *pParent)
{
    CMoveFileDlg dlg(msOldPath, msNewPath, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msOldPath = dlg.msOld;
    msNewPath = dlg.msNew;
    msText = msOldPath + L" -> " + msNewPath;
    return true;
}
