#pragma once
// The DLL's MFC application object. MFC's DLL entry calls InitInstance when the DLL is attached
// to a process and ExitInstance when it is detached.
#include <afxwin.h>

class CHarnockApp : public CWinApp
{
public:
    CHarnockApp() = default;

    BOOL InitInstance() override;
    int ExitInstance() override;
};
