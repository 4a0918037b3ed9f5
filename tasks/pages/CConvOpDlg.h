#pragma once
// The base of every output format's options dialog. A subclass binds each option (a task value
// name) to one of its members with a VARIANT type; the base reads the options from the task
// object, converting what is stored to the bound type, writes them all back on OK, resets them to
// the subclass's defaults on request, and keeps a flag that tells its host to stay open.
#include <afxwin.h>
#include <atlbase.h>
#include <comdef.h>
#include <Lexmund.h>
#include <ZemVault.h>
#include <PagesResource.h>
#include <map>
#include <string>

// What one option is bound to: VT_I4 (int), VT_R8 (double), VT_BOOL (int, 0 false) or VT_LPWSTR
// (CString of at most kOptionTextLength characters).
struct SettingBinding
{
    VARTYPE type;
    void *target;
};

// Option name to binding, in ordinal order of the names: loading and writing walk it so.
using SettingsMap = std::map<std::wstring, SettingBinding>;

constexpr int kOptionTextLength = 256;

// One item of an options combo box: its text (a string id of the add-in's table, or 0 for a fixed
// text) and the option value it carries as item data.
struct ComboItem
{
    unsigned stringId;
    const wchar_t *text;
    long value;
};

// The units of length the STL, ACIS and VRML options offer.
extern const ComboItem gaUnitItems[5];

class CConvOpDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CConvOpDlg)
public:
    CConvOpDlg(IUnknown *task, const CString &displayName, UINT dialogId, CWnd *parent);
    ~CConvOpDlg() override;

    // With the defaults flag, first sets every option member to the subclass's default.
    virtual void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) = 0;
    // Brings the controls that the data exchange does not cover in line with the members.
    virtual void mvUpdateControls() = 0;
    virtual void mvOnSettingsLoaded() = 0;
    virtual SettingBinding moMakeBinding(VARTYPE type, void *target);
    virtual void mvLoadSettings(bool useDefaults);
    virtual BOOL mbCreateChild(CWnd *parent);
    virtual void mvSelectComboItemByData(CComboBox &combo, long value);
    virtual void mvSetVault(IZemVault5 *vault);
    virtual int mbValidationFailed() const { return m_validationFailed; }
    // Whether the last load stopped at a value that could not be read.
    bool mbLoadFailed() const { return m_loadFailed; }

    // Writes every option; a rejected value keeps the host open (mbValidationFailed).
    void OnOK() override;

protected:
    BOOL OnInitDialog() override;

    // The steps every options dialog's opening shares after the values are shown.
    void mvInitLayout(const wchar_t *layoutKey);
    // Adds the items with their values as item data and selects the one that carries value.
    void mvFillCombo(CComboBox &combo, const ComboItem *items, size_t count, long value);
    template <size_t N>
    void mvFillCombo(CComboBox &combo, const ComboItem (&items)[N], long value)
    {
        mvFillCombo(combo, items, N, value);
    }
    // The selected item's value, or fallback when none is selected.
    long mlSelectedData(CComboBox &combo, long fallback);
    // Solid/surface geometry (0), 3D curves (1) or 3D curves with sketch entities (2), chosen with
    // two radio buttons and the sketch box (IDC_OPT_CHECK) under the second.
    void mvShowGeometry(int solidId, int curvesId, long geometry);
    long mlGeometryClicked(bool solid);

    CComPtr<IUnknown> m_task;
    CString m_displayName;
    UINT m_dialogId;
    CComPtr<IZemVault5> m_vault;
    int m_validationFailed = 0;

private:
    bool m_loadFailed = false;

    void mvShowError(HRESULT hr);
    void mvReadOption(const std::wstring &name, const SettingBinding &binding);
    _variant_t moOptionValue(const SettingBinding &binding);
};
