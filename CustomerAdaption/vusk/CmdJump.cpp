/*
 * Moves the run to a label when a condition holds. Both operands are expanded, upper-cased if case
 * is ignored, and tested; a condition that does not hold leaves the cursor alone and the command
 * succeeds. Otherwise the action's commands are searched for the label, and the command fails if
 * there is none.
 */
#include "CmdJump.h"

#include <stdlib.h>

#include "Action.h"
#include "ActionData.h"
#include "BlockScan.h"
#include "StreamFields.h"
#include "VarHandler.h"
#include "VuskText.h"
#include "editor/JumpDlg.h"

using ATL::CComBSTR;
using ATL::CComPtr;

CmdJump::CmdJump(Action *pOwner) : Cmd(pOwner, e_CmdJump, 33, L"Jump", 34, L"Conditional jump")
{
}

void CmdJump::Serialize(CArchive &ar)
{
    Cmd::Serialize(ar);
    gvSerializeFields(ar, miCondition, msLabel, msLeft, msRight, mbNoCase);
}

bool CmdJump::mbConditionHolds(ActionData &run, CString sLeft, CString sRight) const
{
    switch (miCondition) {
    case e_Always: return true;
    // Equality compares text while the orderings compare numbers: "1.0" and "1" are not equal
    // here, yet >= holds for them. Text that does not start with a number counts as 0.
    case e_Equal: return sLeft == sRight;
    case e_Greater: return _wtof(sLeft) > _wtof(sRight);
    case e_GreaterOrEqual: return _wtof(sLeft) >= _wtof(sRight);
    case e_NotEqual: return sLeft != sRight;
    case e_ExistsAsFile: {
        WIN32_FIND_DATAW found;
        // A folder of that name matches too, and so do wildcards in the last part of the path.
        HANDLE hFind = FindFirstFileW(sLeft, &found);
        if (hFind == INVALID_HANDLE_VALUE)
            return false;
        FindClose(hFind);
        return true;
    }
    // Either a file or a folder at the path will do; the folder lookup runs only when no file is
    // found.
    case e_ExistsInVault: {
        if (!run.mpVault)
            return false;
        CComBSTR bsPath(sLeft);
        CComPtr<IZemFolder> pFolder;
        CComPtr<IZemFile> pFile;
        if (run.mpVault->LookUpFileByPath(bsPath, &pFolder, &pFile) == S_OK)
            return true;
        CComPtr<IZemFolder> pPathFolder;
        return run.mpVault->LookUpFolderByPath(bsPath, &pPathFolder) == S_OK;
    }
    default: return false;
    }
}

bool CmdJump::mbExecute(ActionData &run)
{
    VarHandler handler(run);
    CString sLeft = handler.moExpandVariables(msLeft, false);
    CString sRight = handler.moExpandVariables(msRight, false);
    if (mbNoCase) {
        sLeft.MakeUpper();
        sRight.MakeUpper();
    }
    if (!mbConditionHolds(run, sLeft, sRight))
        return true;

    // Forward from the command after this one, wrapping round; a jump that is the last command
    // finds no label.
    const CmdList &cmds = mpGetOwner()->mCommands;
    // The cursor already stands on the command after this one. The count limits the search to one
    // full round, so a missing label cannot loop forever.
    POSITION pos = run.mCursor;
    for (INT_PTR i = 0; pos && i < cmds.GetCount(); i++) {
        Cmd *pCmd = cmds.GetNext(pos);
        // The label's name is compared exactly, case included, whatever mbNoCase says.
        if (pCmd->miGetType() == e_CmdLabel && pCmd->moGetText() == msLabel) {
            // GetNext has already moved on, so the run resumes after the label; for a label at the
            // end of the list the cursor becomes null.
            run.mCursor = pos;
            return true;
        }
        if (!pos)
            pos = cmds.GetHeadPosition();
    }
    return false;
}

bool CmdJump::mbEdit(CWnd *pParent)
{
    CJumpDlg dlg(msLeft, msRight, msLabel, miCondition, mbNoCase, mpGetOwner(), mpGetVault(), pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    msLeft = dlg.msLeft;
    msRight = dlg.msRight;
    msLabel = dlg.msLabel;
    miCondition = dlg.miCondition;
    mbNoCase = dlg.mbNoCase;
    msText = moBuildText();
    return true;
}

CString CmdJump::moBuildText() const
{
    CString sText = goVuskText(35, L"IF ");
    if (miCondition == e_Always)
        return sText + goVuskText(36, L" ALWAYS ") + goVuskText(37, L" THEN GOTO ") + msLabel;
    // In the order of the enum from e_Equal to e_NotEqual, as the condition minus e_Equal is the
    // index: e_GreaterOrEqual, 3, picks entry 2.
    static const wchar_t *const operators[] = {L" = ", L" > ", L" >= ", L" != "};
    sText += msLeft;
    if (miCondition >= e_Equal && miCondition <= e_NotEqual)
        sText += operators[miCondition - e_Equal];
    else if (miCondition == e_ExistsAsFile)
        sText += goVuskText(93, L" EXISTS AS FILE ");
    else if (miCondition == e_ExistsInVault)
        sText += goVuskText(112, L" EXISTS IN VAULT ");
    sText += msRight;
    if (mbNoCase)
        sText += goVuskText(111, L" NO_CASE");
    return sText + goVuskText(37, L" THEN GOTO ") + msLabel;
}
