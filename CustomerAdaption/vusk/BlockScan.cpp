/*
 * Pairs loop starts and ends by counting nesting while walking the command list in either
 * direction.
 */
#include "BlockScan.h"

#include "Cmd.h"

POSITION gpFindBlockPartner(const CmdList &cmds, POSITION pos, int nSteps, ScanDirection direction, bool bWrap,
                            int iNested, int iMatch)
{
    const bool bForward = direction == e_ScanForward;
    int nOpen = 0;
    for (int i = 0; i < nSteps; i++) {
        if (!pos) {
            if (!bWrap)
                return nullptr;
            pos = bForward ? cmds.GetHeadPosition() : cmds.GetTailPosition();
            if (!pos)
                return nullptr;
        }
        // Kept because GetNext or GetPrev moves pos past the command being tested.
        POSITION posHere = pos;
        Cmd *pCmd = bForward ? cmds.GetNext(pos) : cmds.GetPrev(pos);
        // Scanning start, end, end forward with start as iNested: nOpen goes to 1, the first end
        // takes it back to 0, and the second end is returned.
        if (pCmd->miGetType() == iNested)
            nOpen++;
        else if (pCmd->miGetType() == iMatch && nOpen-- == 0)
            return posHere;
    }
    return nullptr;
}

POSITION gpPositionBefore(const CmdList &cmds, POSITION pos)
{
    if (!pos)
        return cmds.GetTailPosition();
    cmds.GetPrev(pos);
    return pos;
}
