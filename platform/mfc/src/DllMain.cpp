// MFC's DLL entry. A DLL that links this library gets this DllMain: the C run-time's DLL start-up
// asks for DllMain before the linker reaches MinGW's default one, so this object is taken from
// the library. A program never asks for it and does not get it.
#include <afxwin.h>

namespace {

// After a failed attach the loader calls the entry again to detach; ExitInstance has run then.
bool attached = false;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (dwReason == DLL_PROCESS_ATTACH) {
        AfxGetModuleState()->m_bDLL = TRUE;
        if (!AfxWinInit(hInstance, nullptr, const_cast<LPWSTR>(L""), 0))
            return FALSE;
        CWinApp *pApp = AfxGetApp();
        if (pApp && !pApp->InitInstance()) {
            pApp->ExitInstance();
            AfxWinTerm();
            return FALSE;
        }
        attached = true;
    } else if (dwReason == DLL_PROCESS_DETACH && attached) {
        attached = false;
        if (CWinApp *pApp = AfxGetApp())
            pApp->ExitInstance();
        AfxWinTerm();
    }
    return TRUE;
}
