// Asks the user for a text and puts it into a runtime variable.
#pragma once

#include "Cmd.h"

class CmdEditBox : public Cmd
{
public:
    explicit CmdEditBox(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPrompt;
    CString msVariable;
};
