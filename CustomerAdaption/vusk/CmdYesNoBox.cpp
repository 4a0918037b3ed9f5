#include "CmdYesNoBox.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdYesNoBox::CmdYesNoBox(Action *pOwner)
    : Cmd(pOwner, e_CmdYesNoBox, 77, L"Yes-No MessageBox", 78, L"Yes-No options")
{
}

void CmdYesNoBox::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPrompt, msVariable, msYes, msNo);
}

bool CmdYesNoBox::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
