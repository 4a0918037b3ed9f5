/*
 * Edits a jump's operands, condition, case switch and target label. A condition is a number that
 * is also an index into gConditionRadios, so OnInitDialog turns it into a checked radio and OnOK
 * turns the radio back into a number. The two click handlers keep comparisons and existence tests
 * apart and switch the right operand on or off. Target labels come from the shared list of
 * goLabelNameList.
 */
#include "JumpDlg.h"

#include "LabelNameList.h"
#include "VariableComboBox.h"

namespace
{
// The radio of each condition, in the order OK reads them (the last checked one wins).
const int gConditionRadios[] = {IDC_JUMP_ALWAYS,       IDC_JUMP_EQUAL,       IDC_JUMP_GREATER,
                                IDC_JUMP_GREATER_EQUAL, IDC_JUMP_NOT_EQUAL, IDC_JUMP_EXISTS_LOCAL,
                                IDC_JUMP_EXISTS_VAULT};
// The first five radios compare two operands; from index 5 on they are existence tests with one. A
// new comparison must go in front of those tests and raise this count, and it shifts the stored
// numbers behind it.
const int gComparisonCount = 5;
} // namespace

BEGIN_MESSAGE_MAP(CJumpDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_JUMP_ALWAYS, &CJumpDlg::OnComparison)
    ON_BN_CLICKED(IDC_JUMP_EQUAL, &CJumpDlg::OnComparison)
    ON_BN_CLICKED(IDC_JUMP_GREATER, &CJumpDlg::OnComparison)
    ON_BN_CLICKED(IDC_JUMP_GREATER_EQUAL, &CJumpDlg::OnComparison)
    ON_BN_CLICKED(IDC_JUMP_NOT_EQUAL, &CJumpDlg::OnComparison)
    ON_BN_CLICKED(IDC_JUMP_EXISTS_LOCAL, &CJumpDlg::OnExistenceTest)
    ON_BN_CLICKED(IDC_JUMP_EXISTS_VAULT, &CJumpDlg::OnExistenceTest)
END_MESSAGE_MAP()

CJumpDlg::CJumpDlg(const CString &sLeft, const CString &sRight, const CString &sLabel, int iCondition, bool bNoCase,
                   Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_JUMP, L"CJumpDlg", pParent, pOwner, pVault, 1), msLeft(sLeft), msRight(sRight),
      msLabel(sLabel), miCondition(iCondition == 7 ? 0 : iCondition), mbNoCase(bNoCase)
{
    mvAddField(IDC_JUMP_LEFT, msLeft, IDC_MENU_304);
    mvAddField(IDC_JUMP_RIGHT, msRight, IDC_MENU_306);
}

void CJumpDlg::DoDataExchange(CDataExchange *pDX)
{
    CTextEditorDlg::DoDataExchange(pDX);
    // The base's OnInitDialog runs this exchange, so m_labels is attached before OnInitDialog adds
    // names to it.
    DDX_Control(pDX, IDC_JUMP_LABEL, m_labels);
    // The window text is read rather than the selection, so the label is whatever the box shows.
    if (pDX->m_bSaveAndValidate)
        m_labels.GetWindowText(msLabel);
}

BOOL CJumpDlg::OnInitDialog()
{
    CTextEditorDlg::OnInitDialog();
    // The constructor has already turned condition 7 into 0. Any other number outside the table
    // checks no radio here.
    if (miCondition >= 0 && miCondition < static_cast<int>(ARRAYSIZE(gConditionRadios)))
        mvCheck(gConditionRadios[miCondition], true);
    // Condition 3 enables the right operand; 5 and 6 disable it.
    mvEnableRightOperand(miCondition < gComparisonCount);
    const CStringList &names = goLabelNameList();
    for (POSITION pos = names.GetHeadPosition(); pos;)
        m_labels.AddString(names.GetNext(pos));
    // Comes after the loop, so that the current label is looked for among the names already added.
    giSelectOrAddExact(m_labels, msLabel);
    // The box says "match case" while the member says "ignore case", so the value is inverted here
    // and again in OnOK.
    mvCheck(IDC_JUMP_MATCH_CASE, !mbNoCase);
    return TRUE;
}

void CJumpDlg::mvEnableRightOperand(BOOL bEnable)
{
    for (int iId : {IDC_JUMP_RIGHT, IDC_MENU_306, IDC_JUMP_MATCH_CASE})
        mvEnable(iId, bEnable);
}

void CJumpDlg::OnComparison()
{
    mvEnableRightOperand(TRUE);
    // The handlers clear the other set of radios themselves, so that a comparison and an existence
    // test don't stay checked together.
    mvCheck(IDC_JUMP_EXISTS_LOCAL, false);
    mvCheck(IDC_JUMP_EXISTS_VAULT, false);
}

void CJumpDlg::OnExistenceTest()
{
    mvEnableRightOperand(FALSE);
    for (int i = 0; i < gComparisonCount; i++)
        mvCheck(gConditionRadios[i], false);
    // An existence test has no right operand. Its text is erased, not just greyed, so going back
    // to a comparison starts with an empty field.
    SetDlgItemText(IDC_JUMP_RIGHT, L"");
    mvCheck(IDC_JUMP_MATCH_CASE, false);
}

void CJumpDlg::OnOK()
{
    // If no radio is checked, miCondition keeps its earlier value, so an unknown condition
    // survives an edit.
    for (int i = 0; i < static_cast<int>(ARRAYSIZE(gConditionRadios)); i++)
        if (mbChecked(gConditionRadios[i]))
            miCondition = i;
    mbNoCase = !mbChecked(IDC_JUMP_MATCH_CASE);
    // The members are stored first, because the base call ends the dialog.
    CTextEditorDlg::OnOK();
}
