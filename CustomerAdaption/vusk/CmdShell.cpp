#include "CmdShell.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdShell::CmdShell(Action *pOwner)
    : Cmd(pOwner, e_CmdShell, 65, L"Shell Execute", 66, L"Execute with shell")
{
}

void CmdShell::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msVerb, msFile, msParameters, miHalt);
    if (ar.IsStoring() || miFormatVersion >= 6)
        gvSerializeField(ar, miMode);
}

bool CmdShell::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
