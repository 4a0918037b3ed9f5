// Copies a file on disk or into the vault.
#pragma once

#include "Cmd.h"

bool gbReadClearDuplicateVars();

class CmdCopyFile : public Cmd
{
public:
    explicit CmdCopyFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msSource;
    CString msNewName;
};
