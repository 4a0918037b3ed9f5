/*
 * Closes a configuration loop by moving the run's cursor back to the matching start, which then
 * selects the next configuration or leaves the loop.
 */
#include "CmdEndAllConfigs.h"

#include "Action.h"
#include "ActionData.h"
#include "BlockScan.h"
#include "VuskText.h"

CmdEndAllConfigs::CmdEndAllConfigs(Action *pOwner)
    : Cmd(pOwner, e_CmdEndAllConfigs, 137, L"End for all configurations",
          29, L"End of block action")
{
}

bool CmdEndAllConfigs::mbExecute(ActionData &run)
{
    const CmdList &cmds = mpGetOwner()->mCommands;
    POSITION posFrom = gpPositionBefore(cmds, run.mCursor);
    // The position before the cursor is this command; one step further back keeps the scan from
    // starting on it.
    cmds.GetPrev(posFrom);
    POSITION posStart = gpFindBlockPartner(cmds, posFrom, static_cast<int>(cmds.GetCount()), e_ScanBackward, false,
                                           e_CmdEndAllConfigs, e_CmdAllConfigs);
    if (!posStart)
        return false;
    run.mCursor = posStart;
    return true;
}
