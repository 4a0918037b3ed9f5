#include "CmdMoveFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdMoveFile::CmdMoveFile(Action *pOwner)
    : Cmd(pOwner, e_CmdMoveFile, 98, L"Move file")
{
}

void CmdMoveFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msOldPath, msNewPath);
}

bool CmdMoveFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
