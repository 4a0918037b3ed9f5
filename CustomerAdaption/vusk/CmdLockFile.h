// Checks a vault file out. Its work at run time comes with a later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdLockFile : public Cmd
{
public:
    explicit CmdLockFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPath;
};
