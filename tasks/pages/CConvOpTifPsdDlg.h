/*
 * Extends CConvOpDlg with two integers, a combo box for each and a handler for each selection. The
 * settings map and control overrides connect the integers to the base class; nothing is done after
 * loading.
 */
#pragma once
// Options of the TIF and Photoshop outputs: image type and compression.
#include "CConvOpDlg.h"

class CConvOpTifPsdDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpTifPsdDlg)
public:
    enum { IDD = IDD_CONV_OP_TIF_PSD };
    CConvOpTifPsdDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnImageTypeChanged();
    afx_msg void OnCompressionChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    CComboBox m_imageTypeCombo, m_compressionCombo;
    int m_tifImageType, m_tifCompressionScheme;
};
