#include "CmdEditBox.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdEditBox::CmdEditBox(Action *pOwner)
    : Cmd(pOwner, e_CmdEditBox, 26, L"Edit box", 27, L"User defined editbox")
{
}

void CmdEditBox::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msPrompt, msVariable);
}

bool CmdEditBox::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
