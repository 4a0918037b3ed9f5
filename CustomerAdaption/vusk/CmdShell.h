// Hands a verb, a file and parameters to the shell. Its work at run time comes with a later
// version; here it is stored and loaded, in the current format and in the older ones.
#pragma once

#include "Cmd.h"

class CmdShell : public Cmd
{
public:
    explicit CmdShell(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

    // Streams before version 6 end after the halt flag.
    void mvSetFormatVersion(int iVersion) { miFormatVersion = iVersion; }

private:
    CString msVerb;
    CString msFile;
    CString msParameters;
    int miHalt = 0;
    int miMode = 0;
    int miFormatVersion = 3302;
};
