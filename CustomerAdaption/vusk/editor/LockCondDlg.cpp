/*
 * Edits a path, an operation and its timing. The operation's number travels as item data of the
 * combo box, while the timing is a radio index that the constructor derives from bAfter: true
 * gives 0, false gives 1.
 */
#include "LockCondDlg.h"

#include "VuskText.h"

CLockCondDlg::CLockCondDlg(const CString &sPath, int iKind, bool bAfter, CWnd *pParent)
    : CEditorDlg(IDD_LOCK_COND, pParent), msPath(sPath), miActivation(bAfter ? 0 : 1), miKind(iKind)
{
}

void CLockCondDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COND_KIND, m_kinds);
    DDX_Text(pDX, IDC_COND_PATH, msPath);
    DDX_Radio(pDX, IDC_LOCK_AFTER, miActivation);
}

BOOL CLockCondDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mvInitLayout(L"CLockCondDlg", 0);
    // The number is stored with the entry, at the index AddString returns, so OnOK needn't know
    // the position.
    m_kinds.SetItemData(m_kinds.AddString(goVuskText(16, L"Check out")), 1);
    m_kinds.SetItemData(m_kinds.AddString(goVuskText(17, L"Check in")), 2);
    m_kinds.SetItemData(m_kinds.AddString(goVuskText(18, L"Undo check out")), 3);
    // Relies on the entries standing in the order added: kind 3 selects index 2. Kinds other than
    // 2 and 3 select the first.
    m_kinds.SetCurSel(miKind == 2 || miKind == 3 ? miKind - 1 : 0);
    return TRUE;
}

void CLockCondDlg::OnOK()
{
    int iChosen = m_kinds.GetCurSel();
    // With nothing selected the kind becomes 0, which is none of the three operations.
    miKind = iChosen >= 0 ? static_cast<int>(m_kinds.GetItemData(iChosen)) : 0;
    CDialog::OnOK();
}
