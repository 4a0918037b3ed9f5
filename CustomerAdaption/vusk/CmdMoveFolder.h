// Moves or renames a local folder.
#pragma once

#include "Cmd.h"

class CmdMoveFolder : public Cmd
{
public:
    explicit CmdMoveFolder(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    // Both paths are kept as the dialog returned them; mbExecute puts the expanded forms in
    // locals.
    CString msOldFolder;
    CString msNewFolder;
};
