/*
 * Waits for a mutex behind a modeless box while the calling thread keeps handling its messages, so
 * that the box can be painted and cancelled.
 */
#include "CRunWaitDlg.h"

#include "res/RunDialogs.h"

CRunWaitDlg::CRunWaitDlg(HWND hParent) : CDialog(IDD_RUN_WAIT, CWnd::FromHandle(hParent))
{
}

void CRunWaitDlg::OnCancel()
{
    // Modeless: the wait loop sees the flag and ends; the window goes with the dialog object.
    mbCancelled = true;
    // The base OnCancel would call EndDialog, which suits modal dialogs only.
    DestroyWindow();
}

bool CRunWaitDlg::mbWaitForMutex(HANDLE hMutex, const CString &sMessage)
{
    CRunWaitDlg dialog(nullptr);
    dialog.Create(IDD_RUN_WAIT);
    ::SetDlgItemTextW(dialog.GetSafeHwnd(), IDC_RUN_WAIT_MESSAGE, sMessage);
    dialog.ShowWindow(SW_SHOW);
    for (;;) {
        DWORD dwWait = MsgWaitForMultipleObjects(1, &hMutex, FALSE, INFINITE, QS_ALLINPUT);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
            dialog.DestroyWindow();
            return true;
        }
        // Index 1, one past the single handle, means that messages arrived; any other result, such
        // as a failed wait, ends without ownership.
        if (dwWait != WAIT_OBJECT_0 + 1) {
            dialog.DestroyWindow();
            return false;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            HWND hDialog = dialog.GetSafeHwnd();
            // Cancel may have destroyed the window earlier in this batch; the remaining messages
            // are then dispatched without it.
            if (!hDialog || !IsDialogMessageW(hDialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (dialog.mbCancelled)
            return false;
    }
}
