// Writes a value into a data-card variable of a file or folder (target kind 0 selected file, 1 file
// with path, 2 folder with path). Its work at run time comes with a later version; here it is
// stored and loaded.
#pragma once

#include "Cmd.h"
#include "StreamFields.h"

class CmdSetCardVar : public Cmd
{
public:
    explicit CmdSetCardVar(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbExecute(ActionData &run) override;

private:
    int miTargetKind = 0;
    CString msFilePath;
    CString msFolderPath;
    CString msValue;
    CString msVariable;
    int miVariableType = 0;
    OwnedStringList mConfigs;
};
