// Shows a message with an OK button. Its work at run time comes with a later version; here it is
// stored and loaded.
#pragma once

#include "Cmd.h"

class CmdOkMsgBox : public Cmd
{
public:
    explicit CmdOkMsgBox(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msMessage;
};
