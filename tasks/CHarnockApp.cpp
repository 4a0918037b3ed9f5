/*
 * Switches MFC to this DLL's module state before the base class's start-up and shut-down code
 * runs.
 */
#include "CHarnockApp.h"

CHarnockApp theApp;

BOOL CHarnockApp::InitInstance()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return CWinApp::InitInstance();
}

int CHarnockApp::ExitInstance()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return CWinApp::ExitInstance();
}
