// The switch through which an action run before a vault event cancels the vault's operation:
// the text "TRUE" sets the action's cancel flag, any other text clears it.
#pragma once

#include "Cmd.h"

class CmdCancel : public Cmd
{
public:
    explicit CmdCancel(Action *pOwner);

    bool mbExecute(ActionData &run) override;
};
