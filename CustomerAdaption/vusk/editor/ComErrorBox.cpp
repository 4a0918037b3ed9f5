/*
 * Puts a caught COM error into a modal error box, which has no owner window when pOwner is null.
 */
#include "ComErrorBox.h"

#include "VaultErrorTexts.h"
#include "VuskText.h"

void gvShowComError(CWnd *pOwner, const _com_error &error)
{
    CString sText = static_cast<const wchar_t *>(error.Description());
    if (sText.IsEmpty())
        sText = static_cast<const wchar_t *>(goGetErrorMessage(error.Error()));
    ::MessageBoxW(pOwner ? pOwner->GetSafeHwnd() : nullptr, sText, gszVuskCaption, MB_OK | MB_ICONERROR);
}
