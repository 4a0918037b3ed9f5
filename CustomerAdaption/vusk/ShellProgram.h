// What the shell finally runs for the program a shell command names, and what kind of program
// reads the line: cmd itself, a batch file (which the shell hands to cmd) or another program.
#pragma once

#include <afx.h>

class ShellProgram
{
public:
    // Follows the name as the shell does: the name without the blanks and quotes around it, as it
    // stands or with a program extension, in the folder it names or on the search path, else
    // through the App Paths keys; a shortcut to its target, whose own arguments come before the
    // parameters; a file that is no program to the command of its type's verb.
    ShellProgram(const CString &sName, const CString &sVerb);

    // The most shortcuts followed from one to the next.
    static const int giMostShortcuts = 8;

    // Whether the name leads to a program whose reading of the line is known.
    bool mbFound() const { return !msPath.IsEmpty(); }
    // The program's full path, empty when there is none.
    const CString &moGetPath() const { return msPath; }
    // The file to hand the shell in place of the name, so that it starts what was read: the file the
    // name leads to by its full path, a shortcut's target (the shell gives back no process for a
    // shortcut, and would read the line anew) or the program an App Paths key names; empty when the
    // name leads to no file.
    const CString &moGetStartedFile() const { return msStartedFile; }
    // A chain of shortcuts longer than followed, or one that leads back into itself.
    bool mbIsChainCut() const { return mbChainCut; }
    // An Internet shortcut, whose address the shell hands to whatever program takes it.
    bool mbIsInternetShortcut() const { return mbInternetShortcut; }
    // The shortcut's own arguments, which come before the parameters, and its working folder.
    const CString &moGetLeadingArguments() const { return msLeadingArguments; }
    const CString &moGetWorkingFolder() const { return msWorkingFolder; }
    // The system's cmd (its own or its 32-bit one), by any path that reaches it (a link, another
    // drive letter, a short name), or a copy of it.
    bool mbIsCmd() const;
    // A file that the shell hands to cmd: one whose extension is .bat or .cmd.
    bool mbIsBatchFile() const { return mbIsBatchPath(msPath); }
    static bool mbIsBatchPath(const CString &sPath);
    // A file that cmd starts itself, neither through the shell nor a file type: a program or a
    // batch file.
    static bool mbIsProgramPath(const CString &sPath);

    // The file a name leads to where the shell looks for a program: as it stands or with a program
    // extension, in the folder it names or on the search path, with the trailing dots and blanks
    // Windows drops; empty when none.
    static CString goFindFile(const CString &sName);
    // The file cmd started in the folder runs for a name: folder by folder, that folder (the current
    // one when none is given) first, then the search path, each with the extensions of PATHEXT in
    // their order.
    static CString goFindFileOfCmd(const CString &sName, const CString &sFolder);

private:
    void mvFollow(const CString &sFile, const CString &sVerb, int iShortcuts);
    void mvFollowShortcut(const CString &sFile, const CString &sVerb, int iShortcuts);
    void mvFollowAssociation(const CString &sFile, const CString &sVerb);

    CString msPath;
    CString msStartedFile;
    CString msLeadingArguments;
    CString msWorkingFolder;
    bool mbChainCut = false;
    bool mbInternetShortcut = false;
};
