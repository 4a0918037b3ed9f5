// Shows a COM error that a handler caught, so that it never leaves through a window procedure.
#pragma once

#include <afxwin.h>
#include <comdef.h>

// The error's own description, else the vault's text for its HRESULT; caption "Dispatch".
void gvShowComError(CWnd *pOwner, const _com_error &error);
