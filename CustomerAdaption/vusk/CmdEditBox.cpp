/*
 * Expands the prompt's variables, asks the user for a text and stores the answer in the named
 * variable.
 */
#include "CmdEditBox.h"

#include "ActionData.h"
#include "CRunEditBoxDlg.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/VariableCommandDlgs.h"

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
    VarHandler handler(run);
    CRunEditBoxDlg dialog(handler.moExpandVariables(msPrompt, true), run.mhParent);
    dialog.DoModal();
    // The dialog's result is not looked at: after Cancel the answer is still empty, so the
    // variable is set to an empty text and the run goes on.
    handler.mvSetVariable(msVariable, dialog.msAnswer);
    return true;
}

bool CmdEditBox::mbEdit(CWnd *pParent)
{
    CEditBoxDlg dlg(msVariable, msPrompt, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msVariable = dlg.msVariable;
    msPrompt = dlg.msPrompt;
    msText = msVariable;
    return true;
}
