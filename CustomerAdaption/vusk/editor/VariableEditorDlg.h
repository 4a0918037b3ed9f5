// The common form of the editors that store an answer in one of the action's run-time variables:
// a combo of those variables, with a "->" button that opens the action's variables.
#pragma once

#include "TextEditorDlg.h"
#include "VariableComboBox.h"

class CVariableEditorDlg : public CTextEditorDlg
{
protected:
    CVariableEditorDlg(UINT nIDTemplate, LPCWSTR pszLayoutKey, int nComboId, const CString &sVariable,
                       Action *pOwner, IZemVault5 *pVault, CWnd *pParent);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    // The combo's text while it lists variables, else empty (the placeholder is never stored).
    void OnOK() override;
    // Opens the action's variables, then lists them again keeping the selection's position.
    afx_msg void OnEditVariables();

public:
    CString msVariable;

private:
    void mvFillVariables();

    int mnComboId;
    CString msVariableAtStart;
    CVariableComboBox m_variables;
};
