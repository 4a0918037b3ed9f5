/*
 * Turns a text with names between percent signs into a list of pieces, each marked as the
 * administrator's text or as a value. A public expansion call resets the resolution budget and the
 * per-text cache, then moExpand walks the text, moExpandReference looks each name up through
 * moResolve, and static strings go back into moExpand one level deeper. Once a level's references
 * are in place, mvEvaluateFunction computes a string function over the pieces. Results depend on
 * the run's current file, folder and configuration, its owner action's variables and the serial
 * numbers it has drawn.
 */
#include "VarHandler.h"

#include <stdlib.h>
#include <time.h>
#include <wchar.h>

#include <algorithm>

#include "Action.h"
#include "CmdLineQuoting.h"
#include "CmdSupport.h"
#include "ShellProgram.h"
#include "ActionData.h"
#include "Variable.h"
#include "VaultErrorTexts.h"
#include "VuskRegistry.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;

namespace
{
// Values that refer to each other, directly or through others, end here.
const int giMaxDepth = 16;
// Depth alone does not bound the work. A static string that names itself twice doubles its
// references at each level, 2^16 = 65536 of them by level 16, so lookups are counted too, repeated
// ones included.
const int giMaxResolutions = 4096;
// A value that repeats a reference to itself grows tenfold at each level: past this length an
// expansion is given up.
const int giMaxExpandedLength = 1 << 20;

// moResolve searches the table by name, moResolveByType by type. A new standard value needs an
// entry here and a case in moGetStandardValue.
struct StandardName
{
    const wchar_t *pszName;
    int iType;
};

const StandardName gStandardNames[] = {
    {L"TimeFileModified", Variable::e_Modified},
    {L"TimeFileCreated", Variable::e_Created},
    {L"CurrentRevisionOfFile", Variable::e_Revision},
    {L"CurrentVersionOfFile", Variable::e_Version},
    {L"NameOfUserCreatedFile", Variable::e_Creator},
    {L"SelectedFileCurrentWorkflowState", Variable::e_WorkflowState},
    {L"CurrentFolderPath", Variable::e_FolderPath},
    {L"RootFolderPath", Variable::e_RootPath},
    {L"NameOfCurrentFolder", Variable::e_FolderName},
    {L"PathToSelectedFile", Variable::e_FilePath},
    {L"NameOfSelectedFile", Variable::e_FileName},
    {L"NameOfLoggedInUser", Variable::e_LoggedInUser},
    {L"DirOfSelectedFile", Variable::e_FileDirectory},
    {L"CurrentConfig", Variable::e_Configuration},
    {L"NameOfCurrentVault", Variable::e_VaultName},
};

CString formatNumber(long l)
{
    CString s;
    s.Format(L"%ld", l);
    return s;
}

// YYYYMMDD HH:MM:SS.
CString formatVersionDate(DATE date)
{
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st))
        return gszNotAvailable;
    CString s;
    s.Format(L"%d%02d%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return s;
}

// The stream default of 6 significant digits, with the exponent in at least two digits as the
// current runtime writes it (msvcrt writes three: "1.23457e+006").
CString formatDouble(double d)
{
    CString s;
    s.Format(L"%g", d);
    int e = s.FindOneOf(L"eE");
    if (e >= 0 && s.GetLength() - (e + 2) == 3 && s[e + 2] == L'0')
        s.Delete(e + 2);
    return s;
}
} // namespace

// Dates go through the system conversion and so follow the user's locale, unlike the fixed form of
// formatVersionDate.
CString goCardValueText(VARIANT &v)
{
    switch (v.vt) {
    case VT_EMPTY: return CString();
    case VT_I4: return formatNumber(v.lVal);
    case VT_INT: return formatNumber(v.intVal);
    case VT_R8: return formatDouble(v.dblVal);
    case VT_DATE: {
        CComVariant text;
        if (FAILED(VariantChangeType(&text, &v, VAR_FOURDIGITYEARS, VT_BSTR)))
            return L"Could not convert date type";
        return goFromBstr(text.bstrVal);
    }
    case VT_BSTR: return goFromBstr(v.bstrVal);
    default: return L"Unknown format";
    }
}

namespace
{
// The conversions the C library's time formatting accepts; any other code would end the
// process through the library's invalid-parameter handler.
bool isValidTimeFormat(const CString &sFormat)
{
    for (int i = 0; i < sFormat.GetLength(); i++) {
        if (sFormat[i] != L'%')
            continue;
        // Steps onto the conversion letter, past an optional "#", so "%#d" is judged by its d and
        // "%%" is consumed as a pair. A "%" at the very end has no letter left and is rejected.
        if (++i < sFormat.GetLength() && sFormat[i] == L'#')
            i++;
        if (i >= sFormat.GetLength() || !wcschr(L"aAbBcdHIjmMpSUwWxXyYzZ%", sFormat[i]))
            return false;
    }
    return true;
}

// The generator of a serial-number reference: the text between its first "(" and its last
// character.
CString generatorName(const CString &sReference)
{
    // "SerialNumber(Parts)" first becomes "Parts)" and then "Parts".
    CString sGenerator = sReference.Mid(sReference.Find(L'(') + 1);
    // With nothing after the "(" the length is 0, and taking one off would ask for a length of -1.
    sGenerator.Truncate(sGenerator.GetLength() > 0 ? sGenerator.GetLength() - 1 : 0);
    return sGenerator;
}

// Owns what a version read hands back.
struct VersionData
{
    CComPtr<IDispatch> pReaderObject;
    VersionDataRecord record = {};
    SAFEARRAY *psaVariables = nullptr;
    SAFEARRAY *psaConfigurations = nullptr;
    // The record starts zeroed and SysFreeString ignores null, so after a failed or partial read
    // just the strings that were handed back are released.
    ~VersionData()
    {
        SysFreeString(record.mbsRevision);
        SysFreeString(record.mbsWorkflowState);
        SysFreeString(record.mbsUser);
        SysFreeString(record.mbsComment);
        if (psaVariables)
            SafeArrayDestroy(psaVariables);
        if (psaConfigurations)
            SafeArrayDestroy(psaConfigurations);
    }
};
} // namespace

VarHandler::VarHandler(ActionData &run) : mRun(run)
{
}

namespace
{
// The kinds of the pieces are lost here, so the result must not be expanded again: a percent sign
// from a value would then start a reference.
CString joined(const std::vector<CmdLinePiece> &pieces)
{
    CString sText;
    for (const CmdLinePiece &piece : pieces)
        sText += piece.sText;
    return sText;
}

std::vector<CmdLinePiece> notAvailable()
{
    return {{gszNotAvailable, true}};
}
} // namespace

CString VarHandler::moExpandVariables(const CString &sText, bool bDoubleAmpersand)
{
    return joined(moExpandPieces(sText, bDoubleAmpersand));
}

void VarHandler::mvBeginText()
{
    // A fresh budget and an empty cache let each text see the values set since the last one. This
    // must not run in the middle of an expansion, because moExpandReference holds a reference into
    // mResolved.
    miResolutionsLeft = giMaxResolutions;
    mResolved.clear();
}

std::vector<CmdLinePiece> VarHandler::moExpandPieces(const CString &sText, bool bDoubleAmpersand)
{
    mvBeginText();
    return moExpand(sText, bDoubleAmpersand, 0);
}

// Pairs percent signs from left to right: "a%x%b%" gives "a", the expansion of x, and "b%",
// because the last sign has no partner. Serial numbers are therefore drawn in the order in which
// they are written.
std::vector<CmdLinePiece> VarHandler::moExpand(const CString &sText, bool bDoubleAmpersand, int iDepth,
                                               bool bOneValueEach)
{
    std::vector<CmdLinePiece> pieces;
    int iLength = 0;
    auto append = [&](const CmdLinePiece &piece) {
        // An empty value keeps its piece, so later steps still see that a value stood there. Empty
        // administrator's text carries nothing and is left out.
        if (piece.bValue || !piece.sText.IsEmpty())
            pieces.push_back(piece);
        iLength += piece.sText.GetLength();
    };
    int i = 0;
    for (;;) {
        int d = sText.Find(L'%', i);
        int e = d < 0 ? -1 : sText.Find(L'%', d + 1);
        if (e < 0) {
            append({sText.Mid(i), false});
            break;
        }
        append({sText.Mid(i, d - i), false});
        std::vector<CmdLinePiece> reference;
        if (e == d + 1)
            append({L"%", false});
        else
            reference = moExpandReference(sText.Mid(d + 1, e - d - 1), iDepth);
        // One value, a whole path where the reference is one.
        if (bOneValueEach && e != d + 1) {
            bool bWholePath = reference.size() == 1 && reference[0].bValue && reference[0].bWholePath;
            reference = {{joined(reference), true, bWholePath}};
        }
        for (CmdLinePiece &piece : reference) {
            // The nested calls pass false for this flag, so a value found several static strings
            // down is doubled here a single time.
            if (bDoubleAmpersand)
                piece.sText.Replace(L"&", L"&&");
            append(piece);
        }
        if (iLength > giMaxExpandedLength)
            return notAvailable();
        i = e + 1;
    }
    // Runs at every level, after its references, so a function in a static string is finished
    // before the text around it: with s = LEFT(abcd,2), LEN(%s%) becomes LEN(ab) and then 2.
    mvEvaluateFunction(pieces);
    return pieces;
}

std::vector<CmdLinePiece> VarHandler::moExpandReference(const CString &sName, int iDepth)
{
    // The depth test comes first and costs no budget. A static string a holding "%a%" is looked up
    // at depths 0 to 15 and gives "N/A" at depth 16.
    if (iDepth >= giMaxDepth || miResolutionsLeft-- <= 0)
        return notAvailable();
    auto it = mResolved.find(sName);
    if (it == mResolved.end())
        it = mResolved.emplace(sName, moResolve(sName, iDepth)).first;
    // This reference stays in use while moExpand below adds further names to mResolved. A std::map
    // keeps its elements in place on insertion; a container that moves them would leave it
    // dangling.
    const Resolution &resolution = it->second;
    if (!resolution.bValue)
        return moExpand(resolution.sText, false, iDepth + 1);
    return {{resolution.sText, true, resolution.bWholePath, resolution.bLiteral,
             resolution.bUndefined ? sName : CString()}};
}

CString VarHandler::moExpandCommandLine(const CString &sLeading, const CString &sText, ArgumentRules rules,
                                        bool bStaticAsValue, CString &sRefusal, const CString &sFolder)
{
    mvBeginText();
    std::vector<CmdLinePiece> pieces = moExpand(sText, false, 0, bStaticAsValue);
    if (!sLeading.IsEmpty())
        pieces.insert(pieces.begin(), {sLeading + L" ", false});
    gvJoinNeighbours(pieces);
    CmdSwitches switches;
    // Switches are looked for just in cmd's own parameters. If none are taken there, the line goes
    // to goQuoteCmdLine below, as a program's does.
    bool bSwitches = rules == ArgumentRules::e_CmdItself && gbTakeCmdSwitches(pieces, switches);
    sRefusal = goRefusalOfLine(pieces, rules, bSwitches, sText);
    if (!sRefusal.IsEmpty())
        return CString();
    if (bSwitches && gbStripQuotesAsCmdDoes(pieces, switches.bStripQuotes, sFolder))
        sRefusal = goRefusalOfBrokenPath(pieces, sText);
    if (!sRefusal.IsEmpty())
        return CString();
    // cmd reads the line after its switches, a batch file's line, and the line a program given cmd's
    // rules hands to cmd, whose own quote rule for a leading quote is not known here.
    std::vector<CmdLineSpan> spans;
    // A line too long to start is the caller's to refuse: cut or replaced it would run another.
    CString sLine = bSwitches || rules == ArgumentRules::e_Cmd || rules == ArgumentRules::e_BatchFile
                        ? goReadCmdLine(pieces, rules == ArgumentRules::e_BatchFile, rules != ArgumentRules::e_Cmd,
                                        sFolder, sRefusal)
                        : goQuoteCmdLine(pieces, rules, sRefusal, spans);
    // A program run directly gets its paths judged as the same line through cmd gets them.
    if (sRefusal.IsEmpty() && rules == ArgumentRules::e_Program)
        sRefusal = goRefusalOfArgumentPaths(pieces);
    if (!sRefusal.IsEmpty())
        return CString();
    return bSwitches ? goCmdParametersOf(switches, sLine) : sLine;
}

CString VarHandler::moResolveVariable(const CString &sReference)
{
    mvBeginText();
    CString sName = sReference;
    sName.Trim(L'%');
    return moResolve(sName, 0).sText;
}

namespace
{
bool isWholePathType(int iType)
{
    return iType == Variable::e_FilePath || iType == Variable::e_FileDirectory || iType == Variable::e_FolderPath ||
           iType == Variable::e_RootPath || iType == Variable::e_Environment || iType == Variable::e_Registry;
}
} // namespace

// Tries the action's own variables, then the standard names, the two serial-number forms and last
// a data-card variable, so an action variable hides a standard one. Names are compared
// case-sensitively.
VarHandler::Resolution VarHandler::moResolve(const CString &sName, int iDepth)
{
    const CList<Variable *, Variable *> &variables = mRun.mpOwner->mVariables;
    for (POSITION pos = variables.GetHeadPosition(); pos;) {
        const Variable *pVariable = variables.GetNext(pos);
        if (pVariable->moGetName() != sName)
            continue;
        // An unassigned variable hides nothing: the search stops at it and the name is tried
        // against the sources below.
        if (pVariable->miGetType() != Variable::e_Unassigned)
            return moResolveByType(sName, pVariable->miGetType(), pVariable->moGetValue(), pVariable->moGetExtra(),
                                   iDepth);
        break;
    }
    for (const StandardName &standard : gStandardNames)
        if (sName == standard.pszName)
            return {moGetStandardValue(standard.iType), true, isWholePathType(standard.iType)};
    // The name must begin with the word. Asking for position 0 also keeps "ReuseSerialNumber(" out
    // of this branch, where the word is found at 5.
    if (sName.Find(L"SerialNumber(") == 0)
        return {moGetNextSerialNumber(sName), true, false};
    if (sName.Find(L"ReuseSerialNumber(") == 0)
        return {moReuseSerialNumber(sName), true, false};
    Resolution card = moResolveCardValue(sName, CString());
    // bLiteral is set when the card was read, so a card that really holds the text "N/A" is not
    // taken for an undefined name.
    card.bUndefined = !card.bLiteral && card.sText == gszNotAvailable;
    return card;
}

// What sValue means depends on the type: the text itself, a card variable's name with sExtra as
// its configuration, an environment name or a registry path. Serial numbers use the variable's own
// name instead.
VarHandler::Resolution VarHandler::moResolveByType(const CString &sName, int iType, const CString &sValue,
                                                   const CString &sExtra, int iDepth)
{
    switch (iType) {
    case Variable::e_StaticString: return {sValue, false, false};
    case Variable::e_Runtime: return {sValue, true, mRun.mWholePathVariables.count(sName) > 0};
    case Variable::e_CardValue: return moResolveCardValue(sValue, sExtra);
    case Variable::e_Environment: return {moGetEnvironmentValue(sValue, iDepth), true, true};
    case Variable::e_Registry: return {moGetRegistryValue(sValue), true, true};
    case Variable::e_SerialNumber: return {moGetNextSerialNumber(sName), true, false};
    case Variable::e_ReuseSerialNumber: return {moReuseSerialNumber(sName), true, false};
    }
    for (const StandardName &standard : gStandardNames)
        if (standard.iType == iType)
            return {moGetStandardValue(iType), true, isWholePathType(iType)};
    return moResolveCardValue(sName, CString());
}

CString VarHandler::moGetEnvironmentValue(const CString &sName, int iDepth)
{
    // The name may itself hold references, such as "%Tool%_HOME". They are expanded one level
    // deeper against the same budget, so a variable that refers to itself this way still ends.
    CString sExpanded = sName.Find(L'%') >= 0 ? joined(moExpand(sName, false, iDepth + 1)) : sName;
    const wchar_t *pszValue = _wgetenv(sExpanded);
    return pszValue ? CString(pszValue) : CString(gszNotAvailable);
}

void VarHandler::mvSetVariable(const CString &sName, const CString &sValue, bool bWholePath)
{
    mvStore(sName, sValue, Variable::e_Runtime, bWholePath);
}

void VarHandler::mvSetAdministratorText(const CString &sName, const CString &sText)
{
    mvStore(sName, sText, Variable::e_StaticString, false);
}

void VarHandler::mvStore(const CString &sName, const CString &sText, int iKind, bool bWholePath)
{
    // The mark is replaced on each store. Without the erase, an ordinary answer stored after a
    // checked path would still count as a whole path.
    if (bWholePath)
        mRun.mWholePathVariables.insert(sName);
    else
        mRun.mWholePathVariables.erase(sName);
    CList<Variable *, Variable *> &variables = mRun.mpOwner->mVariables;
    for (POSITION pos = variables.GetHeadPosition(); pos;) {
        Variable *pVariable = variables.GetNext(pos);
        if (pVariable->moGetName() == sName) {
            // A card, environment or registry variable keeps its type below, so the new text
            // becomes the name or path it reads. If the action has no variable of this name, no
            // value is stored.
            pVariable->mvSetValue(sText);
            // A text variable holds what was set last: an answer or a path is data, the
            // administrator's text is expanded where it is used.
            if (pVariable->miGetType() == Variable::e_StaticString || pVariable->miGetType() == Variable::e_Runtime)
                pVariable->mvSetType(iKind);
            return;
        }
    }
}

// Splits at the first and last backslash: HKEY_CURRENT_USER\Software\Tool\Size gives the root, the
// key Software\Tool and the value name Size. With a single backslash the key is empty. On false
// the three outputs are untouched.
bool VarHandler::mbParseRegistryPath(const CString &sPath, HKEY &hRoot, CString &sKeyPath, CString &sValueName)
{
    struct RootName
    {
        const wchar_t *pszName;
        HKEY hKey;
    };
    static const RootName roots[] = {
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},   {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKEY_USERS", HKEY_USERS},
    };
    int iFirst = sPath.Find(L'\\');
    int iLast = sPath.ReverseFind(L'\\');
    if (iFirst < 0)
        return false;
    CString sRoot = sPath.Left(iFirst);
    sRoot.MakeUpper();
    for (const RootName &root : roots) {
        if (sRoot == root.pszName) {
            hRoot = root.hKey;
            sKeyPath = iLast > iFirst ? sPath.Mid(iFirst + 1, iLast - iFirst - 1) : CString();
            sValueName = sPath.Mid(iLast + 1);
            return true;
        }
    }
    return false;
}

CString VarHandler::moGetRegistryValue(const CString &sPath)
{
    HKEY hRoot = nullptr;
    CString sKeyPath, sValueName, sValue;
    if (!mbParseRegistryPath(sPath, hRoot, sKeyPath, sValueName) ||
        !VuskRegistry().mbReadString(hRoot, sKeyPath, sValueName, sValue))
        return gszNotAvailable;
    return sValue;
}

CComPtr<IZemFile> VarHandler::moGetFileById(long lFileId)
{
    CComPtr<IDispatch> pObject;
    if (!mRun.mpVault || FAILED(mRun.mpVault->LookUpObject(ZemObj_File, lFileId, &pObject)) || !pObject)
        return nullptr;
    return CComQIPtr<IZemFile>(pObject);
}

CComPtr<IZemFile> VarHandler::moGetCurrentFile()
{
    long lFileId = mRun.mlGetCurrentFileId();
    if (!mRun.mFileIdPos)
        return nullptr;
    // The pointer test also covers a lookup that failed: nothing was cached, so the next call
    // tries again. The ID test drops the cached file once the run has moved to another.
    if (!mpCachedFile || mlCachedFileId != lFileId) {
        // The raw pointer comes from a temporary that lives until the end of this statement, and
        // the assignment takes its own reference before then.
        mpCachedFile = moGetFileById(lFileId).p;
        mlCachedFileId = lFileId;
    }
    return mpCachedFile;
}

CComPtr<IZemFolder> VarHandler::moGetFolder(long lFolderId)
{
    CComPtr<IDispatch> pObject;
    if (!mRun.mpVault || FAILED(mRun.mpVault->LookUpObject(ZemObj_Folder, lFolderId, &pObject)) || !pObject)
        return nullptr;
    return CComQIPtr<IZemFolder>(pObject);
}

CString VarHandler::moGetCardVariableValue(const CString &sName, const CString &sConfiguration)
{
    return moResolveCardValue(sName, sConfiguration).sText;
}

VarHandler::Resolution VarHandler::moResolveCardValue(const CString &sName, const CString &sConfiguration)
{
    const Resolution notRead = {gszNotAvailable, true, false};
    CComPtr<IZemFile> pFile = moGetCurrentFile();
    if (!pFile)
        return notRead;
    CString sConfig = sConfiguration.IsEmpty() ? mRun.msCurrentConfig : sConfiguration;
    CComPtr<IDispatch> pReaderObject;
    if (FAILED(pFile->OpenCardReader(CComBSTR(L""), &pReaderObject)))
        return notRead;
    CComQIPtr<IZemCardReader2> pReader(pReaderObject);
    CComVariant value;
    VARIANT_BOOL bFound = VARIANT_FALSE;
    if (!pReader || FAILED(pReader->ReadCardValueText(CComBSTR(sName), CComBSTR(sConfig),
                                                      mRun.mlGetCurrentFolderIdOfFile(), &value, &bFound)))
        return notRead;
    // The last true marks a card that was read. An empty variant gives empty text, distinct from
    // the "N/A" of the failures above.
    return {goCardValueText(value), true, false, true};
}

// Asks the vault for a new number on each call. What keeps a reference repeated within one text
// from using up two is the cache in mResolved, not this method.
CString VarHandler::moGetNextSerialNumber(const CString &sReference)
{
    CString sGenerator = generatorName(sReference);
    CComQIPtr<IZemVaultEx> pVault(mRun.mpVault);
    CComPtr<IUnknown> pUtility;
    if (!pVault || FAILED(pVault->OpenUtility(ZemUtil_SerialNumbers, &pUtility)) || !pUtility)
        return gszNotAvailable;
    CComQIPtr<IZemSerialNumbers> pSerialNumbers(pUtility);
    if (!pSerialNumbers)
        return gszNotAvailable;
    CComPtr<IZemSerialNumberValue> pValue;
    HRESULT hr = pSerialNumbers->NextSerialNumber(CComBSTR(sGenerator), 0, CComBSTR(L""), 2, 1, 1, 1, &pValue);
    if (FAILED(hr)) {
        CString sMessage = L"Error re-naming file with serial number " + sGenerator + L"\nCause: " +
                           static_cast<const wchar_t *>(goGetErrorMessage(hr));
        MessageBoxW(mRun.mhParent, sMessage, gszVuskCaption, MB_OK);
        return gszNotAvailable;
    }
    CComBSTR bsText;
    if (!pValue || FAILED(pValue->SerialNumberText(&bsText)))
        return gszNotAvailable;
    CString sValue = goFromBstr(bsText);
    // Kept in the run under the generator's name, where a later draw replaces it. The failures
    // return before this line, so "N/A" is not remembered and a later reuse tries again.
    mRun.mSerialNumbers[sGenerator] = sValue;
    return sValue;
}

// Both reference forms share the generator's name as key: in
// "%SerialNumber(Parts)%-%ReuseSerialNumber(Parts)%" the second part repeats the number drawn by
// the first. If the run has drawn none yet, this draws one.
CString VarHandler::moReuseSerialNumber(const CString &sReference)
{
    CString sGenerator = generatorName(sReference);
    auto it = mRun.mSerialNumbers.find(sGenerator);
    if (it != mRun.mSerialNumbers.end())
        return it->second;
    return moGetNextSerialNumber(sReference);
}

CString VarHandler::moGetLoggedInUserName(IZemVault5 *pVault)
{
    CComQIPtr<IZemUserManager> pUsers(pVault);
    CComPtr<IZemUser> pUser;
    CComBSTR bsName;
    if (!pUsers || FAILED(pUsers->LoggedInUser(&pUser)) || !pUser || FAILED(pUser->PrincipalName(&bsName)))
        return gszNotAvailable;
    return goFromBstr(bsName);
}

// Works in two stages. The first switch answers from the run, the vault and the folders and needs
// no file object; what is left needs the current file and is "N/A" without one.
CString VarHandler::moGetStandardValue(int iType)
{
    IZemVault5 *pVault = mRun.mpVault;
    CComBSTR bsText;
    switch (iType) {
    case Variable::e_Configuration: return mRun.msCurrentConfig;
    case Variable::e_FileName: return mRun.mNamePos ? mRun.mpNames->GetAt(mRun.mNamePos) : CString(gszNotAvailable);
    case Variable::e_LoggedInUser: return moGetLoggedInUserName(pVault);
    case Variable::e_VaultName:
        return pVault && SUCCEEDED(pVault->QueryVaultName(&bsText)) ? goFromBstr(bsText) : CString();
    case Variable::e_RootPath:
        return pVault && SUCCEEDED(pVault->QueryRootPath(&bsText)) ? goFromBstr(bsText) : CString(gszNotAvailable);
    case Variable::e_FolderName:
    case Variable::e_FolderPath: {
        CComPtr<IZemFolder> pFolder = moGetFolder(mRun.mlFolderId);
        HRESULT hr = !pFolder ? E_FAIL
                     : iType == Variable::e_FolderName ? pFolder->FolderName(&bsText)
                                                       : pFolder->FolderLocalPath(&bsText);
        return SUCCEEDED(hr) ? goFromBstr(bsText) : CString(gszNotAvailable);
    }
    case Variable::e_FilePath:
    case Variable::e_FileDirectory: {
        CComPtr<IZemFolder> pFolder = mRun.mFolderIdPos ? moGetFolder(mRun.mlGetCurrentFolderIdOfFile()) : nullptr;
        if (!pFolder || FAILED(pFolder->FolderLocalPath(&bsText)))
            return gszNotAvailable;
        if (iType == Variable::e_FileDirectory)
            return goFromBstr(bsText);
        return goFromBstr(bsText) + L"\\" + moGetStandardValue(Variable::e_FileName);
    }
    }
    CComPtr<IZemFile> pFile = moGetCurrentFile();
    if (!pFile)
        return gszNotAvailable;
    long lVersion = 0;
    switch (iType) {
    case Variable::e_Version:
        return SUCCEEDED(pFile->CurrentVersion(&lVersion)) ? formatNumber(lVersion) : CString(gszNotAvailable);
    case Variable::e_Revision:
        return SUCCEEDED(pFile->LatestRevision(&bsText)) ? goFromBstr(bsText) : CString(gszNotAvailable);
    }
    // The first version tells who created the file and when; the latest its state and time.
    bool bFirstVersion = iType == Variable::e_Creator || iType == Variable::e_Created;
    // Declared before the read so that each return below releases what the read handed back, the
    // two arrays included.
    VersionData data;
    if (FAILED(pFile->OpenCardReader(CComBSTR(L""), &data.pReaderObject)))
        return gszNotAvailable;
    CComQIPtr<IZemCardReader> pReader(data.pReaderObject);
    if (!pReader || FAILED(pReader->ReadVersionData(CComVariant(bFirstVersion ? 1L : 0L),
                                                    mRun.mlGetCurrentFolderIdOfFile(), &data.psaVariables,
                                                    &data.psaConfigurations, &data.record)))
        return gszNotAvailable;
    switch (iType) {
    case Variable::e_WorkflowState: return goFromBstr(data.record.mbsWorkflowState);
    case Variable::e_Creator: return goFromBstr(data.record.mbsUser);
    default: return formatVersionDate(data.record.mdDate);
    }
}

namespace
{
// What a string function gives: its text and, when that text is a part of the argument (LEFT,
// RIGHT, MID, REVERSE), where in the text it was taken from, so that each character keeps its kind.
struct FunctionResult
{
    CString sValue;
    int iFrom = -1; // -1: made by the function (a number, a time)
    bool bReversed = false;
};

// One string function whose "(" is at p. Its commas and parentheses are found in sShape, the text
// with every character of a value masked; its arguments are taken from sText. False when a comma
// or parenthesis it needs is missing, or when a time format is invalid.
bool evaluateFunction(const CString &sWord, const CString &sShape, const CString &sText, int p, FunctionResult &r)
{
    // Searching from the right lets the text argument hold commas: LEFT(a,b,2) splits at the
    // second comma and gives "a,".
    const int iLastComma = sShape.ReverseFind(L',');
    const int iLastClose = sShape.ReverseFind(L')');
    const int iCloseAfterComma = iLastComma > p ? sShape.Find(L')', iLastComma) : -1;
    CString &sValue = r.sValue;
    if (sWord == L"LEFT" || sWord == L"RIGHT") {
        if (iCloseAfterComma < 0)
            return false;
        CString s = sText.Mid(p + 1, iLastComma - p - 1);
        int n = _wtoi(sText.Mid(iLastComma + 1, iCloseAfterComma - iLastComma - 1));
        sValue = n < 0 ? CString() : sWord == L"LEFT" ? s.Left(n) : s.Right(n);
        r.iFrom = p + 1 + (sWord == L"LEFT" ? 0 : s.GetLength() - sValue.GetLength());
        return true;
    }
    if (sWord == L"MID") {
        int iFirstComma = iLastComma > p ? sShape.Left(iLastComma).ReverseFind(L',') : -1;
        if (iCloseAfterComma < 0 || iFirstComma <= p)
            return false;
        CString s = sText.Mid(p + 1, iFirstComma - p - 1);
        int iStart = _wtoi(sText.Mid(iFirstComma + 1, iLastComma - iFirstComma - 1));
        int nCount = _wtoi(sText.Mid(iLastComma + 1, iCloseAfterComma - iLastComma - 1));
        // Positions count from 0: MID(abcdef,2,3) gives "cde". A start at or past the end gives
        // empty text.
        sValue = iStart < s.GetLength() ? s.Mid(iStart, nCount) : CString();
        // Mid reads from the first character when the start is negative, so the origin is clamped
        // the same way; otherwise the characters would be matched to the wrong pieces.
        r.iFrom = p + 1 + std::max(iStart, 0);
        return true;
    }
    if (sWord == L"LEN" || sWord == L"LENGTH" || sWord == L"REVERSE") {
        // The last ")" closes the call, so inner parentheses belong to the argument: LEN(a(b)) is
        // 4.
        if (iLastClose <= p)
            return false;
        CString s = sText.Mid(p + 1, iLastClose - p - 1);
        if (sWord == L"REVERSE") {
            sValue = s.MakeReverse();
            r.iFrom = p + 1;
            r.bReversed = true;
        } else {
            sValue.Format(L"%d", s.GetLength());
        }
        return true;
    }
    if (sWord == L"FIND" || sWord == L"REVERSEFIND") {
        if (iCloseAfterComma < 0)
            return false;
        CString s = sText.Mid(p + 1, iLastComma - p - 1);
        CString t = sText.Mid(iLastComma + 1, iCloseAfterComma - iLastComma - 1);
        t.Trim();
        // Results count from 0, with -1 for not found. FIND looks for the whole trimmed text,
        // REVERSEFIND for its first character: REVERSEFIND(a.b.c,.) is 3.
        int iFound = sWord == L"FIND" ? s.Find(t) : t.IsEmpty() ? -1 : s.ReverseFind(t[0]);
        sValue.Format(L"%d", iFound);
        return true;
    }
    if (sWord == L"ADD" || sWord == L"SUB") {
        int iComma = sShape.Find(L',', p);
        int iClose = iComma >= 0 ? sShape.Find(L')', iComma) : -1;
        if (iClose < 0)
            return false;
        int a = _wtoi(sText.Mid(p + 1, iComma - p - 1));
        int b = _wtoi(sText.Mid(iComma + 1, iClose - iComma - 1));
        sValue.Format(L"%d", sWord == L"ADD" ? a + b : a - b);
        return true;
    }
    if (sWord == L"CURRENTTIME") {
        if (iLastClose <= p)
            return false;
        CString sFormat = sText.Mid(p + 1, iLastClose - p - 1);
        if (!isValidTimeFormat(sFormat))
            return false;
        time_t now = time(nullptr);
        wchar_t szTime[1024];
        size_t n = wcsftime(szTime, 1024, sFormat, localtime(&now));
        // The returned count sets the length. It is 0 when the time does not fit into the 1024
        // characters, and the text is then empty instead of being read from a buffer with
        // undefined contents.
        sValue = CString(szTime, static_cast<int>(n));
        return true;
    }
    return false;
}

// Stands for each character of a value in the shape of a text: no word, blank, comma or
// parenthesis.
const wchar_t gcValueMark = L'\x1';
} // namespace

CString VarHandler::moEvaluateFunction(const CString &sText)
{
    std::vector<CmdLinePiece> pieces{{sText, false}};
    mvEvaluateFunction(pieces);
    return joined(pieces);
}

void VarHandler::mvEvaluateFunction(std::vector<CmdLinePiece> &pieces)
{
    static const wchar_t *const names[] = {L"LEFT", L"RIGHT",       L"MID", L"LEN", L"LENGTH",     L"REVERSE",
                                           L"FIND", L"REVERSEFIND", L"ADD", L"SUB", L"CURRENTTIME"};
    CString sText, sShape;
    for (const CmdLinePiece &piece : pieces) {
        sText += piece.sText;
        // Masking keeps the length, so a position found in sShape is valid in sText. For LEN(%f%)
        // with the value "a),b", the shape holds four marks between the parentheses and the result
        // is 4.
        sShape += piece.bValue ? CString(gcValueMark, piece.sText.GetLength()) : piece.sText;
    }
    // The first parenthesis in the administrator's text decides: in "See (a) LEN(b)" the word
    // before it is no function, so the text stays unchanged.
    int p = sShape.Find(L'(');
    if (p < 0)
        return;
    CString sHead = sShape.Left(p);
    sHead.TrimRight();
    sHead.MakeUpper();
    int iStart = -1;
    // LEN also finds LENGTH, and REVERSE also finds REVERSEFIND. The order of the list still gives
    // the right word, because sHead.Mid(iStart) takes everything up to the "(" and
    // evaluateFunction compares it whole.
    for (const wchar_t *pszName : names)
        if ((iStart = sHead.Find(pszName)) >= 0)
            break;
    FunctionResult r;
    if (iStart < 0 || !evaluateFunction(sHead.Mid(iStart), sShape, sText, p, r))
        return;
    // The pieces before the word stay. A made result is a whole path when every value it was made
    // of is.
    std::vector<CmdLinePiece> result;
    std::vector<size_t> owner; // the piece of each character of the text
    bool bWholePath = true;
    int iAt = 0;
    for (size_t i = 0; i < pieces.size(); i++) {
        const CmdLinePiece &piece = pieces[i];
        int iEnd = iAt + piece.sText.GetLength();
        // A piece that runs into the word is cut at it: "Size: LEN(abc)" keeps "Size: " and then
        // gets 3. The text from the word on is replaced by the result.
        if (iAt < iStart && (piece.bValue || iEnd > iAt))
            result.push_back({piece.sText.Left(iStart - iAt), piece.bValue, piece.bWholePath});
        if (iEnd > p && piece.bValue)
            bWholePath = bWholePath && piece.bWholePath;
        owner.insert(owner.end(), piece.sText.GetLength(), i);
        iAt = iEnd;
    }
    // An empty part has no character whose owner could be looked up, so it becomes one empty
    // value, as a made result does.
    if (r.iFrom < 0 || r.sValue.IsEmpty()) {
        result.push_back({r.sValue, true, bWholePath});
        pieces.swap(result);
        return;
    }
    // A part of the argument: the administrator's characters in it stay his text, a value's stay
    // the value's.
    const int n = r.sValue.GetLength();
    // Groups neighbouring characters that come from one piece. For REVERSE(ab%v%) with the value
    // "XY" the result is "YXba": character 0 comes from position 3 of the argument, so "YX" stays
    // a value and "ba" the administrator's text.
    for (int c = 0; c < n;) {
        size_t iOwner = owner[r.iFrom + (r.bReversed ? n - 1 - c : c)];
        int e = c + 1;
        while (e < n && owner[r.iFrom + (r.bReversed ? n - 1 - e : e)] == iOwner)
            e++;
        result.push_back({r.sValue.Mid(c, e - c), pieces[iOwner].bValue, pieces[iOwner].bWholePath});
        c = e;
    }
    pieces.swap(result);
}
