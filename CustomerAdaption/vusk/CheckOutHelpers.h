// Whether a vault file is checked out by the current user on this computer, the current user's
// id and the text of a vault result code: shared by the vault file commands.
#pragma once

#include <afx.h>

#include "ZemVault.h"

class ActionData;

// For a failure, the vault's "name\ndescription" of the code, or the platform's text when the vault
// has none; for 0 or more, "Unknown or unspecified error.".
void gvGetVaultErrorText(const ActionData &run, HRESULT hr, CString &sText);
// The logged-in user's id, or -1 after a warning box.
long giGetCurrentUserId(const ActionData &run);
// False after a warning box when a vault call failed. bCheckedOut: someone holds the file;
// bCheckedOutHere: the current user holds it through this folder on this computer.
bool gbIsFileCheckedOut(const ActionData &run, IZemFolder *pFolder, IZemFile *pFile, const CString &sPath,
                        bool &bCheckedOut, bool &bCheckedOutHere);
// Compares without regard to case with this computer's name, read once.
bool gbIsLocalComputerName(const CString &sComputer);
