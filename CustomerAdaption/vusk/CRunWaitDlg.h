// The modeless box shown while a wait command waits, with its Cancel button.
#pragma once

#include <afxwin.h>

class CRunWaitDlg : public CDialog
{
public:
    explicit CRunWaitDlg(HWND hParent);

    bool mbCancelled = false;

protected:
    void OnCancel() override;
};
