/*
 * Shows the stored message, with its variables expanded, in a box that blocks the run until the
 * user closes it.
 */
#include "CmdOkMsgBox.h"

#include "ActionData.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/FileCommandDlgs.h"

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
    MessageBoxW(run.mhParent, VarHandler(run).moExpandVariables(msMessage, false), gszVuskCaption, MB_OK);
    return true;
}

bool CmdOkMsgBox::mbEdit(CWnd *pParent)
{
    COKMsgBoxDlg dlg(msMessage, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msMessage = dlg.msMessage;
    msText = msMessage;
    // Line breaks are taken out of the summary text alone: a CR LF pair becomes two spaces, and
    // msMessage keeps its own.
    msText.Replace(L'\n', L' ');
    msText.Replace(L'\r', L' ');
    return true;
}
