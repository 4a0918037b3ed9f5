/*
 * Marks a place for jumps to find. Running it changes nothing; editing it stores the label's name
 * as the command's text.
 */
#include "CmdLabel.h"

#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

CmdLabel::CmdLabel(Action *pOwner)
    : Cmd(pOwner, e_CmdLabel, 38, L"Label", 39, L"Label defined by user")
{
}

bool CmdLabel::mbExecute(ActionData &)
{
    return true;
}

bool CmdLabel::mbEdit(CWnd *pParent)
{
    CLabelDlg dlg(msText, pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msText = dlg.msLabel;
    return true;
}
