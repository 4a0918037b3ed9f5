// The dialog in which the administrator picks the type of a new command.
#pragma once

#include "EditorDlg.h"

class CSelectCmdDlg : public CEditorDlg
{
public:
    explicit CSelectCmdDlg(CWnd *pParent);

    int miChosenType = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComboBox m_types;
};
