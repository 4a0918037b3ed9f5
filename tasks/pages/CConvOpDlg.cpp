/*
 * Carries conversion options between a task object and the members of an options dialog. Loading
 * and OK both ask the subclass for its map of option names to member addresses and walk it,
 * converting by the bound type. Loading then refreshes the controls if there is a window; OK first
 * takes the controls into the members and checks the angle before it writes. The other methods
 * help subclasses to fill combo boxes, find items by the value they carry and turn the geometry
 * buttons into a number.
 */
#include "CConvOpDlg.h"
#include "HarnockStrings.h"
#include "TaskValues.h"
#include <DefaultFileGuard.h>
#include <VaultErrorTexts.h>

namespace
{
const wchar_t kStlCustomAngle[] = L"StlCustomAngle";
// The angle tolerance the CAD application takes, with the rounding of its own field.
const double kMinAngle = 0.49999943;
const double kMaxAngle = 30.0000057;
} // namespace

const ComboItem gaUnitItems[5] = {
    {28, L"Millimeters", 0}, {29, L"Centimeters", 1}, {30, L"Meters", 2}, {31, L"Inches", 3}, {32, L"Feets", 4},
};

IMPLEMENT_DYNAMIC(CConvOpDlg, CDialog)

CConvOpDlg::CConvOpDlg(IUnknown *task, const CString &displayName, UINT dialogId, CWnd *parent)
    : CDialog(dialogId, parent), m_task(task), m_displayName(displayName), m_dialogId(dialogId)
{
}

CConvOpDlg::~CConvOpDlg() = default;

SettingBinding CConvOpDlg::moMakeBinding(VARTYPE type, void *target)
{
    // The binding holds an address and no type check follows, so the target must be the C++ type
    // that belongs to the VARIANT type.
    return {type, target};
}

BOOL CConvOpDlg::mbCreateChild(CWnd *parent)
{
    return Create(m_dialogId, parent);
}

void CConvOpDlg::mvSetVault(IZemVault5 *vault)
{
    m_vault = vault;
}

void CConvOpDlg::mvSelectComboItemByData(CComboBox &combo, long value)
{
    // With no match the selection stays as it was, and on a combo box not filled yet the loop does
    // nothing.
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        if (static_cast<long>(combo.GetItemData(i)) == value)
        {
            combo.SetCurSel(i);
            return;
        }
    }
}

void CConvOpDlg::mvFillCombo(CComboBox &combo, const ComboItem *items, size_t count, long value)
{
    for (size_t i = 0; i < count; ++i)
    {
        int index = combo.AddString(items[i].stringId ? gsHarnockText(items[i].stringId, items[i].text)
                                                      : CString(items[i].text));
        // AddString returns where the item landed, which in a sorted combo box need not be i, so
        // the value is attached to that index.
        combo.SetItemData(index, static_cast<DWORD_PTR>(items[i].value));
        if (items[i].value == value)
            combo.SetCurSel(index);
    }
}

long CConvOpDlg::mlSelectedData(CComboBox &combo, long fallback)
{
    int index = combo.GetCurSel();
    return index == CB_ERR ? fallback : static_cast<long>(combo.GetItemData(index));
}

void CConvOpDlg::mvShowGeometry(int solidId, int curvesId, long geometry)
{
    CheckRadioButton(solidId, curvesId, geometry != 0 ? curvesId : solidId);
    if (geometry == 2)
        CheckDlgButton(IDC_OPT_CHECK, BST_CHECKED);
    GetDlgItem(IDC_OPT_CHECK)->EnableWindow(geometry != 0);
}

long CConvOpDlg::mlGeometryClicked(bool solid)
{
    GetDlgItem(IDC_OPT_CHECK)->EnableWindow(!solid);
    // The box keeps its tick while disabled: with it ticked, a click on solid gives 0 and a click
    // back on curves gives 2 again.
    if (solid)
        return 0;
    return IsDlgButtonChecked(IDC_OPT_CHECK) == BST_CHECKED ? 2 : 1;
}

BOOL CConvOpDlg::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches the subclass's combo boxes; the
    // load after it uses them in mvUpdateControls.
    BOOL result = CDialog::OnInitDialog();
    mvLoadSettings(false);
    return result;
}

void CConvOpDlg::mvInitLayout(const wchar_t *layoutKey)
{
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, layoutKey, e_strWndLocalise, L"", L"", L"");
}

void CConvOpDlg::mvShowError(HRESULT hr)
{
    gvShowErrorMessage(hr);
}

void CConvOpDlg::mvLoadSettings(bool useDefaults)
{
    SettingsMap map;
    mvBuildSettingsMap(map, useDefaults);
    m_loadFailed = false;
    if (!useDefaults)
    {
        try
        {
            // A conversion error ends the walk: options earlier in name order have their stored
            // values, while the failed one and those after it keep what they held.
            for (const auto &[name, binding] : map)
                mvReadOption(name, binding);
        }
        catch (const _com_error &e)
        {
            m_loadFailed = true;
            mvShowError(e.Error());
        }
    }
    mvOnSettingsLoaded();
    if (!m_hWnd)
        return;
    // The check boxes must show the members first, because a subclass's mvUpdateControls may read
    // them back from the window.
    UpdateData(FALSE);
    mvUpdateControls();
}

// A stored value of another type is converted to the bound one; a value that cannot be is raised.
void CConvOpDlg::mvReadOption(const std::wstring &name, const SettingBinding &binding)
{
    _variant_t value;
    // An option the task does not hold leaves the member alone, so on a first load the
    // constructor's default stands.
    if (!gbGetTaskValue(m_task, name.c_str(), &value))
        return;
    switch (binding.type)
    {
    case VT_I4:
        value.ChangeType(VT_I4);
        *static_cast<int *>(binding.target) = value.lVal;
        break;
    case VT_R8:
        value.ChangeType(VT_R8);
        *static_cast<double *>(binding.target) = value.dblVal;
        break;
    case VT_BOOL:
        value.ChangeType(VT_BOOL);
        *static_cast<int *>(binding.target) = value.boolVal != VARIANT_FALSE;
        break;
    case VT_LPWSTR:
        // Any stored type is read as text, and never more than the option holds.
        value.ChangeType(VT_BSTR);
        *static_cast<CString *>(binding.target) = CString(value.bstrVal).Left(kOptionTextLength);
        break;
    }
}

_variant_t CConvOpDlg::moOptionValue(const SettingBinding &binding)
{
    switch (binding.type)
    {
    case VT_I4:
        return _variant_t(static_cast<long>(*static_cast<int *>(binding.target)));
    case VT_R8:
        return _variant_t(*static_cast<double *>(binding.target));
    case VT_BOOL:
        // The comparison makes a bool, which selects the VT_BOOL constructor; the bare int would
        // be stored as a number.
        return _variant_t(*static_cast<int *>(binding.target) != 0);
    default:
        return _variant_t(static_cast<CString *>(binding.target)->Left(kOptionTextLength).GetString());
    }
}

void CConvOpDlg::OnOK()
{
    if (m_hWnd)
        UpdateData(TRUE);
    SettingsMap map;
    // False keeps the defaults out, which would overwrite what UpdateData has just taken from the
    // controls.
    mvBuildSettingsMap(map, false);
    m_validationFailed = 0;
    // The check applies to a subclass that binds this name, and the binding must be VT_R8 for the
    // cast below. An angle of 30.0 passes, 30.1 is refused.
    auto angle = map.find(kStlCustomAngle);
    if (angle != map.end())
    {
        double degrees = *static_cast<double *>(angle->second.target);
        // Written so that NaN is refused too.
        if (!(degrees >= kMinAngle && degrees <= kMaxAngle))
        {
            gvPushDefaultFile(L"Harnock");
            DefaultFileGuard pop;
            // Refused however the box is closed: nothing is written and the host stays open.
            AfxMessageBox(gsHarnockText(197, L"Please enter angle tolerance value greater than or equal to "
                                             L"0.49999943 and less than or equal to 30.0000057"),
                          MB_OK);
            m_validationFailed = 1;
            return;
        }
    }
    try
    {
        for (const auto &[name, binding] : map)
            gvSetTaskValue(m_task, name.c_str(), moOptionValue(binding));
    }
    catch (const _com_error &e)
    {
        mvShowError(e.Error());
    }
    if (m_hWnd)
        CDialog::OnOK();
}
