/*
 * Moves or renames a folder on disk with a single MoveFileW call on the two expanded paths. mbEdit
 * takes the paths from the dialog, Serialize stores them, and mbExecute uses them; the vault
 * serves just to give its root path to the recorder.
 */
#include "CmdMoveFolder.h"

#include "ActionData.h"
#include "BenchmarkScenarioLoader.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

CmdMoveFolder::CmdMoveFolder(Action *pOwner)
    : Cmd(pOwner, e_CmdMoveFolder, 96, L"Move folder")
{
}

void CmdMoveFolder::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msOldFolder, msNewFolder);
}

bool CmdMoveFolder::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sOld, sNew;
    if (!gbExpandPath(handler, run, msOldFolder, sOld) || !gbExpandPath(handler, run, msNewFolder, sNew))
        return false;
    // MoveFileW fails when the target already exists, or when a folder would go to another volume.
    if (!MoveFileW(sOld, sNew)) {
        gvShowCmdWarning(run, goVuskText(97, L"Error moving/renaming folder"));
        return false;
    }
    // Logged after the move, so a failed move leaves no entry here.
    if (ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder())
        pRecorder->LogMoveFolderScenario(L"Moving Local Folder", sOld.GetString(), sNew.GetString(),
                                         goVaultRootPath(run.mpVault).GetString(), 8);
    return true;
}

bool CmdMoveFolder::mbEdit(CWnd *pParent)
{
    CMoveFolderDlg dlg(msOldFolder, msNewFolder, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msOldFolder = dlg.msOld;
    msNewFolder = dlg.msNew;
    msText = msOldFolder + L" -> " + msNewFolder;
    return true;
}
