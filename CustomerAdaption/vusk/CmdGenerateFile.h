// Writes a text file from a template with its variables expanded. Its work at run time comes with a
// later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdGenerateFile : public Cmd
{
public:
    explicit CmdGenerateFile(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msOutputFile;
    CString msTemplate;
    CString msAssignTo;
    int miUseCounter = 0;
    int miAppend = 0;
};
