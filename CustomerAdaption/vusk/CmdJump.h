// A conditional jump to a label: the operands are expanded and compared, and when the condition
// holds the run goes on after the first label of that name found forward from here.
#pragma once

#include "Cmd.h"

class CmdJump : public Cmd
{
public:
    enum JumpCondition
    {
        e_Always = 0,
        e_Equal = 1,
        e_Greater = 2,
        e_GreaterOrEqual = 3,
        e_NotEqual = 4,
        e_ExistsAsFile = 5,
        e_ExistsInVault = 6,
        e_None = 7,
    };

    explicit CmdJump(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    // The one-line text of the editor's list.
    CString moBuildText() const;
    bool mbConditionHolds(ActionData &run, CString sLeft, CString sRight) const;

    int miCondition = e_None;
    CString msLabel;
    CString msLeft;
    CString msRight;
    bool mbNoCase = true;
};
