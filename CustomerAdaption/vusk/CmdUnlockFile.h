// Checks a vault file in with a comment. Its work at run time comes with a later version; here
// it is stored and loaded, in the current format and in the older ones.
#pragma once

#include "Cmd.h"

class CmdUnlockFile : public Cmd
{
public:
    explicit CmdUnlockFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

    // Streams before version 1700 end after the comment.
    void mvSetFormatVersion(int iVersion) { miFormatVersion = iVersion; }

private:
    CString msPath;
    CString msComment;
    bool mbOverwriteLatest = false;
    int miFormatVersion = 3302;
};
