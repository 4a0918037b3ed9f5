// A jump target: the label's name is the command's text.
#pragma once

#include "Cmd.h"

class CmdLabel : public Cmd
{
public:
    explicit CmdLabel(Action *pOwner);

    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;
};
