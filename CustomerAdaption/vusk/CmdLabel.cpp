#include "CmdLabel.h"

#include "VuskText.h"

CmdLabel::CmdLabel(Action *pOwner)
    : Cmd(pOwner, e_CmdLabel, 38, L"Label", 39, L"Label defined by user")
{
}

bool CmdLabel::mbExecute(ActionData &)
{
    return true;
}
