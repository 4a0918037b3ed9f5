// The dialog in which an administrator edits the variables of an action: names, kinds, values and,
// for data-card variables, the configuration. The rows are a working copy that OK writes back
// when the names pass their checks.
#pragma once

#include <afxtempl.h>

#include "EditorDlg.h"
#include "MenuButton.h"

class Variable;

typedef CMap<int, int, CString, const CString &> VariableTypeTexts;
typedef CList<Variable *, Variable *> VariableList;

class CSetVariablesDlg : public CEditorDlg
{
public:
    CSetVariablesDlg(const VariableTypeTexts *pTypeTexts, VariableList *pVariables, IZemVault5 *pVault,
                     CWnd *pParent);

    // Writes the rows into the action's variable list; with the check, first refuses a repeated
    // or a standard variable's name (false, nothing changed).
    bool mbStoreRows(bool bCheck);
    const VariableList &moGetVariables() const { return *mpVariables; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnRowChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnTypeChanged();
    afx_msg void OnCardVariableChanged();
    afx_msg void OnNameChanged();
    afx_msg void OnValueChanged();
    afx_msg void OnExtraChanged();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void mvFillCardVariables();
    void mvFieldChanged(int iFieldId, int iColumn);
    void mvApplyKind(int iKind, int iRow);
    int miSelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }
    CString moTypeText(int iKind) const;

    CComboBox m_cardVariables;
    CListCtrl m_list;
    CComboBox m_types;
    CString msValue;
    CString msName;
    CString msExtra;
    CMenuButton m_valueMenu;
    const VariableTypeTexts *mpTypeTexts;
    VariableList *mpVariables;
    bool mbLoading = false;
    bool mbUpdating = false;
    CScrollBar m_grip;
};
