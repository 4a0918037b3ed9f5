// The file the shell starts for the program a shell command names, and what kind of file it is:
// cmd itself, a batch file (which the shell hands to cmd) or another program or document.
#pragma once

#include <afx.h>

class ShellProgram
{
public:
    // Finds the file as the shell does: the name without the blanks and quotes around it, as it
    // stands or with a program extension, in the folder it names or on the search path. Windows
    // drops the trailing dots and blanks of the name, so "cmd.exe." is cmd.
    explicit ShellProgram(const CString &sName);

    // Whether the name leads to a file.
    bool mbFound() const { return !msPath.IsEmpty(); }
    // The file's full path, empty when there is none.
    const CString &moGetPath() const { return msPath; }
    // The system's cmd, by any path that reaches it (a link, another drive letter, a short
    // name), or a copy of it.
    bool mbIsCmd() const;
    // A file that the shell hands to cmd: one whose extension is .bat or .cmd.
    bool mbIsBatchFile() const;

private:
    CString msPath;
};
