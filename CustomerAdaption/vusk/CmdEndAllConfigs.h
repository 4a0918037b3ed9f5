// End of a loop over configurations: the run goes back to the loop's start.
#pragma once

#include "Cmd.h"

class CmdEndAllConfigs : public Cmd
{
public:
    explicit CmdEndAllConfigs(Action *pOwner);

    bool mbExecute(ActionData &run) override;
};
