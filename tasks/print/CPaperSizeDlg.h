#pragma once
// The paper-size page of a print task's set-up: default paper size, orientation and scale, whether
// a drawing's own values win, and what the user may change at launch.
#include <afxwin.h>
#include <StrWnd.h>
#include <ZemVault.h>
#include "print_resource.h"

class CPaperSizeDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CPaperSizeDlg)
public:
    enum { IDD = IDD_PAPER_SIZE_PAGE };

    explicit CPaperSizeDlg(CWnd *pParent = nullptr);

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnPortrait();
    afx_msg void OnLandscape();
    afx_msg void OnScaleToFit();
    afx_msg void OnScaleValue();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void mvEnableScale(bool bEnable);

    int m_nUseDrawingInfo = 1;
    CComboBox m_cboPaperSize;
    int m_nAllowSizeChange = 1;
    int m_nOrientation = 1;
    int m_nAllowOrientationChange = 1;
    int m_nAllowScaleChange = 1;
    int m_nScaleType = 0;
    int m_nScale = 100;
    bool m_bEnablePending = false;
};
