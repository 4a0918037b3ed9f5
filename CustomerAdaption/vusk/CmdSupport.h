// What the commands that work on files, folders and the vault share: path parts, the warning box
// of a failed command, the vault's and the system's texts of a failure, and the run's folder.
#pragma once

#include <afx.h>
#include <atlcomcli.h>
#include <comdef.h>

#include <vector>

#include "CmdLineQuoting.h"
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

// Why values take a path elsewhere than the administrator's text puts it, told for a box; empty
// when none does. The pieces are one path, or one argument of a command of cmd's that acts on
// files: its text and the values in it. A value is judged as the program finally reads it: after
// cmd's reading (which takes quotes away), and as a program of the system's older text interface
// reads it in its code page, where the best fit turns some signs into ".", "\", "/" or ":". It may
// not hold a ".." step or a ":" (a drive or a stream), a wildcard ("*", "?", and "<", ">", which
// Wine's cmd expands), a quote, start the path with a separator (a root or a server, and for cmd a
// switch), leave a step empty or only dots and blanks (which names the folder around it), or make a
// step a device name ("con", "nul.txt", "com1", "CONIN$", "com" with a superscript digit, with or
// without an extension, any case). A value of separators and quotes only is missing. The whole paths
// of the vault and the machine (bWholePath) may root a path and step up in it. sWritten: the path as
// written, which the box of a missing value names. bProgramReads: a program started here reads the
// path (not cmd, not the add-in), which in this machine's code page gets "?" for a character the
// page lacks.
CString goRefusalOfPathValues(const std::vector<CmdLinePiece> &pieces, const CString &sWritten, bool bProgramReads);

// The folders where cmd may read a relative path of its line: where it starts (empty: the add-in's
// current folder, which cmd then takes) and where the line's cd, chdir and pushd take it; bUnknown:
// the line takes it where the add-in cannot follow.
struct CmdFolders
{
    std::vector<CString> folders;
    bool bUnknown = false;
};

// The path rule for an argument of one of cmd's commands that act on files (sCommand), of a program
// cmd starts (bProgramReads), or a redirection's file (no command): each part of copy's "+" is a path
// of its own; a value may not make del's or erase's path an existing folder, all of whose files they
// would delete, in any of the folders cmd may read it in.
CString goRefusalOfCommandPath(const CString &sCommand, const std::vector<CmdLinePiece> &pieces,
                               const CmdFolders &folders, bool bProgramReads);

// A path as cmd reads it in a folder (empty: the add-in's current folder); empty where the two make
// no path.
CString goPathInFolder(const CString &sFolder, const CString &sPath);

// A path that names one file wherever cmd stands: with its drive or its server.
bool goIsFullPath(const CString &sPath);

// The text of pieces, one after the other.
CString goTextOf(const std::vector<CmdLinePiece> &pieces);

// The path rule for the arguments of a program run directly, as the same line through cmd gets it:
// each argument, as the program splits them, whose administrator's text holds a separator of a path.
CString goRefusalOfArgumentPaths(const std::vector<CmdLinePiece> &pieces);

// Expands a path that a command works on. A value may not take the path elsewhere
// (goRefusalOfPathValues), and neither a variable without a value ("N/A"), a card value that is the
// text "N/A", nor a value holding a line break or another control character may stand in it: the
// command fails with a warning box that names the value.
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
