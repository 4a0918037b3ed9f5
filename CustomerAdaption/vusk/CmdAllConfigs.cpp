/*
 * Steps a run through the configurations of its current file, one per execution: the matching end
 * command sends the cursor back here until the names run out, and then the run goes on behind that
 * end.
 */
#include "CmdAllConfigs.h"

#include "Action.h"
#include "ActionData.h"
#include "BlockScan.h"
#include "VarHandler.h"
#include "VuskText.h"

CmdAllConfigs::CmdAllConfigs(Action *pOwner)
    : Cmd(pOwner, e_CmdAllConfigs, 136, L"For all configurations",
          20, L"Start of block action")
{
}

bool CmdAllConfigs::mbExecute(ActionData &run)
{
    // An empty list marks a loop that has not begun, so clearing the list is enough to reset it.
    // With names A and B, the first two executions select them; the third finds no next position
    // and leaves the loop.
    if (mNames.IsEmpty()) {
        msConfigBefore = run.msCurrentConfig;
        mvLoadConfigurations(run);
        mNextName = mNames.GetHeadPosition();
    }
    if (mNextName) {
        run.msCurrentConfig = mNames.GetNext(mNextName);
        return true;
    }
    mNames.RemoveAll();
    run.msCurrentConfig = msConfigBefore;
    const CmdList &cmds = mpGetOwner()->mCommands;
    POSITION posEnd = gpFindBlockPartner(cmds, run.mCursor, static_cast<int>(cmds.GetCount()), e_ScanForward, false,
                                         e_CmdAllConfigs, e_CmdEndAllConfigs);
    if (!posEnd) {
        run.mCursor = nullptr;
        return false;
    }
    cmds.GetNext(posEnd);
    run.mCursor = posEnd;
    return true;
}

void CmdAllConfigs::mvLoadConfigurations(ActionData &run)
{
    ATL::CComPtr<IZemFile> pFile = run.mFileIdPos ? VarHandler(run).moGetFileById(run.mlGetCurrentFileId()) : nullptr;
    ATL::CComPtr<IZemStringList> pNames;
    ATL::CComPtr<IZemPosition> pPos;
    if (!pFile || FAILED(pFile->VersionConfigurationNames(ATL::CComVariant(0L), &pNames)) || !pNames ||
        FAILED(pNames->FirstNamePosition(&pPos)) || !pPos)
        return;
    VARIANT_BOOL bIsNull = VARIANT_FALSE;
    // S_FALSE says that the position is still on a name; any other answer, a failure included,
    // ends the reading.
    while (pPos->PositionIsNull(&bIsNull) == S_FALSE) {
        ATL::CComBSTR bsName;
        if (FAILED(pNames->NextName(pPos, &bsName))) {
            // A list that fails part way is no list: the loop runs for none.
            mNames.RemoveAll();
            return;
        }
        mNames.AddTail(goFromBstr(bsName));
    }
}
