// Finding the partner of a block command (start or end of a loop) in an action's command list.
#pragma once

#include <afxtempl.h>

class Cmd;

typedef CList<Cmd *, Cmd *> CmdList;

enum ScanDirection
{
    e_ScanForward,
    e_ScanBackward,
};

// Walks the list from pos (included) in the given direction, at most nSteps commands; with wrap
// the walk goes on from the other end (a null pos then starts there), without it the walk ends
// at the list's end. Commands of type iNested open nested blocks, which commands of type iMatch
// close; the first iMatch with no nested block open is the partner. Null when none is found.
POSITION gpFindBlockPartner(const CmdList &cmds, POSITION pos, int nSteps, ScanDirection direction, bool bWrap,
                            int iNested, int iMatch);

// The position of the command before pos, or of the tail when pos is null: the command that
// the run has just executed.
POSITION gpPositionBefore(const CmdList &cmds, POSITION pos);
