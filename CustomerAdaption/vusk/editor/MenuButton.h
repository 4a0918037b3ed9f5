// The "->" button beside a text field of the editors: its menu inserts string and arithmetic
// functions, the action's variables, the standard variables and serial numbers at the field's
// caret (or, as the environment-variable menu, the names of the process environment).
#pragma once

#include <afxtempl.h>
#include <afxwin.h>

#include "ZemVault.h"

class Action;
class Blob;
class CSetVariablesDlg;
class Variable;

// Adds the serial-number generator names of the vault's array (strings, or variants holding
// strings) to the head of the list, without the "none" entry; an array of anything else adds none.
void gvAppendGeneratorNames(SAFEARRAY *psa, CStringList &names);

class CMenuButton : public CButton
{
public:
    enum MenuKind
    {
        e_InsertionMenu = 0,
        e_EnvironmentMenu = 1,
    };
    enum
    {
        e_EditVariablesId = 18,
        e_FirstVariableId = 1000,
        e_FirstSerialNumberId = 2000,
    };

    // For the command editors.
    CMenuButton(Action *pAction, IZemVault5 *pVault, int iTargetId);
    // For a pattern field: the texts go into the pattern control, which also learns the patterns.
    CMenuButton(Action *pAction, IZemVault5 *pVault, int iTargetId, Blob *pBlob);
    // For the value field of the set-variables dialog, which lists its own rows.
    CMenuButton(CSetVariablesDlg *pSetVariables, IZemVault5 *pVault, int iTargetId);

    void mvSetMenuKind(int iKind) { miMenuKind = iKind; }

protected:
    afx_msg void OnClicked();
    DECLARE_MESSAGE_MAP()

private:
    void mvFillInsertMap();
    void mvRegisterPatterns();
    void mvBuildMenu(CMenu &menu) const;
    void mvShowEnvironmentMenu(CWnd *pOwner);
    void mvShowInsertionMenu(CWnd *pOwner);
    UINT mnTrack(CMenu &menu, CWnd *pOwner) const;
    void mvInsertText(CWnd *pOwner, const CString &sText);
    const Variable *mpVariableAt(int iIndex) const;

    int miTargetId;
    Action *mpAction = nullptr;
    CSetVariablesDlg *mpSetVariables = nullptr;
    const CList<Variable *, Variable *> *mpVariables = nullptr;
    IZemVault5 *mpVault;
    CStringList mSerialNames;
    int miMenuKind = e_InsertionMenu;
    Blob *mpBlob = nullptr;
    CMap<int, int, CString, const CString &> mInsertMap;
};
