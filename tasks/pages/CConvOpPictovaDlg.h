/*
 * Extends CConvOpDlg with seven flags and the click handlers for the controls that depend on one
 * another. The base class reaches the options through the overrides for the settings map and the
 * controls.
 */
#pragma once
// Options of the viewer format: what a recipient may do with the file and what it holds.
#include "CConvOpDlg.h"

class CConvOpPictovaDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpPictovaDlg)
public:
    enum { IDD = IDD_CONV_OP_PICTOVA };
    CConvOpPictovaDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnMotionStudiesClicked();
    afx_msg void OnAllConfigurationsClicked();
    afx_msg void OnLastConfigurationClicked();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    // The flags are int rather than bool because DDX_Check exchanges an int.
    int m_pvdrwOkayToMeasure, m_pvdrwAllowExportOfSTL, m_pvdrwSaveShadedData, m_pvdrwSaveBOM,
        m_pvdrwSaveMotionStudies, m_pvdrwRecalcMotionStudies, m_pvdrwSaveMotionStudiesToAllConfs;
};
