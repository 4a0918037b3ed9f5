/*
 * Binds the shared theme and views pane to the assembly controls and value names. The layout table
 * is handed to the base class, and the message map routes this dialog's buttons to handlers that
 * are not defined here.
 */
#include "CAsmTemplateDlg.h"

namespace
{
const ThemeAndViewsPane::Layout kAsmLayout = {
    IDD_ASM_TEMPLATE,    IDC_ASM_THEME_GROUP,  IDC_ASM_THEME_LABEL, IDC_ASM_THEME_PATH,    IDC_ASM_THEME_MENU,
    IDC_ASM_EXAMPLE,     IDC_ASM_THEME_CHECK,  IDC_ASM_VIEWS_GROUP, IDC_ASM_VIEWS_LABEL,   IDC_ASM_3D_VIEWS,
    IDC_ASM_PRIMARY_VIEWS, IDC_ASM_VIEW_TOP,   IDC_ASM_VIEWS_CHECK, L"Asm3DPDFThemePath", L"AsmThemeAndViewsChecks",
    L"AsmPrimaryViews",
};
}

// The range entry needs consecutive ids from IDC_ASM_VIEW_TOP to IDC_ASM_VIEW_BACK.
IMPLEMENT_DYNAMIC(CAsmTemplateDlg, ThemeAndViewsPane)

BEGIN_MESSAGE_MAP(CAsmTemplateDlg, ThemeAndViewsPane)
    ON_BN_CLICKED(IDC_ASM_THEME_MENU, &CAsmTemplateDlg::OnVaultPathMenu)
    ON_BN_CLICKED(IDC_ASM_PRIMARY_VIEWS, &CAsmTemplateDlg::OnPrimaryViews)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_ASM_VIEW_TOP, IDC_ASM_VIEW_BACK, &CAsmTemplateDlg::OnViewButton)
END_MESSAGE_MAP()

CAsmTemplateDlg::CAsmTemplateDlg(IZemVault5 *vault, BYTE launchMode, CWnd *parent)
    : ThemeAndViewsPane(kAsmLayout, vault, launchMode, parent)
{
}
