// Shows a message with an OK button.
#pragma once

#include "Cmd.h"

class CmdOkMsgBox : public Cmd
{
public:
    explicit CmdOkMsgBox(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msMessage;
};
