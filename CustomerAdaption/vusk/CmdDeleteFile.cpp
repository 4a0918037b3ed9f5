#include "CmdDeleteFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdDeleteFile::CmdDeleteFile(Action *pOwner)
    : Cmd(pOwner, e_CmdDeleteFile, goVuskText(23, L"Delete file"), goVuskText(24, L"Deletes a file"))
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
