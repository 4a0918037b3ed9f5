// The modeless box shown while a wait command waits, with its Cancel button.
#pragma once

#include <afxwin.h>

class CRunWaitDlg : public CDialog
{
public:
    explicit CRunWaitDlg(HWND hParent);

    bool mbCancelled = false;

    // Shows the box with the message until this thread owns the mutex or the user cancels, with
    // the thread's messages going on meanwhile. True when owned, also when its owner ended without
    // releasing it.
    static bool mbWaitForMutex(HANDLE hMutex, const CString &sMessage);

protected:
    void OnCancel() override;
};
