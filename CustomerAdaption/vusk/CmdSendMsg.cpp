#include "CmdSendMsg.h"

#include "ActionData.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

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
    if (mUsers.IsEmpty() && mGroups.IsEmpty())
        return true;
    // Subject and text go out as stored: percent signs are not variables here.
    CComBSTR bsSubject(msSubject), bsMessage(msMessage);
    CComPtr<IZemUserManager> pUsers;
    if (FAILED(run.mpVault->QueryInterface(&pUsers)))
        return false;
    for (POSITION pos = mGroups.GetHeadPosition(); pos;) {
        CComPtr<IZemGroup> pGroup;
        if (FAILED(pUsers->FindGroup(CComVariant(*mGroups.GetNext(pos)), &pGroup)) ||
            FAILED(gpRequire(pGroup)->SendMessageTo(bsSubject, bsMessage, -1)))
            return false;
    }
    for (POSITION pos = mUsers.GetHeadPosition(); pos;) {
        CComPtr<IZemUser> pUser;
        if (FAILED(pUsers->FindUser(CComVariant(*mUsers.GetNext(pos)), &pUser)) ||
            FAILED(gpRequire(pUser)->SendMessageTo(bsSubject, bsMessage)))
            return false;
    }
    return true;
}
