/*
 * Expands the stored prompt and choices for display, lets the user pick, and writes the picked
 * entry to the variable.
 */
#include "CmdComboBox.h"

#include "ActionData.h"
#include "CRunComboBoxDlg.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/VariableCommandDlgs.h"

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
    VarHandler handler(run);
    // The dialog keeps only a reference to this list, so it must outlive the dialog. Its order
    // matches mChoices, which lets the index serve for both.
    CStringList choices;
    for (POSITION pos = mChoices.GetHeadPosition(); pos;)
        choices.AddTail(handler.moExpandVariables(*mChoices.GetNext(pos), false));
    CRunComboBoxDlg dialog(handler.moExpandVariables(msPrompt, true), choices, run.mhParent);
    dialog.DoModal();
    // The user picks one of the administrator's choices; nothing picked empties the variable.
    POSITION pos = dialog.miChoice >= 0 ? mChoices.FindIndex(dialog.miChoice) : nullptr;
    // The index leads back to the stored choice, so the text handed on is the unexpanded one and
    // not what the dialog showed.
    handler.mvSetAdministratorText(msVariable, pos ? *mChoices.GetAt(pos) : CString());
    return true;
}

bool CmdComboBox::mbEdit(CWnd *pParent)
{
    CComboBoxDlg dlg(msVariable, msPrompt, &mChoices, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    // The dialog was given the choice list itself, so only these two are copied back.
    msVariable = dlg.msVariable;
    msPrompt = dlg.msPrompt;
    // Variable V with choices A and B gives "V = A | B | ", with the separator after the last one
    // too.
    msText = msVariable + L" = ";
    for (POSITION pos = mChoices.GetHeadPosition(); pos;)
        msText += *mChoices.GetNext(pos) + L" | ";
    return true;
}
