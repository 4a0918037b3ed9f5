#include "CmdSupport.h"

#include <comdef.h>

#include "ActionData.h"
#include "VarHandler.h"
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

namespace
{
bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Windows drops the trailing blanks of a path's last step: "..  " leads up as ".." does.
bool isUpStep(CString sStep)
{
    return sStep.TrimRight(L' ') == L"..";
}

// The first value that takes the path elsewhere than its text puts it; -1 when none does.
int strayValue(const std::vector<CmdLinePiece> &pieces)
{
    CString sPath;
    std::vector<size_t> owner; // the piece of each character
    for (size_t i = 0; i < pieces.size(); i++) {
        sPath += pieces[i].sText;
        owner.insert(owner.end(), pieces[i].sText.GetLength(), i);
    }
    auto isFree = [&pieces](size_t i) { return pieces[i].bValue && !pieces[i].bWholePath; };
    for (size_t i = 0; i < pieces.size(); i++)
        if (isFree(i) && pieces[i].sText.Find(L':') >= 0)
            return static_cast<int>(i);
    for (int c = 0; c < sPath.GetLength() && isSeparator(sPath[c]); c++)
        if (isFree(owner[c]))
            return static_cast<int>(owner[c]);
    for (int a = 0; a <= sPath.GetLength();) {
        int b = a;
        while (b < sPath.GetLength() && !isSeparator(sPath[b]))
            b++;
        if (isUpStep(sPath.Mid(a, b - a)))
            for (int c = a; c < b; c++)
                if (isFree(owner[c]))
                    return static_cast<int>(owner[c]);
        a = b + 1;
    }
    return -1;
}
} // namespace

bool gbExpandPath(VarHandler &handler, const ActionData &run, const CString &sText, CString &sPath)
{
    std::vector<CmdLinePiece> pieces = handler.moExpandPieces(sText, false);
    sPath.Empty();
    for (const CmdLinePiece &piece : pieces) {
        if (piece.bValue && piece.sText == gszNotAvailable) {
            CString sMessage;
            sMessage.Format(goVuskText(197, L"Error, a variable in the path '%s' has no value."),
                            static_cast<const wchar_t *>(sText));
            gvShowCmdWarning(run, sMessage);
            return false;
        }
        sPath += piece.sText;
    }
    int iStray = strayValue(pieces);
    if (iStray < 0)
        return true;
    CString sMessage;
    sMessage.Format(goVuskText(196, L"Error, the value '%s' leads the path '%s' elsewhere: a value may not hold a "
                                    L"'..' step, a ':' or a root."),
                    static_cast<const wchar_t *>(pieces[iStray].sText), static_cast<const wchar_t *>(sPath));
    gvShowCmdWarning(run, sMessage);
    return false;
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
