#pragma once
// The folder a task's error logs go to: a new task's default below the vault root, and a folder
// chosen in the vault's browser.
#include <afxwin.h>
#include <ZemVault.h>

// "\Logs\" (localised) followed by the task's name; only "\Logs\" when the name cannot be read.
CString gsDefaultErrorLogFolder(IZemTaskSetup *task);

// Shows the vault's folder browser; true with the chosen folder's local path. A failure of the
// browser or of the path is shown in a message box with the vault's text; a cancel shows nothing.
bool gbBrowseVaultFolder(CWnd *owner, IZemVault *vault, const CString &title, CString &localPath);
