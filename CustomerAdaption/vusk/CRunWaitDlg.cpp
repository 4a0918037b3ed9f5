#include "CRunWaitDlg.h"

#include "res/RunDialogs.h"

CRunWaitDlg::CRunWaitDlg(HWND hParent) : CDialog(IDD_RUN_WAIT, CWnd::FromHandle(hParent))
{
}

void CRunWaitDlg::OnCancel()
{
    // Modeless: the wait loop sees the flag and ends; the window goes with the dialog object.
    mbCancelled = true;
    DestroyWindow();
}
