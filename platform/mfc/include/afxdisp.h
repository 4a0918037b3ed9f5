// MFC's OLE object count: what decides whether an MFC DLL can be unloaded.
#pragma once

#include "afxwin.h"

void AfxOleLockApp();
void AfxOleUnlockApp();
BOOL AfxOleCanExitApp();
// S_OK when the current module has no objects out, else S_FALSE.
HRESULT AfxDllCanUnloadNow();
