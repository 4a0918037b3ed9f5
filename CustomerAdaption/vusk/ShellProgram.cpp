#include "ShellProgram.h"

#include <memory>
#include <vector>

#include <atlbase.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace
{
// The extensions the shell tries on a name without one, this shell's own first.
const wchar_t *const gpszProgramExtensions[] = {L".exe", L".com", L".bat", L".cmd"};

// Files the shell starts as programs: a .pif too, which Windows starts by its content.
const std::initializer_list<const wchar_t *> gProgramFiles = {L".exe", L".com", L".pif", L".bat", L".cmd"};

CString extensionOf(const CString &sPath)
{
    int iDot = sPath.ReverseFind(L'.');
    return iDot > sPath.ReverseFind(L'\\') ? sPath.Mid(iDot) : CString();
}

bool hasExtension(const CString &sPath, std::initializer_list<const wchar_t *> extensions)
{
    CString sExtension = extensionOf(sPath);
    for (const wchar_t *psz : extensions)
        if (sExtension.CompareNoCase(psz) == 0)
            return true;
    return false;
}

CString expanded(const CString &sText)
{
    if (sText.Find(L'%') < 0)
        return sText;
    DWORD dwLength = ExpandEnvironmentStringsW(sText, nullptr, 0);
    CString sOut;
    if (dwLength == 0 || ExpandEnvironmentStringsW(sText, sOut.GetBuffer(dwLength), dwLength) != dwLength)
        return sText;
    sOut.ReleaseBuffer();
    return sOut;
}

// Every copy of a system program the system has: its own, the 32-bit one of a 64-bit system, and
// the system's own as a 32-bit program reaches it.
std::vector<CString> systemProgramPaths(const wchar_t *pszName)
{
    std::vector<CString> paths;
    wchar_t szFolder[MAX_PATH];
    UINT uLength = GetSystemDirectoryW(szFolder, MAX_PATH);
    if (uLength && uLength < MAX_PATH)
        paths.push_back(CString(szFolder) + L"\\" + pszName);
    uLength = GetSystemWow64DirectoryW(szFolder, MAX_PATH);
    if (uLength && uLength < MAX_PATH)
        paths.push_back(CString(szFolder) + L"\\" + pszName);
    uLength = GetWindowsDirectoryW(szFolder, MAX_PATH);
    if (uLength && uLength < MAX_PATH)
        paths.push_back(CString(szFolder) + L"\\Sysnative\\" + pszName);
    return paths;
}

using FileHandle = std::unique_ptr<void, decltype(&CloseHandle)>;

// Attributes only for the identity, which even a file held against reading gives.
FileHandle openFile(const CString &sPath, DWORD dwAccess)
{
    HANDLE h = CreateFileW(sPath, dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h, &CloseHandle);
}

// The volume and the file index: the same for every path that reaches the file.
bool isSameFile(HANDLE hFirst, HANDLE hSecond)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return GetFileInformationByHandle(hFirst, &first) && GetFileInformationByHandle(hSecond, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool haveSameBytes(HANDLE hFirst, HANDLE hSecond)
{
    LARGE_INTEGER first, second;
    if (!GetFileSizeEx(hFirst, &first) || !GetFileSizeEx(hSecond, &second) || first.QuadPart != second.QuadPart)
        return false;
    std::unique_ptr<char[]> pFirst(new char[1 << 16]), pSecond(new char[1 << 16]);
    for (;;) {
        DWORD dwFirst = 0, dwSecond = 0;
        if (!ReadFile(hFirst, pFirst.get(), 1 << 16, &dwFirst, nullptr) ||
            !ReadFile(hSecond, pSecond.get(), 1 << 16, &dwSecond, nullptr) || dwFirst != dwSecond)
            return false;
        if (dwFirst == 0)
            return true;
        if (memcmp(pFirst.get(), pSecond.get(), dwFirst) != 0)
            return false;
    }
}

// The shell finds a name with SearchPathW, which adds the extension only to a name without one,
// and starts a file, never a folder. A null path is the system's search order.
CString searchedFile(const wchar_t *pszPath, const CString &sName, const wchar_t *pszExtension)
{
    wchar_t szFound[MAX_PATH];
    DWORD dwLength = SearchPathW(pszPath, sName, pszExtension, MAX_PATH, szFound, nullptr);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return CString();
    DWORD dwAttributes = GetFileAttributesW(szFound);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return CString();
    wchar_t szFull[MAX_PATH];
    dwLength = GetFullPathNameW(szFound, MAX_PATH, szFull, nullptr);
    CString sFull = dwLength && dwLength < MAX_PATH ? szFull : szFound;
    // Windows drops the trailing dots and blanks of the last step, whatever the call gives back.
    return sFull.TrimRight(L". ");
}

// The program an installer registers for a bare name, the user's before the machine's: the key's
// default value, a path in quotes or not, with environment names.
CString appPathOf(const CString &sName)
{
    if (sName.FindOneOf(L"\\/:") >= 0)
        return CString();
    CString sKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + sName;
    if (extensionOf(sName).IsEmpty())
        sKey += L".exe";
    for (HKEY hRoot : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t szValue[MAX_PATH];
        DWORD dwSize = sizeof szValue;
        if (RegGetValueW(hRoot, sKey, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, szValue,
                         &dwSize) != ERROR_SUCCESS)
            continue;
        CString sPath = expanded(szValue);
        sPath.Trim(L" \t\"");
        DWORD dwAttributes = GetFileAttributesW(sPath);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return sPath;
    }
    return CString();
}

// The first word of a command as the shell splits it: up to the closing quote, or the first blank.
CString firstWordOf(const CString &sCommand, int &iEnd)
{
    CString sTrimmed = sCommand;
    sTrimmed.TrimLeft(L" \t");
    int iSkipped = sCommand.GetLength() - sTrimmed.GetLength();
    if (sTrimmed.Left(1) == L"\"") {
        int iClose = sTrimmed.Find(L'"', 1);
        iEnd = iClose < 0 ? sCommand.GetLength() : iSkipped + iClose + 1;
        return sTrimmed.Mid(1, iClose < 0 ? sTrimmed.GetLength() - 1 : iClose - 1);
    }
    int iBlank = sTrimmed.FindOneOf(L" \t");
    iEnd = iBlank < 0 ? sCommand.GetLength() : iSkipped + iBlank;
    return iBlank < 0 ? sTrimmed : sTrimmed.Left(iBlank);
}

// Whether the parameters the shell puts at %* or %2 to %9 of a type's command stand outside its
// quotes, where the program reads them as they are.
bool takesParametersBare(const CString &sCommand)
{
    bool bQuoted = false;
    for (int i = 0; i < sCommand.GetLength(); i++) {
        wchar_t c = sCommand[i];
        bQuoted ^= c == L'"';
        if (c == L'%' && i + 1 < sCommand.GetLength() && bQuoted && wcschr(L"*23456789~", sCommand[i + 1]))
            return false;
    }
    return true;
}

// A variable of this process's environment; empty when it has none.
CString environmentValue(const wchar_t *pszName)
{
    DWORD dwLength = GetEnvironmentVariableW(pszName, nullptr, 0);
    CString sValue;
    if (!dwLength)
        return sValue;
    DWORD dwRead = GetEnvironmentVariableW(pszName, sValue.GetBuffer(dwLength), dwLength);
    sValue.ReleaseBuffer(dwRead < dwLength ? static_cast<int>(dwRead) : 0);
    return sValue;
}

CString foundFile(const wchar_t *pszPath, const CString &sName)
{
    CString sTrimmed = sName;
    sTrimmed.Trim(L" \t\"");
    if (sTrimmed.IsEmpty())
        return CString();
    for (const wchar_t *pszExtension : gpszProgramExtensions) {
        CString sPath = searchedFile(pszPath, sTrimmed, pszExtension);
        if (!sPath.IsEmpty())
            return sPath;
    }
    return CString();
}

// The same file by identity, or a copy of it, as one of the paths.
bool isOneOf(const CString &sPath, const std::vector<CString> &paths)
{
    FileHandle hProgram = openFile(sPath, FILE_READ_ATTRIBUTES);
    if (!hProgram)
        return false;
    for (const CString &sOther : paths) {
        FileHandle hOther = openFile(sOther, FILE_READ_ATTRIBUTES);
        if (hOther && isSameFile(hProgram.get(), hOther.get()))
            return true;
    }
    // A copy under another name is the program too; only then are the bytes read.
    hProgram = openFile(sPath, GENERIC_READ);
    for (const CString &sOther : paths) {
        FileHandle hOther = openFile(sOther, GENERIC_READ);
        if (hProgram && hOther && haveSameBytes(hProgram.get(), hOther.get()))
            return true;
        if (hProgram)
            SetFilePointer(hProgram.get(), 0, nullptr, FILE_BEGIN);
    }
    return false;
}

// A program that hands its line on to what it starts, by rules of its own that the line is not
// quoted for.
bool isLauncher(const CString &sPath)
{
    return isOneOf(sPath, systemProgramPaths(L"rundll32.exe"));
}
} // namespace

CString ShellProgram::goFindFile(const CString &sName)
{
    return foundFile(nullptr, sName);
}

CString ShellProgram::goFindFileOfCmd(const CString &sName, const CString &sFolder)
{
    CString sTrimmed = sName;
    sTrimmed.Trim(L" \t\"");
    if (sTrimmed.IsEmpty())
        return CString();
    wchar_t szCurrent[MAX_PATH];
    DWORD dwLength = GetCurrentDirectoryW(MAX_PATH, szCurrent);
    CString sFolders = !sFolder.IsEmpty() ? sFolder : dwLength && dwLength < MAX_PATH ? CString(szCurrent) : CString();
    sFolders += L";" + environmentValue(L"PATH");
    // cmd's own list where the environment has none.
    CString sExtensions = environmentValue(L"PATHEXT");
    if (sExtensions.IsEmpty())
        sExtensions = L".COM;.EXE;.BAT;.CMD";
    // Folder by folder, each with every extension in its order: a batch file in the first folder
    // comes before a program further on the path.
    int iFolder = 0;
    for (CString sSearched = sFolders.Tokenize(L";", iFolder); iFolder >= 0;
         sSearched = sFolders.Tokenize(L";", iFolder)) {
        int iExtension = 0;
        for (CString sExtension = sExtensions.Tokenize(L";", iExtension); iExtension >= 0;
             sExtension = sExtensions.Tokenize(L";", iExtension)) {
            CString sPath = searchedFile(sSearched, sTrimmed, sExtension);
            if (!sPath.IsEmpty())
                return sPath;
        }
    }
    return CString();
}

ShellProgram::ShellProgram(const CString &sName, const CString &sVerb)
{
    CString sFile = goFindFile(sName);
    if (sFile.IsEmpty()) {
        CString sTrimmed = sName;
        sFile = appPathOf(sTrimmed.Trim(L" \t\"").TrimRight(L". "));
    }
    if (!sFile.IsEmpty())
        mvFollow(sFile, sVerb, 0);
}

void ShellProgram::mvFollow(const CString &sFile, const CString &sVerb, int iShortcuts)
{
    msStartedFile = sFile;
    if (hasExtension(sFile, gProgramFiles)) {
        if (!isLauncher(sFile))
            msPath = sFile;
    } else if (hasExtension(sFile, {L".lnk"})) {
        mbChainCut = iShortcuts == giMostShortcuts;
        if (!mbChainCut)
            mvFollowShortcut(sFile, sVerb, iShortcuts);
    } else if (hasExtension(sFile, {L".url"}))
        mbInternetShortcut = true;
    else
        mvFollowAssociation(sFile, sVerb);
}

void ShellProgram::mvFollowShortcut(const CString &sFile, const CString &sVerb, int iShortcuts)
{
    // A shortcut that leads to no file leads nowhere, whatever the chain before it.
    msStartedFile.Empty();
    ATL::CComPtr<IShellLinkW> pLink;
    ATL::CComQIPtr<IPersistFile> pFile;
    if (FAILED(pLink.CoCreateInstance(CLSID_ShellLink)) || !(pFile = pLink) || FAILED(pFile->Load(sFile, STGM_READ)))
        return;
    wchar_t szTarget[MAX_PATH] = L"", szFolder[MAX_PATH] = L"";
    std::vector<wchar_t> arguments(32768);
    // A shortcut to no file (a shell folder, an advertised program) leaves the reader unknown.
    if (pLink->GetPath(szTarget, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK ||
        FAILED(pLink->GetArguments(arguments.data(), static_cast<int>(arguments.size()))) ||
        FAILED(pLink->GetWorkingDirectory(szFolder, MAX_PATH)))
        return;
    // The shell starts a target written without its extension too.
    CString sTarget = goFindFile(expanded(szTarget));
    if (sTarget.IsEmpty())
        return;
    // The target's own shortcut arguments come first, then these, then the parameters.
    CString sArguments = arguments.data();
    if (!sArguments.IsEmpty())
        msLeadingArguments = msLeadingArguments.IsEmpty() ? sArguments : sArguments + L" " + msLeadingArguments;
    if (msWorkingFolder.IsEmpty() || szFolder[0])
        msWorkingFolder = expanded(szFolder);
    mvFollow(sTarget, sVerb, iShortcuts + 1);
}

void ShellProgram::mvFollowAssociation(const CString &sFile, const CString &sVerb)
{
    CString sExtension = extensionOf(sFile);
    wchar_t szCommand[4096];
    DWORD dwLength = ARRAYSIZE(szCommand);
    if (sExtension.IsEmpty() ||
        FAILED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, sExtension, sVerb, szCommand, &dwLength)))
        return;
    CString sCommand = szCommand;
    int iEnd = 0;
    CString sProgram = goFindFile(expanded(firstWordOf(sCommand, iEnd)));
    // Only a program that splits its own line, given the parameters outside quotes, reads them
    // by known rules: cmd or a batch file would read them inside the type's own line, a launcher
    // hands them on.
    if (!hasExtension(sProgram, {L".exe", L".com"}) || !takesParametersBare(sCommand.Mid(iEnd)))
        return;
    msPath = sProgram;
    if (mbIsCmd() || isLauncher(msPath))
        msPath.Empty();
}

bool ShellProgram::mbIsCmd() const
{
    return mbFound() && isOneOf(msPath, systemProgramPaths(L"cmd.exe"));
}

bool ShellProgram::mbIsBatchPath(const CString &sPath)
{
    return hasExtension(sPath, {L".bat", L".cmd"});
}

bool ShellProgram::mbIsProgramPath(const CString &sPath)
{
    return hasExtension(sPath, {L".exe", L".com", L".bat", L".cmd"});
}
