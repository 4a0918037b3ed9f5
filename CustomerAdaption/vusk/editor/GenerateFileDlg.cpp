/*
 * Edits the settings of a generated file in a dialog built on CVariableEditorDlg, which is given
 * the variable's name and the control for it. The constructor ties the two paths and two switches
 * to their controls. The browse buttons share one routine that writes the picked path into a
 * control, not into a member.
 */
#include "GenerateFileDlg.h"

#include <afxdlgs.h>

BEGIN_MESSAGE_MAP(CGenerateFileDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_GENERATE_BROWSE_TEMPLATE, &CGenerateFileDlg::OnBrowseTemplate)
    ON_BN_CLICKED(IDC_GENERATE_BROWSE_OUTPUT, &CGenerateFileDlg::OnBrowseOutputFile)
    ON_BN_CLICKED(IDC_MENU_302, &CGenerateFileDlg::OnEditVariables)
END_MESSAGE_MAP()

CGenerateFileDlg::CGenerateFileDlg(const CString &sOutput, const CString &sTemplate, const CString &sVariable,
                                   int iUseCounter, int iAppend, Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CVariableEditorDlg(IDD_GENERATE_FILE, L"CGenerateFileDlg", IDC_GENERATE_VARIABLE, sVariable, pOwner, pVault,
                         pParent),
      msOutput(sOutput), msTemplate(sTemplate), miUseCounter(iUseCounter), miAppend(iAppend)
{
    // No menu id is passed for the two paths, unlike the fields of the file command dialogs.
    mvAddField(IDC_GENERATE_OUTPUT, msOutput);
    mvAddField(IDC_GENERATE_TEMPLATE, msTemplate);
    mvAddCheck(IDC_GENERATE_COUNTER, miUseCounter);
    mvAddCheck(IDC_GENERATE_APPEND, miAppend);
}

void CGenerateFileDlg::mvBrowse(int nFieldId, DWORD dwFlags)
{
    // TRUE makes this an Open dialog. The default extension is added to a name typed without one,
    // so "plate" becomes "plate.acn".
    CFileDialog dlg(TRUE, L"acn", nullptr, dwFlags, L"All files (*.*) | *.*||", this);
    // Cancelling leaves the field's text as it was.
    if (dlg.DoModal() == IDOK)
        SetDlgItemText(nFieldId, dlg.GetPathName());
}

void CGenerateFileDlg::OnBrowseTemplate()
{
    mvBrowse(IDC_GENERATE_TEMPLATE, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

void CGenerateFileDlg::OnBrowseOutputFile()
{
    mvBrowse(IDC_GENERATE_OUTPUT, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
}
