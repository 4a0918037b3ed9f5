#pragma once
// Options of the VRML output: unit and one file for an assembly. A new task starts with
// millimetres and separate files; Reset All gives metres and one file.
#include "CConvOpDlg.h"

class CConvOpVRMLDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpVRMLDlg)
public:
    enum { IDD = IDD_CONV_OP_VRML };
    CConvOpVRMLDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnUnitChanged();
    DECLARE_MESSAGE_MAP()

private:
    int m_vrmlSaveAssemblyAsOneFile = 0;
    CComboBox m_unitCombo;
    int m_vrmlOutputAsUnit = 0;
};
