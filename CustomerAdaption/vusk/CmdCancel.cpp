/*
 * Turns the command's text into its action's cancel flag by an exact, case-sensitive comparison.
 */
#include "CmdCancel.h"

#include "Action.h"
#include "VuskText.h"

CmdCancel::CmdCancel(Action *pOwner) : Cmd(pOwner, e_CmdCancel, 139, L"Cancel Quenra Command")
{
}

bool CmdCancel::mbExecute(ActionData &)
{
    mpGetOwner()->mbCancel = msText == L"TRUE";
    return true;
}
