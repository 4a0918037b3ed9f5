/*
 * Edits the geometry kind, unit and version of the ACIS output. The three fields hold the stored
 * values: mvBuildSettingsMap binds them to their names, mvUpdateControls shows them, and the click
 * and selection handlers write the user's choice back. DoDataExchange only attaches the combo
 * boxes and moves no values, so a control without a handler would never change its field.
 */
#include "CConvOpACISDlg.h"

namespace
{
// The last number is what gets stored, and it is not always the version: "10.0" is 10, but "8.0"
// is 9 and "1.6" is 0. Items are selected by this number, so rows may move but must keep theirs.
const ComboItem kVersions[] = {
    {0, L"18.0", 18}, {0, L"17.0", 17}, {0, L"16.0", 16}, {0, L"15.0", 15}, {0, L"14.0", 14},
    {0, L"13.0", 13}, {0, L"12.0", 12}, {0, L"11.0", 11}, {0, L"10.0", 10}, {0, L"8.0", 9},
    {0, L"7.0", 8},   {0, L"6.0", 7},   {0, L"5.0", 6},   {0, L"4.0", 5},   {0, L"3.0", 4},
    {0, L"2.1", 3},   {0, L"2.0", 2},   {0, L"1.7", 1},   {0, L"1.6", 0},
};
}

IMPLEMENT_DYNAMIC(CConvOpACISDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpACISDlg, CConvOpDlg)
    ON_BN_CLICKED(IDC_ACIS_SOLID, &CConvOpACISDlg::OnSolidClicked)
    ON_BN_CLICKED(IDC_ACIS_CURVES, &CConvOpACISDlg::OnCurvesClicked)
    ON_BN_CLICKED(IDC_OPT_CHECK, &CConvOpACISDlg::OnCurvesClicked)
    ON_CBN_SELCHANGE(IDC_OPT_UNIT, &CConvOpACISDlg::OnUnitChanged)
    ON_CBN_SELCHANGE(IDC_OPT_VERSION, &CConvOpACISDlg::OnVersionChanged)
END_MESSAGE_MAP()

CConvOpACISDlg::CConvOpACISDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    // The fields have no other initial values, and the options can be saved without a window ever
    // filling them.
    mvSetDefaults();
}

void CConvOpACISDlg::mvSetDefaults()
{
    m_acisGeometry = 0;
    m_acisOutputAsUnit = 0;
    m_acisVersion = 18;
}

void CConvOpACISDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
        mvSetDefaults();
    map[L"AcisGeometry"] = moMakeBinding(VT_I4, &m_acisGeometry);
    map[L"AcisOutputAsUnit"] = moMakeBinding(VT_I4, &m_acisOutputAsUnit);
    map[L"AcisVersion"] = moMakeBinding(VT_I4, &m_acisVersion);
}

BOOL CConvOpACISDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpACISDlg");
    // Needs the combo boxes attached by DoDataExchange, so it stays after the base class call.
    mvFillCombo(m_versionCombo, kVersions, m_acisVersion);
    mvFillCombo(m_unitCombo, gaUnitItems, m_acisOutputAsUnit);
    return result;
}

void CConvOpACISDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPT_VERSION, m_versionCombo);
    DDX_Control(pDX, IDC_OPT_UNIT, m_unitCombo);
}

void CConvOpACISDlg::mvUpdateControls()
{
    mvShowGeometry(IDC_ACIS_SOLID, IDC_ACIS_CURVES, m_acisGeometry);
    mvSelectComboItemByData(m_unitCombo, m_acisOutputAsUnit);
    mvSelectComboItemByData(m_versionCombo, m_acisVersion);
}

void CConvOpACISDlg::OnSolidClicked()
{
    m_acisGeometry = mlGeometryClicked(true);
}

// Serves the curves button and the check box IDC_OPT_CHECK alike.
void CConvOpACISDlg::OnCurvesClicked()
{
    m_acisGeometry = mlGeometryClicked(false);
}

void CConvOpACISDlg::OnUnitChanged()
{
    m_acisOutputAsUnit = mlSelectedData(m_unitCombo, m_acisOutputAsUnit);
}

void CConvOpACISDlg::OnVersionChanged()
{
    m_acisVersion = mlSelectedData(m_versionCombo, m_acisVersion);
}
