// Start of a loop over the run's documents: each pass makes the next selected file the current
// one; after the last the positions go back to the first file and the run goes on after the end.
#pragma once

#include "Cmd.h"

class CmdAllDocuments : public Cmd
{
public:
    explicit CmdAllDocuments(Action *pOwner);

    bool mbExecute(ActionData &run) override;
    void mvReset() override { miIndex = -1; }

private:
    int miIndex = -1;
};
