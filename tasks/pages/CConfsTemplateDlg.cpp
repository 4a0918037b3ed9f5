/*
 * Binds the shared output choice pane to the configuration controls and value names through a
 * layout table, and decides for which formats the choice between one file and several is shown.
 */
#include "CConfsTemplateDlg.h"

namespace
{
const OutputChoicePane::Layout kConfsLayout = {
    IDD_CONFS_TEMPLATE,     L"ConfsTemplateDlg",   IDC_CONFS_GROUP,       IDC_CONFS_ALL,
    IDC_CONFS_LAST,         IDC_CONFS_NAMED,       IDC_CONFS_NAMED_EDIT,  IDC_CONFS_ALLOW,
    IDC_CONFS_MULTI_GROUP,  IDC_CONFS_PER_FILE,    IDC_CONFS_ONE_FILE,    IDC_CONFS_MULTI_ALLOW,
    L"OutputConfs",         L"NamedConf",          L"FileConfs",
};
}

// The three selection buttons share one handler; the buttons for one file or several have no entry
// here, so a click on them runs no code of this map.
IMPLEMENT_DYNAMIC(CConfsTemplateDlg, OutputChoicePane)

BEGIN_MESSAGE_MAP(CConfsTemplateDlg, OutputChoicePane)
    ON_BN_CLICKED(IDC_CONFS_ALL, &CConfsTemplateDlg::OnSelectionChanged)
    ON_BN_CLICKED(IDC_CONFS_LAST, &CConfsTemplateDlg::OnSelectionChanged)
    ON_BN_CLICKED(IDC_CONFS_NAMED, &CConfsTemplateDlg::OnSelectionChanged)
END_MESSAGE_MAP()

CConfsTemplateDlg::CConfsTemplateDlg(BYTE mode, CWnd *parent) : OutputChoicePane(kConfsLayout, mode, parent)
{
}

// Only a file of the viewer format, or a format the user picks at launch, holds several.
bool CConfsTemplateDlg::mbShowsMulti(long format) const
{
    return format == 0 || format == 10;
}
