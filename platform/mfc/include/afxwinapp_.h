// The application side of MFC: command targets, threads, the application object and the module
// state that tells MFC which module's instance and resources are current.
//
// Each binary links its own copy of this library, so a DLL has its own module state: its instance
// handle, its resource handle (where CString::LoadString and dialogs look) and its application
// object. AFX_MANAGE_STATE(AfxGetStaticModuleState()) makes the DLL's state current on the calling
// thread for the rest of the scope.
#pragma once

#include "afx.h"
#include "afxmsg_.h"

class CWnd;
class CWinApp;

/////////////////////////////////////////////////////////////////////////////
// Module state

struct AFX_MODULE_STATE
{
    CWinApp *m_pCurrentWinApp;
    HINSTANCE m_hCurrentInstanceHandle;
    HINSTANCE m_hCurrentResourceHandle;
    const wchar_t *m_lpszCurrentAppName;
    BOOL m_bDLL;
    // Objects handed out to OLE clients (AfxOleLockApp); a DLL may unload only at zero.
    LONG m_nObjectCount;
};

// The module state of the binary that calls it.
AFX_MODULE_STATE *AfxGetStaticModuleState();
// The module state current on this thread: the one set by AFX_MANAGE_STATE, else the binary's.
AFX_MODULE_STATE *AfxGetModuleState();

// Makes a module state current for its lifetime and restores the previous one after.
struct AFX_MAINTAIN_STATE2
{
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE *pNewState);
    ~AFX_MAINTAIN_STATE2();

private:
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2 &) = delete;
    AFX_MAINTAIN_STATE2 &operator=(const AFX_MAINTAIN_STATE2 &) = delete;

    AFX_MODULE_STATE *m_pPrevModuleState;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
CWinApp *AfxGetApp();
const wchar_t *AfxGetAppName();
// Sets the current module's instance and resource handles (what MFC's start-up does).
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
void AfxWinTerm();

/////////////////////////////////////////////////////////////////////////////
// CCmdTarget

class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command or notification through the message map (see afxmsg_.h).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);

    // The wait cursor stays up while any wait is open on the thread.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP *GetThisMessageMap();
    virtual const AFX_MSGMAP *GetMessageMap() const;
};

/////////////////////////////////////////////////////////////////////////////
// CWinThread

typedef UINT(__cdecl *AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    DWORD ResumeThread();
    DWORD SuspendThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    operator HANDLE() const { return m_hThread; }

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Deletes the object when m_bAutoDelete is set (the default), as the thread's end does.
    virtual void Delete();

    CWnd *m_pMainWnd;
    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;

    // Runs on the new thread.
    static unsigned __stdcall ThreadEntry(void *pParam);

private:
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
};

// A worker thread running pfnThreadProc(pParam); when m_bAutoDelete is left TRUE the object and
// its handle go away as soon as the thread ends.
CWinThread *AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);

/////////////////////////////////////////////////////////////////////////////
// CWinApp

// The one application object of a module. In a DLL, the DLL's entry calls InitInstance when the
// DLL is loaded (a FALSE result fails the load after ExitInstance) and ExitInstance when it is
// unloaded.
class CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const wchar_t *lpszAppName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    const wchar_t *m_pszAppName;
    HINSTANCE m_hInstance;

    HCURSOR LoadStandardCursor(LPCWSTR lpszCursorName) const { return ::LoadCursorW(nullptr, lpszCursorName); }
    // The count of open waits on the cursor: positive shows the wait cursor.
    void DoWaitCursor(int nCode);

private:
    CString m_strAppName;
    int m_nWaitCursorCount;
    HCURSOR m_hcurWaitCursorRestore;
};

/////////////////////////////////////////////////////////////////////////////
// CWaitCursor: the hourglass for the object's lifetime.

class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();

private:
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;
};
