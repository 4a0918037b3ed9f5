/*
 * Shows a command's collected errors as one text, under the action name and the detail given by
 * the caller.
 */
#include "CDisplayErrorsDlg.h"

#include "res/RunDialogs.h"

// The error list is kept by reference, so it must outlive the dialog.
CDisplayErrorsDlg::CDisplayErrorsDlg(HWND hParent, const CStringList &errors, const CString &sActionName,
                                     const CString &sDetail)
    : CDialog(IDD_DISPLAY_ERRORS, CWnd::FromHandle(hParent)), mErrors(errors), msActionName(sActionName),
      msDetail(sDetail)
{
}

BOOL CDisplayErrorsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mbInitStrWnd(this, L"CDisplayErrorsDlg", e_strWndLocalise, L"", L"", L"");
    ::SetDlgItemTextW(m_hWnd, IDC_ERRORS_ACTION, msActionName);
    ::SetDlgItemTextW(m_hWnd, IDC_ERRORS_COMMAND, L"Set Variables");
    ::SetDlgItemTextW(m_hWnd, IDC_ERRORS_VARIABLE, msDetail);
    CString sText;
    // Each error is followed by an empty line, which keeps errors of several lines apart.
    for (POSITION pos = mErrors.GetHeadPosition(); pos;)
        sText += mErrors.GetNext(pos) + L"\r\n\r\n";
    ::SetDlgItemTextW(m_hWnd, IDC_ERRORS_TEXT, sText);
    // OK takes the focus, so that the list is read rather than shown selected.
    ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
    // FALSE tells Windows that the focus is already set; TRUE would move it to the default
    // control.
    return FALSE;
}
