// Deletes a file from disk, and from the vault when asked to. Its work at run time comes with a
// later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdDeleteFile : public Cmd
{
public:
    explicit CmdDeleteFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPath;
    bool mbAlsoFromVault = false;
};
