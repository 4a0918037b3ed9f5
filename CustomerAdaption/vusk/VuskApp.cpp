#include "VuskApp.h"

#include "DelayLoadHook.h"
#include "VuskAddIn.h"

CVuskApp theApp;
ATL::CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_VuskAddIn, CVuskAddIn)
END_OBJECT_MAP()

PfnDliHook __pfnDliNotifyHook2 = DelayLoadHook;

BOOL CVuskApp::InitInstance()
{
    // No maker's library is bound here, under the loader lock: the texts are set up on the first
    // call that needs them (gbLexmundAvailable).
    _Module.Init(ObjectMap, m_hInstance, &LIBID_VuskLib);
    return CWinApp::InitInstance();
}

int CVuskApp::ExitInstance()
{
    _Module.Term();
    return CWinApp::ExitInstance();
}
