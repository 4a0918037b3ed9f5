#pragma once
// The 3D PDF pane for assemblies: its values carry the prefix "Asm".
#include "ThemeAndViewsPane.h"
#include <PagesResource.h>

class CAsmTemplateDlg : public ThemeAndViewsPane
{
    DECLARE_DYNAMIC(CAsmTemplateDlg)
public:
    enum { IDD = IDD_ASM_TEMPLATE };
    CAsmTemplateDlg(IZemVault5 *vault, BYTE launchMode, CWnd *parent);

protected:
    DECLARE_MESSAGE_MAP()
};
