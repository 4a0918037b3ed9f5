/*
 * Edits the IGES export options of a task: check boxes for what is exported and how, and three
 * combo boxes for the representations and the target system. Check boxes reach their members
 * through the data exchange, while each combo box writes its member from a selection handler and
 * is set from it in mvUpdateControls. The base class loads and stores the members through the
 * bindings made here.
 */
#include "CConvOpIGESDlg.h"

namespace
{
// The last number is what the option stores, and it is not the position: the second entry stores
// 3, so items are looked up by value.
const ComboItem kRepresentations[] = {
    {33, L"Trimmed Surface (type 144)", 0}, {34, L"Manifold Solid (type 186)", 3}, {196, L"Bounded Surface (type 143)", 4}};
const ComboItem kCurveRepresentations[] = {
    {35, L"B-Splines (Entity type 126)", 0}, {36, L"Parametric Splines (Entity type 112)", 1}};
// Listed order and stored value differ here too: ALIAS comes third and carries 10.
const ComboItem kSystems[] = {
    {37, L"STANDARD", 0}, {38, L"NURBS", 1},    {47, L"ALIAS", 10},   {45, L"ALPHACAM", 8},
    {39, L"ANSYS", 2},    {40, L"QORVAS", 3},   {41, L"MASCAM", 4},   {46, L"MULTICAM", 9},
    {42, L"SURFCAM", 5},  {43, L"SMARTCAM", 6}, {44, L"TEKSOFT", 7},
};
} // namespace

IMPLEMENT_DYNAMIC(CConvOpIGESDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpIGESDlg, CConvOpDlg)
    ON_BN_CLICKED(IDC_OPT_CHECK, &CConvOpIGESDlg::OnEntitiesClicked)
    ON_BN_CLICKED(IDC_IGES_WIREFRAME, &CConvOpIGESDlg::OnEntitiesClicked)
    ON_CBN_SELCHANGE(IDC_IGES_REPRESENTATION, &CConvOpIGESDlg::OnRepresentationChanged)
    ON_CBN_SELCHANGE(IDC_IGES_CURVE_REPRESENTATION, &CConvOpIGESDlg::OnCurveRepresentationChanged)
    ON_CBN_SELCHANGE(IDC_IGES_SYSTEM, &CConvOpIGESDlg::OnSystemChanged)
END_MESSAGE_MAP()

CConvOpIGESDlg::CConvOpIGESDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    // The int members have no initialisers, and an option absent from the task keeps the value set
    // here.
    mvSetDefaults();
}

void CConvOpIGESDlg::mvSetDefaults()
{
    m_igesExportSolidSurface = 1;
    m_igesExportWireframe = 0;
    m_igesExportFreeCurves = 1;
    m_igesExportSketchEntities = 0;
    m_igesHighCurveAccuracy = 1;
    m_igesComponentsIntoOneFile = 1;
    m_igesFlattenAssemblyHierarchy = 1;
    m_igesRepresentation = 0;
    m_igesCurveRepresentation = 0;
    m_igesSystem = 0;
}

void CConvOpIGESDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
        mvSetDefaults();
    map[L"IgesExportSolidSurface"] = moMakeBinding(VT_BOOL, &m_igesExportSolidSurface);
    map[L"IgesRepresentation"] = moMakeBinding(VT_I4, &m_igesRepresentation);
    map[L"IgesExportWireframe"] = moMakeBinding(VT_BOOL, &m_igesExportWireframe);
    map[L"IgesCurveRepresentation"] = moMakeBinding(VT_I4, &m_igesCurveRepresentation);
    map[L"IgesSystem"] = moMakeBinding(VT_I4, &m_igesSystem);
    map[L"IgesExportFreeCurves"] = moMakeBinding(VT_BOOL, &m_igesExportFreeCurves);
    map[L"IgesExportSketchEntities"] = moMakeBinding(VT_BOOL, &m_igesExportSketchEntities);
    map[L"IgesHighCurveAccuracy"] = moMakeBinding(VT_BOOL, &m_igesHighCurveAccuracy);
    map[L"IgesComponentsIntoOneFile"] = moMakeBinding(VT_BOOL, &m_igesComponentsIntoOneFile);
    map[L"IgesFlattenAssemblyHierarchy"] = moMakeBinding(VT_BOOL, &m_igesFlattenAssemblyHierarchy);
}

BOOL CConvOpIGESDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpIGESDlg");
    // The base call above has already loaded the options, but its mvUpdateControls ran before the
    // combo boxes were filled; filling them now also selects the loaded values.
    mvFillCombo(m_representationCombo, kRepresentations, m_igesRepresentation);
    mvFillCombo(m_curveRepresentationCombo, kCurveRepresentations, m_igesCurveRepresentation);
    mvFillCombo(m_systemCombo, kSystems, m_igesSystem);
    return result;
}

void CConvOpIGESDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_IGES_REPRESENTATION, m_representationCombo);
    DDX_Control(pDX, IDC_IGES_CURVE_REPRESENTATION, m_curveRepresentationCombo);
    DDX_Control(pDX, IDC_IGES_SYSTEM, m_systemCombo);
    // This dialog uses IDC_OPT_CHECK for solids and surfaces, not as the sketch box that the
    // base's geometry methods take it for.
    DDX_Check(pDX, IDC_OPT_CHECK, m_igesExportSolidSurface);
    DDX_Check(pDX, IDC_IGES_WIREFRAME, m_igesExportWireframe);
    DDX_Check(pDX, IDC_IGES_FREE_CURVES, m_igesExportFreeCurves);
    DDX_Check(pDX, IDC_IGES_SKETCH, m_igesExportSketchEntities);
    DDX_Check(pDX, IDC_IGES_HIGH_ACCURACY, m_igesHighCurveAccuracy);
    DDX_Check(pDX, IDC_IGES_ONE_FILE, m_igesComponentsIntoOneFile);
    DDX_Check(pDX, IDC_IGES_FLATTEN, m_igesFlattenAssemblyHierarchy);
}

// Each kind of entity offers its representation only while it is exported.
void CConvOpIGESDlg::OnEntitiesClicked()
{
    // Reads the buttons, not the members, which lag behind a click until the next
    // UpdateData(TRUE).
    m_representationCombo.EnableWindow(IsDlgButtonChecked(IDC_OPT_CHECK) == BST_CHECKED);
    m_curveRepresentationCombo.EnableWindow(IsDlgButtonChecked(IDC_IGES_WIREFRAME) == BST_CHECKED);
}

void CConvOpIGESDlg::mvUpdateControls()
{
    // Setting a check box from code sends no click notification, so the enabling has to be redone
    // explicitly after a load.
    OnEntitiesClicked();
    mvSelectComboItemByData(m_representationCombo, m_igesRepresentation);
    mvSelectComboItemByData(m_curveRepresentationCombo, m_igesCurveRepresentation);
    mvSelectComboItemByData(m_systemCombo, m_igesSystem);
}

void CConvOpIGESDlg::OnRepresentationChanged()
{
    // With nothing selected the member is passed back as the fallback and so stays unchanged.
    m_igesRepresentation = mlSelectedData(m_representationCombo, m_igesRepresentation);
}

void CConvOpIGESDlg::OnCurveRepresentationChanged()
{
    m_igesCurveRepresentation = mlSelectedData(m_curveRepresentationCombo, m_igesCurveRepresentation);
}

void CConvOpIGESDlg::OnSystemChanged()
{
    m_igesSystem = mlSelectedData(m_systemCombo, m_igesSystem);
}
