// Data exchange between a dialog's controls and its members (DoDataExchange). A value that does
// not parse shows MFC's message, puts the focus back into the control and fails the exchange
// with a CUserException, which UpdateData catches.
#pragma once

#include "afxwnd_.h"

class CDataExchange
{
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate);

    // The control's handle; it becomes the one Fail() goes back to.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd *m_pDlgWnd;
    BOOL m_bEditLastControl;
    UINT m_idLastControl;
};

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);
void DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
void DDX_Text(CDataExchange *pDX, int nIDC, int &value);
void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value);
void DDX_Text(CDataExchange *pDX, int nIDC, long &value);
void DDX_Text(CDataExchange *pDX, int nIDC, DWORD &value);
void DDX_Text(CDataExchange *pDX, int nIDC, float &value);
void DDX_Text(CDataExchange *pDX, int nIDC, double &value);
void DDX_Check(CDataExchange *pDX, int nIDC, int &value);
// nIDC is the first button of the group (WS_GROUP); value is the index of the checked button in
// the group, -1 for none.
void DDX_Radio(CDataExchange *pDX, int nIDC, int &value);
void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars);

// Sets a control's text only when it differs, so that the control does not flicker.
void AfxSetWindowText(HWND hWndCtrl, LPCWSTR lpszNew);
