// The editor of a registry write: key, value and the value's type (0 String, 1 Binary, 2 DWORD).
#pragma once

#include "TextEditorDlg.h"

class CRegistryDlg : public CTextEditorDlg
{
public:
    CRegistryDlg(const CString &sKey, const CString &sValue, int iType, Action *pOwner, IZemVault5 *pVault,
                 CWnd *pParent);

    int miType;
    CString msKey;
    CString msValue;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
