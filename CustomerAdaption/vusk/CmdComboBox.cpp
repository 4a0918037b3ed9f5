#include "CmdComboBox.h"

#include "ActionData.h"
#include "CRunComboBoxDlg.h"
#include "StreamFields.h"
#include "VarHandler.h"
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
    VarHandler handler(run);
    CStringList choices;
    for (POSITION pos = mChoices.GetHeadPosition(); pos;)
        choices.AddTail(handler.moExpandVariables(*mChoices.GetNext(pos), false));
    CRunComboBoxDlg dialog(handler.moExpandVariables(msPrompt, true), choices, run.mhParent);
    dialog.DoModal();
    handler.mvSetVariable(msVariable, dialog.msChoice);
    return true;
}
