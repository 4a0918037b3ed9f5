// Start of a loop over the configurations of the current file: each pass makes the next one the
// run's current configuration; afterwards the configuration from before the loop is current again.
#pragma once

#include <afxcoll.h>

#include "Cmd.h"

class CmdAllConfigs : public Cmd
{
public:
    explicit CmdAllConfigs(Action *pOwner);

    bool mbExecute(ActionData &run) override;
    void mvReset() override { mNames.RemoveAll(); }

private:
    // The vault's configuration names of the current file; none when the file or the call fails.
    void mvLoadConfigurations(ActionData &run);

    CStringList mNames;
    POSITION mNextName = nullptr;
    CString msConfigBefore;
};
