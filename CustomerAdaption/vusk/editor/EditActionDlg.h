// The dialog in which an administrator edits one action: name and description, its triggers with
// their conditions, its ordered commands and its variables. The rows of the command list are the
// working copy that OK writes back into the action.
#pragma once

#include <set>

#include "EditorDlg.h"

class Cmd;

class CEditActionDlg : public CEditorDlg
{
public:
    CEditActionDlg(Action *pAction, IZemVault5 *pVault, CWnd *pParent);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAddCommand();
    afx_msg void OnEditCommand();
    afx_msg void OnRemoveCommand();
    afx_msg void OnMoveUp();
    afx_msg void OnMoveDown();
    afx_msg void OnStateConditions();
    afx_msg void OnCheckOutConditions();
    afx_msg void OnAddConditions();
    afx_msg void OnVariables();
    afx_msg void OnTriggerClicked(UINT nId);
    afx_msg void OnListClick(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnListDoubleClick(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void mvInsertRow(int iRow, Cmd *pCmd);
    Cmd *mpRowCommand(int iRow) const { return reinterpret_cast<Cmd *>(m_list.GetItemData(iRow)); }
    // The first selected row and the number of selected rows when they follow one another;
    // false for no selection or a gap.
    bool mbUsableSelection(int &iFirst, int &nCount) const;
    void mvMoveSelection(int iDelta);
    // Runs a command's own editor; a COM error of the vault is shown, and the dialog goes on.
    bool mbEditCommand(Cmd *pCmd);

    CListCtrl m_list;
    CString msDescription;
    CScrollBar m_grip;
    // Commands that Add... made: they reach the action only at OK.
    std::set<Cmd *> mAdded;
};
