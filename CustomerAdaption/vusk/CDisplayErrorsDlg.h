// The list of errors of a card-variable command that met several problems.
#pragma once

#include <StrWnd.h>
#include <afxwin.h>

class CDisplayErrorsDlg : public CDialog, public StrWnd
{
public:
    CDisplayErrorsDlg(HWND hParent, const CStringList &errors, const CString &sActionName, const CString &sDetail);

protected:
    BOOL OnInitDialog() override;

private:
    const CStringList &mErrors;
    CString msActionName;
    CString msDetail;
};
