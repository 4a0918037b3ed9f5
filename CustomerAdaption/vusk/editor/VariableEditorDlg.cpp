/*
 * Lets the user pick one of the action's run-time variables and hands the name back in msVariable.
 * The combo's enabled state doubles as a flag: it is disabled just when the placeholder is its
 * only entry, and both OnEditVariables and OnOK test it before they rely on the combo.
 */
#include "VariableEditorDlg.h"

#include "CmdSetVar.h"
#include "Variable.h"
#include "VuskText.h"

CVariableEditorDlg::CVariableEditorDlg(UINT nIDTemplate, LPCWSTR pszLayoutKey, int nComboId,
                                       const CString &sVariable, Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(nIDTemplate, pszLayoutKey, pParent, pOwner, pVault), msVariable(sVariable),
      mnComboId(nComboId), msVariableAtStart(sVariable)
{
}

void CVariableEditorDlg::DoDataExchange(CDataExchange *pDX)
{
    CTextEditorDlg::DoDataExchange(pDX);
    DDX_Control(pDX, mnComboId, m_variables);
}

BOOL CVariableEditorDlg::OnInitDialog()
{
    CTextEditorDlg::OnInitDialog();
    mvFillVariables();
    return TRUE;
}

void CVariableEditorDlg::mvFillVariables()
{
    m_variables.ResetContent();
    // The name from the opening is added even when no variable bears it, so the placeholder
    // appears only when that name is empty too.
    m_variables.mvFill(mpOwner, msVariableAtStart, Variable::e_Runtime, false);
    bool bAny = m_variables.GetCount() > 0;
    if (!bAny) {
        m_variables.AddString(goVuskText(132, L"There are no run-time variables to show."));
        m_variables.SetCurSel(0);
    }
    m_variables.EnableWindow(bAny);
}

void CVariableEditorDlg::OnEditVariables()
{
    int iSelected = m_variables.GetCurSel();
    CmdSetVar setVar(mpOwner);
    setVar.mvSetVault(mpVault);
    setVar.mbEdit(this);
    mvFillVariables();
    // The placeholder stood at index 0, so once a first variable has been created, the first entry
    // becomes selected.
    if (m_variables.IsWindowEnabled())
        m_variables.SetCurSel(iSelected);
}

void CVariableEditorDlg::OnOK()
{
    msVariable.Empty();
    if (m_variables.IsWindowEnabled())
        m_variables.GetWindowText(msVariable);
    CTextEditorDlg::OnOK();
}
