// Writes a string or 32-bit number into the registry (value type 0 String, 1 Binary, 2 DWORD, 3
// none).
#pragma once

#include "Cmd.h"

enum RegistryValueType
{
    e_RegistryString = 0,
    e_RegistryBinary = 1,
    e_RegistryDword = 2,
    e_RegistryNone = 3,
};

class CmdRegistry : public Cmd
{
public:
    explicit CmdRegistry(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msKeyPath;
    CString msValue;
    int miValueType = e_RegistryNone;
};
