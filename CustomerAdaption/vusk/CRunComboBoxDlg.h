// The choice prompt of a combo-box command: the choices in order, the first one selected.
#pragma once

#include <StrWnd.h>
#include <afxwin.h>

class CRunComboBoxDlg : public CDialog, public StrWnd
{
public:
    CRunComboBoxDlg(const CString &sPrompt, const CStringList &choices, HWND hParent);

    // The chosen text and its index among the choices after OK; empty and -1 otherwise.
    CString msChoice;
    int miChoice = -1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString msPrompt;
    const CStringList &mChoices;
};
