#include "CmdShell.h"

#include <algorithm>
#include <map>
#include <shellapi.h>
#include <shlwapi.h>

#include "ActionData.h"
#include "CmdSupport.h"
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

ArgumentRules CmdShell::mRulesOf(const CString &sProgram, int iMode)
{
    CString sName = sProgram.Mid(std::max(sProgram.ReverseFind(L'\\'), sProgram.ReverseFind(L'/')) + 1);
    sName.Trim(L" \t\"");
    if (sName.CompareNoCase(L"cmd") == 0 || sName.CompareNoCase(L"cmd.exe") == 0)
        return ArgumentRules::e_CmdItself;
    // The shell hands a batch file to cmd with its parameters.
    CString sExtension = sName.Right(4);
    if (sExtension.CompareNoCase(L".bat") == 0 || sExtension.CompareNoCase(L".cmd") == 0)
        return ArgumentRules::e_BatchFile;
    return iMode == 1 ? ArgumentRules::e_Cmd : ArgumentRules::e_Program;
}

CString CmdShell::moExpandParameters(VarHandler &handler, const CString &sProgram, CString &sRefusal) const
{
    // In the shell command's own mode the administrator's static strings stay his text.
    return handler.moExpandCommandLine(msParameters, mRulesOf(sProgram, miMode), miMode == 1, sRefusal);
}

bool CmdShell::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sVerb = handler.moExpandVariables(msVerb, false);
    // The program or document is a path like any other: a value may not lead it elsewhere.
    CString sFile;
    if (!gbExpandPath(handler, run, msFile, sFile))
        return false;
    CString sRefusal;
    CString sParameters = moExpandParameters(handler, sFile, sRefusal);
    if (!sRefusal.IsEmpty()) {
        gvShowCmdWarning(run, sRefusal);
        return false;
    }
    sVerb.Trim();
    if (sVerb.IsEmpty())
        sVerb = L"open";

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = sVerb;
    info.lpParameters = sParameters;
    info.nShow = SW_SHOWNORMAL;
    info.fMask = mlMaskOfVerb(sVerb, miHalt != 0);
    wchar_t szFolder[MAX_PATH] = L"";
    if (sVerb.CompareNoCase(L"explore") == 0) {
        // A cut path would open another folder.
        if (sFile.GetLength() >= MAX_PATH)
            return false;
        lstrcpynW(szFolder, sFile, MAX_PATH);
        PathRemoveFileSpecW(szFolder);
        info.lpFile = info.lpDirectory = szFolder;
        info.lpClass = L"Folder";
    } else
        info.lpFile = sFile;
    if (!ShellExecuteExW(&info))
        return false;
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    return true;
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
