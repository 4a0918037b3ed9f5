#include "CmdCopyFile.h"

#include <Registry.h>
#include <SettingsLight.h>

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

// Whether a copy into the vault asks it to clear duplicated card values (add flags 17, else 1):
// only a stored 0 turns it off.
bool gbReadClearDuplicateVars()
{
    Registry key;
    DWORD dwValue = 1;
    CString sKey = CString(gszProductKey) + L"\\Namespace";
    if (!key.mbOpen(HKEY_CURRENT_USER, sKey, KEY_READ, FALSE) ||
        !key.mbQueryDWord(L"ClearDuplicateVarsForDispatch", &dwValue))
        return true;
    return dwValue != 0;
}

namespace
{
// The path that a failed local copy names: the target when its folder is not there while the source
// is, so that the user is not sent looking for a source that exists; else the source.
CString failedCopyPath(const CString &sSource, const CString &sTarget)
{
    bool bNoTargetFolder = GetFileAttributesW(sSource) != INVALID_FILE_ATTRIBUTES &&
                           GetFileAttributesW(goBeforeLastBackslash(sTarget)) == INVALID_FILE_ATTRIBUTES;
    return bNoTargetFolder ? sTarget : sSource;
}
} // namespace

CmdCopyFile::CmdCopyFile(Action *pOwner)
    : Cmd(pOwner, e_CmdCopyFile, 108, L"Copy file")
{
}

void CmdCopyFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msSource, msNewName);
}

bool CmdCopyFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sSource, sNewName;
    if (!gbExpandPath(handler, run, msSource, sSource) || !gbExpandPath(handler, run, msNewName, sNewName))
        return false;
    if (sSource.Find(L'\\') < 0) {
        CString sFolder = goCurrentFolderPath(run);
        if (!sFolder.IsEmpty())
            sSource = sFolder + L"\\" + sSource;
    }

    CComBSTR bsSource(sSource);
    CComPtr<IZemFolder> pSourceFolder;
    CComPtr<IZemFile> pSourceFile;
    if (run.mpVault->LookUpFileByPath(bsSource, &pSourceFolder, &pSourceFile) == S_OK &&
        GetFileAttributesW(sSource) == INVALID_FILE_ATTRIBUTES) {
        CComVariant vTarget(sSource);
        gpRequire(pSourceFile)->FetchLocalCopy(reinterpret_cast<LONG_PTR>(run.mhParent), CComVariant(),
                                                vTarget, 1, CComBSTR(L""));
    }

    // A bare new name lands in the process's current directory, not beside the source.
    CString sDestination = goBeforeLastBackslash(sNewName);
    if (sNewName.Find(L'\\') < 0) {
        wchar_t szCurrent[MAX_PATH];
        DWORD cch = GetCurrentDirectoryW(MAX_PATH, szCurrent);
        if (cch >= 1 && cch < MAX_PATH) {
            sDestination = szCurrent;
            sNewName = sDestination + L"\\" + sNewName;
        }
    }

    bool bResult = true;
    CComPtr<IZemFolder> pDestination;
    HRESULT hr = run.mpVault->LookUpFolderByPath(CComBSTR(sDestination), &pDestination);
    // A destination the vault cannot answer for fails the copy without a word.
    if (FAILED(hr))
        return false;
    if (hr == S_FALSE) {
        if (sNewName.Right(1) == L"\\")
            sNewName += goAfterLastBackslash(sSource);
        if (!CopyFileW(sSource, sNewName, FALSE)) {
            DWORD dwError = GetLastError();
            CString sNamed = failedCopyPath(sSource, sNewName);
            SetLastError(dwError);
            gvShowCmdWarning(run, goVuskText(109, L"Error copying file") + goLastErrorSuffix(sNamed));
            bResult = false;
        }
    } else {
        long lFlags = gbReadClearDuplicateVars() ? 17 : 1;
        CComPtr<IZemFile> pAdded;
        hr = gpRequire(pDestination)->AddLocalFile(reinterpret_cast<LONG_PTR>(run.mhParent), bsSource,
                                                   CComBSTR(goAfterLastBackslash(sNewName)), lFlags, &pAdded);
        if (hr != S_OK) {
            gvShowCmdWarning(run, goVuskText(109, L"Error copying file") + L"\n" + goVuskText(179, L"Cause:") +
                                      goDescribeVaultCode(run.mpVault, hr));
            bResult = false;
        }
    }
    mpGetOwner()->mbRefreshNeeded = true;
    return bResult;
}

bool CmdCopyFile::mbEdit(CWnd *pParent)
{
    CCopyFileDlg dlg(msSource, msNewName, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msSource = dlg.msSource;
    msNewName = dlg.msNewName;
    msText = msSource + L" => " + msNewName;
    return true;
}
