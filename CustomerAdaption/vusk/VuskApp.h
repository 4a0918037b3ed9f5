// The DLL's MFC application object. MFC's DLL entry calls InitInstance when the DLL attaches to a
// process and ExitInstance when it detaches; the COM module lives between the two.
#pragma once

#include <afxwin.h>
#include <atlbase.h>

class CVuskApp : public CWinApp
{
public:
    CVuskApp() = default;

    BOOL InitInstance() override;
    int ExitInstance() override;
};

extern ATL::CComModule _Module;
