/*
 * Extends CConvOpDlg with two integers and one combo box. The geometry has two click handlers that
 * share one member, while the version follows the combo box selection.
 */
#pragma once
// Options of the STEP output: geometry kind and application protocol.
#include "CConvOpDlg.h"

class CConvOpSTEPDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpSTEPDlg)
public:
    enum { IDD = IDD_CONV_OP_STEP };
    CConvOpSTEPDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnSolidClicked();
    afx_msg void OnCurvesClicked();
    afx_msg void OnVersionChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    int m_stepGeometry, m_stepVersion;
    CComboBox m_versionCombo;
};
