#include <afxwin.h>

// The image this copy of the library is linked into: the DLL or program itself.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

thread_local AFX_MODULE_STATE *currentModuleState = nullptr;

} // namespace

// Made on first use, so that application objects constructed by other files' static
// initialisation find it ready.
AFX_MODULE_STATE *AfxGetStaticModuleState()
{
    static AFX_MODULE_STATE staticModuleState = {
        nullptr,
        reinterpret_cast<HINSTANCE>(&__ImageBase),
        reinterpret_cast<HINSTANCE>(&__ImageBase),
        nullptr,
        FALSE,
        0,
    };
    return &staticModuleState;
}

AFX_MODULE_STATE *AfxGetModuleState()
{
    return currentModuleState ? currentModuleState : AfxGetStaticModuleState();
}

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE *pNewState) : m_pPrevModuleState(currentModuleState)
{
    currentModuleState = pNewState;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2()
{
    currentModuleState = m_pPrevModuleState;
}

HINSTANCE AfxGetInstanceHandle()
{
    return AfxGetModuleState()->m_hCurrentInstanceHandle;
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetModuleState()->m_hCurrentResourceHandle;
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource;
}

CWinApp *AfxGetApp()
{
    return AfxGetModuleState()->m_pCurrentWinApp;
}

const wchar_t *AfxGetAppName()
{
    return AfxGetModuleState()->m_lpszCurrentAppName;
}
