// The text prompt of an edit-box command: the prompt and an answer that starts empty.
#pragma once

#include <afxwin.h>

class CRunEditBoxDlg : public CDialog
{
public:
    CRunEditBoxDlg(const CString &sPrompt, HWND hParent);

    // Read back after OK; empty otherwise.
    CString msAnswer;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CString msPrompt;
};
