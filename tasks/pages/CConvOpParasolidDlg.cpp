/*
 * Edits two Parasolid export options, the file version and the flattening flag. The flag goes
 * through the data exchange; the version is taken from the combo box's item data when the
 * selection changes and is put back by value after a load.
 */
#include "CConvOpParasolidDlg.h"

namespace
{
// A string id of 0 shows the text as it stands; the option stores the last number, so 18.1 is kept
// as 16.
const ComboItem kVersions[] = {
    {0, L"19.1", 17}, {0, L"18.1", 16}, {0, L"17.1", 15}, {0, L"16.1", 14}, {0, L"16.0", 13}, {0, L"15.1", 12},
    {0, L"15.0", 11}, {0, L"14.0", 10}, {0, L"13.0", 9},  {0, L"12.1", 8},  {0, L"12.0", 7},  {0, L"11.1", 6},
    {0, L"11.0", 5},  {0, L"10.0", 4},  {0, L"9.1", 3},   {0, L"9.0", 2},   {0, L"8.0", 1},
};
}

IMPLEMENT_DYNAMIC(CConvOpParasolidDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpParasolidDlg, CConvOpDlg)
    ON_CBN_SELCHANGE(IDC_OPT_VERSION, &CConvOpParasolidDlg::OnVersionChanged)
END_MESSAGE_MAP()

CConvOpParasolidDlg::CConvOpParasolidDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    mvSetDefaults();
}

void CConvOpParasolidDlg::mvSetDefaults()
{
    // 17 is the value carried by 19.1, the first entry of kVersions.
    m_parasolidVersion = 17;
    m_parasolidFlattenHierarchy = 0;
}

void CConvOpParasolidDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
        mvSetDefaults();
    map[L"ParasolidFlattenHierarchy"] = moMakeBinding(VT_BOOL, &m_parasolidFlattenHierarchy);
    map[L"ParasolidVersion"] = moMakeBinding(VT_I4, &m_parasolidVersion);
}

BOOL CConvOpParasolidDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpParasolidDlg");
    // This has to follow the base call, which loads m_parasolidVersion; a value not in the table
    // leaves nothing selected.
    mvFillCombo(m_versionCombo, kVersions, m_parasolidVersion);
    return result;
}

void CConvOpParasolidDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPT_VERSION, m_versionCombo);
    DDX_Check(pDX, IDC_OPT_CHECK, m_parasolidFlattenHierarchy);
}

void CConvOpParasolidDlg::mvUpdateControls()
{
    mvSelectComboItemByData(m_versionCombo, m_parasolidVersion);
}

void CConvOpParasolidDlg::OnVersionChanged()
{
    m_parasolidVersion = mlSelectedData(m_versionCombo, m_parasolidVersion);
}
