// A DLL built on the MFC stand-in the way the add-ins are: one application object, the library's
// DLL entry, texts in the DLL's own string table. It reports what happened to it through an
// environment variable of the process, which outlives the DLL.
#include <afxwin.h>

namespace {

const wchar_t eventsVariable[] = L"MFC_MODULE_DLL_EVENTS";

void recordEvent(const CString &event)
{
    wchar_t events[512] = L"";
    GetEnvironmentVariableW(eventsVariable, events, ARRAYSIZE(events));
    SetEnvironmentVariableW(eventsVariable, CString(events) + event + L";");
}

class CModuleDllApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        CString text;
        text.LoadString(101);
        recordEvent(L"init " + text);
        wchar_t fail[8] = L"";
        GetEnvironmentVariableW(L"MFC_MODULE_DLL_FAIL_INIT", fail, ARRAYSIZE(fail));
        return fail[0] != L'1' && CWinApp::InitInstance();
    }

    int ExitInstance() override
    {
        recordEvent(L"exit");
        return CWinApp::ExitInstance();
    }
};

CModuleDllApp theApp;

} // namespace

extern "C" __declspec(dllexport) BOOL ModuleDllLoadText(UINT nID, wchar_t *buffer, int cch)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CString text;
    if (!text.LoadString(nID))
        return FALSE;
    lstrcpynW(buffer, text, cch);
    return TRUE;
}

extern "C" __declspec(dllexport) HINSTANCE ModuleDllInstanceHandle()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetInstanceHandle();
}

extern "C" __declspec(dllexport) const wchar_t *ModuleDllAppName()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetApp() == &theApp ? AfxGetAppName() : nullptr;
}
