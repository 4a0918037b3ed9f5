// The editors of the commands that ask the user and keep the answer in a run-time variable: the
// edit box, the combo box and the yes-no box.
#pragma once

#include "StreamFields.h"
#include "VariableEditorDlg.h"

class CEditBoxDlg : public CVariableEditorDlg
{
public:
    CEditBoxDlg(const CString &sVariable, const CString &sPrompt, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msPrompt;

protected:
    DECLARE_MESSAGE_MAP()
};

class CComboBoxDlg : public CVariableEditorDlg
{
public:
    CComboBoxDlg(const CString &sVariable, const CString &sPrompt, OwnedStringList *pChoices, Action *pOwner,
                 IZemVault5 *pVault, CWnd *pParent);
    CString msPrompt;

    // The choices of a text: one per line (CR LF or LF CR ends a line); blank lines are dropped,
    // the others kept as typed.
    static void mvReadChoices(const CString &sText, OwnedStringList &choices);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    OwnedStringList *mpChoices;
};

class CYesNoBoxDlg : public CVariableEditorDlg
{
public:
    CYesNoBoxDlg(const CString &sVariable, const CString &sPrompt, const CString &sYes, const CString &sNo,
                 Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msPrompt;
    CString msNo;
    CString msYes;

protected:
    DECLARE_MESSAGE_MAP()
};
