#include "CmdMoveFolder.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdMoveFolder::CmdMoveFolder(Action *pOwner)
    : Cmd(pOwner, e_CmdMoveFolder, 96, L"Move folder")
{
}

void CmdMoveFolder::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msOldFolder, msNewFolder);
}

bool CmdMoveFolder::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
