// The pseudo-command through which the editor opens an action's variables; it holds the display
// text of every variable kind. Never created by the factory and never stored.
#pragma once

#include <afxtempl.h>

#include "Cmd.h"

class CmdSetVar : public Cmd
{
public:
    explicit CmdSetVar(Action *pOwner);

    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

    // Kind 119 (unassigned) has no text.
    const CMap<int, int, CString, const CString &> &moGetTypeTexts() const { return mTypeTexts; }

private:
    CMap<int, int, CString, const CString &> mTypeTexts;
};
