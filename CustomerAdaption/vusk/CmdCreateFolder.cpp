#include "CmdCreateFolder.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdCreateFolder::CmdCreateFolder(Action *pOwner)
    : Cmd(pOwner, e_CmdCreateFolder, 94, L"Create folder")
{
}

void CmdCreateFolder::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msFolder);
}

bool CmdCreateFolder::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
