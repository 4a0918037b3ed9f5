// Writes a string or 32-bit number into the registry (value type 0 String, 1 Binary, 2 DWORD, 3
// none). Its work at run time comes with a later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdRegistry : public Cmd
{
public:
    explicit CmdRegistry(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msKeyPath;
    CString msValue;
    int miValueType = 3;
};
