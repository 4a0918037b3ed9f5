// Moves or renames a local folder. Its work at run time comes with a later version; here it is
// stored and loaded.
#pragma once

#include "Cmd.h"

class CmdMoveFolder : public Cmd
{
public:
    explicit CmdMoveFolder(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msOldFolder;
    CString msNewFolder;
};
