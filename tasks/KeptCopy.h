#pragma once
// Where a run keeps the copy of the vault's latest version of an output that a replace takes out
// of the vault, until the new file is in the vault or the copy is back in it: a folder of the task
// add-in's own in the user's local application data, which no clean-up of temporary files takes.
#include <afxstr.h>

class KeptCopy
{
public:
    // The folder, made when missing; empty when it cannot be made.
    static CString msFolder();
    // Where the folder is, made or not; empty when that is not known.
    static CString msFolderPath();
    // A name for a new kept copy in the folder; no file is made, so that the name can be noted
    // before the copy is written. Empty when there is none.
    static CString msNewPath();
    // Whether a path names a kept copy as the run names them (a journal note naming any other
    // file is not the run's).
    static bool mbIsOwnPath(const CString &path);
};
