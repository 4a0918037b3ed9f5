// Waits until a file is created or deleted or a registry value is set (condition 3: none chosen).
// Its work at run time comes with a later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdWait : public Cmd
{
public:
    explicit CmdWait(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPath;
    int miCondition = 3;
};
