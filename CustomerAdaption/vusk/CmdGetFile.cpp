/*
 * Fetches a vault file to the local disk during a run. The path is expanded first, then looked up
 * in the vault, and the file found is fetched through its folder's id. A failed lookup or fetch
 * ends in one shared warning and fails the command.
 */
#include "CmdGetFile.h"

#include "Action.h"
#include "ActionData.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

CmdGetFile::CmdGetFile(Action *pOwner)
    : Cmd(pOwner, e_CmdGetFile, 140, L"Get file")
{
}

void CmdGetFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, mbIfMissingOrOlder);
}

bool CmdGetFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sPath;
    if (!gbExpandPath(handler, run, msPath, sPath))
        return false;
    CComPtr<IZemFolder> pFolder;
    CComPtr<IZemFile> pFile;
    HRESULT hr = run.mpVault->LookUpFileByPath(CComBSTR(sPath), &pFolder, &pFile);
    if (hr == S_OK) {
        // Without the flag, a local copy that is already there is enough, and the command succeeds
        // without fetching. With it, the fetch is requested even then.
        if (!mbIfMissingOrOlder && GetFileAttributesW(sPath) != INVALID_FILE_ATTRIBUTES)
            return true;
        long lFolderId = 0;
        hr = gpRequire(pFolder)->FolderId(&lFolderId);
        if (SUCCEEDED(hr))
            hr = gpRequire(pFile)->FetchLocalCopy(reinterpret_cast<LONG_PTR>(run.mhParent), CComVariant(0L),
                                                  CComVariant(lFolderId), 1, CComBSTR(L""));
        if (SUCCEEDED(hr)) {
            mpGetOwner()->mbRefreshNeeded = true;
            return true;
        }
    }
    // Reached with the lookup's result, S_FALSE included, or with that of the folder id or fetch
    // call, whichever failed.
    gvShowCmdWarning(run, goVuskText(141, L"Error getting file") + L"\n" + goDescribeFileFailure(run.mpVault, hr, sPath));
    return false;
}

bool CmdGetFile::mbEdit(CWnd *pParent)
{
    CGetFileDlg dlg(msPath, !mbIfMissingOrOlder, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msPath = dlg.msPath;
    mbIfMissingOrOlder = dlg.miChoice == 1;
    msText = msPath;
    return true;
}
