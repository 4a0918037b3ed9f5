// Sends a vault message to users and groups.
#pragma once

#include "Cmd.h"
#include "StreamFields.h"

class CmdSendMsg : public Cmd
{
public:
    explicit CmdSendMsg(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

    // The names of every vault user and of every vault group, in the vault's order; a failing
    // call of the vault is raised as a COM error.
    static void mvListUsersAndGroups(IZemVault5 *pVault, CStringList &users, CStringList &groups);

private:
    CString msSubject;
    CString msMessage;
    OwnedStringList mUsers;
    OwnedStringList mGroups;
};
