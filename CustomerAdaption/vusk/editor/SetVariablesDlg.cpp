/*
 * Edits a command's variables in a list control whose rows are the working copy: three text
 * columns and a hidden one, with the kind as item data. Selecting a row loads it into the fields
 * below, and each change in a field is written straight back to the row. Two flags break the loop
 * this would cause: mbLoading keeps field notifications from writing to the row, mbUpdating keeps
 * row notifications from reloading the fields. The command's own VariableList is read on opening
 * and rebuilt only at OK, after the names have been checked, so Cancel leaves it alone.
 */
#include "SetVariablesDlg.h"

#include <CDPIHelper.h>

#include "InternalCardVariables.h"
#include "Variable.h"
#include "VuskText.h"

using ATL::CComPtr;
using ATL::CComQIPtr;

namespace
{
// The numbers are list column indexes, so OnInitDialog must insert the columns in this order. The
// extra column has width 0: it is not seen but keeps each row's extra text.
enum Column
{
    e_NameColumn = 0,
    e_TypeColumn = 1,
    e_ValueColumn = 2,
    e_ExtraColumn = 3,
};

const wchar_t *const gStandardNames[] = {
    L"TimeFileModified",   L"TimeFileCreated",     L"CurrentRevisionOfFile",
    L"CurrentVersionOfFile", L"NameOfUserCreatedFile", L"SelectedFileCurrentWorkflowState",
    L"CurrentFolderPath",  L"RootFolderPath",      L"NameOfCurrentFolder",
    L"PathToSelectedFile", L"NameOfSelectedFile",  L"NameOfLoggedInUser",
    L"DirOfSelectedFile",  L"CurrentConfig",       L"NameOfCurrentVault",
};

// Ignores case, so "currentconfig" is taken just as "CurrentConfig" is.
bool isStandardName(const CString &sName)
{
    for (const wchar_t *pszName : gStandardNames)
        if (sName.CompareNoCase(pszName) == 0)
            return true;
    return false;
}

// What the field of a row shows for a kind: its label, whether the "->" button, the card list
// and the extra field serve it.
struct KindLayout
{
    int iKind;
    UINT nLabelId;
    const wchar_t *pszLabel;
    // False for the card kind, whose drop-down list takes the place of the edit field; the two are
    // never shown together.
    bool bValueShown;
    bool bMenu;
    bool bCardList;
    bool bExtra;
};

const KindLayout gKindLayouts[] = {
    {Variable::e_StaticString, 86, L"Value :", true, true, false, false},
    {Variable::e_Environment, 87, L"Environment variable :", true, true, false, false},
    {Variable::e_Registry, 88, L"Registry variable :", true, false, false, false},
    {Variable::e_CardValue, 89, L"Data card variable :", false, false, true, true},
};

// Null means the kind has no row in the table. mvApplyKind takes that as a kind for which the user
// enters no value.
const KindLayout *layoutOf(int iKind)
{
    for (const KindLayout &layout : gKindLayouts)
        if (layout.iKind == iKind)
            return &layout;
    return nullptr;
}
} // namespace

BEGIN_MESSAGE_MAP(CSetVariablesDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_ADD, &CSetVariablesDlg::OnAdd)
    ON_BN_CLICKED(IDC_REMOVE, &CSetVariablesDlg::OnRemove)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_VARIABLE_LIST, &CSetVariablesDlg::OnRowChanged)
    ON_CBN_SELCHANGE(IDC_VARIABLE_TYPE, &CSetVariablesDlg::OnTypeChanged)
    ON_CBN_SELCHANGE(IDC_CARD_VARIABLES, &CSetVariablesDlg::OnCardVariableChanged)
    ON_EN_CHANGE(IDC_VARIABLE_NAME, &CSetVariablesDlg::OnNameChanged)
    ON_EN_CHANGE(IDC_VARIABLE_VALUE, &CSetVariablesDlg::OnValueChanged)
    ON_EN_CHANGE(IDC_VARIABLE_EXTRA, &CSetVariablesDlg::OnExtraChanged)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CSetVariablesDlg::CSetVariablesDlg(const VariableTypeTexts *pTypeTexts, VariableList *pVariables, IZemVault5 *pVault,
                                   CWnd *pParent)
    : CEditorDlg(IDD_SET_VARIABLES, pParent, nullptr, pVault), m_valueMenu(this, pVault, IDC_VARIABLE_VALUE),
      mpTypeTexts(pTypeTexts), mpVariables(pVariables)
{
}

void CSetVariablesDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CARD_VARIABLES, m_cardVariables);
    DDX_Control(pDX, IDC_VARIABLE_LIST, m_list);
    DDX_Control(pDX, IDC_VARIABLE_TYPE, m_types);
    DDX_Control(pDX, IDC_VARIABLE_VALUE_MENU, m_valueMenu);
    DDX_Text(pDX, IDC_VARIABLE_VALUE, msValue);
    DDX_Text(pDX, IDC_VARIABLE_NAME, msName);
    DDX_Text(pDX, IDC_VARIABLE_EXTRA, msExtra);
}

// A kind without a text, or a dialog without a text map, gives an empty string, as Lookup leaves
// sText untouched when it finds nothing.
CString CSetVariablesDlg::moTypeText(int iKind) const
{
    CString sText;
    if (mpTypeTexts)
        mpTypeTexts->Lookup(iKind, sText);
    return sText;
}

BOOL CSetVariablesDlg::OnInitDialog()
{
    // Set before the base call, since DoDataExchange fills the edit fields there and that can
    // raise EN_CHANGE. It stays set until OnRowChanged has loaded a first row.
    mbLoading = true;
    CDialog::OnInitDialog();
    mvInitLayout(L"CSetVariablesDlg", 0);
    mvRememberMinimumSize();
    mvFillCardVariables();
    GetDlgItem(IDC_CARD_VARIABLES)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_VARIABLE_VALUE_MENU)->ShowWindow(SW_HIDE);

    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(e_NameColumn, goVuskText(79, L"Name"), LVCFMT_LEFT, 100);
    m_list.InsertColumn(e_TypeColumn, goVuskText(80, L"Type"), LVCFMT_LEFT, 150);
    m_list.InsertColumn(e_ValueColumn, goVuskText(81, L"Value"), LVCFMT_LEFT, 170);
    m_list.InsertColumn(e_ExtraColumn, goVuskText(82, L"Extra"), LVCFMT_LEFT, 0);
    int iRow = 0;
    for (POSITION pos = mpVariables->GetHeadPosition(); pos;) {
        const Variable *pVariable = mpVariables->GetNext(pos);
        // A null entry takes no row, and iRow moves on only in the last call for a row that was
        // added, so the rows stay without gaps.
        if (!pVariable)
            continue;
        m_list.InsertItem(iRow, pVariable->moGetName());
        m_list.SetItemText(iRow, e_TypeColumn, moTypeText(pVariable->miGetType()));
        m_list.SetItemText(iRow, e_ValueColumn, pVariable->moGetValue());
        m_list.SetItemText(iRow, e_ExtraColumn, pVariable->moGetExtra());
        m_list.SetItemData(iRow++, pVariable->miGetType());
    }
    if (mpTypeTexts) {
        for (POSITION pos = mpTypeTexts->GetStartPosition(); pos;) {
            int iKind = 0;
            CString sText;
            mpTypeTexts->GetNextAssoc(pos, iKind, sText);
            // The map yields its entries in no fixed order and AddString may sort, so an index
            // says nothing about the kind. The kind goes into the item data, at the index
            // AddString returns.
            m_types.SetItemData(m_types.AddString(sText), iKind);
        }
    }
    // Nothing is selected yet; OnRowChanged enables the fields once a row is.
    for (int iId : {IDC_VARIABLE_NAME, IDC_VARIABLE_TYPE, IDC_VARIABLE_VALUE, IDC_VARIABLE_EXTRA})
        mvEnable(iId, FALSE);
    SetDlgItemText(IDC_VARIABLE_VALUE_LABEL, L"");
    SetDlgItemText(IDC_VARIABLE_EXTRA_LABEL, L"");
    mvPostLayout();
    mvCreateSizeGrip(m_grip);
    return TRUE;
}

// Fills the drop-down list for the card kind. Errors are not reported: without a vault or a
// variable manager the list stays empty, and after a failure it keeps the names added so far.
void CSetVariablesDlg::mvFillCardVariables()
{
    CComQIPtr<IZemVariableManager> pManager(mpVault);
    CComPtr<IZemPosition> pPos;
    if (!pManager || FAILED(pManager->FirstVariablePosition(&pPos)) || !pPos)
        return;
    VARIANT_BOOL bIsNull = VARIANT_TRUE;
    while (pPos->PositionIsNull(&bIsNull) == S_FALSE) {
        CComPtr<IZemVariable> pVariable;
        ATL::CComBSTR bsName;
        // Ends the listing here: trying again with a position that may not have moved could loop
        // for ever. A variable whose name alone cannot be read is just skipped below.
        if (FAILED(pManager->NextVariable(pPos, &pVariable)) || !pVariable)
            return;
        if (FAILED(pVariable->VariableName(&bsName)))
            continue;
        CString sName = goFromBstr(bsName);
        if (!gbIsInternalCardVariable(sName))
            m_cardVariables.AddString(sName);
    }
}

void CSetVariablesDlg::OnRowChanged(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    // The change comes from this dialog writing to the row. Reloading the fields now would reset
    // the text, and with it the caret, while the user is typing.
    if (mbUpdating)
        return;
    // SetDlgItemText raises EN_CHANGE, which would otherwise write half-loaded fields back to the
    // row.
    mbLoading = true;
    int iRow = miSelectedRow();
    // Moving the selection can pass through a moment with no row selected, so this path may run
    // just before the new row is loaded. mbLoading stays set on it, as there is no row to edit;
    // loading the next row clears it.
    if (iRow < 0) {
        m_types.SetCurSel(-1);
        for (int iId : {IDC_VARIABLE_NAME, IDC_VARIABLE_TYPE, IDC_VARIABLE_VALUE, IDC_VARIABLE_EXTRA})
            mvEnable(iId, FALSE);
        for (int iId : {IDC_VARIABLE_NAME, IDC_VARIABLE_VALUE, IDC_VARIABLE_VALUE_LABEL, IDC_VARIABLE_EXTRA_LABEL})
            SetDlgItemText(iId, L"");
        return;
    }
    for (int iId : {IDC_VARIABLE_NAME, IDC_VARIABLE_TYPE, IDC_VARIABLE_VALUE, IDC_VARIABLE_EXTRA})
        mvEnable(iId, TRUE);
    SetDlgItemText(IDC_VARIABLE_NAME, m_list.GetItemText(iRow, e_NameColumn));
    int iKind = static_cast<int>(m_list.GetItemData(iRow));
    // Cleared first, so that a kind missing from the drop-down list shows no entry instead of the
    // previous row's.
    m_types.SetCurSel(-1);
    for (int i = 0; i < m_types.GetCount(); i++) {
        if (static_cast<int>(m_types.GetItemData(i)) == iKind) {
            m_types.SetCurSel(i);
            break;
        }
    }
    CString sValue = m_list.GetItemText(iRow, e_ValueColumn);
    if (iKind == Variable::e_CardValue)
        m_cardVariables.SetCurSel(m_cardVariables.FindString(-1, sValue));
    SetDlgItemText(IDC_VARIABLE_VALUE, sValue);
    SetDlgItemText(IDC_VARIABLE_EXTRA, m_list.GetItemText(iRow, e_ExtraColumn));
    // Runs after the fields are filled because it may empty the value again, and before mbLoading
    // is cleared so that this does not count as typing.
    mvApplyKind(iKind, iRow);
    mbLoading = false;
}

// Copies one field to one column of the selected row. The buffer passes on at most 255 characters,
// and with no row selected nothing is written.
void CSetVariablesDlg::mvFieldChanged(int iFieldId, int iColumn)
{
    if (mbLoading)
        return;
    mbUpdating = true;
    wchar_t szText[256] = L"";
    GetDlgItemText(iFieldId, szText, ARRAYSIZE(szText));
    int iRow = miSelectedRow();
    if (iRow >= 0)
        m_list.SetItemText(iRow, iColumn, szText);
    mbUpdating = false;
}

void CSetVariablesDlg::OnNameChanged()
{
    mvFieldChanged(IDC_VARIABLE_NAME, e_NameColumn);
}

void CSetVariablesDlg::OnValueChanged()
{
    mvFieldChanged(IDC_VARIABLE_VALUE, e_ValueColumn);
}

void CSetVariablesDlg::OnExtraChanged()
{
    mvFieldChanged(IDC_VARIABLE_EXTRA, e_ExtraColumn);
}

void CSetVariablesDlg::OnTypeChanged()
{
    if (mbLoading)
        return;
    int iChosen = m_types.GetCurSel();
    if (iChosen < 0)
        return;
    int iKind = static_cast<int>(m_types.GetItemData(iChosen));
    int iRow = miSelectedRow();
    if (iRow < 0)
        return;
    // Text and item data must change together: the column is only what the user sees, while
    // OnRowChanged and mbStoreRows read the kind from the item data.
    m_list.SetItemText(iRow, e_TypeColumn, moTypeText(iKind));
    m_list.SetItemData(iRow, iKind);
    mvApplyKind(iKind, iRow);
}

void CSetVariablesDlg::OnCardVariableChanged()
{
    if (mbLoading)
        return;
    int iRow = miSelectedRow();
    int iChosen = m_cardVariables.GetCurSel();
    if (iRow < 0 || iChosen < 0)
        return;
    CString sName;
    m_cardVariables.GetLBText(iChosen, sName);
    // The edit field is hidden for this kind, so the picked name goes directly to the value
    // column, from which mbStoreRows takes it.
    m_list.SetItemText(iRow, e_ValueColumn, sName);
}

// Adapts the value and extra controls to a kind. For a kind without a layout the edit field stays
// visible but disabled and unlabelled, and the row's value is emptied. Called when a row is loaded
// and when its type is changed.
void CSetVariablesDlg::mvApplyKind(int iKind, int iRow)
{
    const KindLayout *pLayout = layoutOf(iKind);
    GetDlgItem(IDC_VARIABLE_VALUE)->ShowWindow(!pLayout || pLayout->bValueShown ? SW_SHOW : SW_HIDE);
    mvEnable(IDC_VARIABLE_VALUE, pLayout != nullptr);
    GetDlgItem(IDC_VARIABLE_VALUE_MENU)->ShowWindow(pLayout && pLayout->bMenu ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_CARD_VARIABLES)->ShowWindow(pLayout && pLayout->bCardList ? SW_SHOW : SW_HIDE);
    mvEnable(IDC_VARIABLE_EXTRA, pLayout && pLayout->bExtra);
    SetDlgItemText(IDC_VARIABLE_VALUE_LABEL, pLayout ? goVuskText(pLayout->nLabelId, pLayout->pszLabel) : CString());
    SetDlgItemText(IDC_VARIABLE_EXTRA_LABEL,
                   pLayout && pLayout->bExtra ? goVuskText(85, L"Configuration") : CString());
    // Each menu kind goes with one variable kind. The registry and card kinds match no branch:
    // they have a layout but no menu button, so its menu can stay as it was.
    if (iKind == Variable::e_StaticString)
        m_valueMenu.mvSetMenuKind(CMenuButton::e_InsertionMenu);
    else if (iKind == Variable::e_Environment)
        m_valueMenu.mvSetMenuKind(CMenuButton::e_EnvironmentMenu);
    else if (!pLayout) {
        // OnRowChanged calls with the flag set, OnTypeChanged with it clear. Restoring the earlier
        // value keeps a load in progress guarded.
        bool bWasLoading = mbLoading;
        mbLoading = true;
        SetDlgItemText(IDC_VARIABLE_VALUE, L"");
        mbLoading = bWasLoading;
        m_list.SetItemText(iRow, e_ValueColumn, L"");
    }
    mvPostLayout();
}

void CSetVariablesDlg::OnAdd()
{
    // The count before the insertion is the index of the new last row.
    int iRow = m_list.GetItemCount();
    m_list.InsertItem(iRow, goVuskText(83, L"New variable"));
    m_list.SetItemText(iRow, e_TypeColumn, moTypeText(Variable::e_StaticString));
    m_list.SetItemText(iRow, e_ValueColumn, goVuskText(84, L"New value"));
    m_list.SetItemData(iRow, Variable::e_StaticString);
    // Index -1 addresses all rows, so the old selection goes first. The new row must be complete
    // by now, kind included, because selecting it makes OnRowChanged load it.
    m_list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    for (int iId : {IDC_VARIABLE_NAME, IDC_VARIABLE_TYPE, IDC_VARIABLE_VALUE})
        mvEnable(iId, TRUE);
}

void CSetVariablesDlg::OnRemove()
{
    int iRow = miSelectedRow();
    if (iRow < 0)
        return;
    mbUpdating = true;
    m_list.DeleteItem(iRow);
    mbUpdating = false;
}

void CSetVariablesDlg::OnOK()
{
    if (mbStoreRows(true))
        CDialog::OnOK();
}

// Works in two passes, so that a refused name leaves the command's list untouched. Without bCheck
// the rows are stored as they are.
bool CSetVariablesDlg::mbStoreRows(bool bCheck)
{
    int nRows = m_list.GetItemCount();
    for (int iRow = 0; bCheck && iRow < nRows; iRow++) {
        CString sName = m_list.GetItemText(iRow, e_NameColumn);
        UINT nTextId = 0;
        const wchar_t *pszFormat = nullptr;
        // Each row is compared with those above it, ignoring case: with "Part" in row 0 and "part"
        // in row 1, row 1 is refused. Two added rows that both keep the default name are refused
        // in the same way.
        for (int iEarlier = 0; iEarlier < iRow && !pszFormat; iEarlier++) {
            if (m_list.GetItemText(iEarlier, e_NameColumn).CompareNoCase(sName) == 0) {
                nTextId = 134;
                pszFormat = L"The variable name '%s' already exists, please rename it.";
            }
        }
        // Tested only if no earlier row has the name, so one message at most is shown for each
        // attempt.
        if (!pszFormat && isStandardName(sName)) {
            nTextId = 135;
            pszFormat = L"The variable name '%s' already exists as a standard variable, please rename it.";
        }
        if (pszFormat) {
            CString sMessage;
            // The text found for nTextId must hold exactly one %s, as the name is the only
            // argument.
            sMessage.Format(goVuskText(nTextId, pszFormat), static_cast<const wchar_t *>(sName));
            miMessage(sMessage, gszVuskCaption, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // The list owns its variables, so each is deleted as it is taken out. The new ones below pass
    // to the list in the same way.
    while (!mpVariables->IsEmpty())
        delete mpVariables->RemoveHead();
    for (int iRow = 0; iRow < nRows; iRow++) {
        auto *pVariable = new Variable;
        pVariable->mvSetName(m_list.GetItemText(iRow, e_NameColumn));
        pVariable->mvSetType(static_cast<int>(m_list.GetItemData(iRow)));
        pVariable->mvSetValue(m_list.GetItemText(iRow, e_ValueColumn));
        pVariable->mvSetExtra(m_list.GetItemText(iRow, e_ExtraColumn));
        mpVariables->AddTail(pVariable);
    }
    return true;
}


void CSetVariablesDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // Sizes that arrive before mvInitLayout has run are only passed to the base class.
    if (!mbIsStrWndInitialized())
        return;
    const CDPIHelper &dpi = *CDPIHelper::get();
    int m = dpi.scaleX(10);
    mvPlaceCtrl(IDC_ADD, cx - m, false);
    mvPlaceCtrl(IDC_REMOVE, cx - m, false);
    mvPlaceCtrl(IDOK, cx - m, false, -1, cy - dpi.scaleY(60));
    mvPlaceCtrl(IDCANCEL, cx - m, false, -1, cy - dpi.scaleY(35));
    mvPlaceCtrl(IDC_HELP_BUTTON, cx - m, false, -1, cy - m);
    mvPlaceCtrl(IDC_VARIABLE_LIST, cx - dpi.scaleX(95), true, -1, cy - m - dpi.scaleY(190));
    // The lower group hangs from the bottom edge and the list takes the height left over.
    // Unscaled, with cy = 400, the list ends at 200 and the group runs from 220 to 390.
    int iGroupTop = cy - dpi.scaleY(180);
    mvPlaceCtrl(IDC_SELECTED_VARIABLE, cx - dpi.scaleX(95), true, iGroupTop, cy - m);
    // t walks down the group and each step builds on the one before. With the group top at 220 the
    // rows start at 240, 257, 287, 304, 334 and 351.
    int t = iGroupTop + dpi.scaleY(20);
    // The labels and the name field are given their present right edge, so only the top is new.
    mvPlaceCtrl(IDC_VARIABLE_NAME_LABEL, moGetCtrlPos(IDC_VARIABLE_NAME_LABEL).right, false, t);
    mvPlaceCtrl(IDC_VARIABLE_TYPE_LABEL, moGetCtrlPos(IDC_VARIABLE_TYPE_LABEL).right, false, t);
    t += dpi.scaleY(17);
    mvPlaceCtrl(IDC_VARIABLE_NAME, moGetCtrlPos(IDC_VARIABLE_NAME).right, false, t);
    mvPlaceCtrl(IDC_VARIABLE_TYPE, cx - dpi.scaleX(105), true, t);
    t += dpi.scaleY(30);
    mvPlaceCtrl(IDC_VARIABLE_VALUE_LABEL, moGetCtrlPos(IDC_VARIABLE_VALUE_LABEL).right, false, t);
    t += dpi.scaleY(17);
    // The edit field ends 25 units earlier when the menu button is shown, to make room for it. The
    // card list uses the same top, as it replaces the edit field.
    bool bMenuShown = GetDlgItem(IDC_VARIABLE_VALUE_MENU)->IsWindowVisible() != FALSE;
    mvPlaceCtrl(IDC_VARIABLE_VALUE, cx - dpi.scaleX(bMenuShown ? 130 : 105), true, t);
    mvPlaceCtrl(IDC_CARD_VARIABLES, cx - dpi.scaleX(105), true, t);
    mvPlaceCtrl(IDC_VARIABLE_VALUE_MENU, cx - dpi.scaleX(105), false, t);
    t += dpi.scaleY(30);
    mvPlaceCtrl(IDC_VARIABLE_EXTRA_LABEL, moGetCtrlPos(IDC_VARIABLE_EXTRA_LABEL).right, false, t);
    t += dpi.scaleY(17);
    mvPlaceCtrl(IDC_VARIABLE_EXTRA, cx - dpi.scaleX(105), true, t);
    mvUpdateFixedCtrls(cx, cy);
    mvRedrawAll();
}
