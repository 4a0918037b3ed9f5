#include "CmdWait.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdWait::CmdWait(Action *pOwner)
    : Cmd(pOwner, e_CmdWait, 67, L"Wait", 68, L"Wait until condition is true")
{
}

void CmdWait::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPath, miCondition);
}

bool CmdWait::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
