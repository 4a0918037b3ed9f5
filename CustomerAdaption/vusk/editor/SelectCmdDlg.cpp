/*
 * Offers the command types by name and, at OK, leaves the picked type in miChosenType for the
 * caller, or 0 if nothing was picked.
 */
#include "SelectCmdDlg.h"

#include <memory>

#include "Cmd.h"
#include "CmdFactory.h"

CSelectCmdDlg::CSelectCmdDlg(CWnd *pParent) : CEditorDlg(IDD_SELECT_CMD, pParent)
{
}

void CSelectCmdDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMMAND_TYPES, m_types);
}

BOOL CSelectCmdDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mvInitLayout(L"CSelectCmdDlg", 0);
    // The type numbers must run without a gap and goCreateCmd must make a command for each, since
    // a temporary one supplies the name.
    for (int iType = e_CmdEditBox; iType <= e_CmdSetCardVar; iType++) {
        std::unique_ptr<Cmd> pCmd(goCreateCmd(iType, nullptr));
        m_types.SetItemData(m_types.AddString(pCmd->moGetName()), pCmd->miGetType());
    }
    m_types.SetCurSel(0);
    return TRUE;
}

void CSelectCmdDlg::OnOK()
{
    int iChosen = m_types.GetCurSel();
    miChosenType = iChosen >= 0 ? static_cast<int>(m_types.GetItemData(iChosen)) : 0;
    CDialog::OnOK();
}
