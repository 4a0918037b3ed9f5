// Moves and/or renames a file, on disk or in the vault.
#pragma once

#include "Cmd.h"

class CmdMoveFile : public Cmd
{
public:
    explicit CmdMoveFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msOldPath;
    CString msNewPath;
};
