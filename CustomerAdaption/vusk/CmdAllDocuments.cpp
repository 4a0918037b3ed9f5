/*
 * Keeps the run's parallel file lists on the same index, which moves on by one at each execution,
 * and leaves the block when an index has no file.
 */
#include "CmdAllDocuments.h"

#include "Action.h"
#include "ActionData.h"
#include "BlockScan.h"
#include "VuskText.h"

namespace
{
template <class List> POSITION findIndex(const List *pList, int iIndex)
{
    return pList ? pList->FindIndex(iIndex) : nullptr;
}
} // namespace

CmdAllDocuments::CmdAllDocuments(Action *pOwner)
    : Cmd(pOwner, e_CmdAllDocuments, 19, L"For all documents", 20, L"Start of block action")
{
}

bool CmdAllDocuments::mbExecute(ActionData &run)
{
    // The index rests at -1, so the first pass takes 0; with three files the fourth execution
    // looks up 3, finds nothing and ends the loop.
    miIndex++;
    run.mFileIdPos = findIndex(run.mpFileIds, miIndex);
    run.mNamePos = findIndex(run.mpNames, miIndex);
    run.mFlagPos = findIndex(run.mpFlags, miIndex);
    run.mFolderIdPos = findIndex(run.mpFolderIds, miIndex);
    // The flag position is not tested, so a file without a flag still gets its pass.
    if (run.mFileIdPos && run.mNamePos && run.mFolderIdPos)
        return true;

    run.mvRewindFiles();
    miIndex = -1;
    const CmdList &cmds = mpGetOwner()->mCommands;
    POSITION posEnd = gpFindBlockPartner(cmds, run.mCursor, static_cast<int>(cmds.GetCount()), e_ScanForward, true,
                                         e_CmdAllDocuments, e_CmdEndAllDocuments);
    if (posEnd) {
        cmds.GetNext(posEnd);
        run.mCursor = posEnd;
    }
    return true;
}
