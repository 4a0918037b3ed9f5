// The editor of a wait: the condition (file created, file deleted, registry value set) and the
// path of the file or registry value.
#pragma once

#include <afxtempl.h>

#include "TextEditorDlg.h"

typedef CMap<int, int, CString, const CString &> WaitConditionTexts;

class CWaitDlg : public CTextEditorDlg
{
public:
    CWaitDlg(const CString &sPath, int iCondition, const WaitConditionTexts *pTexts, Action *pOwner,
             IZemVault5 *pVault, CWnd *pParent);

    int miCondition;
    CString msPath;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnConditionChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvUpdatePathLabel();

    CComboBox m_conditions;
    const WaitConditionTexts *mpTexts;
};
