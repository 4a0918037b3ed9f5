/*
 * Holds the application object and ties it to the module state. The constructor registers the
 * object there, before the instance handle is known; AfxWinInit later supplies the handles and,
 * where no name was given, a default one. The destructor withdraws the registration if it is still
 * its own.
 */
#include <afxwin.h>

#include <shlwapi.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// MFC's string id of the application's title.
const UINT AFX_IDS_APP_TITLE = 0xE000;

// The title from the module's resources, else the module's file name without its extension.
CString defaultAppName(HINSTANCE hInstance)
{
    CString name;
    if (name.LoadString(AFX_IDS_APP_TITLE))
        return name;
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(hInstance, path, MAX_PATH);
    name = PathFindFileNameW(path);
    int iDot = name.ReverseFind(L'.');
    return iDot < 0 ? name : name.Left(iDot);
}

} // namespace

CWinApp::CWinApp(const wchar_t *lpszAppName)
    : m_pszAppName(nullptr), m_hInstance(nullptr), m_nWaitCursorCount(0), m_hcurWaitCursorRestore(nullptr)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // The pointer refers to the text inside m_strAppName, so that string must stay unchanged
        // while the name is in use.
        m_pszAppName = m_strAppName;
    }
    m_bAutoDelete = FALSE;
    m_hThread = GetCurrentThread();
    m_nThreadID = GetCurrentThreadId();
    AFX_MODULE_STATE *pModuleState = AfxGetModuleState();
    pModuleState->m_pCurrentWinApp = this;
    pModuleState->m_lpszCurrentAppName = m_pszAppName;
}

CWinApp::~CWinApp()
{
    AFX_MODULE_STATE *pModuleState = AfxGetModuleState();
    if (pModuleState->m_pCurrentWinApp == this) {
        pModuleState->m_pCurrentWinApp = nullptr;
        pModuleState->m_lpszCurrentAppName = nullptr;
    }
    m_hThread = nullptr;  // the thread's pseudo handle is not ours to close
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::DoWaitCursor(int nCode)
{
    // Calls nest: +1, +1, -1, -1 counts 1, 2, 1, 0. The first step saves the previous cursor and
    // the last one puts it back; a code of 0 within a wait sets the wait cursor again.
    m_nWaitCursorCount += nCode;
    if (m_nWaitCursorCount > 0) {
        HCURSOR hcurPrev = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        if (nCode > 0 && m_nWaitCursorCount == 1)
            m_hcurWaitCursorRestore = hcurPrev;
    } else {
        m_nWaitCursorCount = 0;
        SetCursor(m_hcurWaitCursorRestore);
    }
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    AFX_MODULE_STATE *pModuleState = AfxGetModuleState();
    pModuleState->m_hCurrentInstanceHandle = hInstance;
    pModuleState->m_hCurrentResourceHandle = hInstance;
    if (CWinApp *pApp = pModuleState->m_pCurrentWinApp) {
        pApp->m_hInstance = hInstance;
        if (!pApp->m_pszAppName) {
            // Static, because m_pszAppName and the module state keep a pointer to its text after
            // this function returns.
            static CString appName;
            appName = defaultAppName(hInstance);
            pApp->m_pszAppName = appName;
        }
        pModuleState->m_lpszCurrentAppName = pApp->m_pszAppName;
    }
    return TRUE;
}

void AfxWinTerm()
{
}
