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

// Windows drops the trailing dots and blanks of a step: a step of only dots and blanks names the
// folder it stands in, or its parent ("..", "..  "), and an empty step the folder before it.
bool isDotsAndBlanks(const CString &sStep)
{
    return sStep.SpanIncluding(L". ") == sStep;
}

// Windows opens a device for a step whose name before its first dot, without the blanks it drops,
// is a device's: "con", "NUL.txt", "com1 .log".
bool isDeviceName(const CString &sStep)
{
    CString sName = sStep.SpanExcluding(L".");
    sName.TrimRight(L' ');
    for (const wchar_t *pszDevice : {L"con", L"aux", L"prn", L"nul"})
        if (sName.CompareNoCase(pszDevice) == 0)
            return true;
    bool bNumbered = sName.GetLength() == 4 && sName[3] >= L'1' && sName[3] <= L'9';
    return bNumbered && (sName.Left(3).CompareNoCase(L"com") == 0 || sName.Left(3).CompareNoCase(L"lpt") == 0);
}

// The first value that takes the path elsewhere than its text puts it; -1 when none does.
int strayValue(const std::vector<CmdLinePiece> &pieces)
{
    CString sPath;
    std::vector<int> start; // where each piece begins in the path
    for (const CmdLinePiece &piece : pieces) {
        start.push_back(sPath.GetLength());
        sPath += piece.sText;
    }
    auto isFree = [&pieces](size_t i) { return pieces[i].bValue && !pieces[i].bWholePath; };
    // A free value with a character in [a, b), or with bEmpty an empty one standing there; -1 when
    // none.
    auto freeValueIn = [&](int a, int b, bool bEmpty) {
        for (size_t i = 0; i < pieces.size(); i++) {
            int iEnd = start[i] + pieces[i].sText.GetLength();
            bool bInside = start[i] == iEnd ? bEmpty && a <= start[i] && start[i] <= b : start[i] < b && iEnd > a;
            if (isFree(i) && bInside)
                return static_cast<int>(i);
        }
        return -1;
    };
    // A drive or a stream, or other files than the one named.
    for (size_t i = 0; i < pieces.size(); i++)
        if (isFree(i) && pieces[i].sText.FindOneOf(L":*?") >= 0)
            return static_cast<int>(i);
    int iRoot = 0;
    while (iRoot < sPath.GetLength() && isSeparator(sPath[iRoot]))
        iRoot++;
    int iStray = freeValueIn(0, iRoot, false);
    for (int a = 0; iStray < 0 && a <= sPath.GetLength();) {
        int b = a;
        while (b < sPath.GetLength() && !isSeparator(sPath[b]))
            b++;
        CString sStep = sPath.Mid(a, b - a);
        if (isDotsAndBlanks(sStep))
            iStray = freeValueIn(a, b, true);
        else if (isDeviceName(sStep))
            iStray = freeValueIn(a, b, false);
        a = b + 1;
    }
    return iStray;
}
} // namespace

CString goRefusalOfPathValues(const std::vector<CmdLinePiece> &pieces, const CString &sWritten)
{
    CString sMessage;
    int iStray = strayValue(pieces);
    if (iStray < 0)
        return sMessage;
    CString sPath;
    for (const CmdLinePiece &piece : pieces)
        sPath += piece.sText;
    // An empty value, or one of blanks only, that leaves a step empty is missing.
    const CString &sValue = pieces[iStray].sText;
    if (CString(sValue).Trim().IsEmpty())
        sMessage.Format(goVuskText(197, L"Error, a variable in the path '%s' has no value."),
                        static_cast<const wchar_t *>(sWritten));
    else
        sMessage.Format(goVuskText(196, L"Error, the value '%s' leads the path '%s' elsewhere: a value may not hold "
                                        L"a '..' step, a ':', a root, a wildcard ('*' or '?') or a device name (con, "
                                        L"aux, prn, nul, com1 to com9, lpt1 to lpt9)."),
                        static_cast<const wchar_t *>(sValue), static_cast<const wchar_t *>(sPath));
    return sMessage;
}

namespace
{
// Why a path's values fail it; empty when they do not. sText is the path as written.
CString faultOfValues(const std::vector<CmdLinePiece> &pieces, const CString &sText)
{
    const wchar_t *pszText = sText;
    CString sMessage;
    // A missing value is told before a card value that is the text "N/A".
    const CmdLinePiece *pNotAvailable = nullptr;
    for (const CmdLinePiece &piece : pieces)
        if (piece.bValue && piece.sText == gszNotAvailable && (!pNotAvailable || pNotAvailable->bLiteral))
            pNotAvailable = &piece;
    if (pNotAvailable && !pNotAvailable->bLiteral) {
        sMessage.Format(goVuskText(197, L"Error, a variable in the path '%s' has no value."), pszText);
        return sMessage;
    }
    if (pNotAvailable) {
        // Where the path is used later, such a value cannot be told from a missing one.
        sMessage.Format(goVuskText(198, L"Error, a variable in the path '%s' holds the text 'N/A', which cannot be "
                                        L"told from a missing value."),
                        pszText);
        return sMessage;
    }
    for (const CmdLinePiece &piece : pieces) {
        if (!piece.bValue)
            continue;
        for (int i = 0; i < piece.sText.GetLength(); i++) {
            if (piece.sText[i] >= L' ')
                continue;
            // No file name may hold one; the file system would only say that it failed.
            sMessage.Format(goVuskText(199, L"Error, the value '%s' in the path '%s' holds a line break or another "
                                            L"control character, which no file name may hold."),
                            static_cast<const wchar_t *>(piece.sText), pszText);
            return sMessage;
        }
    }
    return goRefusalOfPathValues(pieces, sText);
}
} // namespace

bool gbExpandPath(VarHandler &handler, const ActionData &run, const CString &sText, CString &sPath)
{
    std::vector<CmdLinePiece> pieces = handler.moExpandPieces(sText, false);
    sPath.Empty();
    for (const CmdLinePiece &piece : pieces)
        sPath += piece.sText;
    CString sFault = faultOfValues(pieces, sText);
    if (sFault.IsEmpty())
        return true;
    gvShowCmdWarning(run, sFault);
    return false;
}

CString goDescribeFileFailure(IZemVault5 *pVault, HRESULT hr, const CString &sPath)
{
    if (hr != S_FALSE)
        return goDescribeVaultCode(pVault, hr);
    CString sText;
    sText.Format(goVuskText(200, L"The file '%s' was not found in the vault."), static_cast<const wchar_t *>(sPath));
    return sText;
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
