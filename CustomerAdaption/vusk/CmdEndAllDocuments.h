// End of a loop over the run's documents: the run goes back to the loop's start.
#pragma once

#include "Cmd.h"

class CmdEndAllDocuments : public Cmd
{
public:
    explicit CmdEndAllDocuments(Action *pOwner);

    bool mbExecute(ActionData &run) override;
};
