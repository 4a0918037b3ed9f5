// Hands a verb, a file and parameters to the shell and can wait for the started program; stored
// in the current format and read in the older ones.
#pragma once

#include "Cmd.h"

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
    // Every value put into the parameters reaches the program as one literal argument: escaped for
    // cmd in the command-line mode and when the program is cmd, else by the program's own rules.
    CString moExpandParameters(VarHandler &handler, const CString &sProgram) const;
    // Whether the program is cmd, which reads the line by its own rules.
    static bool mbIsCmd(const CString &sProgram);

    // Streams before version 6 end after the halt flag.
    void mvSetFormatVersion(int iVersion) { miFormatVersion = iVersion; }

private:
    CString msVerb;
    CString msFile;
    CString msParameters;
    int miHalt = 0;
    int miMode = 0;
    int miFormatVersion = 3302;
};
