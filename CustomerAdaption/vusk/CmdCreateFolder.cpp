/*
 * Creates one folder level, and the parent decides where: a parent known to the vault gets a vault
 * subfolder, an unknown one sends the work to the disk. Only a folder created in the vault asks
 * for a refresh and is recorded. A folder that exists already counts as success in both places.
 */
#include "CmdCreateFolder.h"

#include <ZemErrorCodes.h>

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

CmdCreateFolder::CmdCreateFolder(Action *pOwner)
    : Cmd(pOwner, e_CmdCreateFolder, 94, L"Create folder")
{
}

void CmdCreateFolder::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msFolder);
}

bool CmdCreateFolder::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sPath;
    if (!gbExpandPath(handler, run, msFolder, sPath))
        return false;
    CString sParent = goBeforeLastBackslash(sPath), sName = goAfterLastBackslash(sPath);
    const CString sError = goVuskText(95, L"Error creating folder");

    CComPtr<IZemFolder> pParent;
    HRESULT hr;
    // A path without a parent part is taken relative to the run's folder, which is looked up by
    // id.
    if (sParent.IsEmpty()) {
        CComPtr<IDispatch> pObject;
        hr = run.mpVault->LookUpObject(ZemObj_Folder, run.mlFolderId, &pObject);
        pParent = CComQIPtr<IZemFolder>(pObject);
    } else
        hr = run.mpVault->LookUpFolderByPath(CComBSTR(sParent), &pParent);

    // S_FALSE is a success code meaning that the vault has no such folder, so a FAILED test would
    // miss it.
    if (hr == S_FALSE) {
        // CreateDirectoryW makes only the last level: for C:\A\B, C:\A must exist. The attribute
        // test keeps an existing path from being reported as an error.
        if (GetFileAttributesW(sPath) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(sPath, nullptr)) {
            gvShowCmdWarning(run, sError);
            return false;
        }
        return true;
    }
    CComPtr<IZemFolder> pChild;
    // Only the not-found code leads on to the creation; for a parent with a subfolder of this name
    // there is nothing left to do.
    if (gpRequire(pParent)->FindSubFolder(CComBSTR(sName), &pChild) != E_ZEM_FOLDER_NOT_FOUND)
        return true;
    hr = pParent->CreateSubFolder(reinterpret_cast<LONG_PTR>(run.mhParent), CComBSTR(sName), 0, &pChild);
    if (FAILED(hr)) {
        gvShowCmdWarning(run, sError + L"\n" + goDescribeVaultCode(run.mpVault, hr));
        return false;
    }
    mpGetOwner()->mbRefreshNeeded = true;
    // The recorder pointer is null unless recording is enabled.
    if (ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder())
        pRecorder->LogFolderScenario(L"Add new folder through dispatch", sParent.GetString(),
                                     goVaultRootPath(run.mpVault).GetString(), 8);
    return true;
}

bool CmdCreateFolder::mbEdit(CWnd *pParent)
{
    CCreateFolderDlg dlg(msFolder, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msFolder = dlg.msPath;
    msText = msFolder;
    return true;
}
