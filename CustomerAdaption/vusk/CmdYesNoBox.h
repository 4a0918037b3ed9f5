// Asks a yes/no question and sets a variable to one of two texts. Its work at run time comes with a
// later version; here it is stored and loaded.
#pragma once

#include "Cmd.h"

class CmdYesNoBox : public Cmd
{
public:
    explicit CmdYesNoBox(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPrompt;
    CString msVariable;
    CString msYes;
    CString msNo;
};
