#include "CmdGenerateFile.h"

#include <afxstdiofile_.h>

#include "Action.h"
#include "ActionData.h"
#include "BenchmarkScenarioLoader.h"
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

bool CmdGenerateFile::mbAddToVault(ActionData &run, const CString &sPath)
{
    if (sPath.Find(L'\\') < 0)
        return false;
    const wchar_t *pszFormat = L"Error generating parameter file.\n\n Failed to add the file '%s' to vault.\n\n%s";
    CString sFolder = goBeforeLastBackslash(sPath);
    CComPtr<IZemFolder> pFolder;
    HRESULT hr = run.mpVault->LookUpFolderByPath(CComBSTR(sFolder), &pFolder);
    if (hr == S_FALSE)
        return false;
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
    return true;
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

bool CmdGenerateFile::mbWrite(ActionData &run, VarHandler &handler, const CString &sTemplate, const CString &sOutput)
{
    try {
        CStdioFile input(sTemplate, CFile::modeRead | CFile::typeText | CFile::shareDenyWrite);
        UINT nFlags = CFile::modeCreate | CFile::modeWrite | CFile::typeText;
        if (miAppend)
            nFlags |= CFile::modeNoTruncate;
        CStdioFile output(sOutput, nFlags);
        output.SeekToEnd();
        CString sLine;
        while (input.ReadString(sLine))
            output.WriteString(handler.moExpandVariables(sLine, false) + L"\n");
        output.Close();
        input.Close();
        return true;
    } catch (CFileException *e) {
        wchar_t szError[257] = L"";
        e->GetErrorMessage(szError, 256);
        e->Delete();
        gvShowCmdWarning(run, goVuskText(121, L"Error generating parameter file.\n\n") + szError);
        return false;
    }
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

    enum { e_NoVaultStep, e_CheckIn, e_Add } afterWriting = e_NoVaultStep;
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
    else
        // The vault could not say: the file is written, and the user is told why the vault was left out.
        mvShowFailure(run, 123, L"Error generating parameter file.\n\n Failed to access the file '%s'.\n\n%s",
                      sOutput, hr);

    if (!mbWrite(run, handler, sTemplate, sOutput))
        return false;
    if (afterWriting == e_Add && mbAddToVault(run, sOutput))
        mbCheckIn(run, sOutput);
    else if (afterWriting == e_CheckIn)
        mbCheckIn(run, sOutput);
    return true;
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
