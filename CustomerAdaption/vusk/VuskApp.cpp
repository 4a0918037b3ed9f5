#include "VuskApp.h"

#include <LexmundTexts.h>

#include "DelayLoadHook.h"
#include "SettingsLight.h"
#include "VuskAddIn.h"

CVuskApp theApp;
ATL::CComModule _Module;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_VuskAddIn, CVuskAddIn)
END_OBJECT_MAP()

PfnDliHook __pfnDliNotifyHook2 = DelayLoadHook;

BOOL CVuskApp::InitInstance()
{
    _Module.Init(ObjectMap, m_hInstance, &LIBID_VuskLib);
    SettingsLight settings;
    CString sStringFolder = settings.moGetPath(e_stringFileFolder);
    CString sLanguage = settings.moGetLanguage();
    gvInitStrDll(L"KADRIX", L"KADRIX VORN", sLanguage, sStringFolder, nullptr);
    return CWinApp::InitInstance();
}

int CVuskApp::ExitInstance()
{
    _Module.Term();
    return CWinApp::ExitInstance();
}
