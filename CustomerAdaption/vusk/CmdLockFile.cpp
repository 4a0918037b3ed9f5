#include "CmdLockFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdLockFile::CmdLockFile(Action *pOwner)
    : Cmd(pOwner, e_CmdLockFile, 103, L"Check out file")
{
}

void CmdLockFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath);
}

bool CmdLockFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
