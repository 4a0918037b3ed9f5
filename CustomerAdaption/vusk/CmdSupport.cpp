#include "CmdSupport.h"

#include <comdef.h>

#include <algorithm>

#include <shlwapi.h>

#include "ActionData.h"
#include "CmdReading.h"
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

// The devices Windows opens for a step in every folder; com and lpt with a digit 1 to 9, or a
// superscript one, two or three.
const wchar_t *const gDevices[] = {L"con", L"aux", L"prn", L"nul", L"conin$", L"conout$"};

// Windows opens a device for a step whose name before its first dot, without the blanks it drops,
// is a device's: "con", "NUL.txt", "com1 .log", "CONIN$".
bool isDeviceName(const CString &sStep)
{
    CString sName = sStep.SpanExcluding(L".");
    sName.TrimRight(L' ');
    for (const wchar_t *pszDevice : gDevices)
        if (sName.CompareNoCase(pszDevice) == 0)
            return true;
    bool bNumbered =
        sName.GetLength() == 4 && ((sName[3] >= L'1' && sName[3] <= L'9') || wcschr(L"\u00b9\u00b2\u00b3", sName[3]));
    return bNumbered && (sName.Left(3).CompareNoCase(L"com") == 0 || sName.Left(3).CompareNoCase(L"lpt") == 0);
}

// A value of separators and quotes alone: after cmd's reading (which takes the quotes away) it
// names no step, and the path is the folder around it.
bool isOnlySeparators(const CString &sValue)
{
    return sValue.FindOneOf(L"\\/\"") >= 0 && sValue.SpanIncluding(L"\\/\" ") == sValue;
}

// The first value that takes the path elsewhere than its text puts it, -1 when none does;
// bMissing: that value names nothing.
int strayValue(const std::vector<CmdLinePiece> &pieces, bool &bMissing)
{
    bMissing = false;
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
    for (size_t i = 0; i < pieces.size(); i++)
        if (isFree(i) && isOnlySeparators(pieces[i].sText)) {
            bMissing = true;
            return static_cast<int>(i);
        }
    // A drive or a stream, other files than the one named, or signs that Wine's cmd and the system's
    // own calls take for wildcards too, and a quote, which cmd takes away.
    for (size_t i = 0; i < pieces.size(); i++)
        if (isFree(i) && pieces[i].sText.FindOneOf(L":*?<>\"") >= 0)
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
        // A value that makes such a step, by its own text or by a separator around it.
        if (isDotsAndBlanks(sStep))
            iStray = freeValueIn(std::max(a - 1, 0), std::min(b + 1, sPath.GetLength()), true);
        else if (isDeviceName(sStep))
            iStray = freeValueIn(a, b, false);
        a = b + 1;
    }
    bMissing = iStray >= 0 && CString(pieces[iStray].sText).Trim().IsEmpty();
    return iStray;
}

// What a program built on the system's older text interface reads for a text: Windows hands it
// its arguments in a code page, with the best fit for a character the page lacks ("．" becomes
// ".", "＼" "\", "∕" "/", "ＣＯＮ" "CON", "¹" "1" in the console's page), and converts them back when
// it opens a path. A character with no fit stays as it is, but where bUnfitRead: a program started
// here gets its arguments in this machine's page, the character as the page's default ("?").
CString readingInCodePage(const CString &sText, UINT nCodePage, bool bUnfitRead)
{
    CString sReading;
    for (int i = 0; i < sText.GetLength(); i++) {
        wchar_t c = sText[i];
        char szBytes[8];
        BOOL bDefault = FALSE;
        int iBytes =
            c < 0x80 ? 0 : WideCharToMultiByte(nCodePage, 0, &c, 1, szBytes, sizeof szBytes, nullptr, &bDefault);
        wchar_t szBack[4];
        int iBack = iBytes && (!bDefault || bUnfitRead) ? MultiByteToWideChar(nCodePage, 0, szBytes, iBytes, szBack, 4)
                                                        : 0;
        sReading += iBack ? CString(szBack, iBack) : CString(c);
    }
    return sReading;
}

// The code pages in which an action's program may read its arguments: this machine's, and as an
// action runs on every client of the vault, the Western and the console's most common ones.
std::vector<UINT> readingCodePages()
{
    std::vector<UINT> pages = {1252, 437};
    for (UINT nPage : {GetACP(), GetOEMCP()})
        if (std::find(pages.begin(), pages.end(), nPage) == pages.end())
            pages.push_back(nPage);
    return pages;
}

// The first value that takes the path elsewhere as any program reads it, Unicode or in a code page;
// where bProgramReads, a program started here reads it.
int strayValueOfAnyReading(const std::vector<CmdLinePiece> &pieces, bool bProgramReads, bool &bMissing)
{
    int iStray = strayValue(pieces, bMissing);
    for (UINT nPage : readingCodePages()) {
        if (iStray >= 0)
            break;
        std::vector<CmdLinePiece> reading = pieces;
        for (CmdLinePiece &piece : reading)
            if (piece.bValue && !piece.bWholePath)
                piece.sText = readingInCodePage(piece.sText, nPage, bProgramReads && nPage == GetACP());
        iStray = strayValue(reading, bMissing);
    }
    return iStray;
}
} // namespace

CString goRefusalOfPathValues(const std::vector<CmdLinePiece> &pieces, const CString &sWritten, bool bProgramReads)
{
    CString sMessage;
    bool bMissing = false;
    int iStray = strayValueOfAnyReading(pieces, bProgramReads, bMissing);
    if (iStray < 0)
        return sMessage;
    CString sPath;
    for (const CmdLinePiece &piece : pieces)
        sPath += piece.sText;
    // An empty value, one of blanks only, or of separators and quotes only is missing.
    const CString &sValue = pieces[iStray].sText;
    if (bMissing)
        sMessage.Format(goVuskText(197, L"Error, a variable in the path '%s' has no value."),
                        static_cast<const wchar_t *>(sWritten));
    else
        sMessage.Format(goVuskText(196, L"Error, the value '%s' leads the path '%s' elsewhere: a value may not hold "
                                        L"a '..' step, a ':', a root, a wildcard ('*', '?', '<' or '>'), a quote, "
                                        L"an empty step or a device name (con, aux, prn, nul, conin$, conout$, com1 "
                                        L"to com9, lpt1 to lpt9, com\u00b9 to com\u00b3, lpt\u00b9 to lpt\u00b3), nor "
                                        L"signs that a program's code page turns into one. Take a whole path from a "
                                        L"variable the add-in defines as a path (such as %%DirOfSelectedFile%%), or "
                                        L"write the folder in the line."),
                        static_cast<const wchar_t *>(sValue), static_cast<const wchar_t *>(sPath));
    return sMessage;
}

namespace
{
bool holdsFreeValue(const std::vector<CmdLinePiece> &pieces)
{
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const CmdLinePiece &piece) { return piece.bValue && !piece.bWholePath; });
}

// The parts of an argument between the signs given, each a path of its own; a value holding the
// sign is split by it as well.
std::vector<std::vector<CmdLinePiece>> partsBetween(const std::vector<CmdLinePiece> &pieces, wchar_t cSign)
{
    std::vector<std::vector<CmdLinePiece>> parts(1);
    for (const CmdLinePiece &piece : pieces) {
        CmdLinePiece part = piece;
        part.sText.Empty();
        for (int i = 0; i <= piece.sText.GetLength(); i++) {
            if (i < piece.sText.GetLength() && piece.sText[i] != cSign) {
                part.sText += piece.sText[i];
                continue;
            }
            if (!part.sText.IsEmpty() || (piece.bValue && piece.sText.IsEmpty()))
                parts.back().push_back(part);
            if (i < piece.sText.GetLength())
                parts.emplace_back();
            part.sText.Empty();
        }
    }
    return parts;
}

// del and erase delete every file of a folder their path names: a value that makes the path an
// existing folder, in any folder cmd may read it in, names all of them.
CString refusalOfFolderToDelete(const std::vector<CmdLinePiece> &pieces, const CmdFolders &folders)
{
    CString sPath = goTextOf(pieces), sMessage;
    const CmdLinePiece *pValue = nullptr;
    for (const CmdLinePiece &piece : pieces)
        if (!pValue && piece.bValue && !piece.bWholePath)
            pValue = &piece;
    if (folders.bUnknown && !goIsFullPath(sPath)) {
        sMessage.Format(goVuskText(267, L"Error, the value '%s' stands in the path '%s' of del, which cmd reads in a "
                                        L"folder the line takes it to where the add-in cannot follow: nothing was "
                                        L"run. Write del's folder in its path."),
                        static_cast<const wchar_t *>(pValue->sText), static_cast<const wchar_t *>(sPath));
        return sMessage;
    }
    // A path too long to be looked at may be a folder.
    bool bFolder = std::any_of(folders.folders.begin(), folders.folders.end(), [&](const CString &sFolder) {
        CString sFull = goPathInFolder(sFolder, sPath);
        DWORD dwAttributes = GetFileAttributesW(sFull);
        return sFull.IsEmpty() || (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY));
    });
    if (bFolder)
        sMessage.Format(goVuskText(265, L"Error, the value '%s' makes the path '%s' a folder, where del deletes "
                                        L"every file in it: nothing was run. A value names a file there; to "
                                        L"delete a folder's files, write the folder in the line."),
                        static_cast<const wchar_t *>(pValue->sText), static_cast<const wchar_t *>(sPath));
    return sMessage;
}

// The paths of an argument: copy joins the files of the parts between its "+", each a path of its own.
std::vector<std::vector<CmdLinePiece>> partsOfArgument(const CString &sCommand, const std::vector<CmdLinePiece> &pieces)
{
    if (sCommand.CompareNoCase(L"copy") == 0)
        return partsBetween(pieces, L'+');
    return {pieces};
}
} // namespace

CString goPathInFolder(const CString &sFolder, const CString &sPath)
{
    wchar_t szFolder[MAX_PATH] = L"", szFull[MAX_PATH];
    if (sFolder.IsEmpty())
        GetCurrentDirectoryW(MAX_PATH, szFolder);
    else
        lstrcpynW(szFolder, sFolder, MAX_PATH);
    return PathCombineW(szFull, szFolder, sPath) ? CString(szFull) : CString();
}

bool goIsFullPath(const CString &sPath)
{
    return !PathIsRelativeW(sPath) && (sPath.Left(1) != L"\\" || sPath.Left(2) == L"\\\\");
}

CString goTextOf(const std::vector<CmdLinePiece> &pieces)
{
    CString sText;
    for (const CmdLinePiece &piece : pieces)
        sText += piece.sText;
    return sText;
}

CString goRefusalOfCommandPath(const CString &sCommand, const std::vector<CmdLinePiece> &pieces,
                               const CmdFolders &folders, bool bProgramReads)
{
    if (!holdsFreeValue(pieces))
        return CString();
    for (const std::vector<CmdLinePiece> &part : partsOfArgument(sCommand, pieces)) {
        CString sRefusal = goRefusalOfPathValues(part, goTextOf(part), bProgramReads);
        if (!sRefusal.IsEmpty())
            return sRefusal;
    }
    if (sCommand.CompareNoCase(L"del") == 0 || sCommand.CompareNoCase(L"erase") == 0)
        return refusalOfFolderToDelete(pieces, folders);
    return CString();
}

CString goRefusalOfArgumentPaths(const std::vector<CmdLinePiece> &pieces)
{
    // The arguments as the program splits them: at the administrator's blanks outside his quotes; a
    // value reaches it whole, inside one argument.
    std::vector<std::vector<CmdLinePiece>> arguments(1);
    std::vector<bool> separator(1, false);
    bool bQuoted = false;
    for (const CmdLinePiece &piece : pieces) {
        if (piece.bValue) {
            arguments.back().push_back(piece);
            continue;
        }
        for (int i = 0; i < piece.sText.GetLength(); i++) {
            wchar_t c = piece.sText[i];
            if (!bQuoted && gbIsBlank(c)) {
                if (!arguments.back().empty()) {
                    arguments.emplace_back();
                    separator.push_back(false);
                }
                continue;
            }
            if (c == L'"') {
                bQuoted = !bQuoted;
                continue;
            }
            // A separator of a path, as in cmd's line: a backslash but one before a quote, or a slash
            // after the argument's first sign.
            bool bQuoteNext = i + 1 < piece.sText.GetLength() && piece.sText[i + 1] == L'"';
            separator.back() = separator.back() || (c == L'\\' && !bQuoteNext) ||
                               (c == L'/' && !goTextOf(arguments.back()).IsEmpty());
            if (arguments.back().empty() || arguments.back().back().bValue)
                arguments.back().push_back({CString(), false});
            arguments.back().back().sText += c;
        }
    }
    for (size_t i = 0; i < arguments.size(); i++) {
        if (!separator[i] || !holdsFreeValue(arguments[i]))
            continue;
        CString sRefusal = goRefusalOfPathValues(arguments[i], goTextOf(arguments[i]), true);
        if (!sRefusal.IsEmpty())
            return sRefusal;
    }
    return CString();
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
    return goRefusalOfPathValues(pieces, sText, false);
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
