/*
 * Opens an action's variables for editing and supplies the dialog with a display text for each
 * variable kind in a static table. The constructor turns that table into a map, and mbEdit lends
 * the dialog the map and the owner's variable list. Running the command changes nothing.
 */
#include "CmdSetVar.h"

#include "Action.h"
#include "Variable.h"
#include "editor/SetVariablesDlg.h"
#include "VuskText.h"

namespace
{
struct TypeText
{
    int iType;
    UINT nTextId;
    const wchar_t *pszEnglish;
};

// Rows are found by kind, so their order is free; of two rows with one kind the later would win in
// the map.
const TypeText gTypeTexts[] = {
    {Variable::e_StaticString, 63, L"Static string"},
    {Variable::e_LoggedInUser, 62, L"Name of logged-in user"},
    {Variable::e_FileName, 61, L"Name of selected file(s)"},
    {Variable::e_FilePath, 60, L"Path to selected file(s)"},
    {Variable::e_FolderName, 59, L"Name of current folder"},
    {Variable::e_FolderPath, 101, L"Path to current folder"},
    {Variable::e_RootPath, 110, L"Path to Quenra root folder"},
    {Variable::e_WorkflowState, 58, L"Selected file(s) current workflow state"},
    {Variable::e_CardValue, 57, L"Variable value from selected file(s) datacard"},
    {Variable::e_Creator, 56, L"Name of user who created selected file(s)"},
    {Variable::e_Version, 55, L"Current version of selected file(s)"},
    {Variable::e_Revision, 54, L"Current revision of selected file(s)"},
    {Variable::e_Created, 53, L"Time when selected file(s) was created"},
    {Variable::e_Modified, 52, L"Time when selected file(s) was modified"},
    {Variable::e_Environment, 51, L"Value of environment variable"},
    {Variable::e_Registry, 50, L"Value of registry variable"},
    {Variable::e_Runtime, 49, L"Runtime variable"},
    {Variable::e_FileDirectory, 114, L"Directory of selected file(s)"},
    {Variable::e_Configuration, 138, L"Current configuration"},
    {Variable::e_VaultName, 155, L"Name of current vault"},
    {Variable::e_SerialNumber, 181, L"Serial Number"},
    {Variable::e_ReuseSerialNumber, 182, L"Reuse Serial Number"},
};
} // namespace

// The 10 is the map's allocation block, not a limit: the 22 rows take three blocks.
CmdSetVar::CmdSetVar(Action *pOwner)
    : Cmd(pOwner, e_CmdSetVar, 47, L"Set variables",
          48, L"User defined variables used in this action"),
      mTypeTexts(10)
{
    for (const TypeText &t : gTypeTexts)
        mTypeTexts.SetAt(t.iType, goVuskText(t.nTextId, t.pszEnglish));
}

bool CmdSetVar::mbExecute(ActionData &)
{
    return true;
}

bool CmdSetVar::mbEdit(CWnd *pParent)
{
    // The dialog gets the address of the action's own list, so nothing is copied back after OK,
    // unlike in CmdShell::mbEdit.
    CSetVariablesDlg dlg(&mTypeTexts, &mpGetOwner()->mVariables, mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    // Reached only after OK; a cancelled dialog leaves the old text.
    msText = goVuskText(64, L"Variables ...");
    return true;
}
