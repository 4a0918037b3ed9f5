// The editor of a parameter file: the template, the output file, the counter and append switches
// and the run-time variable that gets the output file's name.
#pragma once

#include "VariableEditorDlg.h"

class CGenerateFileDlg : public CVariableEditorDlg
{
public:
    CGenerateFileDlg(const CString &sOutput, const CString &sTemplate, const CString &sVariable, int iUseCounter,
                     int iAppend, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);

    CString msOutput;
    CString msTemplate;
    int miUseCounter;
    int miAppend;

protected:
    afx_msg void OnBrowseTemplate();
    afx_msg void OnBrowseOutputFile();
    DECLARE_MESSAGE_MAP()

private:
    void mvBrowse(int nFieldId, DWORD dwFlags);
};
