/*
 * Edits the unit and the one-file option for VRML. The unit is written by the selection handler
 * and shown by mvUpdateControls, while the one-file box is exchanged in DoDataExchange.
 */
#include "CConvOpVRMLDlg.h"

IMPLEMENT_DYNAMIC(CConvOpVRMLDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpVRMLDlg, CConvOpDlg)
    ON_CBN_SELCHANGE(IDC_OPT_UNIT, &CConvOpVRMLDlg::OnUnitChanged)
END_MESSAGE_MAP()

CConvOpVRMLDlg::CConvOpVRMLDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
}

void CConvOpVRMLDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
    {
        // These values differ from the member initialisers, which are both 0. The constructor sets
        // nothing, so with setDefaults false the options start from 0 and 0; moving this reset
        // into the constructor would change that start.
        m_vrmlOutputAsUnit = 2;
        m_vrmlSaveAssemblyAsOneFile = 1;
    }
    map[L"VrmlOutputAsUnit"] = moMakeBinding(VT_I4, &m_vrmlOutputAsUnit);
    map[L"VrmlSaveAssemblyAsOneFile"] = moMakeBinding(VT_BOOL, &m_vrmlSaveAssemblyAsOneFile);
}

BOOL CConvOpVRMLDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpVRMLDlg");
    mvFillCombo(m_unitCombo, gaUnitItems, m_vrmlOutputAsUnit);
    return result;
}

void CConvOpVRMLDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPT_UNIT, m_unitCombo);
    DDX_Check(pDX, IDC_OPT_CHECK, m_vrmlSaveAssemblyAsOneFile);
}

void CConvOpVRMLDlg::mvUpdateControls()
{
    mvSelectComboItemByData(m_unitCombo, m_vrmlOutputAsUnit);
}

void CConvOpVRMLDlg::OnUnitChanged()
{
    m_vrmlOutputAsUnit = mlSelectedData(m_unitCombo, m_vrmlOutputAsUnit);
}
