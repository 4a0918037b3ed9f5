/*
 * Sends one vault message to the stored groups and then to the stored users. mbEdit first collects
 * the vault's names through mvListUsersAndGroups, hands them to the dialog, and keeps the chosen
 * subject and text. mbExecute looks the stored names up again when it runs. The two report failure
 * differently: mbExecute returns false without a message, while the listing raises a COM error.
 */
#include "CmdSendMsg.h"

#include <comdef.h>

#include "ActionData.h"
#include "CmdSupport.h"
#include "StreamFields.h"
#include "VuskText.h"
#include "editor/SendMsgDlg.h"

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
    // With no recipients the command succeeds without touching the vault.
    if (mUsers.IsEmpty() && mGroups.IsEmpty())
        return true;
    // Subject and text go out as stored: percent signs are not variables here.
    CComBSTR bsSubject(msSubject), bsMessage(msMessage);
    CComPtr<IZemUserManager> pUsers;
    if (FAILED(run.mpVault->QueryInterface(&pUsers)))
        return false;
    for (POSITION pos = mGroups.GetHeadPosition(); pos;) {
        CComPtr<IZemGroup> pGroup;
        // The first failure ends the command: groups already served keep their message, and the
        // rest, users included, get none.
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

bool CmdSendMsg::mbEdit(CWnd *pParent)
{
    CStringList allUsers(10), allGroups(10);
    mvListUsersAndGroups(mpGetVault(), allUsers, allGroups);
    SendMsgDlg dlg(&mUsers, &mGroups, &allUsers, &allGroups, msSubject, msMessage, pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msSubject = dlg.GetSubject();
    msMessage = dlg.GetMessageText();
    msText = msSubject + msMessage;
    return true;
}

void CmdSendMsg::mvListUsersAndGroups(IZemVault5 *pVault, CStringList &users, CStringList &groups)
{
    ATL::CComQIPtr<IZemUserManager> pManager(pVault);
    if (!pManager)
        _com_issue_error(E_NOINTERFACE);
    // S_FALSE means that the position is not null, so entries remain; a null pointer or a failing
    // call ends the loop, and the out value is not read.
    auto more = [](IZemPosition *pPos) {
        VARIANT_BOOL bIsNull = VARIANT_TRUE;
        return pPos && pPos->PositionIsNull(&bIsNull) == S_FALSE;
    };
    auto nameOf = [](IZemPrincipal *pPrincipal) {
        ATL::CComBSTR bsName;
        if (!pPrincipal)
            _com_issue_error(E_POINTER);
        _com_util::CheckError(pPrincipal->PrincipalName(&bsName));
        return goFromBstr(bsName);
    };
    ATL::CComPtr<IZemPosition> pPos;
    _com_util::CheckError(pManager->FirstUserPosition(&pPos));
    while (more(pPos)) {
        ATL::CComPtr<IZemUser> pUser;
        _com_util::CheckError(pManager->NextUser(pPos, &pUser));
        users.AddTail(nameOf(pUser));
    }
    // The pointer must be empty before its address is passed again: CComPtr asserts on that in
    // debug builds, and the old position would leak.
    pPos.Release();
    _com_util::CheckError(pManager->FirstGroupPosition(&pPos));
    while (more(pPos)) {
        ATL::CComPtr<IZemGroup> pGroup;
        _com_util::CheckError(pManager->NextGroup(pPos, &pGroup));
        groups.AddTail(nameOf(pGroup));
    }
}
