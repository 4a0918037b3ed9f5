// The conditions of an action that runs when files are added: the path and before or after.
#pragma once

#include "EditorDlg.h"

class CAddCondDlg : public CEditorDlg
{
public:
    CAddCondDlg(const CString &sPath, bool bAfter, CWnd *pParent);

    CString msPath;
    int miActivation; // 0 after the add, 1 before it

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
