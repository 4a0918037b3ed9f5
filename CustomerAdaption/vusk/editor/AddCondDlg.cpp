/*
 * Edits a path and a before-or-after choice held in msPath and miActivation, which the caller
 * reads after IDOK; the radio index counts from IDC_ADD_AFTER.
 */
#include "AddCondDlg.h"

CAddCondDlg::CAddCondDlg(const CString &sPath, bool bAfter, CWnd *pParent)
    : CEditorDlg(IDD_ADD_COND, pParent), msPath(sPath), miActivation(bAfter ? 0 : 1)
{
}

void CAddCondDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ADD_PATH, msPath);
    DDX_Radio(pDX, IDC_ADD_AFTER, miActivation);
}

BOOL CAddCondDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mvInitLayout(L"CAddCondDlg", 0);
    return TRUE;
}

void CAddCondDlg::OnOK()
{
    msPath = moItemText(IDC_ADD_PATH);
    CDialog::OnOK();
}
