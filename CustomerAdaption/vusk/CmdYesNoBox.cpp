#include "CmdYesNoBox.h"

#include "ActionData.h"
#include "StreamFields.h"
#include "VarHandler.h"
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
    VarHandler handler(run);
    CString sPrompt = handler.moExpandVariables(msPrompt, false);
    bool bOwned = IsWindow(run.mhParent) != FALSE;
    int iAnswer = MessageBoxW(bOwned ? run.mhParent : nullptr, sPrompt, gszVuskCaption,
                              MB_YESNO | (bOwned ? 0 : MB_SYSTEMMODAL));
    handler.mvSetVariable(msVariable, iAnswer == IDYES ? msYes : msNo);
    return true;
}
