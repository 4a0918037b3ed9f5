/*
 * Keeps the wait cursor up during an object's lifetime, provided there is an application object.
 */
#include <afxwin.h>

CWaitCursor::CWaitCursor()
{
    if (CWinApp *pApp = AfxGetApp())
        pApp->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    if (CWinApp *pApp = AfxGetApp())
        pApp->EndWaitCursor();
}

void CWaitCursor::Restore()
{
    if (CWinApp *pApp = AfxGetApp())
        pApp->RestoreWaitCursor();
}
