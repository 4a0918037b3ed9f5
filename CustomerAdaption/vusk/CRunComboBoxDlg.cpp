/*
 * Asks the user to pick one entry from a combo box during a run. OnInitDialog fills the box and
 * preselects the first entry; OnOK copies the picked text and index into members.
 */
#include "CRunComboBoxDlg.h"

#include "res/RunDialogs.h"

CRunComboBoxDlg::CRunComboBoxDlg(const CString &sPrompt, const CStringList &choices, HWND hParent)
    : CDialog(IDD_RUN_COMBO, CWnd::FromHandle(hParent)), msPrompt(sPrompt), mChoices(choices)
{
}

BOOL CRunComboBoxDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Texts and the Help button's topic come from the string file; the prompt is the run's.
    mbInitStrWnd(this, L"CRunComboBoxDlg", e_strWndLocalise, L"", L"", L"");
    ::SetDlgItemTextW(m_hWnd, IDC_RUN_PROMPT, msPrompt);
    HWND hList = ::GetDlgItem(m_hWnd, IDC_RUN_CHOICES);
    for (POSITION pos = mChoices.GetHeadPosition(); pos;)
        ::SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mChoices.GetNext(pos).GetString()));
    ::SendMessageW(hList, CB_SETCURSEL, 0, 0);
    return TRUE;
}

void CRunComboBoxDlg::OnOK()
{
    HWND hList = ::GetDlgItem(m_hWnd, IDC_RUN_CHOICES);
    LRESULT iSel = ::SendMessageW(hList, CB_GETCURSEL, 0, 0);
    // With no selection, as with an empty list, both members stay as they were and the dialog
    // still closes with OK.
    if (iSel != CB_ERR) {
        // The length leaves out the terminating null, hence the one added below: a choice of 5
        // characters needs a buffer of 6.
        LRESULT cch = ::SendMessageW(hList, CB_GETLBTEXTLEN, iSel, 0);
        ::SendMessageW(hList, CB_GETLBTEXT, iSel, reinterpret_cast<LPARAM>(msChoice.GetBuffer(static_cast<int>(cch) + 1)));
        msChoice.ReleaseBuffer();
        miChoice = static_cast<int>(iSel);
    }
    CDialog::OnOK();
}
