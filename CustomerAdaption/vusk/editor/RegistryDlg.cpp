#include "RegistryDlg.h"

namespace
{
// The radio of each type; Binary is hidden, so a command of that type shows no radio checked.
const int gTypeRadios[] = {IDC_REGISTRY_STRING, IDC_REGISTRY_BINARY, IDC_REGISTRY_DWORD};
} // namespace

CRegistryDlg::CRegistryDlg(const CString &sKey, const CString &sValue, int iType, Action *pOwner, IZemVault5 *pVault,
                           CWnd *pParent)
    : CTextEditorDlg(IDD_REGISTRY, L"CRegistryDlg", pParent, pOwner, pVault, 1), miType(iType == 3 ? 0 : iType),
      msKey(sKey), msValue(sValue)
{
    mvAddField(IDC_REGISTRY_KEY, msKey, IDC_MENU_304);
    mvAddField(IDC_REGISTRY_VALUE, msValue, IDC_MENU_306);
}

BOOL CRegistryDlg::OnInitDialog()
{
    CTextEditorDlg::OnInitDialog();
    if (miType >= 0 && miType < static_cast<int>(ARRAYSIZE(gTypeRadios)))
        mvCheck(gTypeRadios[miType], true);
    return TRUE;
}

void CRegistryDlg::OnOK()
{
    for (int i = 0; i < static_cast<int>(ARRAYSIZE(gTypeRadios)); i++)
        if (mbChecked(gTypeRadios[i]))
            miType = i;
    CTextEditorDlg::OnOK();
}
