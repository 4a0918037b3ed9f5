/*
 * Supplies the three dialogs that tie a prompt and answer texts to the common variable form, which
 * handles the combo, the fields and OK. Only the combo box dialog adds steps of its own: it joins
 * the caller's list of choices into one text on opening, and at OK empties and refills that same
 * list. The list must therefore outlive the dialog.
 */
#include "VariableCommandDlgs.h"

// The common form has no message map of its own, so each dialog has to route the variables button
// itself.
BEGIN_MESSAGE_MAP(CEditBoxDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_EDIT_VARIABLES, &CEditBoxDlg::OnEditVariables)
END_MESSAGE_MAP()

CEditBoxDlg::CEditBoxDlg(const CString &sVariable, const CString &sPrompt, Action *pOwner, IZemVault5 *pVault,
                         CWnd *pParent)
    : CVariableEditorDlg(IDD_EDIT_BOX, L"CEditBoxDlg", IDC_EDITBOX_VARIABLE, sVariable, pOwner, pVault, pParent),
      msPrompt(sPrompt)
{
    mvAddField(IDC_PROMPT, msPrompt);
}

BEGIN_MESSAGE_MAP(CComboBoxDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_EDIT_VARIABLES, &CComboBoxDlg::OnEditVariables)
END_MESSAGE_MAP()

CComboBoxDlg::CComboBoxDlg(const CString &sVariable, const CString &sPrompt, OwnedStringList *pChoices,
                           Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CVariableEditorDlg(IDD_COMBO_BOX, L"CComboBoxDlg", IDC_COMBOBOX_VARIABLE, sVariable, pOwner, pVault, pParent),
      msPrompt(sPrompt), mpChoices(pChoices)
{
    mvAddField(IDC_PROMPT, msPrompt);
}

BOOL CComboBoxDlg::OnInitDialog()
{
    CVariableEditorDlg::OnInitDialog();
    CString sChoices;
    for (POSITION pos = mpChoices->GetHeadPosition(); pos;) {
        sChoices += *mpChoices->GetNext(pos);
        // GetNext has already moved on, so the position is null after the last choice and line
        // breaks stand only between choices.
        if (pos)
            sChoices += L"\r\n";
    }
    SetDlgItemText(IDC_CHOICES, sChoices);
    return TRUE;
}

// Cuts the text at each two-character break. "A", CR LF, CR LF, "B" gives the starts 0, 3 and 5:
// "A" is kept, the empty line at 3 is dropped, and "B" runs to the end of the text.
void CComboBoxDlg::mvReadChoices(const CString &sText, OwnedStringList &choices)
{
    int iStart = 0;
    while (iStart <= sText.GetLength()) {
        int iEnd = iStart;
        while (iEnd + 1 < sText.GetLength() &&
               !((sText[iEnd] == L'\r' && sText[iEnd + 1] == L'\n') || (sText[iEnd] == L'\n' && sText[iEnd + 1] == L'\r')))
            iEnd++;
        // The scan stops either on a break, which has a character after it, or at the last
        // character; in the latter case the line takes in the rest of the text.
        bool bBreak = iEnd + 1 < sText.GetLength();
        if (!bBreak)
            iEnd = sText.GetLength();
        CString sLine = sText.Mid(iStart, iEnd - iStart);
        // The blank test trims a copy, so the choice itself keeps its outer spaces.
        CString sTrimmed = sLine;
        sTrimmed.Trim();
        if (!sTrimmed.IsEmpty())
            choices.mvAppend(sLine);
        if (!bBreak)
            break;
        iStart = iEnd + 2;
    }
}

void CComboBoxDlg::OnOK()
{
    // Reading only appends, so without this step the old choices would stay in front of the new
    // ones.
    mpChoices->mvDeleteAll();
    mvReadChoices(moItemText(IDC_CHOICES), *mpChoices);
    CVariableEditorDlg::OnOK();
}

BEGIN_MESSAGE_MAP(CYesNoBoxDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_EDIT_VARIABLES, &CYesNoBoxDlg::OnEditVariables)
END_MESSAGE_MAP()

CYesNoBoxDlg::CYesNoBoxDlg(const CString &sVariable, const CString &sPrompt, const CString &sYes, const CString &sNo,
                           Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CVariableEditorDlg(IDD_YES_NO_BOX, L"CYesNoBoxDlg", IDC_YESNO_VARIABLE, sVariable, pOwner, pVault, pParent),
      msPrompt(sPrompt), msNo(sNo), msYes(sYes)
{
    mvAddField(IDC_PROMPT, msPrompt);
    mvAddField(IDC_YES_VALUE, msYes);
    mvAddField(IDC_NO_VALUE, msNo);
}
