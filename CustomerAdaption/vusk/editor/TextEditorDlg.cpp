/*
 * Carries values between a derived dialog's members and its controls by way of tables. The tables
 * hold pointers to the members, so OK writes straight into them, while Cancel leaves them as they
 * were. Derived classes must register their fields and checks before the dialog opens, as the
 * constructor does.
 */
#include "TextEditorDlg.h"

CTextEditorDlg::CTextEditorDlg(UINT nIDTemplate, LPCWSTR pszLayoutKey, CWnd *pParent, Action *pOwner,
                               IZemVault5 *pVault, int nLayoutFlags)
    : CEditorDlg(nIDTemplate, pParent, pOwner, pVault), mpszLayoutKey(pszLayoutKey), mnLayoutFlags(nLayoutFlags)
{
}

void CTextEditorDlg::mvAddField(int nFieldId, CString &sValue, int nMenuId)
{
    mFields.push_back({nFieldId, &sValue});
    // Window objects cannot be copied, so the table owns each button through a pointer. A menu id
    // of 0 means no button.
    if (nMenuId)
        mMenus.push_back({nMenuId, std::make_unique<CMenuButton>(mpOwner, mpVault, nFieldId)});
}

void CTextEditorDlg::mvAddCheck(int nCheckId, int &iValue)
{
    mChecks.push_back({nCheckId, &iValue});
}

void CTextEditorDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    for (Menu &menu : mMenus)
        DDX_Control(pDX, menu.nId, *menu.pButton);
}

BOOL CTextEditorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mvInitLayout(mpszLayoutKey, mnLayoutFlags);
    for (const Field &field : mFields)
        SetDlgItemText(field.nId, *field.pValue);
    for (const Check &check : mChecks)
        mvCheck(check.nId, *check.pValue != 0);
    return TRUE;
}

void CTextEditorDlg::OnOK()
{
    for (const Field &field : mFields)
        *field.pValue = moItemText(field.nId);
    for (const Check &check : mChecks)
        *check.pValue = mbChecked(check.nId) ? 1 : 0;
    CDialog::OnOK();
}
