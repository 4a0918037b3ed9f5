/*
 * Writes one variable's value onto the data cards of vault files or folders. mbExecute runs three
 * stages in order: mbPrepareValue finds the variable and converts the text, mbCollectTargets fills
 * the id lists, and mbSetValues hands the values to the batch updater and commits them. Errors are
 * shown where they occur, except that files needing check-out and records from the commit are
 * gathered and shown together. The stages share mlVariableFlags, and two ask flags on the command
 * silence repeated messages once the user picks OK to All.
 */
#include "CmdSetCardVar.h"

#include <Quibbet.h>
#include <VaultRecords.h>
#include <Str.h>
#include <VaultErrorTexts.h>
#include <WorkflowIcons.h>
#include <afxwin.h>

#include "Action.h"
#include "ActionData.h"
#include "CDisplayErrorsDlg.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/SetCardVariablesDlg.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;

CmdSetCardVar::CmdSetCardVar(Action *pOwner)
    : Cmd(pOwner, e_CmdSetCardVar, 158, L"Set card variables", 159, L"Sets file and folder variables")
{
}

void CmdSetCardVar::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, miTargetKind, msFilePath, msFolderPath, msValue, msVariable, miVariableType, mConfigs);
}

namespace
{
CString unexpectedError()
{
    return goVuskText(176, L"Unexpected error.");
}

// The looked-up text is used as the format string, so it must hold one %s like the default passed
// here.
CString formatted(UINT nId, const wchar_t *pszFormat, const CString &sValue)
{
    CString sText;
    sText.Format(goVuskText(nId, pszFormat), sValue.GetString());
    return sText;
}

// Puts the action's name on a line above the text; without a run or an owner the text is returned
// as it is.
CString withAction(const CString &sText, const ActionData *pRun)
{
    if (!pRun || !pRun->mpOwner)
        return sText;
    CString sFull;
    sFull.Format(L"%s %s\r\n%s", goVuskText(172, L"Action:").GetString(), pRun->mpOwner->moGetName().GetString(),
                 sText.GetString());
    return sFull;
}

// The vault's text of a result code, as the card-variable messages show it.
CString codeText(HRESULT hr)
{
    return CString(static_cast<const wchar_t *>(goGetErrorMessage(hr)));
}

// Fills the numbered places %1, %2 and so on from the values in order, unlike formatted, which
// takes a single %s.
template <class... Values> CString filled(UINT nId, const wchar_t *pszTemplate, const Values &...values)
{
    Str text;
    text.mvSetTemplate(goVuskText(nId, pszTemplate), values...);
    return text.mpGetText();
}
} // namespace

void CmdSetCardVar::mvShowActionMessage(HWND hParent, const CString &sText, const ActionData *pRun)
{
    MessageBoxW(hParent, withAction(sText, pRun), gszVuskCaption, MB_OK | MB_ICONERROR);
}

void CmdSetCardVar::mvShowError(HWND hParent, HRESULT hr, const CString &sText, const ActionData *pRun)
{
    CString sFull;
    sFull.Format(L"%s\r\n[%s]\r\n[0x%08X]", sText.GetString(), codeText(hr).GetString(), static_cast<unsigned>(hr));
    mvShowActionMessage(hParent, sFull, pRun);
}

// Offers OK and OK to All and tells the caller through pbOkToAll which was chosen; with a null
// pointer it falls back to the plain box.
void CmdSetCardVar::mvShowErrorOkToAll(HWND hParent, const CString &sText, const ActionData *pRun, bool *pbOkToAll)
{
    if (!pbOkToAll) {
        mvShowActionMessage(hParent, sText, pRun);
        return;
    }
    CList<MsgBoxButton> buttons(10);
    MsgBoxButton ok;
    ok.msText = goVuskText(153, L"OK");
    ok.miResultId = 1;
    buttons.AddTail(ok);
    MsgBoxButton all;
    // Not 178: that id is "Block START" (see VuskText.h).
    all.msText = goVuskText(192, L"OK to All");
    all.miResultId = e_OkToAllId;
    buttons.AddTail(all);
    HICON hIcon = ghLoadWorkflowPngIcon(L"PNG_WIN_ERROR", 4);
    // A result other than e_OkToAllId, plain OK included, stores false, so the caller goes on
    // asking.
    int iResult = giMessageBox(CWnd::FromHandle(hParent), gszVuskCaption, withAction(sText, pRun), hIcon, &buttons,
                               nullptr, nullptr, 1, true, L"Help", L"\u00a4Help\nDisplay help for this message box.",
                               nullptr, nullptr, nullptr, nullptr, 6, nullptr, 0, nullptr);
    if (hIcon)
        DestroyIcon(hIcon);
    *pbOkToAll = iResult == e_OkToAllId;
}

// Fills vValue and lVariableId, and leaves the variable's flags in mlVariableFlags, which
// mbIsWritable reads later, so this must run before mbSetValues.
bool CmdSetCardVar::mbPrepareValue(ActionData &run, CComVariant &vValue, long &lVariableId)
{
    CComQIPtr<IZemVariableManager> pManager(run.mpVault);
    if (!pManager) {
        mvShowError(run.mhParent, E_NOINTERFACE, unexpectedError(), &run);
        return false;
    }
    CComPtr<IZemVariable> pVariable;
    long lType = 0;
    HRESULT hr = pManager->FindVariable(CComVariant(msVariable), &pVariable);
    // S_FALSE is a success code, so it has to be caught before the SUCCEEDED tests, which would go
    // on to use pVariable.
    if (hr == S_FALSE) {
        mvShowActionMessage(run.mhParent, formatted(160, L"Error, variable %s was not found in vault.", msVariable),
                            &run);
        return false;
    }
    if (SUCCEEDED(hr))
        hr = gpRequire(pVariable)->VariableType(&lType);
    // The value is converted by the stored type, so a variable whose type has since changed is
    // refused.
    if (SUCCEEDED(hr) && lType != miVariableType) {
        mvShowActionMessage(
            run.mhParent,
            formatted(161, L"Error, variable %s's type has changed since this command was configured.", msVariable),
            &run);
        return false;
    }
    if (SUCCEEDED(hr))
        hr = pVariable->VariableFlags(&mlVariableFlags);
    if (SUCCEEDED(hr))
        hr = pVariable->VariableId(&lVariableId);
    if (FAILED(hr)) {
        mvShowError(run.mhParent, hr, unexpectedError(), &run);
        return false;
    }

    // Floating-point values are doubles: a single-precision value would lose digits on the card.
    static const VARTYPE types[] = {VT_BSTR, VT_INT, VT_R8, VT_BOOL, VT_DATE};
    // Keeps the index into types in range: types 1 to 5 map to entries 0 to 4, so 3 gives VT_R8.
    if (miVariableType < 1 || miVariableType > 5)
        return false;
    CComVariant vText(VarHandler(run).moExpandVariables(msValue, false));
    vValue.Clear();
    hr = VariantChangeType(&vValue, &vText, 0, types[miVariableType - 1]);
    // Text such as abc for a whole number ends here; one too large, such as 99999999999, is an
    // overflow and gets the general message below.
    if (hr == DISP_E_TYPEMISMATCH) {
        mvShowError(run.mhParent, hr, formatted(162, L"Error, could not set variable %s, type mismatch.", msVariable),
                    &run);
        return false;
    }
    if (FAILED(hr)) {
        mvShowError(run.mhParent, hr, unexpectedError(), &run);
        return false;
    }
    // VARIANT_TRUE is -1, so a yes/no value is turned into the long 1 or 0 before it goes to the
    // updater.
    if (V_VT(&vValue) == VT_BOOL)
        vValue = CComVariant(V_BOOL(&vValue) == VARIANT_TRUE ? 1L : 0L);
    return true;
}

// The result tells whether the check itself worked; the answer is in bWritable, which stays
// untouched on failure.
bool CmdSetCardVar::mbIsWritable(ActionData &run, IZemFile *pFile, bool &bWritable)
{
    long lHolder = 0, lUser = 0;
    HRESULT hr = pFile->CheckedOutByUser(&lHolder);
    if (SUCCEEDED(hr) && lHolder >= 1) {
        CComQIPtr<IZemUserManager> pUsers(run.mpVault);
        CComPtr<IZemUser> pUser;
        hr = pUsers ? pUsers->LoggedInUser(&pUser) : E_NOINTERFACE;
        if (SUCCEEDED(hr))
            hr = gpRequire(pUser)->UserId(&lUser);
    }
    if (FAILED(hr)) {
        mvShowError(run.mhParent, hr, unexpectedError(), &run);
        return false;
    }
    // A free file is writable when bit 0x04 or 0x08 of the variable's flags is set: 0x04 passes,
    // 0x03 does not. A held file is writable to its holder alone.
    bWritable = lHolder < 1 ? (mlVariableFlags & 0x0C) != 0 : lHolder == lUser;
    return true;
}

// Turns one record of the commit into a line for the user. Object and second ids 12 and 0 give
// just the code's text, 12 and 5 name file 12, and 0 and 5 name folder 5.
CString CmdSetCardVar::moDescribeBatchError(ActionData &run, const BatchErrorRecord &record)
{
    if (record.mlSecondID == 0 && record.mlObjectID != 0)
        return codeText(record.mhResult);
    // A folder's record names the folder by its second id.
    bool bFile = record.mlObjectID != 0;
    long lId = bFile ? record.mlObjectID : record.mlSecondID;
    CComPtr<IDispatch> pObject;
    CComBSTR bsName;
    HRESULT hr = run.mpVault->LookUpObject(bFile ? ZemObj_File : ZemObj_Folder, lId, &pObject);
    if (SUCCEEDED(hr)) {
        CComQIPtr<IZemFile> pFile(pObject);
        CComQIPtr<IZemFolder> pFolder(pObject);
        hr = pFile ? pFile->FileName(&bsName) : pFolder ? pFolder->FolderName(&bsName) : E_NOINTERFACE;
    }
    if (FAILED(hr))
        return filled(169, L"Error getting file object for file %1. %2", StrComp(lId), Str(codeText(hr)));
    if (bFile)
        return filled(170, L"Error setting variable for file %1. %2", Str(goFromBstr(bsName)),
                      Str(codeText(record.mhResult)));
    return filled(171, L"Error setting variable for folder %1. %2", Str(goFromBstr(bsName)),
                  Str(codeText(record.mhResult)));
}

// Hands the values to the updater file by file and folder by folder, then commits once. A return
// before CommitValues leaves the values already handed over uncommitted. The result is true only
// when no error was listed.
bool CmdSetCardVar::mbSetValues(ActionData &run, const CList<long> &fileIds, const CList<long> &folderIds,
                                long lVariableId, const VARIANT &vValue)
{
    CComPtr<IUnknown> pUtility;
    HRESULT hr = run.mpVault->OpenUtility(ZemUtil_BatchValueUpdater, &pUtility);
    CComQIPtr<IZemBatchValueUpdater> pUpdater(pUtility);
    if (SUCCEEDED(hr) && !pUpdater)
        hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        mvShowError(run.mhParent, hr, unexpectedError(), &run);
        return false;
    }

    CStringList errors;
    bool bCheckOutListed = false;
    for (POSITION pos = fileIds.GetHeadPosition(); pos;) {
        long lFileId = fileIds.GetNext(pos);
        CComPtr<IDispatch> pObject;
        hr = run.mpVault->LookUpObject(ZemObj_File, lFileId, &pObject);
        CComQIPtr<IZemFile> pFile(pObject);
        if (SUCCEEDED(hr) && !pFile)
            hr = E_NOINTERFACE;
        if (FAILED(hr)) {
            mvShowError(run.mhParent, hr, unexpectedError(), &run);
            return false;
        }
        bool bWritable = false;
        if (!mbIsWritable(run, pFile, bWritable))
            return false;
        // A file that may not be written is skipped and the others go on. Once mbAskCheckOut is
        // off it is skipped without an entry, so it no longer makes the result false.
        if (!bWritable) {
            if (mbAskCheckOut) {
                CComBSTR bsName;
                pFile->FileName(&bsName);
                errors.AddTail(formatted(165,
                                         L"Cannot set card variables for file %s, you must check out the file before "
                                         L"this command will run.",
                                         goFromBstr(bsName)));
                bCheckOutListed = true;
            }
            continue;
        }
        // An empty configuration list means one call without a configuration name; the loop below
        // then has nothing to do.
        if (mConfigs.IsEmpty()) {
            hr = pUpdater->SetFileValue(lFileId, lVariableId, vValue, nullptr, 3);
            if (FAILED(hr)) {
                mvShowError(run.mhParent, hr,
                            filled(166, L"Error setting variable %1 on file %2 across all configurations.",
                                   StrComp(lVariableId), StrComp(lFileId)),
                            &run);
                return false;
            }
        }
        for (POSITION c = mConfigs.GetHeadPosition(); c;) {
            const CString &sConfig = *mConfigs.GetNext(c);
            hr = pUpdater->SetFileValue(lFileId, lVariableId, vValue, CComBSTR(sConfig), 0);
            if (FAILED(hr)) {
                mvShowError(run.mhParent, hr,
                            filled(167, L"Error setting variable %1 on file %2 on configuration %3.",
                                   StrComp(lVariableId), StrComp(lFileId), Str(sConfig)),
                            &run);
                return false;
            }
        }
    }
    for (POSITION pos = folderIds.GetHeadPosition(); pos;) {
        long lFolderId = folderIds.GetNext(pos);
        hr = pUpdater->SetFolderValue(lFolderId, lVariableId, vValue, 2);
        if (FAILED(hr)) {
            mvShowError(run.mhParent, hr,
                        filled(168, L"Error setting folder variable - %1 %2.", StrComp(lFolderId), StrComp(lVariableId)),
                        &run);
            return false;
        }
    }

    // The array is the wrapper's before its layout is checked, so that a wrong one is freed too.
    SafeArr<BatchErrorRecord> records;
    // Reached even when files were skipped; failures of single targets come back as records, while
    // hr tells of the call as a whole.
    hr = pUpdater->CommitValues(SafeArrOut<BatchErrorRecord>(records), 0);
    if (FAILED(hr)) {
        mvShowError(run.mhParent, hr, unexpectedError(), &run);
        return false;
    }
    for (long i = 0; i < records.mlGetCount(); i++)
        errors.AddTail(moDescribeBatchError(run, records[i]));

    if (errors.IsEmpty())
        return true;
    // With one error in the list and bCheckOutListed set, that error must be the check-out
    // message, the one kind in this list that OK to All may silence. Two or more go to the list
    // dialog instead.
    if (errors.GetCount() == 1 && bCheckOutListed) {
        bool bOkToAll = false;
        mvShowErrorOkToAll(run.mhParent, errors.GetHead(), &run, &bOkToAll);
        if (bOkToAll)
            mbAskCheckOut = false;
    } else if (errors.GetCount() == 1)
        mvShowActionMessage(run.mhParent, errors.GetHead(), &run);
    else
        CDisplayErrorsDlg(nullptr, errors, run.mpOwner->moGetName(), msVariable).DoModal();
    return false;
}

// Fills the lists according to miTargetKind. True may come with both lists empty, for instance
// when no file is selected; false stops the command.
bool CmdSetCardVar::mbCollectTargets(ActionData &run, CList<long> &fileIds, CList<long> &folderIds)
{
    VarHandler handler(run);
    long lCandidate = 0;
    CString sName;
    bool bHasCandidate = false;
    switch (miTargetKind) {
    case e_CardTargetFolder: {
        CString sPath;
        if (!gbExpandPath(handler, run, msFolderPath, sPath))
            return false;
        CComPtr<IZemFolder> pFolder;
        long lFolderId = 0;
        HRESULT hr = run.mpVault->LookUpFolderByPath(CComBSTR(sPath), &pFolder);
        if (hr == S_OK)
            hr = gpRequire(pFolder)->FolderId(&lFolderId);
        // Failures are tested first, because a success code other than S_OK is left to mean that
        // the folder does not exist.
        if (FAILED(hr)) {
            mvShowError(run.mhParent, hr, unexpectedError(), &run);
            return false;
        }
        if (hr != S_OK) {
            mvShowActionMessage(run.mhParent, formatted(164, L"Error, folder %s doesn't exist.", sPath), &run);
            return false;
        }
        folderIds.AddTail(lFolderId);
        return true;
    }
    case e_CardTargetFile: {
        CString sPath;
        if (!gbExpandPath(handler, run, msFilePath, sPath))
            return false;
        CComPtr<IZemFile> pFile;
        CComBSTR bsName;
        HRESULT hr = run.mpVault->LookUpFileByPath(CComBSTR(sPath), nullptr, &pFile);
        if (hr == S_OK)
            hr = gpRequire(pFile)->FileId(&lCandidate);
        if (hr == S_OK)
            hr = pFile->FileName(&bsName);
        if (FAILED(hr)) {
            mvShowError(run.mhParent, hr, unexpectedError(), &run);
            return false;
        }
        if (hr != S_OK) {
            mvShowActionMessage(run.mhParent, formatted(163, L"Error, file %s doesn't exist.", sPath), &run);
            return false;
        }
        sName = goFromBstr(bsName);
        bHasCandidate = true;
        break;
    }
    case e_CardTargetSelectedFile:
        // The menu's folders are taken first; the current file may be added below, so one run can
        // set both.
        for (POSITION pos = run.mpMenuFolderIds ? run.mpMenuFolderIds->GetHeadPosition() : nullptr; pos;)
            folderIds.AddTail(run.mpMenuFolderIds->GetNext(pos));
        if (!run.mpFileIds || run.mpFileIds->IsEmpty() || !run.mNamePos)
            break;
        lCandidate = run.mlGetCurrentFileId();
        sName = run.mpNames->GetAt(run.mNamePos);
        bHasCandidate = !run.mpFlags || run.mpFlags->IsEmpty() || mbIsSelectedVaultFile(run, sName);
        break;
    default:
        return false;
    }
    if (!bHasCandidate)
        return true;
    // Id 0 stands for a file that is not in the vault. It is left out, with a message while
    // mbAskNotInVault is on, yet the result stays true, so that folders collected above are still
    // set.
    if (lCandidate != 0)
        fileIds.AddTail(lCandidate);
    else if (mbAskNotInVault) {
        bool bOkToAll = false;
        mvShowErrorOkToAll(run.mhParent,
                           formatted(177,
                                     L"Cannot set file card variable for file %s. The file must be added to the vault "
                                     L"before this command will run.",
                                     sName),
                           &run, &bOkToAll);
        if (bOkToAll)
            mbAskNotInVault = false;
    }
    return true;
}

// Accepts the current file when its flag is set and its folder's local path plus its name leads to
// a vault file. A failed lookup clears the flag in the run's shared list, so later calls on the
// same run leave the file out at once.
bool CmdSetCardVar::mbIsSelectedVaultFile(ActionData &run, const CString &sName)
{
    // A file found inside a selected folder, or one the vault does not know, is left out.
    if (!run.mFlagPos || !run.mpFlags->GetAt(run.mFlagPos))
        return false;
    CComPtr<IDispatch> pObject;
    CComBSTR bsFolderPath;
    CComPtr<IZemFile> pFile;
    HRESULT hr = run.mpVault->LookUpObject(ZemObj_Folder, run.mlGetCurrentFolderIdOfFile(), &pObject);
    CComQIPtr<IZemFolder> pFolder(pObject);
    if (SUCCEEDED(hr) && pFolder)
        hr = pFolder->FolderLocalPath(&bsFolderPath);
    if (SUCCEEDED(hr) && pFolder)
        hr = run.mpVault->LookUpFileByPath(CComBSTR(goFromBstr(bsFolderPath) + L"\\" + sName), nullptr, &pFile);
    if (hr != S_OK || !pFile) {
        run.mpFlags->SetAt(run.mFlagPos, false);
        return false;
    }
    return true;
}

bool CmdSetCardVar::mbExecute(ActionData &run)
{
    CComVariant vValue;
    long lVariableId = 0;
    // The value is checked before the targets, so a wrong variable or value ends the command
    // before a target message can appear.
    if (!mbPrepareValue(run, vValue, lVariableId))
        return false;
    CList<long> fileIds, folderIds;
    if (!mbCollectTargets(run, fileIds, folderIds))
        return false;
    return mbSetValues(run, fileIds, folderIds, lVariableId, vValue);
}

bool CmdSetCardVar::mbEdit(CWnd *pParent)
{
    // mConfigs is passed by pointer and is not copied back after OK, unlike the other fields.
    CSetCardVariablesDlg dlg(miTargetKind, msFolderPath, msFilePath, msVariable, miVariableType, msValue, &mConfigs,
                             mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msText = goVuskText(64, L"Variables ...");
    miTargetKind = dlg.miTargetKind;
    msFilePath = dlg.msFilePath;
    msFolderPath = dlg.msFolderPath;
    msValue = dlg.msValue;
    msVariable = dlg.msVariable;
    miVariableType = dlg.miVariableType;
    return true;
}
