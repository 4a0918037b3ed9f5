#include "CmdOkMsgBox.h"

#include "StreamFields.h"
#include "VuskText.h"

CmdOkMsgBox::CmdOkMsgBox(Action *pOwner)
    : Cmd(pOwner, e_CmdOkMsgBox, 40, L"OK MessageBox", 41, L"User defined MessageBox")
{
}

void CmdOkMsgBox::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msMessage);
}

bool CmdOkMsgBox::mbExecute(ActionData &run)
{
    return mbReportNotAvailable(run);
}
