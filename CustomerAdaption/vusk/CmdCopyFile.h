// Copies a file on disk or into the vault. Its work at run time comes with a later version; here it
// is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdCopyFile : public Cmd
{
public:
    explicit CmdCopyFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msSource;
    CString msNewName;
};
