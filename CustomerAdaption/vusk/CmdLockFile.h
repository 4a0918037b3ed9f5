// Checks a vault file out.
#pragma once

#include "Cmd.h"

class CmdLockFile : public Cmd
{
public:
    explicit CmdLockFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    // Holds the path as the dialog gave it; mbExecute puts the expanded form in a local.
    CString msPath;
};
