#pragma once
// The "Margins" tab of the print dialog: the margins, header and footer that the task's set-up
// leaves to the user at launch (type 1), written into the task instance.
#include <atlbase.h>
#include <StrWnd.h>
#include <ZemVault.h>
#include "CDllDlg.h"
#include "print_resource.h"

class PrintUIMarginsDlg : public CDllDlg, public StrWnd
{
    DECLARE_DYNAMIC(PrintUIMarginsDlg)
public:
    PrintUIMarginsDlg();

    void mvSetTaskInstance(IZemTaskInstance *pInstance) { m_pInstance = pInstance; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMarginsClicked();
    afx_msg void OnHeaderClicked();
    afx_msg void OnFooterClicked();
    DECLARE_MESSAGE_MAP()

private:
    void mvLoad();
    void mvSave(CDataExchange *pDX);
    void mvSaveNumber(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName);
    void mvSaveText(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName);
    void mvSaveType(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName, long nType);
    int miGroupDistance(int nLowerBox, int nUpperBox) const;

    ATL::CComPtr<IZemTaskInstance> m_pInstance;
    int m_nMarginType = 1;
    int m_nHeaderType = 1;
    int m_nFooterType = 1;
};
