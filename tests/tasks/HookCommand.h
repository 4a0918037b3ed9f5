// A task hook as the vault client sends it in the hook tests: a command record with a window as
// the parent.
#pragma once

#include <ZemVault.h>

// Sends the hook and answers the add-in's result; the record is left as the add-in left it, and its
// button text is the caller's to free.
inline HRESULT glSendHook(IZemAddIn5 *addIn, IDispatch *vault, HWND parent, long kind, IUnknown *extra,
                          const wchar_t *button, SAFEARRAY **items, ZemCmd &command)
{
    command = ZemCmd{};
    command.mlCmdKind = kind;
    command.mpoVault = vault;
    command.mlParentWnd = static_cast<long>(reinterpret_cast<LONG_PTR>(parent));
    command.mpoExtra = extra;
    command.mbsButtonText = button ? SysAllocString(button) : nullptr;
    SAFEARRAY *none = nullptr;
    return addIn->HandleVaultCommand(&command, items ? items : &none);
}
