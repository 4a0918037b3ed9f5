// Asks a yes/no question and sets a variable to one of two texts.
#pragma once

#include "Cmd.h"

class CmdYesNoBox : public Cmd
{
public:
    explicit CmdYesNoBox(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPrompt;
    CString msVariable;
    CString msYes;
    CString msNo;
};
