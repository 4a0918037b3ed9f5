#include "CmdDeleteFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdDeleteFile::CmdDeleteFile(Action *pOwner)
    : Cmd(pOwner, e_CmdDeleteFile, 23, L"Delete file", 24, L"Deletes a file")
{
}

void CmdDeleteFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, mbAlsoFromVault);
}

bool CmdDeleteFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
