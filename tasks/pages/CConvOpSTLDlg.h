#pragma once
// Options of the STL output: binary or text, unit, resolution with custom tolerances stepped by
// spin buttons, and how an assembly is written.
#include "CConvOpDlg.h"

// The angle a spin step of the given change value gives: the grid of 1/12 degree counted down
// from 30.5 degrees, first snapped to its nearest point, limited to 0.5 to 30 degrees.
double gdStlAngleStep(double degrees, int delta);
// The deviation a spin step gives: 0.1 percent per step against the change value, 0 to 100.
double gdStlDeviationStep(double percent, int delta);

class CConvOpSTLDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpSTLDlg)
public:
    enum { IDD = IDD_CONV_OP_STL };
    CConvOpSTLDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnBinaryClicked();
    afx_msg void OnAsciiClicked();
    afx_msg void OnQualityClicked(UINT id);
    afx_msg void OnOneFileClicked();
    afx_msg void OnUnitChanged();
    afx_msg void OnDeviationSpin(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnAngleSpin(NMHDR *pNMHDR, LRESULT *pResult);
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();
    void mvEnableCustomTolerance();

    CComboBox m_unitCombo;
    int m_stlDontTranslatePositive, m_stlComponentsIntoOneFile, m_stlCheckForInterferences;
    int m_stlOutputAsUnit, m_stlQuality;
    int m_stlOutputAs;
    double m_stlCustomDeviation = 100.0, m_stlCustomAngle = 5.0;
};
