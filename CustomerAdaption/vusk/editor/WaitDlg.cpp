/*
 * Lists the conditions from the caller's map, each entry with its number as item data. The number
 * follows the selection as soon as it changes, not at OK, so the base class's OK has only the path
 * left to read. The same number chooses the label of the path field.
 */
#include "WaitDlg.h"

#include "VuskText.h"

BEGIN_MESSAGE_MAP(CWaitDlg, CEditorDlg)
    ON_CBN_SELCHANGE(IDC_WAIT_CONDITION, &CWaitDlg::OnConditionChanged)
END_MESSAGE_MAP()

CWaitDlg::CWaitDlg(const CString &sPath, int iCondition, const WaitConditionTexts *pTexts, Action *pOwner,
                   IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_WAIT, L"CWaitDlg", pParent, pOwner, pVault, 1), miCondition(iCondition), msPath(sPath),
      mpTexts(pTexts)
{
    mvAddField(IDC_WAIT_PATH, msPath, IDC_MENU_302);
}

void CWaitDlg::DoDataExchange(CDataExchange *pDX)
{
    CTextEditorDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WAIT_CONDITION, m_conditions);
}

// A stored condition selects the entry of exactly its text.
BOOL CWaitDlg::OnInitDialog()
{
    CTextEditorDlg::OnInitDialog();
    for (POSITION pos = mpTexts->GetStartPosition(); pos;) {
        int iCondition = 0;
        CString sText;
        mpTexts->GetNextAssoc(pos, iCondition, sText);
        // The map gives its pairs in no fixed order, so the number is tied to its text and not to
        // a position.
        m_conditions.SetItemData(m_conditions.AddString(sText), iCondition);
    }
    CString sText;
    // Condition 3 takes the first entry and its number, so that the member agrees with what is
    // shown. Another number the map lacks leaves the combo without a selection.
    if (miCondition == 3) {
        m_conditions.SetCurSel(0);
        miCondition = static_cast<int>(m_conditions.GetItemData(0));
    } else if (mpTexts->Lookup(miCondition, sText)) {
        m_conditions.SetCurSel(m_conditions.FindStringExact(-1, sText));
    }
    mvUpdatePathLabel();
    return TRUE;
}

void CWaitDlg::mvUpdatePathLabel()
{
    SetDlgItemText(IDC_WAIT_PATH_LABEL,
                   miCondition == 2 ? goVuskText(91, L"Registry value:") : goVuskText(90, L"Filename:"));
}

void CWaitDlg::OnConditionChanged()
{
    int iChosen = m_conditions.GetCurSel();
    if (iChosen >= 0)
        miCondition = static_cast<int>(m_conditions.GetItemData(iChosen));
    mvUpdatePathLabel();
}
