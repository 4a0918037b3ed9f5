#include "CmdEndAllDocuments.h"

#include "Action.h"
#include "ActionData.h"
#include "BlockScan.h"
#include "VuskText.h"

CmdEndAllDocuments::CmdEndAllDocuments(Action *pOwner)
    : Cmd(pOwner, e_CmdEndAllDocuments, 28, L"End for all documents",
          29, L"End of block action")
{
}

bool CmdEndAllDocuments::mbExecute(ActionData &run)
{
    const CmdList &cmds = mpGetOwner()->mCommands;
    POSITION posThis = gpPositionBefore(cmds, run.mCursor);
    POSITION posFrom = posThis;
    cmds.GetPrev(posFrom);
    // The walk wraps from the first command to the last and stops before coming back here.
    POSITION posStart = gpFindBlockPartner(cmds, posFrom, static_cast<int>(cmds.GetCount()) - 1, e_ScanBackward, true,
                                           e_CmdEndAllDocuments, e_CmdAllDocuments);
    if (posStart)
        run.mCursor = posStart;
    return true;
}
