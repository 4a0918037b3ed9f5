/*
 * Shows, fills and saves the print choices that are left to the user at launch. OnInitDialog sorts
 * the controls into numbered groups, and the base class's OnInitDialog then runs DoDataExchange,
 * whose loading side fills the fields and closes the gaps left by hidden sections. An exchange in
 * the saving direction writes the values back through gvExchangeTaskValue. The three type members,
 * set while loading, decide in both directions whether a section takes part. mvSetTaskInstance has
 * to be called before the dialog opens, since without an instance the dialog cancels itself.
 */
#include "PrintUIMarginsDlg.h"
#include "HarnockStringScope.h"
#include "PrintValues.h"
#include "TaskValues.h"
#include <uxtheme.h>

IMPLEMENT_DYNAMIC(PrintUIMarginsDlg, CDllDlg)

BEGIN_MESSAGE_MAP(PrintUIMarginsDlg, CDllDlg)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_USE_CUSTOM_HEADER, &PrintUIMarginsDlg::OnHeaderClicked)
    ON_BN_CLICKED(IDC_USE_CUSTOM_FOOTER, &PrintUIMarginsDlg::OnFooterClicked)
    ON_BN_CLICKED(IDC_PRINTER_MARGINS, &PrintUIMarginsDlg::OnMarginsClicked)
    ON_BN_CLICKED(IDC_FIXED_MARGINS, &PrintUIMarginsDlg::OnMarginsClicked)
END_MESSAGE_MAP()

namespace {

// The order counts: mvLoad moves everything below the margins by running from e_headerBox to
// e_footerEdits, so the margin groups must stay outside that range.
enum Group { e_headerBox = 1, e_headerLabels, e_headerEdits, e_footerBox, e_footerLabels, e_footerEdits,
             e_marginLabels, e_marginEdits };

// Unused places in ids are zero, and OnInitDialog skips them. The margin edits fill all eight
// places, so another control there needs a larger array.
const struct { int group; int ids[8]; } Groups[] = {
    {e_headerBox, {IDC_HEADER_BOX, IDC_USE_CUSTOM_HEADER}},
    {e_headerLabels, {IDC_HEADER_LEFT_LABEL, IDC_HEADER_CENTER_LABEL, IDC_HEADER_RIGHT_LABEL}},
    {e_headerEdits, {IDC_HEADER_LEFT, IDC_HEADER_CENTER, IDC_HEADER_RIGHT}},
    {e_footerBox, {IDC_FOOTER_BOX, IDC_USE_CUSTOM_FOOTER}},
    {e_footerLabels, {IDC_FOOTER_LEFT_LABEL, IDC_FOOTER_CENTER_LABEL, IDC_FOOTER_RIGHT_LABEL}},
    {e_footerEdits, {IDC_FOOTER_LEFT, IDC_FOOTER_CENTER, IDC_FOOTER_RIGHT}},
    {e_marginLabels, {IDC_TOP_LABEL, IDC_BOTTOM_LABEL, IDC_LEFT_LABEL, IDC_RIGHT_LABEL}},
    {e_marginEdits, {IDC_MM_TOP, IDC_MM_LEFT, IDC_MM_BOTTOM, IDC_MM_RIGHT, IDC_MARGIN_TOP, IDC_MARGIN_BOTTOM,
                     IDC_MARGIN_LEFT, IDC_MARGIN_RIGHT}},
};

const struct { int edit; const wchar_t *name; } Margins[] = {
    {IDC_MARGIN_TOP, L"__printer_margintop"}, {IDC_MARGIN_BOTTOM, L"__printer_marginbottom"},
    {IDC_MARGIN_LEFT, L"__printer_marginleft"}, {IDC_MARGIN_RIGHT, L"__printer_marginright"},
};

// What header and footer have in common, so that mvLoad and mvSave can treat both in one loop: the
// value holding the type, the check box, the two groups it enables and the three texts.
struct Section
{
    const wchar_t *typeName;
    int check;
    int edits;
    int labels;
    const struct { int edit; const wchar_t *name; } texts[3];
};

const Section Header = {L"__printer_headertype", IDC_USE_CUSTOM_HEADER, e_headerEdits, e_headerLabels,
                        {{IDC_HEADER_LEFT, L"__printer_headerleft"}, {IDC_HEADER_CENTER, L"__printer_headercenter"},
                         {IDC_HEADER_RIGHT, L"__printer_headerright"}}};
const Section Footer = {L"__printer_footertype", IDC_USE_CUSTOM_FOOTER, e_footerEdits, e_footerLabels,
                        {{IDC_FOOTER_LEFT, L"__printer_footerleft"}, {IDC_FOOTER_CENTER, L"__printer_footercenter"},
                         {IDC_FOOTER_RIGHT, L"__printer_footerright"}}};

} // namespace

PrintUIMarginsDlg::PrintUIMarginsDlg() : CDllDlg(IDD_PRINT_MARGINS_TAB, nullptr)
{
}

BOOL PrintUIMarginsDlg::OnInitDialog()
{
    HarnockStringScope strings;
    mbInitStrWnd(this, L"PrintUIMarginsDlg", 0, L"", L"", L"");
    // The groups must exist before CDialog::OnInitDialog, because that call loads the data, and
    // mvLoad already shows, enables and moves whole groups.
    for (const auto &group : Groups)
        for (int id : group.ids)
            if (id)
                mvAddControl(group.group, id);
    BOOL result = CDialog::OnInitDialog();
    EnableThemeDialogTexture(m_hWnd, ETDT_USETABTEXTURE);
    // The load has run by now even without an instance; giGetTaskInt then answered its default and
    // gsGetTaskText an empty text.
    if (!m_pInstance) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    // Follows the load, so the controls already stand where mvLoad has moved them. mvFixCtrl is
    // given single control ids here and group numbers further down.
    for (int id : {IDC_MARGINS_BOX, IDC_PRINTER_MARGINS, IDC_FIXED_MARGINS, IDC_HEADER_BOX, IDC_USE_CUSTOM_HEADER,
                   IDC_USE_CUSTOM_FOOTER})
        mvFixCtrl(id, 7);
    mvFixCtrl(IDC_FOOTER_BOX, 15);
    for (int group : {e_marginLabels, e_marginEdits, e_headerLabels, e_headerEdits, e_footerLabels})
        mvFixCtrl(group, 50);
    mvFixCtrl(e_footerEdits, 58);
    return result;
}

void PrintUIMarginsDlg::DoDataExchange(CDataExchange *pDX)
{
    CDllDlg::DoDataExchange(pDX);
    if (pDX->m_bSaveAndValidate)
        mvSave(pDX);
    else
        mvLoad();
}

// Distance between the top edges, positive when the first box lies lower. With tops at 80 and 10
// it is 70, and mvLoad moves by -70 to put the lower box in the upper one's place.
int PrintUIMarginsDlg::miGroupDistance(int nLowerBox, int nUpperBox) const
{
    return moGetCtrlPos(nLowerBox).top - moGetCtrlPos(nUpperBox).top;
}

void PrintUIMarginsDlg::mvLoad()
{
    m_nMarginType = giGetTaskInt(L"__printer_margintype", m_pInstance, 1);
    if (m_nMarginType == 1) {
        // Has to precede OnMarginsClicked, which reads the buttons to decide whether the margin
        // fields are enabled.
        CheckDlgButton(IDC_PRINTER_MARGINS, BST_CHECKED);
        OnMarginsClicked();
        for (const auto &margin : Margins) {
            // -1 stands for a value that is missing or unreadable and leaves the field as it is; a
            // stored 0 is a real margin and is shown.
            int value = giGetTaskInt(margin.name, m_pInstance, -1);
            if (value >= 0)
                SetDlgItemInt(margin.edit, static_cast<UINT>(value), FALSE);
        }
    } else {
        for (int id : {IDC_MARGINS_BOX, IDC_PRINTER_MARGINS, IDC_FIXED_MARGINS})
            mbShowCtrl(id, FALSE);
        mvShowGroup(e_marginLabels, SW_HIDE);
        mvShowGroup(e_marginEdits, SW_HIDE);
        // Measured between the boxes' tops, so the spacing below the header box is kept when
        // everything moves up.
        int dy = -miGroupDistance(IDC_HEADER_BOX, IDC_MARGINS_BOX);
        for (int group = e_headerBox; group <= e_footerEdits; ++group)
            mvMoveGroup(group, 0, dy);
    }
    m_nHeaderType = giGetTaskInt(Header.typeName, m_pInstance, 1);
    m_nFooterType = giGetTaskInt(Footer.typeName, m_pInstance, 1);
    // Header before footer, as hiding the header moves the footer up. The shifts add up: with tops
    // at 10, 80 and 150, hidden margins bring the footer to 80, and a hidden header then brings it
    // to 10.
    for (const Section *section : {&Header, &Footer}) {
        int type = section == &Header ? m_nHeaderType : m_nFooterType;
        if (type == 1) {
            CheckDlgButton(section->check, BST_UNCHECKED);
            mvEnableGroup(section->edits, FALSE);
            mvEnableGroup(section->labels, FALSE);
            // The stored texts are filled in although the fields are disabled, so they are there
            // as soon as the user ticks the box.
            for (const auto &text : section->texts)
                SetDlgItemText(text.edit, gsGetTaskText(text.name, m_pInstance));
        } else if (section == &Header) {
            for (int group : {e_headerBox, e_headerLabels, e_headerEdits})
                mvShowGroup(group, SW_HIDE);
            int dy = -miGroupDistance(IDC_FOOTER_BOX, IDC_HEADER_BOX);
            for (int group : {e_footerBox, e_footerLabels, e_footerEdits})
                mvMoveGroup(group, 0, dy);
        } else {
            // The footer is the lowest section, so nothing has to move up after it.
            for (int group : {e_footerBox, e_footerLabels, e_footerEdits})
                mvShowGroup(group, SW_HIDE);
        }
    }
}

// Whole millimetres; an empty field is 0.
void PrintUIMarginsDlg::mvSaveNumber(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName)
{
    // Names the control that a failing write puts the focus on; it must therefore come before the
    // exchange.
    pDX->PrepareEditCtrl(nCtrlId);
    // Without a success flag, text that is no number also reads as 0.
    long value = static_cast<long>(GetDlgItemInt(nCtrlId, nullptr, FALSE));
    gvExchangeTaskValue(pDX, m_pInstance, pszName, ATL::CComVariant(value, VT_I4));
}

void PrintUIMarginsDlg::mvSaveText(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName)
{
    pDX->PrepareEditCtrl(nCtrlId);
    CString text;
    GetDlgItemText(nCtrlId, text);
    gvExchangeTaskValue(pDX, m_pInstance, pszName, ATL::CComVariant(text.GetString()));
}

// The type tells the print whether the section's values count: a failed write is told like the others.
void PrintUIMarginsDlg::mvSaveType(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName, long nType)
{
    // The control is a button, so it is prepared without the text selection that PrepareEditCtrl
    // brings on failure.
    pDX->PrepareCtrl(nCtrlId);
    gvExchangeTaskValue(pDX, m_pInstance, pszName, ATL::CComVariant(nType, VT_I4));
}

void PrintUIMarginsDlg::mvSave(CDataExchange *pDX)
{
    if (m_nMarginType == 1) {
        if (IsDlgButtonChecked(IDC_FIXED_MARGINS)) {
            for (const auto &margin : Margins)
                mvSaveNumber(pDX, margin.edit, margin.name);
        } else {
            mvSaveType(pDX, IDC_PRINTER_MARGINS, L"__printer_margintype", 0);
        }
    }
    for (const Section *section : {&Header, &Footer}) {
        // Tests the type found while loading, not the stored one, which this method overwrites
        // with 0 or 2. If a text fails after the 2 is written, the next attempt still sees 1 and
        // saves the section again.
        if ((section == &Header ? m_nHeaderType : m_nFooterType) != 1)
            continue;
        // Unticked: only the type is written, and whatever was typed into the fields is dropped.
        if (!IsDlgButtonChecked(section->check)) {
            mvSaveType(pDX, section->check, section->typeName, 0);
            continue;
        }
        mvSaveType(pDX, section->check, section->typeName, 2);
        for (const auto &text : section->texts)
            mvSaveText(pDX, text.edit, text.name);
    }
}

void PrintUIMarginsDlg::OnSize(UINT, int, int)
{
    Default();
    mvUpdateFixedCtrls();
}

// Serves both margin buttons and the call from mvLoad, so it asks for the button's state instead
// of relying on which one was clicked.
void PrintUIMarginsDlg::OnMarginsClicked()
{
    BOOL custom = IsDlgButtonChecked(IDC_FIXED_MARGINS);
    mvEnableGroup(e_marginEdits, custom);
    mvEnableGroup(e_marginLabels, custom);
}

// Changes only what is enabled; the texts stay in their fields when the box is unticked and come
// back into use when it is ticked again.
void PrintUIMarginsDlg::OnHeaderClicked()
{
    BOOL custom = IsDlgButtonChecked(IDC_USE_CUSTOM_HEADER);
    mvEnableGroup(e_headerEdits, custom);
    mvEnableGroup(e_headerLabels, custom);
}

void PrintUIMarginsDlg::OnFooterClicked()
{
    BOOL custom = IsDlgButtonChecked(IDC_USE_CUSTOM_FOOTER);
    mvEnableGroup(e_footerEdits, custom);
    mvEnableGroup(e_footerLabels, custom);
}
