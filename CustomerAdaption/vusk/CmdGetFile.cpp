#include "CmdGetFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdGetFile::CmdGetFile(Action *pOwner)
    : Cmd(pOwner, e_CmdGetFile, 140, L"Get file")
{
}

void CmdGetFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, mbIfMissingOrOlder);
}

bool CmdGetFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
