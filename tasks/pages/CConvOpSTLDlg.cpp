/*
 * Edits the STL options and does the arithmetic of the two tolerance spin buttons. Check boxes and
 * tolerance fields are exchanged in DoDataExchange, while format, quality and unit are written by
 * their handlers as the user clicks. The tolerance fields hold text with a unit suffix, so numbers
 * pass through numberIn on the way in and through deviationText or angleText on the way out.
 * mvUpdateControls sets the buttons from the members first and then enables what depends on them.
 */
#include "CConvOpSTLDlg.h"
#include <algorithm>
#include <cmath>
#include <cwchar>

namespace
{
const double kGridTop = 0.5323254218582717;  // 30.5 degrees in radians
const double kGridStep = 0.0014544410433286112; // 1/12 degree in radians
const double kDegreesPerRadian = 57.295779513082195;

// The number a field's text begins with, its unit suffix and blanks aside; false when it has none.
bool numberIn(const CString &text, double &number)
{
    CString digits = text;
    digits.Trim();
    wchar_t *end = nullptr;
    // wcstod stops at the first character that is no part of a number, so "12.5 %" gives 12.5. It
    // also accepts words such as "nan" and "inf", which is why the step functions test for NaN and
    // limit their input.
    double value = wcstod(digits, &end);
    // An end pointer still at the start means that nothing was converted; number is then left
    // untouched, and callers rely on that for their fallback value.
    if (end == digits.GetString())
        return false;
    number = value;
    return true;
}

// One decimal is kept, so a deviation of 12.34 is shown as "12.3 %" and read back as 12.3.
CString deviationText(double percent)
{
    CString text;
    text.Format(L"%0.1lf %%", percent);
    return text;
}

CString angleText(double degrees)
{
    // Eight decimals let a step of 1/12 degree, such as 4.91666667, survive the way through the
    // field.
    CString text;
    text.Format(L"%0.8lf deg", degrees);
    return text;
}

// A text that holds no number keeps the member as it is.
void exchangeNumber(CDataExchange *pDX, int id, double &value, CString (*format)(double))
{
    HWND field = pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate)
    {
        AfxSetWindowText(field, format(value));
        return;
    }
    wchar_t text[64] = L"";
    GetWindowTextW(field, text, 64);
    numberIn(text, value);
}
} // namespace

// A field that is no number reads as 0; a huge one is brought near the grid first, so that the
// grid index stays a number a long can hold (the limits give the same result).
double gdStlAngleStep(double degrees, int delta)
{
    degrees = std::isnan(degrees) ? 0.0 : std::clamp(degrees, -360.0, 360.0);
    // Position on the grid counted downwards from 30.5 degrees: 5 degrees lie 25.5 degrees below
    // the top, which is 306 steps of 1/12 degree.
    double x = (kGridTop - degrees / kDegreesPerRadian) / kGridStep;
    long k = static_cast<long>(x + 0.5);
    // A higher index is a smaller angle. From 5 degrees, index 306, a positive delta gives 307 and
    // about 4.9167 degrees, while zero or a negative delta gives 305 and about 5.0833.
    k = delta <= 0 ? k - 1 : k + 1;
    return std::clamp((kGridTop - k * kGridStep) * kDegreesPerRadian, 0.5, 30.0);
}

double gdStlDeviationStep(double percent, int delta)
{
    // The change value counts against the percentage: 12.3 becomes 12.2 for a delta of 1 and 12.4
    // for -1. At 100 a delta of -1 stays at 100.
    return std::isnan(percent) ? 0.0 : std::clamp(percent - delta * 0.1, 0.0, 100.0);
}

IMPLEMENT_DYNAMIC(CConvOpSTLDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpSTLDlg, CConvOpDlg)
    ON_BN_CLICKED(IDC_STL_BINARY, &CConvOpSTLDlg::OnBinaryClicked)
    ON_BN_CLICKED(IDC_STL_ASCII, &CConvOpSTLDlg::OnAsciiClicked)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_STL_COARSE, IDC_STL_FINE, &CConvOpSTLDlg::OnQualityClicked)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_STL_CUSTOM, IDC_STL_CUSTOM, &CConvOpSTLDlg::OnQualityClicked)
    ON_BN_CLICKED(IDC_STL_ONE_FILE, &CConvOpSTLDlg::OnOneFileClicked)
    ON_CBN_SELCHANGE(IDC_OPT_UNIT, &CConvOpSTLDlg::OnUnitChanged)
    ON_NOTIFY(UDN_DELTAPOS, IDC_STL_DEVIATION_SPIN, &CConvOpSTLDlg::OnDeviationSpin)
    ON_NOTIFY(UDN_DELTAPOS, IDC_STL_ANGLE_SPIN, &CConvOpSTLDlg::OnAngleSpin)
END_MESSAGE_MAP()

CConvOpSTLDlg::CConvOpSTLDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    mvSetDefaults();
}

// The tolerances are not reset: a user keeps the custom values for the next time.
void CConvOpSTLDlg::mvSetDefaults()
{
    m_stlOutputAs = 1;
    m_stlOutputAsUnit = 0;
    m_stlQuality = 1;
    m_stlDontTranslatePositive = 0;
    m_stlComponentsIntoOneFile = 0;
    m_stlCheckForInterferences = 0;
}

void CConvOpSTLDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
        mvSetDefaults();
    map[L"StlOutputAs"] = moMakeBinding(VT_BOOL, &m_stlOutputAs);
    map[L"StlOutputAsUnit"] = moMakeBinding(VT_I4, &m_stlOutputAsUnit);
    map[L"StlQuality"] = moMakeBinding(VT_I4, &m_stlQuality);
    map[L"StlDontTranslatePositive"] = moMakeBinding(VT_BOOL, &m_stlDontTranslatePositive);
    map[L"StlComponentsIntoOneFile"] = moMakeBinding(VT_BOOL, &m_stlComponentsIntoOneFile);
    map[L"StlCheckForInterferences"] = moMakeBinding(VT_BOOL, &m_stlCheckForInterferences);
    // The tolerances are bound as VT_R8 because their members are double, unlike the int members
    // above.
    map[L"StlCustomDeviation"] = moMakeBinding(VT_R8, &m_stlCustomDeviation);
    map[L"StlCustomAngle"] = moMakeBinding(VT_R8, &m_stlCustomAngle);
}

BOOL CConvOpSTLDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpSTLDlg");
    mvFillCombo(m_unitCombo, gaUnitItems, m_stlOutputAsUnit);
    mvEnableCustomTolerance();
    return result;
}

void CConvOpSTLDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPT_UNIT, m_unitCombo);
    DDX_Check(pDX, IDC_OPT_CHECK, m_stlDontTranslatePositive);
    DDX_Check(pDX, IDC_STL_ONE_FILE, m_stlComponentsIntoOneFile);
    DDX_Check(pDX, IDC_STL_INTERFERENCES, m_stlCheckForInterferences);
    exchangeNumber(pDX, IDC_STL_DEVIATION, m_stlCustomDeviation, deviationText);
    exchangeNumber(pDX, IDC_STL_ANGLE, m_stlCustomAngle, angleText);
}

void CConvOpSTLDlg::mvUpdateControls()
{
    CheckRadioButton(IDC_STL_BINARY, IDC_STL_ASCII, m_stlOutputAs ? IDC_STL_BINARY : IDC_STL_ASCII);
    // The ids are listed one by one because the custom button is not taken as part of the coarse
    // to fine range, as in the message map. Quality 3 checks the last and clears the other two; a
    // value outside 1 to 3 leaves the buttons alone.
    const int qualities[] = {IDC_STL_COARSE, IDC_STL_FINE, IDC_STL_CUSTOM};
    if (m_stlQuality >= 1 && m_stlQuality <= 3)
    {
        for (int i = 0; i < 3; ++i)
            CheckDlgButton(qualities[i], i + 1 == m_stlQuality ? BST_CHECKED : BST_UNCHECKED);
    }
    // Has to follow the loop above, since it reads the custom button and not m_stlQuality.
    mvEnableCustomTolerance();
    OnOneFileClicked();
    mvSelectComboItemByData(m_unitCombo, m_stlOutputAsUnit);
}

void CConvOpSTLDlg::mvEnableCustomTolerance()
{
    BOOL custom = IsDlgButtonChecked(IDC_STL_CUSTOM) == BST_CHECKED;
    for (int id : {IDC_STL_DEVIATION, IDC_STL_ANGLE, IDC_STL_ANGLE_SPIN, IDC_STL_DEVIATION_SPIN})
        GetDlgItem(id)->EnableWindow(custom);
}

void CConvOpSTLDlg::OnBinaryClicked()
{
    m_stlOutputAs = 1;
}

void CConvOpSTLDlg::OnAsciiClicked()
{
    m_stlOutputAs = 0;
}

void CConvOpSTLDlg::OnQualityClicked(UINT id)
{
    m_stlQuality = id == IDC_STL_COARSE ? 1 : id == IDC_STL_FINE ? 2 : 3;
    mvEnableCustomTolerance();
}

// Interferences are checked only in the one file of an assembly.
void CConvOpSTLDlg::OnOneFileClicked()
{
    GetDlgItem(IDC_STL_INTERFERENCES)->EnableWindow(IsDlgButtonChecked(IDC_STL_ONE_FILE) == BST_CHECKED);
}

void CConvOpSTLDlg::OnUnitChanged()
{
    m_stlOutputAsUnit = mlSelectedData(m_unitCombo, m_stlOutputAsUnit);
}

// The member follows only when the options are read back (OK).
void CConvOpSTLDlg::OnDeviationSpin(NMHDR *pNMHDR, LRESULT *pResult)
{
    CString text;
    GetDlgItemText(IDC_STL_DEVIATION, text);
    // Takes the percent sign off; numberIn trims the blank left before it. A field without a
    // number counts as 0.
    text.TrimRight(L'%');
    double percent = 0.0;
    numberIn(text, percent);
    SetDlgItemText(IDC_STL_DEVIATION, deviationText(gdStlDeviationStep(percent, reinterpret_cast<NMUPDOWN *>(pNMHDR)->iDelta)));
    *pResult = 0;
}

void CConvOpSTLDlg::OnAngleSpin(NMHDR *pNMHDR, LRESULT *pResult)
{
    // The step starts from the text in the field, so a value typed but not yet read back counts.
    CString text;
    GetDlgItemText(IDC_STL_ANGLE, text);
    double degrees = 0.0;
    numberIn(text, degrees);
    m_stlCustomAngle = gdStlAngleStep(degrees, reinterpret_cast<NMUPDOWN *>(pNMHDR)->iDelta);
    SetDlgItemText(IDC_STL_ANGLE, angleText(m_stlCustomAngle));
    *pResult = 0;
}
