#include "CmdGenerateFile.h"

#include <afxstdiofile_.h>
#include <shlwapi.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "Action.h"
#include "ActionData.h"
#include "BenchmarkScenarioLoader.h"
#include "CRunWaitDlg.h"
#include "CheckOutHelpers.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/GenerateFileDlg.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

CmdGenerateFile::CmdGenerateFile(Action *pOwner)
    : Cmd(pOwner, e_CmdGenerateFile, 31, L"Generate parameter file", 32, L"Generate file based on template")
{
}

void CmdGenerateFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msOutputFile, msTemplate, msAssignTo, miUseCounter, miAppend);
}

void CmdGenerateFile::mvInsertCounter(CString &sOutput, ActionData &run)
{
    // The counter goes into the file name only: before its last dot, or at its start.
    CString sCounter;
    sCounter.Format(L"%d", run.miRunCounter++);
    int iNameStart = sOutput.ReverseFind(L'\\') + 1;
    int iDot = sOutput.ReverseFind(L'.');
    sOutput.Insert(iDot >= iNameStart ? iDot : iNameStart, sCounter);
}

void CmdGenerateFile::mvShowFailure(ActionData &run, UINT nId, const wchar_t *pszFormat, const CString &sPath,
                                    HRESULT hr)
{
    CString sError, sText;
    gvGetVaultErrorText(run, hr, sError);
    sText.Format(goVuskText(nId, pszFormat), sPath.GetString(), sError.GetString());
    gvShowCmdWarning(run, sText);
}

bool CmdGenerateFile::mbGetLatestVersion(ActionData &run, IZemFile *pFile, const CString &sPath)
{
    HRESULT hr = pFile->FetchLocalCopy(reinterpret_cast<LONG_PTR>(run.mhParent), CComVariant(0L),
                                       CComVariant(sPath), 1, nullptr);
    if (hr >= 0)
        return true;
    mvShowFailure(run, 125,
                  L"Error generating parameter file.\n\n Failed getting latest version of file '%s'.\n\n%s", sPath,
                  hr);
    return false;
}

bool CmdGenerateFile::mbCheckOut(ActionData &run, IZemFolder *pFolder, IZemFile *pFile, const CString &sPath)
{
    long lFolderId = 0;
    HRESULT hr = pFolder->FolderId(&lFolderId);
    if (hr >= 0)
        hr = pFile->CheckOutFile(lFolderId, reinterpret_cast<LONG_PTR>(run.mhParent), 0);
    if (hr < 0) {
        mvShowFailure(run, 126, L"Error generating parameter file.\n\n Failed to check out the file '%s'.\n\n%s",
                      sPath, hr);
        return false;
    }
    gvRecordCheckOut(run, sPath);
    return true;
}

bool CmdGenerateFile::mbAddToVault(ActionData &run, const CString &sPath, bool &bAdded)
{
    bAdded = false;
    if (sPath.Find(L'\\') < 0)
        return true;
    const wchar_t *pszFormat = L"Error generating parameter file.\n\n Failed to add the file '%s' to vault.\n\n%s";
    CString sFolder = goBeforeLastBackslash(sPath);
    CComPtr<IZemFolder> pFolder;
    HRESULT hr = run.mpVault->LookUpFolderByPath(CComBSTR(sFolder), &pFolder);
    if (hr == S_FALSE)
        return true;
    CComPtr<IZemFile> pAdded;
    if (hr >= 0)
        hr = gpRequire(pFolder)->AddLocalFile(reinterpret_cast<LONG_PTR>(run.mhParent), CComBSTR(sPath),
                                              CComBSTR(goAfterLastBackslash(sPath)), 0, &pAdded);
    if (hr < 0) {
        mvShowFailure(run, 127, pszFormat, sPath, hr);
        return false;
    }
    if (ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder())
        pRecorder->LogAddScenario(L"Adding new file through Dispatch", sPath.GetString(), sFolder.GetString(),
                                  goVaultRootPath(run.mpVault).GetString(), 8, 0);
    bAdded = true;
    return true;
}

void CmdGenerateFile::mvUndoCheckOut(ActionData &run, const CString &sPath)
{
    CComPtr<IZemFolder> pFolder;
    CComPtr<IZemFile> pFile;
    HRESULT hr = run.mpVault->LookUpFileByPath(CComBSTR(sPath), &pFolder, &pFile);
    if (hr == S_OK)
        hr = gpRequire(pFile)->UndoCheckOut(reinterpret_cast<LONG_PTR>(run.mhParent), 0);
    if (hr != S_OK)
        mvShowFailure(run, 602,
                      L"Error generating parameter file.\n\n Failed to undo the check-out of the file '%s'.\n\n%s",
                      sPath, hr);
}

bool CmdGenerateFile::mbCheckIn(ActionData &run, const CString &sPath)
{
    const wchar_t *pszFormat = L"Error generating parameter file.\n\n Failed to check in the file '%s'.\n\n%s";
    CComPtr<IZemFolder> pFolder;
    CComPtr<IZemFile> pFile;
    HRESULT hr = run.mpVault->LookUpFileByPath(CComBSTR(sPath), &pFolder, &pFile);
    if (hr != S_OK) {
        mvShowFailure(run, 128, pszFormat, sPath, hr);
        return false;
    }
    ChronelRecorder *pRecorder = BenchmarkScenarioLoader().mpEnabledRecorder();
    if (pRecorder)
        pRecorder->BeginFileSet(BenchmarkScenarioLoader::moPaths(sPath), 1025, 0);
    hr = gpRequire(pFile)->CheckInFile(reinterpret_cast<LONG_PTR>(run.mhParent),
                                       CComBSTR(goVuskText(131, L"Checked in by Quenra Dispatch.")), 0, 0);
    if (pRecorder)
        pRecorder->EndFileSet();
    if (hr < 0) {
        mvShowFailure(run, 128, pszFormat, sPath, hr);
        return false;
    }
    return true;
}

namespace
{

// The output while it is written: a file of its own beside the output (holding the output's content
// when appending), moved over the output once whole, so that a failure leaves the output as it was.
class PendingOutput
{
public:
    PendingOutput(const CString &sOutput, bool bAppend) : msOutput(sOutput)
    {
        mvRefuseReadOnlyOutput();
        wchar_t szFolder[MAX_PATH], szTemp[MAX_PATH];
        wchar_t *pszName = nullptr;
        DWORD nFull = GetFullPathNameW(sOutput, MAX_PATH, szFolder, &pszName);
        if (nFull == 0 || nFull >= MAX_PATH || !pszName)
            CFileException::ThrowOsError(nFull ? ERROR_FILENAME_EXCED_RANGE : GetLastError(), sOutput);
        *pszName = L'\0';
        if (!GetTempFileNameW(szFolder, L"gen", 0, szTemp))
            CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), sOutput);
        mTemp.msPath = szTemp;
        if (bAppend && !CopyFileW(sOutput, szTemp, FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND)
            CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), sOutput);
        CFileException error;
        if (!mFile.Open(szTemp, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText,
                        &error))
            AfxThrowFileException(error.m_cause, error.m_lOsError, sOutput);
        // Failures name the file the user asked for.
        mFile.SetFilePath(sOutput);
        mFile.SeekToEnd();
    }

    CStdioFile &moFile() { return mFile; }

    void mvReplaceOutput()
    {
        mFile.Close();
        mvRefuseReadOnlyOutput();
        if (!MoveFileExW(mTemp.msPath, msOutput, MOVEFILE_REPLACE_EXISTING))
            CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), msOutput);
        mTemp.msPath.Empty();
    }

private:
    // A read-only output (a vault copy not checked out) is left alone, before any line is expanded
    // and again when it would be replaced: Windows refuses to move a file over it, Wine does not.
    void mvRefuseReadOnlyOutput() const
    {
        DWORD dwAttributes = GetFileAttributesW(msOutput);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY))
            CFileException::ThrowOsError(ERROR_ACCESS_DENIED, msOutput);
    }

    struct TempFile
    {
        ~TempFile()
        {
            if (!msPath.IsEmpty())
                DeleteFileW(msPath);
        }
        CString msPath;
    };

    CString msOutput;
    TempFile mTemp;    // declared before the file: removed after the file is closed
    CStdioFile mFile;
};

// Orders the writers of one output across the processes of the session, for as long as one of them
// takes the file from the vault, writes it and checks it in: two clients appending at once would
// otherwise each move their own copy over the other's lines.
class OutputLock
{
public:
    OutputLock() = default;
    OutputLock(const OutputLock &) = delete;
    OutputLock &operator=(const OutputLock &) = delete;
    ~OutputLock()
    {
        if (mbOwned)
            ReleaseMutex(mhMutex);
        if (mhMutex)
            CloseHandle(mhMutex);
    }

    // Waits, in a box the user may cancel, while another writer holds the output. False when
    // cancelled, or when the lock cannot be made (the user is told).
    bool mbAcquire(const ActionData &run, const CString &sOutput, const CString &sName)
    {
        mhMutex = CreateMutexW(nullptr, FALSE, sName);
        if (!mhMutex) {
            gvShowCmdWarning(run, goVuskText(121, L"Error generating parameter file.\n\n") + sOutput + L"\n" +
                                      goSystemErrorText(GetLastError()));
            return false;
        }
        DWORD dwWait = WaitForSingleObject(mhMutex, 0);
        mbOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED ||
                  (dwWait == WAIT_TIMEOUT &&
                   CRunWaitDlg::mbWaitForMutex(mhMutex, goVuskText(73, L"Waiting for ") + sOutput +
                                                            goVuskText(211, L" to be written by another client")));
        return mbOwned;
    }

private:
    HANDLE mhMutex = nullptr;
    bool mbOwned = false;
};

// Whether the run-time can write the text in its current locale, as the output's text mode does.
bool fitsCodePage(const CString &sText)
{
    std::string narrow(static_cast<size_t>(sText.GetLength()) * MB_CUR_MAX + 1, '\0');
    return wcstombs(&narrow[0], sText, narrow.size()) != static_cast<size_t>(-1);
}

// Empty when the expanded line can be written as one line of the output; else why not.
CString refusal(const CString &sExpanded, int iLine, const CString &sTemplate, const CString &sOutput)
{
    CString sText;
    if (sExpanded.FindOneOf(L"\r\n") >= 0)
        sText.Format(goVuskText(600, L"Line %d of the template '%s' holds a line break once its variables are "
                                     L"replaced; a value cannot add a line to the file '%s'."),
                     iLine, sTemplate.GetString(), sOutput.GetString());
    else if (!fitsCodePage(sExpanded))
        sText.Format(goVuskText(601, L"Line %d of the template '%s' holds characters that the code page of the "
                                     L"file '%s' cannot hold:\n\n%s"),
                     iLine, sTemplate.GetString(), sOutput.GetString(), sExpanded.GetString());
    return sText;
}

} // namespace

bool CmdGenerateFile::mbWrite(ActionData &run, VarHandler &handler, const CString &sTemplate, const CString &sOutput)
{
    const CString sError = goVuskText(121, L"Error generating parameter file.\n\n");
    try {
        CStdioFile input(sTemplate, CFile::modeRead | CFile::typeText | CFile::shareDenyWrite);
        PendingOutput output(sOutput, miAppend != 0);
        CString sLine;
        for (int iLine = 1; input.ReadString(sLine); ++iLine) {
            CString sExpanded = handler.moExpandVariables(sLine, false);
            CString sRefusal = refusal(sExpanded, iLine, sTemplate, sOutput);
            if (!sRefusal.IsEmpty()) {
                gvShowCmdWarning(run, sError + sRefusal);
                return false;
            }
            output.moFile().WriteString(sExpanded + L"\n");
        }
        output.mvReplaceOutput();
        return true;
    } catch (CFileException *e) {
        wchar_t szError[257] = L"";
        e->GetErrorMessage(szError, 256);
        e->Delete();
        gvShowCmdWarning(run, sError + szError);
        return false;
    }
}

namespace
{
// The file index of a folder: the same whatever path reaches it. The volume's serial number is left
// out: Wine gives it from the innermost drive letter mapped over the folder, so that a letter mapped
// while the action runs would give later writers a second lock; outputs on two disks whose folders'
// indexes match only wait for each other.
bool readFolderIdentity(const CString &sFolder, CString &sIdentity)
{
    // Backup semantics open a folder; sharing everything disturbs no one who works in it.
    HANDLE hFolder = CreateFileW(sFolder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFolder == INVALID_HANDLE_VALUE)
        return false;
    std::unique_ptr<void, decltype(&CloseHandle)> closer(hFolder, &CloseHandle);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(hFolder, &information))
        return false;
    sIdentity.Format(L"%08lX%08lX", information.nFileIndexHigh, information.nFileIndexLow);
    return true;
}

CString upperCased(CString sText)
{
    CharUpperBuffW(sText.GetBuffer(), static_cast<DWORD>(sText.GetLength()));
    sText.ReleaseBuffer();
    return sText;
}
} // namespace

CString CmdGenerateFile::moOutputLockName(const CString &sOutput)
{
    wchar_t szFull[MAX_PATH];
    wchar_t *pszName = nullptr;
    DWORD nFull = GetFullPathNameW(sOutput, MAX_PATH, szFull, &pszName);
    CString sKey;
    if (nFull && nFull < MAX_PATH && pszName) {
        // The long name of an output that is there: its short name is another spelling of it.
        CString sFileName = pszName;
        wchar_t szLong[MAX_PATH];
        DWORD nLong = GetLongPathNameW(szFull, szLong, MAX_PATH);
        if (nLong && nLong < MAX_PATH)
            sFileName = PathFindFileNameW(szLong);
        CString sFolder(szFull, static_cast<int>(pszName - szFull));
        if (readFolderIdentity(sFolder, sKey))
            sKey += L":" + upperCased(sFileName);
    }
    if (sKey.IsEmpty()) {
        // No folder to know it by: the output's full path stands for it. A backslash would name a
        // namespace.
        sKey = upperCased(nFull && nFull < MAX_PATH ? CString(szFull) : sOutput);
        sKey.Replace(L'\\', L'/');
    }
    CString sName = L"Local\\QuenraDispatchOutput:" + sKey;
    if (sName.GetLength() < MAX_PATH)
        return sName;
    // Too long for a name: the key's hash stands for it (FNV-1a).
    unsigned long long hash = 14695981039346656037ull;
    for (int i = 0; i < sKey.GetLength(); i++)
        hash = (hash ^ sKey[i]) * 1099511628211ull;
    sName.Format(L"Local\\QuenraDispatchOutput#%016I64X", hash);
    return sName;
}

bool CmdGenerateFile::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sOutput, sTemplate;
    if (!gbExpandPath(handler, run, msOutputFile, sOutput) || !gbExpandPath(handler, run, msTemplate, sTemplate))
        return false;
    if (miUseCounter)
        mvInsertCounter(sOutput, run);
    handler.mvSetVariable(msAssignTo, sOutput, true);
    mpGetOwner()->mbRefreshNeeded = true;

    bool bCheckedOut = false, bHere = false;
    CComPtr<IZemFolder> pTemplateFolder;
    CComPtr<IZemFile> pTemplateFile;
    if (run.mpVault->LookUpFileByPath(CComBSTR(sTemplate), &pTemplateFolder, &pTemplateFile) == S_OK) {
        if (!gbIsFileCheckedOut(run, gpRequire(pTemplateFolder), gpRequire(pTemplateFile), sTemplate, bCheckedOut,
                                bHere))
            return false;
        if (!bHere && !mbGetLatestVersion(run, pTemplateFile, sTemplate))
            return false;
    }

    // Held until the command ends, also across the boxes that tell of a failure: another writer of
    // the output waits meanwhile in its own box, which its user may cancel.
    OutputLock lock;
    if (!lock.mbAcquire(run, sOutput, moOutputLockName(sOutput)))
        return false;
    enum { e_NoVaultStep, e_CheckIn, e_Add, e_Unknown } afterWriting = e_NoVaultStep;
    CComPtr<IZemFolder> pFolder;
    CComPtr<IZemFile> pFile;
    HRESULT hr = run.mpVault->LookUpFileByPath(CComBSTR(sOutput), &pFolder, &pFile);
    if (hr == S_OK) {
        if (!gbIsFileCheckedOut(run, gpRequire(pFolder), gpRequire(pFile), sOutput, bCheckedOut, bHere))
            return false;
        if (bCheckedOut && !bHere) {
            CString sText;
            sText.Format(goVuskText(122, L"Error generating parameter file.\n\n The file '%s' is checked out by "
                                         L"someone else or in a different folder."),
                         sOutput.GetString());
            gvShowCmdWarning(run, sText);
            return false;
        }
        if (!bCheckedOut) {
            if (!mbCheckOut(run, pFolder, pFile, sOutput))
                return false;
            afterWriting = e_CheckIn;
        }
    } else if (hr == S_FALSE)
        afterWriting = e_Add;
    else {
        // The vault could not say: the file is written, the user is told why the vault was left out,
        // and the command fails, so that the action does not go on as if the vault had it.
        mvShowFailure(run, 123, L"Error generating parameter file.\n\n Failed to access the file '%s'.\n\n%s",
                      sOutput, hr);
        afterWriting = e_Unknown;
    }

    // The command's own check-out of an output it could not write is undone: the output is as it was.
    if (!mbWrite(run, handler, sTemplate, sOutput)) {
        if (afterWriting == e_CheckIn)
            mvUndoCheckOut(run, sOutput);
        return false;
    }
    // A refused add or check-in fails the command, so that the action does not go on as if the file
    // were in the vault. A check-in that fails leaves the file checked out here with the lines
    // written: undoing the check-out would put the vault's version back over them.
    if (afterWriting == e_Add) {
        bool bAdded = false;
        if (!mbAddToVault(run, sOutput, bAdded))
            return false;
        if (!bAdded)
            return true;
    }
    if (afterWriting == e_Unknown)
        return false;
    return afterWriting == e_NoVaultStep || mbCheckIn(run, sOutput);
}

bool CmdGenerateFile::mbEdit(CWnd *pParent)
{
    CGenerateFileDlg dlg(msOutputFile, msTemplate, msAssignTo, miUseCounter, miAppend, mpGetOwner(), mpGetVault(),
                         pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msOutputFile = dlg.msOutput;
    msTemplate = dlg.msTemplate;
    msAssignTo = dlg.msVariable;
    miUseCounter = dlg.miUseCounter;
    miAppend = dlg.miAppend;
    msText = msTemplate + L" -> " + msOutputFile;
    return true;
}
