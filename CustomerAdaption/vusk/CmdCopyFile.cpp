#include "CmdCopyFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdCopyFile::CmdCopyFile(Action *pOwner)
    : Cmd(pOwner, e_CmdCopyFile, 108, L"Copy file")
{
}

void CmdCopyFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msSource, msNewName);
}

bool CmdCopyFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
