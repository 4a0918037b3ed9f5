#include <afxwin.h>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// The count of waits belongs to the application object; without one there is nothing to show.
void CCmdTarget::BeginWaitCursor()
{
    if (CWinApp *pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor()
{
    if (CWinApp *pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor()
{
    if (CWinApp *pApp = AfxGetApp())
        pApp->DoWaitCursor(0);
}
