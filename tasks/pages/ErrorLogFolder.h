#pragma once
// The folder a new task's error logs go to, below the vault root.
#include <afxstr.h>
#include <ZemVault.h>

// "\Logs\" (localised) followed by the task's name; only "\Logs\" when the name cannot be read.
CString gsDefaultErrorLogFolder(IZemTaskSetup *task);
