// Checks a vault file in with a comment; stored in the current format and read in the older ones.
#pragma once

#include "Cmd.h"

class CmdUnlockFile : public Cmd
{
public:
    explicit CmdUnlockFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

    // Streams before version 1700 end after the comment.
    void mvSetFormatVersion(int iVersion) { miFormatVersion = iVersion; }

private:
    CString msPath;
    CString msComment;
    bool mbOverwriteLatest = false;
    int miFormatVersion = 3302;
};
