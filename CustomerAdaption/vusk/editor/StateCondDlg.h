// The conditions of an action that runs on a workflow state change: the path, the state (chosen
// among every workflow's states) and before or after.
#pragma once

#include "EditorDlg.h"

class CStateCondDlg : public CEditorDlg
{
public:
    CStateCondDlg(const CString &sPath, int iStateId, bool bAfter, IZemVault5 *pVault, CWnd *pParent);

    CComboBox m_states;
    CString msPath;
    int miActivation; // 0 after the change, 1 before it
    int miStateId;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // The text of the entry of the current state, or empty.
    CString moListStates();
};
