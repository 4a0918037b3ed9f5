/*
 * Edits two numbers, the geometry kind and the protocol version, starting at 0 and 203. The click
 * and selection handlers write each choice to its member at once, and mvUpdateControls goes the
 * other way, from members to controls. DoDataExchange only attaches the combo box and moves no
 * option value.
 */
#include "CConvOpSTEPDlg.h"

namespace
{
// The last number of an entry is the value kept in m_stepVersion, so AP214 is stored as 214 and
// not as its row 1.
const ComboItem kVersions[] = {{0, L"AP203", 203}, {0, L"AP214", 214}, {0, L"AP242", 242}};
}

IMPLEMENT_DYNAMIC(CConvOpSTEPDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpSTEPDlg, CConvOpDlg)
    ON_BN_CLICKED(IDC_STEP_SOLID, &CConvOpSTEPDlg::OnSolidClicked)
    ON_BN_CLICKED(IDC_STEP_CURVES, &CConvOpSTEPDlg::OnCurvesClicked)
    ON_BN_CLICKED(IDC_OPT_CHECK, &CConvOpSTEPDlg::OnCurvesClicked)
    ON_CBN_SELCHANGE(IDC_OPT_VERSION, &CConvOpSTEPDlg::OnVersionChanged)
END_MESSAGE_MAP()

CConvOpSTEPDlg::CConvOpSTEPDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    mvSetDefaults();
}

void CConvOpSTEPDlg::mvSetDefaults()
{
    m_stepGeometry = 0;
    m_stepVersion = 203;
}

void CConvOpSTEPDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
        mvSetDefaults();
    map[L"StepGeometry"] = moMakeBinding(VT_I4, &m_stepGeometry);
    map[L"StepVersion"] = moMakeBinding(VT_I4, &m_stepVersion);
}

BOOL CConvOpSTEPDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpSTEPDlg");
    // The combo box is attached in DoDataExchange, so the base initialization has to run before it
    // is filled.
    mvFillCombo(m_versionCombo, kVersions, m_stepVersion);
    return result;
}

void CConvOpSTEPDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPT_VERSION, m_versionCombo);
}

void CConvOpSTEPDlg::mvUpdateControls()
{
    mvShowGeometry(IDC_STEP_SOLID, IDC_STEP_CURVES, m_stepGeometry);
    mvSelectComboItemByData(m_versionCombo, m_stepVersion);
}

void CConvOpSTEPDlg::OnSolidClicked()
{
    m_stepGeometry = mlGeometryClicked(true);
}

void CConvOpSTEPDlg::OnCurvesClicked()
{
    // A click on IDC_OPT_CHECK also lands here, so the geometry number is worked out anew when
    // that box changes while curves are chosen.
    m_stepGeometry = mlGeometryClicked(false);
}

void CConvOpSTEPDlg::OnVersionChanged()
{
    m_stepVersion = mlSelectedData(m_versionCombo, m_stepVersion);
}
