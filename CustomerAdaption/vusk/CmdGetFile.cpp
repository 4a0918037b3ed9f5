#include "CmdGetFile.h"

#include "Action.h"
#include "ActionData.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"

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
    CString sPath = VarHandler(run).moExpandVariables(msPath, false);
    CComPtr<IZemFolder> pFolder;
    CComPtr<IZemFile> pFile;
    HRESULT hr = run.mpVault->LookUpFileByPath(CComBSTR(sPath), &pFolder, &pFile);
    if (hr == S_OK) {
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
    gvShowCmdWarning(run, goVuskText(141, L"Error getting file") + L"\n" + goDescribeVaultCode(run.mpVault, hr));
    return false;
}
