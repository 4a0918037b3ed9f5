#include "CmdLabel.h"

#include "VuskText.h"

CmdLabel::CmdLabel(Action *pOwner)
    : Cmd(pOwner, e_CmdLabel, goVuskText(38, L"Label"), goVuskText(39, L"Label defined by user"))
{
}

bool CmdLabel::mbExecute(ActionData &)
{
    return true;
}
