/*
 * Declares the ACIS options dialog, which supplies its value bindings and control updates to the
 * common options base class.
 */
#pragma once
// Options of the ACIS output: geometry kind, version and unit.
#include "CConvOpDlg.h"

class CConvOpACISDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpACISDlg)
public:
    enum { IDD = IDD_CONV_OP_ACIS };
    CConvOpACISDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    // No field here depends on another, so nothing has to be derived after loading.
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnSolidClicked();
    afx_msg void OnCurvesClicked();
    afx_msg void OnUnitChanged();
    afx_msg void OnVersionChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    CComboBox m_versionCombo, m_unitCombo;
    // Stored values, not positions in the combo boxes.
    int m_acisGeometry, m_acisOutputAsUnit, m_acisVersion;
};
