/*
 * Binds the shared theme-and-views pane to the part dialog: a constant table of control ids and
 * value names goes to the base constructor, and the message map routes this dialog's clicks to
 * handlers inherited from the base.
 */
#include "CPartTemplateDlg.h"

namespace
{
// The initialisers are positional, so their order must match the fields of
// ThemeAndViewsPane::Layout.
const ThemeAndViewsPane::Layout kPartLayout = {
    IDD_PART_TEMPLATE,   IDC_PART_THEME_GROUP, IDC_PART_THEME_LABEL, IDC_PART_THEME_PATH,    IDC_PART_THEME_MENU,
    IDC_PART_EXAMPLE,    IDC_PART_THEME_CHECK, IDC_PART_VIEWS_GROUP, IDC_PART_VIEWS_LABEL,   IDC_PART_3D_VIEWS,
    IDC_PART_PRIMARY_VIEWS, IDC_PART_VIEW_TOP, IDC_PART_VIEWS_CHECK, L"Part3DPDFThemePath", L"PartThemeAndViewsChecks",
    L"PartPrimaryViews",
};
}

IMPLEMENT_DYNAMIC(CPartTemplateDlg, ThemeAndViewsPane)

BEGIN_MESSAGE_MAP(CPartTemplateDlg, ThemeAndViewsPane)
    ON_BN_CLICKED(IDC_PART_THEME_MENU, &CPartTemplateDlg::OnVaultPathMenu)
    ON_BN_CLICKED(IDC_PART_PRIMARY_VIEWS, &CPartTemplateDlg::OnPrimaryViews)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_PART_VIEW_TOP, IDC_PART_VIEW_BACK, &CPartTemplateDlg::OnViewButton)
END_MESSAGE_MAP()

CPartTemplateDlg::CPartTemplateDlg(IZemVault5 *vault, BYTE launchMode, CWnd *parent)
    : ThemeAndViewsPane(kPartLayout, vault, launchMode, parent)
{
}
