// The editor of a conditional jump: two operands, the comparison or existence test, the case
// switch and the label to go to.
#pragma once

#include "TextEditorDlg.h"

class CJumpDlg : public CTextEditorDlg
{
public:
    CJumpDlg(const CString &sLeft, const CString &sRight, const CString &sLabel, int iCondition, bool bNoCase,
             Action *pOwner, IZemVault5 *pVault, CWnd *pParent);

    CString msLeft;
    CString msRight;
    CString msLabel;
    int miCondition;
    bool mbNoCase;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnComparison();
    afx_msg void OnExistenceTest();
    DECLARE_MESSAGE_MAP()

private:
    void mvEnableRightOperand(BOOL bEnable);

    CComboBox m_labels;
};
