#include "CmdSendMsg.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdSendMsg::CmdSendMsg(Action *pOwner)
    : Cmd(pOwner, e_CmdSendMsg, 156, L"Send Message")
{
}

void CmdSendMsg::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msSubject, msMessage, mUsers, mGroups);
}

bool CmdSendMsg::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
