// Creates a folder on disk or in the vault.
#pragma once

#include "Cmd.h"

class CmdCreateFolder : public Cmd
{
public:
    explicit CmdCreateFolder(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msFolder;
};
