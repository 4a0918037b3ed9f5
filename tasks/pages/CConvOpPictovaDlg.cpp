/*
 * Edits seven on/off options, which the constructor sets to defaults and mvBuildSettingsMap binds
 * to names for CConvOpDlg. Six of them travel between check boxes and members in DoDataExchange.
 * The seventh, whether motion studies go to all configurations, is a radio pair that
 * mvUpdateControls and the click handlers keep in step by hand.
 */
#include "CConvOpPictovaDlg.h"

IMPLEMENT_DYNAMIC(CConvOpPictovaDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpPictovaDlg, CConvOpDlg)
    ON_BN_CLICKED(IDC_PV_MOTION, &CConvOpPictovaDlg::OnMotionStudiesClicked)
    ON_BN_CLICKED(IDC_PV_ALL_CONFS, &CConvOpPictovaDlg::OnAllConfigurationsClicked)
    ON_BN_CLICKED(IDC_PV_LAST_CONF, &CConvOpPictovaDlg::OnLastConfigurationClicked)
END_MESSAGE_MAP()

CConvOpPictovaDlg::CConvOpPictovaDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    mvSetDefaults();
}

void CConvOpPictovaDlg::mvSetDefaults()
{
    m_pvdrwOkayToMeasure = 0;
    m_pvdrwAllowExportOfSTL = 0;
    m_pvdrwSaveShadedData = 1;
    m_pvdrwSaveBOM = 1;
    m_pvdrwSaveMotionStudies = 1;
    m_pvdrwRecalcMotionStudies = 1;
    m_pvdrwSaveMotionStudiesToAllConfs = 0;
}

void CConvOpPictovaDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    // The reset comes before the bindings are handed out; with setDefaults false the members keep
    // the values they hold.
    if (setDefaults)
        mvSetDefaults();
    map[L"PvdrwOkayToMeasure"] = moMakeBinding(VT_BOOL, &m_pvdrwOkayToMeasure);
    map[L"PvdrwAllowExportOfSTL"] = moMakeBinding(VT_BOOL, &m_pvdrwAllowExportOfSTL);
    map[L"PvdrwSaveShadedData"] = moMakeBinding(VT_BOOL, &m_pvdrwSaveShadedData);
    map[L"PvdrwSaveBOM"] = moMakeBinding(VT_BOOL, &m_pvdrwSaveBOM);
    map[L"PvdrwSaveMotionStudies"] = moMakeBinding(VT_BOOL, &m_pvdrwSaveMotionStudies);
    map[L"PvdrwRecalcMotionStudies"] = moMakeBinding(VT_BOOL, &m_pvdrwRecalcMotionStudies);
    map[L"PvdrwSaveMotionStudiesToAllConfs"] = moMakeBinding(VT_BOOL, &m_pvdrwSaveMotionStudiesToAllConfs);
}

BOOL CConvOpPictovaDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpPictovaDlg");
    return result;
}

void CConvOpPictovaDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PV_MEASURE, m_pvdrwOkayToMeasure);
    DDX_Check(pDX, IDC_PV_STL, m_pvdrwAllowExportOfSTL);
    DDX_Check(pDX, IDC_PV_SHADED, m_pvdrwSaveShadedData);
    DDX_Check(pDX, IDC_PV_BOM, m_pvdrwSaveBOM);
    DDX_Check(pDX, IDC_PV_MOTION, m_pvdrwSaveMotionStudies);
    DDX_Check(pDX, IDC_PV_RECALC, m_pvdrwRecalcMotionStudies);
}

// Where motion studies are saved, and whether they are recalculated, matter only when they are.
void CConvOpPictovaDlg::OnMotionStudiesClicked()
{
    // Reads every check box of DoDataExchange back, not just the clicked one. When
    // mvUpdateControls calls this handler the boxes must therefore already show the members, or
    // the members would take over stale box states.
    UpdateData(TRUE);
    GetDlgItem(IDC_PV_ALL_CONFS)->EnableWindow(m_pvdrwSaveMotionStudies != 0);
    GetDlgItem(IDC_PV_LAST_CONF)->EnableWindow(m_pvdrwSaveMotionStudies != 0);
    // Recalculation is offered only for the last configuration: with studies saved and the
    // all-configurations flag at 0 the box is enabled, with the flag at 1 it is disabled.
    GetDlgItem(IDC_PV_RECALC)->EnableWindow(m_pvdrwSaveMotionStudies != 0 && !m_pvdrwSaveMotionStudiesToAllConfs);
}

void CConvOpPictovaDlg::OnAllConfigurationsClicked()
{
    // The radio pair has no entry in DoDataExchange, so the click itself has to set the member.
    m_pvdrwSaveMotionStudiesToAllConfs = 1;
    GetDlgItem(IDC_PV_RECALC)->EnableWindow(FALSE);
}

void CConvOpPictovaDlg::OnLastConfigurationClicked()
{
    m_pvdrwSaveMotionStudiesToAllConfs = 0;
    GetDlgItem(IDC_PV_RECALC)->EnableWindow(TRUE);
}

void CConvOpPictovaDlg::mvUpdateControls()
{
    // CheckRadioButton clears every button whose id lies between the two given, so no other button
    // may get an id in between.
    CheckRadioButton(IDC_PV_ALL_CONFS, IDC_PV_LAST_CONF,
                     m_pvdrwSaveMotionStudiesToAllConfs ? IDC_PV_ALL_CONFS : IDC_PV_LAST_CONF);
    OnMotionStudiesClicked();
    GetDlgItem(IDC_PV_RECALC)->EnableWindow(!m_pvdrwSaveMotionStudiesToAllConfs);
}
