#include "CmdSupport.h"

#include <comdef.h>

#include "ActionData.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

CString goAfterLastBackslash(const CString &sPath)
{
    return sPath.Mid(sPath.ReverseFind(L'\\') + 1);
}

CString goBeforeLastBackslash(const CString &sPath)
{
    int i = sPath.ReverseFind(L'\\');
    return i < 0 ? CString() : sPath.Left(i);
}

void gvShowCmdWarning(const ActionData &run, const CString &sText)
{
    MessageBoxW(run.mhParent, sText, gszVuskCaption, MB_OK | MB_ICONWARNING);
}

CString goDescribeVaultCode(IZemVault5 *pVault, HRESULT hr)
{
    CComBSTR bsName, bsDescription;
    if (!pVault || FAILED(pVault->DescribeErrorCode(hr, &bsName, &bsDescription)))
        return CString();
    return goFromBstr(bsDescription);
}

CString goSystemErrorText(DWORD dwError)
{
    wchar_t *pszText = nullptr;
    DWORD cch = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                               reinterpret_cast<wchar_t *>(&pszText), 0, nullptr);
    CString sText = cch ? CString(pszText) : CString();
    LocalFree(pszText);
    sText.TrimRight(L"\r\n");
    return sText;
}

CString goLastErrorSuffix(const CString &sPath)
{
    CString sSystem = goSystemErrorText(GetLastError());
    return sSystem.IsEmpty() ? CString() : L" : " + sPath + L"\n" + sSystem;
}

CString goCurrentFolderPath(const ActionData &run)
{
    CComPtr<IDispatch> pObject;
    if (!run.mpVault || FAILED(run.mpVault->LookUpObject(ZemObj_Folder, run.mlFolderId, &pObject)))
        return CString();
    CComQIPtr<IZemFolder> pFolder(pObject);
    CComBSTR bsPath;
    if (!pFolder || FAILED(pFolder->FolderLocalPath(&bsPath)))
        return CString();
    return goFromBstr(bsPath);
}

CString goVaultRootPath(IZemVault5 *pVault)
{
    CComBSTR bsRoot;
    if (!pVault || FAILED(pVault->QueryRootPath(&bsRoot)))
        return CString();
    return goFromBstr(bsRoot);
}

HRESULT VaultFileRef::mlLookUp(IZemVault5 *pVault, const CString &sPath)
{
    HRESULT hr = pVault->LookUpFileByPath(CComBSTR(sPath), &mpFolder, &mpFile);
    if (hr == S_OK)
        hr = gpRequire(mpFolder)->FolderId(&mlFolderId);
    if (hr == S_OK)
        hr = gpRequire(mpFile)->FileId(&mlFileId);
    return hr;
}
