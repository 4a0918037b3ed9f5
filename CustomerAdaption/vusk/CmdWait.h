// Waits until a file is created or deleted or a registry value is set (condition 3: none chosen),
// with a box whose Cancel ends the wait.
#pragma once

#include <afxtempl.h>

#include "Cmd.h"

class CmdWait : public Cmd
{
public:
    explicit CmdWait(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

    enum WaitCondition
    {
        e_WaitFileCreated = 0,
        e_WaitFileDeleted = 1,
        e_WaitRegistryValue = 2,
        e_WaitNone = 3,
    };

private:
    bool mbProbe(const CString &sPath) const;

    CString msPath;
    int miCondition = e_WaitNone;
    // The text of each condition, as the editor offers them.
    CMap<int, int, CString, const CString &> mConditionTexts;
};
