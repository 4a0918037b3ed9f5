/*
 * Holds up a run until a file exists, a file is gone or a registry value is set. mbExecute shows a
 * modeless box, then repeats a round of probing through mbProbe, handling the box's messages and
 * checking for Cancel. The condition's number selects the probe, the message's ending and the
 * editor's text, so these must keep the same order.
 */
#include "CmdWait.h"

#include "ActionData.h"
#include "CRunWaitDlg.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "res/RunDialogs.h"
#include "editor/WaitDlg.h"

CmdWait::CmdWait(Action *pOwner)
    : Cmd(pOwner, e_CmdWait, 67, L"Wait", 68, L"Wait until condition is true"), mConditionTexts(10)
{
    mConditionTexts.SetAt(0, goVuskText(69, L"File is created"));
    mConditionTexts.SetAt(1, goVuskText(70, L"File is deleted"));
    mConditionTexts.SetAt(2, goVuskText(71, L"Registry value is set"));
}

void CmdWait::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, miCondition);
}

bool CmdWait::mbProbe(const CString &sPath) const
{
    if (miCondition == e_WaitRegistryValue) {
        CString sValue = VarHandler::moGetRegistryValue(sPath);
        return !sValue.IsEmpty() && sValue != L"N/A";
    }
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW(sPath, &found);
    if (hFind != INVALID_HANDLE_VALUE)
        FindClose(hFind);
    // Found must equal wanted: with no file there, creation gives false == true (not done) and
    // deletion gives false == false (done).
    return (hFind != INVALID_HANDLE_VALUE) == (miCondition == e_WaitFileCreated);
}

bool CmdWait::mbExecute(ActionData &run)
{
    CString sPath = VarHandler(run).moExpandVariables(msPath, false);
    static const struct
    {
        UINT nId;
        const wchar_t *pszText;
    } endings[] = {{74, L" to be created"}, {75, L" to be deleted"}, {76, L" to be set"}};
    CString sMessage = goVuskText(73, L"Waiting for ") + sPath;
    // Guards the index into endings, which has no entry for e_WaitNone (3); such a command closes
    // its box at once and returns true.
    bool bKnown = miCondition >= e_WaitFileCreated && miCondition <= e_WaitRegistryValue;
    if (bKnown)
        sMessage += goVuskText(endings[miCondition].nId, endings[miCondition].pszText);

    CRunWaitDlg dialog(nullptr);
    dialog.Create(IDD_RUN_WAIT);
    ::SetDlgItemTextW(dialog.GetSafeHwnd(), IDC_RUN_WAIT_MESSAGE, sMessage);
    dialog.ShowWindow(SW_SHOW);
    if (!bKnown) {
        dialog.DestroyWindow();
        return true;
    }
    for (;;) {
        bool bDone = mbProbe(sPath);
        MSG msg;
        HWND hDialog = dialog.GetSafeHwnd();
        // This loop keeps the caller from handling messages, so those of the box, Cancel included,
        // must be handled here.
        while (PeekMessageW(&msg, hDialog, 0, 0, PM_REMOVE)) {
            if (!hDialog || !IsDialogMessageW(hDialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // Checked before bDone, so Cancel wins even when this round's probe succeeded.
        if (dialog.mbCancelled)
            return false;
        Sleep(50);
        if (bDone) {
            dialog.DestroyWindow();
            return true;
        }
    }
}

bool CmdWait::mbEdit(CWnd *pParent)
{
    CWaitDlg dlg(msPath, miCondition, &mConditionTexts, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msPath = dlg.msPath;
    miCondition = dlg.miCondition;
    CString sCondition;
    mConditionTexts.Lookup(miCondition, sCondition);
    msText = goVuskText(72, L"WAIT until ") + sCondition;
    return true;
}
