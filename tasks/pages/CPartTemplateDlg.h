#pragma once
// The 3D PDF pane for parts: its values carry the prefix "Part".
#include "ThemeAndViewsPane.h"
#include <PagesResource.h>

class CPartTemplateDlg : public ThemeAndViewsPane
{
    DECLARE_DYNAMIC(CPartTemplateDlg)
public:
    enum { IDD = IDD_PART_TEMPLATE };
    CPartTemplateDlg(IZemVault5 *vault, BYTE launchMode, CWnd *parent);

protected:
    DECLARE_MESSAGE_MAP()
};
