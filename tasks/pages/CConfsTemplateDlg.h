#pragma once
// The "Configurations" pane of the conversion settings page: which configurations of a part or
// assembly a conversion outputs, and whether each gets its own file.
#include "OutputChoicePane.h"
#include <PagesResource.h>

class CConfsTemplateDlg : public OutputChoicePane
{
    DECLARE_DYNAMIC(CConfsTemplateDlg)
public:
    enum { IDD = IDD_CONFS_TEMPLATE };
    CConfsTemplateDlg(BYTE mode, CWnd *parent);

    bool mbUserMayChangeConfs() const { return mbFirstOffered(); }

protected:
    bool mbShowsMulti(long format) const override;
    DECLARE_MESSAGE_MAP()
};
