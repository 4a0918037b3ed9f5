// Asks the user to choose one of a list of texts and puts it into a runtime variable.
#pragma once

#include "Cmd.h"
#include "StreamFields.h"

class CmdComboBox : public Cmd
{
public:
    explicit CmdComboBox(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

private:
    CString msPrompt;
    CString msVariable;
    OwnedStringList mChoices;
};
