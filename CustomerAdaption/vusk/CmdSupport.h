// What the commands that work on files, folders and the vault share: path parts, the warning box
// of a failed command, the vault's and the system's texts of a failure, and the run's folder.
#pragma once

#include <afx.h>
#include <atlcomcli.h>
#include <comdef.h>

#include "ZemVault.h"

class ActionData;
class VarHandler;

// The text after the last backslash (the whole text when there is none).
CString goAfterLastBackslash(const CString &sPath);
// The text before the last backslash (empty when there is none).
CString goBeforeLastBackslash(const CString &sPath);

// The warning box of a failed command: owned by the run's window, caption "Dispatch".
void gvShowCmdWarning(const ActionData &run, const CString &sText);

// The vault's description of a result code; empty when the vault has none.
CString goDescribeVaultCode(IZemVault5 *pVault, HRESULT hr);
// The system's text of an error number (user's default language), without the line end; empty
// when the system has none.
CString goSystemErrorText(DWORD dwError);
// " : " + path + "\n" + the system's text of the last error, or nothing when it has no text.
CString goLastErrorSuffix(const CString &sPath);

// Expands a path that a command works on. A value may not take the path elsewhere than the
// administrator's text puts it: a value with a ".." step or a ":" (a drive or a stream), one that
// starts the path with a separator (a root or a server), or one that leaves a step empty or only
// dots and blanks (which names the folder around it), fails the command, and so do a variable
// without a value ("N/A"), a card value that is the text "N/A", and a value holding a line break or
// another control character; a warning box names the value. The whole paths of the vault and the
// machine (the current file's, folder's and root's paths, environment and registry values) may
// root a path and step up in it.
bool gbExpandPath(VarHandler &handler, const ActionData &run, const CString &sText, CString &sPath);

// The vault's description of a file command's failing code; a lookup that found no vault file
// (S_FALSE) is told as such, with the path.
CString goDescribeFileFailure(IZemVault5 *pVault, HRESULT hr, const CString &sPath);

// The local path of the run's current folder; empty when the vault cannot give it.
CString goCurrentFolderPath(const ActionData &run);
// The vault's root path; empty when it cannot be read.
CString goVaultRootPath(IZemVault5 *pVault);

// A vault file by its local path, with its parent folder and both ids.
struct VaultFileRef
{
    // S_OK when found, S_FALSE when the path is not a vault file, else the failing call's code.
    HRESULT mlLookUp(IZemVault5 *pVault, const CString &sPath);

    ATL::CComPtr<IZemFolder> mpFolder;
    ATL::CComPtr<IZemFile> mpFile;
    long mlFolderId = 0;
    long mlFileId = 0;
};

// A vault call that answered success without the object it must give is a broken vault: such a
// call raises E_POINTER, which fails the command.
template <class T> T *gpRequire(const ATL::CComPtr<T> &p)
{
    if (!p)
        _com_issue_error(E_POINTER);
    return p;
}
