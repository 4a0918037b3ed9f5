/*
 * Puts a yes/no question to the user during a run and stores the text that belongs to the answer
 * in a variable. Only the prompt is expanded here; the two texts are handed on as entered.
 */
#include "CmdYesNoBox.h"

#include "ActionData.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/VariableCommandDlgs.h"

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
    // A null or already destroyed window cannot own the box, which is then system-modal to stay on
    // top.
    bool bOwned = IsWindow(run.mhParent) != FALSE;
    int iAnswer = MessageBoxW(bOwned ? run.mhParent : nullptr, sPrompt, gszVuskCaption,
                              MB_YESNO | (bOwned ? 0 : MB_SYSTEMMODAL));
    // Anything but IDYES, including the 0 of a box that could not be shown, stores msNo.
    handler.mvSetAdministratorText(msVariable, iAnswer == IDYES ? msYes : msNo);
    return true;
}

bool CmdYesNoBox::mbEdit(CWnd *pParent)
{
    CYesNoBoxDlg dlg(msVariable, msPrompt, msYes, msNo, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msVariable = dlg.msVariable;
    msPrompt = dlg.msPrompt;
    msYes = dlg.msYes;
    msNo = dlg.msNo;
    msText = msVariable + L" = " + msYes + L" || " + msNo;
    return true;
}
