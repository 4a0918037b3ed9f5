#include "CmdShell.h"

#include <map>
#include <memory>
#include <shellapi.h>
#include <shlwapi.h>

#include "ActionData.h"
#include "CmdSupport.h"
#include "ShellProgram.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/ShellDlg.h"

CmdShell::CmdShell(Action *pOwner)
    : Cmd(pOwner, e_CmdShell, 65, L"Shell Execute", 66, L"Execute with shell")
{
}

void CmdShell::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, msVerb, msFile, msParameters, miHalt);
    if (ar.IsStoring() || miFormatVersion >= 6)
        gvSerializeField(ar, miMode);
}

namespace
{
struct NoCaseLess
{
    bool operator()(const CString &a, const CString &b) const { return lstrcmpiW(a, b) < 0; }
};

// Extra mask bits of the verbs the shell knows by name.
std::map<CString, ULONG, NoCaseLess> gShellVerbMasks;

void gvFillShellVerbMasks()
{
    gShellVerbMasks[L"Open"] = 0;
    gShellVerbMasks[L"Edit"] = 0;
    gShellVerbMasks[L"Print"] = 0;
}
} // namespace

ULONG CmdShell::mlMaskOfVerb(const CString &sVerb, bool bHalt)
{
    if (gShellVerbMasks.empty())
        gvFillShellVerbMasks();
    if (sVerb.CompareNoCase(L"explore") == 0)
        return SEE_MASK_CLASSNAME;
    auto it = gShellVerbMasks.find(sVerb);
    ULONG lMask = it != gShellVerbMasks.end() ? it->second : SEE_MASK_CLASSNAME | SEE_MASK_INVOKEIDLIST;
    return bHalt ? lMask | SEE_MASK_NOCLOSEPROCESS : lMask;
}

ArgumentRules CmdShell::mRulesOf(const ShellProgram &program, int iMode)
{
    // Known by the file the shell starts, not by the text of its name. A line whose reader is not
    // known takes no value.
    if (!program.mbFound())
        return ArgumentRules::e_Unknown;
    if (program.mbIsCmd())
        return ArgumentRules::e_CmdItself;
    // The shell hands a batch file to cmd with its parameters.
    if (program.mbIsBatchFile())
        return ArgumentRules::e_BatchFile;
    return iMode == 1 ? ArgumentRules::e_Cmd : ArgumentRules::e_Program;
}

namespace
{
// cmd reads a line of at most 8191 characters and runs nothing of a longer one; Windows starts a
// command line of at most 32767 characters with its terminating zero.
const int giCmdLineLimit = 8191;
const int giCommandLineLimit = 32766;
// cmd's exit code for a line whose program or command it did not find.
const DWORD giCmdFoundNoCommand = 9009;
// The least exit code with the high bit set: Windows gives such a code, of warning or error
// severity, to a process that did not end by itself (0x80000003 for a breakpoint no debugger took,
// 0xC0000005 for a crash, 0xC000013A for Ctrl+C).
const DWORD giEndedAbnormally = 0x80000000;
} // namespace

CString CmdShell::moRefusalOfLength(const ShellProgram &program, const CString &sProgram, ArgumentRules rules,
                                    const CString &sParameters) const
{
    // The shell starts "program" parameters; cmd reads its own parameters, or that line for a batch. A
    // program given cmd's rules hands cmd its parameters, and whatever it adds to them.
    int iLine = (program.mbFound() ? program.moGetPath() : sProgram).GetLength() + 3 + sParameters.GetLength();
    bool bParametersToCmd = rules == ArgumentRules::e_CmdItself || rules == ArgumentRules::e_Cmd;
    int iCmdLine = bParametersToCmd ? sParameters.GetLength() : iLine;
    CString sRefusal;
    if ((bParametersToCmd || rules == ArgumentRules::e_BatchFile) && iCmdLine > giCmdLineLimit)
        sRefusal.Format(goVuskText(230, L"Error, the parameters '%s' give cmd a line of %d characters, more than the "
                                        L"%d it reads: nothing was run."),
                        static_cast<const wchar_t *>(msParameters), iCmdLine, giCmdLineLimit);
    else if (iLine > giCommandLineLimit)
        sRefusal.Format(goVuskText(231, L"Error, the parameters '%s' give a command line of %d characters, more than "
                                        L"the %d Windows starts: nothing was run."),
                        static_cast<const wchar_t *>(msParameters), iLine, giCommandLineLimit);
    return sRefusal;
}

CString CmdShell::moExpandParameters(VarHandler &handler, const ShellProgram &program, const CString &sProgram,
                                     ArgumentRules rules, CString &sRefusal) const
{
    // In the shell command's own mode the administrator's static strings stay his text.
    CString sParameters =
        handler.moExpandCommandLine(program.moGetLeadingArguments(), msParameters, rules, miMode == 1, sRefusal,
                                    program.moGetWorkingFolder());
    if (!sRefusal.IsEmpty() && program.moGetStartedFile().IsEmpty())
        sRefusal.Format(goVuskText(232, L"Error, the program '%s' leads to no file, so that cmd could be what reads the "
                                        L"values in its parameters '%s': nothing was run."),
                        static_cast<const wchar_t *>(sProgram), static_cast<const wchar_t *>(msParameters));
    if (sRefusal.IsEmpty())
        sRefusal = moRefusalOfLength(program, sProgram, rules, sParameters);
    return sRefusal.IsEmpty() ? sParameters : CString();
}

bool CmdShell::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sVerb = handler.moExpandVariables(msVerb, false);
    sVerb.Trim();
    if (sVerb.IsEmpty())
        sVerb = L"open";
    // The program or document is a path like any other: a value may not lead it elsewhere.
    CString sFile;
    if (!gbExpandPath(handler, run, msFile, sFile))
        return false;
    ShellProgram program(sFile, sVerb);
    ArgumentRules rules = mRulesOf(program, miMode);
    bool bExplore = sVerb.CompareNoCase(L"explore") == 0;
    CString sRefusal = bExplore ? CString() : moRefusalOfProgram(program, sFile);
    CString sParameters = sRefusal.IsEmpty() ? moExpandParameters(handler, program, sFile, rules, sRefusal) : CString();
    if (!sRefusal.IsEmpty()) {
        gvShowCmdWarning(run, sRefusal);
        return false;
    }

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = sVerb;
    info.lpParameters = sParameters;
    info.nShow = SW_SHOWNORMAL;
    info.fMask = mlMaskOfVerb(sVerb, miHalt != 0);
    wchar_t szFolder[MAX_PATH] = L"";
    if (bExplore) {
        // A cut path would open another folder.
        if (sFile.GetLength() >= MAX_PATH) {
            CString sText;
            sText.Format(goVuskText(233, L"Error, the path '%s' is longer than the %d characters whose folder the shell "
                                         L"opens: nothing was run."),
                         static_cast<const wchar_t *>(sFile), MAX_PATH - 1);
            gvShowCmdWarning(run, sText);
            return false;
        }
        lstrcpynW(szFolder, sFile, MAX_PATH);
        PathRemoveFileSpecW(szFolder);
        info.lpFile = info.lpDirectory = szFolder;
        info.lpClass = L"Folder";
    } else if (!program.moGetStartedFile().IsEmpty()) {
        // The name as written may read otherwise to what the shell starts (cmd takes the slashes
        // of its own path for switches).
        info.lpFile = program.moGetStartedFile();
        if (!program.moGetWorkingFolder().IsEmpty())
            info.lpDirectory = program.moGetWorkingFolder();
    } else
        info.lpFile = sFile;
    // A start the shell refuses it tells the user itself.
    if (!ShellExecuteExW(&info))
        return false;
    return !info.hProcess || mbAwait(run, info.hProcess, rules, sFile);
}

CString CmdShell::moRefusalOfProgram(const ShellProgram &program, const CString &sProgram) const
{
    CString sText;
    if (program.mbIsChainCut())
        sText.Format(goVuskText(236, L"Error, the program '%s' is a shortcut that leads through more than %d shortcuts, "
                                     L"or back to one of them: nothing was run."),
                     static_cast<const wchar_t *>(sProgram), ShellProgram::giMostShortcuts);
    else if (program.mbIsInternetShortcut())
        sText.Format(goVuskText(237, L"Error, the program '%s' is an Internet shortcut, whose address the shell hands "
                                     L"to a program that the command neither knows nor can wait for: nothing was run."),
                     static_cast<const wchar_t *>(sProgram));
    return sText;
}

bool CmdShell::mbAwait(const ActionData &run, HANDLE hProcess, ArgumentRules rules, const CString &sFile) const
{
    std::unique_ptr<void, decltype(&CloseHandle)> process(hProcess, &CloseHandle);
    // The wait ends when the process ends, by itself or ended from outside.
    WaitForSingleObject(hProcess, INFINITE);
    DWORD dwExit = 0;
    CString sText;
    // How the program ended is not known: no success.
    if (!GetExitCodeProcess(hProcess, &dwExit)) {
        sText.Format(goVuskText(266, L"Error, the exit code of '%s' with the parameters '%s' could not be read, so "
                                     L"that how it ended is not known: %s"),
                     static_cast<const wchar_t *>(sFile), static_cast<const wchar_t *>(msParameters),
                     static_cast<const wchar_t *>(goSystemErrorText(GetLastError())));
        gvShowCmdWarning(run, sText);
        return false;
    }
    if (dwExit >= giEndedAbnormally)
        sText.Format(goVuskText(259, L"Error, '%s' with the parameters '%s' ended with the exit code 0x%08lX, which "
                                     L"Windows gives a program that did not end by itself (a crash, Ctrl+C, its "
                                     L"console closed, or ended from outside)."),
                     static_cast<const wchar_t *>(sFile), static_cast<const wchar_t *>(msParameters), dwExit);
    // cmd that found no program for its line says so only in its console, which closes with it. A
    // program given cmd's rules hands its line to cmd, and is read as ending with cmd's code.
    bool bCmdReads = rules == ArgumentRules::e_CmdItself || rules == ArgumentRules::e_BatchFile ||
                     rules == ArgumentRules::e_Cmd;
    if (bCmdReads && dwExit == giCmdFoundNoCommand)
        sText.Format(goVuskText(234, L"Error, cmd ended with exit code %lu for the line of '%s' with the parameters "
                                     L"'%s': the code cmd gives when it finds no program or command for its line."),
                     giCmdFoundNoCommand, static_cast<const wchar_t *>(sFile),
                     static_cast<const wchar_t *>(msParameters));
    if (sText.IsEmpty())
        return true;
    gvShowCmdWarning(run, sText);
    return false;
}

bool CmdShell::mbEdit(CWnd *pParent)
{
    CShellDlg dlg(msVerb, msFile, msParameters, miHalt, miMode, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msVerb = dlg.msVerb;
    msFile = dlg.msFile;
    msParameters = dlg.msParameters;
    miHalt = dlg.miHalt;
    miMode = dlg.miMode;
    msText = msVerb + L" " + msFile + L" " + msParameters;
    return true;
}
