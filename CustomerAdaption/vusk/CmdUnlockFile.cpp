#include "CmdUnlockFile.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdUnlockFile::CmdUnlockFile(Action *pOwner) : Cmd(pOwner, e_CmdUnlockFile, 106, L"Check in file")
{
}

void CmdUnlockFile::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, msComment);
    if (ar.IsStoring() || miFormatVersion >= 1700)
        gvSerializeField(ar, mbOverwriteLatest);
}

bool CmdUnlockFile::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
