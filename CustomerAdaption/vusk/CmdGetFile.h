// Gets the latest version of a vault file to the local disk. Its work at run time comes with a
// later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdGetFile : public Cmd
{
public:
    explicit CmdGetFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPath;
    bool mbIfMissingOrOlder = false;
};
