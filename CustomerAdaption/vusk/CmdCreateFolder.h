// Creates a folder on disk or in the vault. Its work at run time comes with a later version; here
// it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdCreateFolder : public Cmd
{
public:
    explicit CmdCreateFolder(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msFolder;
};
