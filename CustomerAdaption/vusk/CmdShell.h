// Hands a verb, a file and parameters to the shell and can wait for the started program; stored
// in the current format and read in the older ones.
#pragma once

#include "Cmd.h"
#include "CmdLineQuoting.h"

class ShellProgram;
class VarHandler;

class CmdShell : public Cmd
{
public:
    explicit CmdShell(Action *pOwner);

    void Serialize(CArchive &ar) override;
    bool mbEdit(CWnd *pParent) override;
    bool mbExecute(ActionData &run) override;

    // The SHELLEXECUTEINFOW mask of a verb: "explore" opens the file's folder; verbs the shell does
    // not know by name are invoked through the item's menu.
    static ULONG mlMaskOfVerb(const CString &sVerb, bool bHalt);
    // Who reads the parameters: cmd itself, a batch file (which cmd runs), the program, whose line
    // is quoted for cmd in the command-line mode, or a reader not known.
    static ArgumentRules mRulesOf(const ShellProgram &program, int iMode);

    // Streams before version 6 end after the halt flag.
    void mvSetFormatVersion(int iVersion) { miFormatVersion = iVersion; }

private:
    // Every value put into the parameters reaches the program as one literal argument: escaped for
    // cmd in the command-line mode and when the program is cmd or a batch file, else by the
    // program's own rules. Parameters whose values cannot reach it so, or whose line is longer than
    // cmd or Windows takes, give the reason in sRefusal.
    CString moExpandParameters(VarHandler &handler, const ShellProgram &program, const CString &sProgram,
                               ArgumentRules rules, CString &sRefusal) const;
    // Why the parameters cannot reach the program whole, or empty: a line longer than cmd reads,
    // for cmd and batch files, or than Windows starts.
    CString moRefusalOfLength(const ShellProgram &program, const CString &sProgram, ArgumentRules rules,
                              const CString &sParameters) const;

    // Why the program is not started whatever its parameters, or empty: a chain of shortcuts cut
    // short or leading back into itself, or an Internet shortcut.
    CString moRefusalOfProgram(const ShellProgram &program, const CString &sProgram) const;

    // Waits for the started process and closes its handle; false, told in a box, when it did not
    // end by itself (an exit code of error severity) or cmd found nothing to run for its line.
    bool mbAwait(const ActionData &run, HANDLE hProcess, ArgumentRules rules, const CString &sFile) const;

    CString msVerb;
    CString msFile;
    CString msParameters;
    int miHalt = 0;
    int miMode = 0;
    int miFormatVersion = 3302;
};
