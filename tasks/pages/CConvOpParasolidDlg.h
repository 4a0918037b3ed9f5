/*
 * Extends CConvOpDlg with two integer options, a combo box for the version and a handler for its
 * changes. It plugs into the base class through the overrides for the settings map and the
 * controls; the hook after loading does nothing here.
 */
#pragma once
// Options of the Parasolid outputs (text and binary): version and a flat assembly.
#include "CConvOpDlg.h"

class CConvOpParasolidDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpParasolidDlg)
public:
    enum { IDD = IDD_CONV_OP_PARASOLID };
    CConvOpParasolidDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnVersionChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    int m_parasolidVersion;
    CComboBox m_versionCombo;
    int m_parasolidFlattenHierarchy;
};
