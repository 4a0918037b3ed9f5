/*
 * Declares the IGES options dialog, which keeps its state in int members: the base class fills and
 * saves them through the map, and the controls are brought in line by the data exchange and by
 * mvUpdateControls.
 */
#pragma once
// Options of the IGES output: entities, their representation, the target system and the assembly
// structure.
#include "CConvOpDlg.h"

class CConvOpIGESDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpIGESDlg)
public:
    enum { IDD = IDD_CONV_OP_IGES };
    CConvOpIGESDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnEntitiesClicked();
    afx_msg void OnRepresentationChanged();
    afx_msg void OnCurveRepresentationChanged();
    afx_msg void OnSystemChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    // The flags are int because both DDX_Check and the VT_BOOL binding work on an int.
    int m_igesExportSolidSurface, m_igesExportWireframe, m_igesExportFreeCurves, m_igesExportSketchEntities,
        m_igesHighCurveAccuracy, m_igesComponentsIntoOneFile, m_igesFlattenAssemblyHierarchy;
    CComboBox m_representationCombo, m_curveRepresentationCombo, m_systemCombo;
    int m_igesRepresentation, m_igesCurveRepresentation, m_igesSystem;
};
