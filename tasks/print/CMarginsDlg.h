#pragma once
// The margins page of a print task's set-up: for the paper margins, a custom header and a custom
// footer, leave them alone, ask the user at launch, or use the fixed values of this page.
#include <afxwin.h>
#include <StrWnd.h>
#include <ZemVault.h>
#include "print_resource.h"

class CMarginsDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CMarginsDlg)
public:
    enum { IDD = IDD_MARGINS_PAGE };

    explicit CMarginsDlg(CWnd *pParent = nullptr);

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnPrinterMargins();
    afx_msg void OnPromptMargins();
    afx_msg void OnFixedMargins();
    afx_msg void OnNoHeader();
    afx_msg void OnPromptHeader();
    afx_msg void OnFixedHeader();
    afx_msg void OnNoFooter();
    afx_msg void OnPromptFooter();
    afx_msg void OnFixedFooter();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetType(int &type, int value);
    void mvEnableControls();

    int m_nMarginType = 0;
    float m_fTop = 0, m_fBottom = 0, m_fLeft = 0, m_fRight = 0;
    int m_nHeaderType = 0;
    CString m_sHeaderLeft, m_sHeaderCenter, m_sHeaderRight;
    int m_nFooterType = 0;
    CString m_sFooterLeft, m_sFooterCenter, m_sFooterRight;
};
