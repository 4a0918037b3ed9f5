#include "CmdComboBox.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdComboBox::CmdComboBox(Action *pOwner)
    : Cmd(pOwner, e_CmdComboBox, 21, L"Combo Box", 22, L"Multiple choice selection")
{
}

void CmdComboBox::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPrompt, msVariable, mChoices);
}

bool CmdComboBox::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
