// The conditions of an action that runs on a check-out, check-in or undo check-out: the path,
// which of the three operations, and before or after.
#pragma once

#include "EditorDlg.h"

class CLockCondDlg : public CEditorDlg
{
public:
    CLockCondDlg(const CString &sPath, int iKind, bool bAfter, CWnd *pParent);

    CComboBox m_kinds;
    CString msPath;
    int miActivation; // 0 after the operation, 1 before it
    int miKind;       // 1 check out, 2 check in, 3 undo check out

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
