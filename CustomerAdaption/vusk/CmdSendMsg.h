// Sends a vault message to users and groups.
#pragma once

#include "Cmd.h"
#include "StreamFields.h"

class CmdSendMsg : public Cmd
{
public:
    explicit CmdSendMsg(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msSubject;
    CString msMessage;
    OwnedStringList mUsers;
    OwnedStringList mGroups;
};
