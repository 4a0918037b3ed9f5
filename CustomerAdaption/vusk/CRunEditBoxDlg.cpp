/*
 * Shows a prompt with an answer field and keeps the typed text when the user confirms.
 */
#include "CRunEditBoxDlg.h"

#include "res/RunDialogs.h"

CRunEditBoxDlg::CRunEditBoxDlg(const CString &sPrompt, HWND hParent)
    : CDialog(IDD_RUN_EDITBOX, CWnd::FromHandle(hParent)), msPrompt(sPrompt)
{
}

BOOL CRunEditBoxDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SetDlgItemTextW(m_hWnd, IDC_RUN_PROMPT, msPrompt);
    return TRUE;
}

void CRunEditBoxDlg::OnOK()
{
    HWND hAnswer = ::GetDlgItem(m_hWnd, IDC_RUN_ANSWER);
    // The length leaves out the terminating null, so the buffer and the copy limit are one larger.
    int cch = ::GetWindowTextLengthW(hAnswer);
    ::GetWindowTextW(hAnswer, msAnswer.GetBuffer(cch + 1), cch + 1);
    msAnswer.ReleaseBuffer();
    CDialog::OnOK();
}
