/*
 * Stores, loads and runs one user-defined action. Serialize handles the fixed fields first, then
 * the commands, then the variables, and this order is the stream format. mbRun lets mbCheckBlocks
 * reject unpaired document blocks, resets the commands and then walks the list through
 * run.mCursor, which the commands can reach as well. The lists hold raw pointers that the action
 * owns and deletes with itself.
 */
#include "Action.h"

#include <comdef.h>
#include <limits.h>
#include <memory>

#include "ActionData.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "CmdShell.h"
#include "CmdUnlockFile.h"
#include "StreamFields.h"
#include "Variable.h"
#include "VuskText.h"

bool gbNextActionId(int &iCounter)
{
    // Tested before counting, as signed overflow is undefined: 2147483646 still becomes
    // 2147483647, and the next call returns false.
    if (iCounter == INT_MAX)
        return false;
    iCounter++;
    return true;
}

CString goNoActionIdLeftText()
{
    CString sText;
    sText.Format(goVuskText(210, L"Every action id up to %d has been given: no action can be added."), INT_MAX);
    return sText;
}

// Ten is the number of list nodes allocated at a time, not a limit on commands or variables.
Action::Action() : mCommands(10), mVariables(10)
{
}

Action::~Action()
{
    for (POSITION pos = mCommands.GetHeadPosition(); pos;)
        delete mCommands.GetNext(pos);
    for (POSITION pos = mVariables.GetHeadPosition(); pos;)
        delete mVariables.GetNext(pos);
}

void Action::Serialize(CArchive &ar, int iVersion)
{
    const bool bStoring = ar.IsStoring();
    gvSerializeFields(ar, miTriggerFlags, msMenuText, msName, msDescription, miId, msStatePath, msCheckOutPath);
    // Storing writes every field whatever iVersion says. When loading version 2, the two flags
    // below are read, but msAddPath and mbAddAfter are not in the stream and keep their present
    // values.
    if (bStoring || iVersion >= 3)
        gvSerializeField(ar, msAddPath);
    gvSerializeFields(ar, miStateId, miCheckOutKind);
    if (bStoring || iVersion >= 2)
        gvSerializeFields(ar, mbStateAfter, mbCheckOutAfter);
    if (bStoring || iVersion >= 3)
        gvSerializeField(ar, mbAddAfter);
    mvSerializeCommands(ar, iVersion);
    mvSerializeVariables(ar);
}

void Action::mvSerializeCommands(CArchive &ar, int iVersion)
{
    if (ar.IsStoring()) {
        ar << static_cast<int>(mCommands.GetCount());
        for (POSITION pos = mCommands.GetHeadPosition(); pos;)
            mCommands.GetNext(pos)->Serialize(ar);
        return;
    }
    int nCount = 0;
    ar >> nCount;
    for (int i = 0; i < nCount; i++) {
        int iType = 0;
        ar >> iType;
        // Held by the smart pointer until it is in the list, so an exception from here on frees
        // the half-read command.
        std::unique_ptr<Cmd> pCmd(goCreateCmd(iType, this));
        if (!pCmd)
            AfxThrowArchiveException(CArchiveException::badIndex);
        if (iType == e_CmdShell && iVersion <= 5)
            static_cast<CmdShell *>(pCmd.get())->mvSetFormatVersion(iVersion);
        // The version has to be set before Serialize starts reading the command's data.
        if (iType == e_CmdUnlockFile)
            static_cast<CmdUnlockFile *>(pCmd.get())->mvSetFormatVersion(iVersion);
        pCmd->Serialize(ar);
        mCommands.AddTail(pCmd.release());
    }
}

void Action::mvSerializeVariables(CArchive &ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int>(mVariables.GetCount());
        for (POSITION pos = mVariables.GetHeadPosition(); pos;)
            mVariables.GetNext(pos)->Serialize(ar);
        return;
    }
    int nCount = 0;
    ar >> nCount;
    for (int i = 0; i < nCount; i++) {
        auto pVariable = std::make_unique<Variable>();
        pVariable->Serialize(ar);
        mVariables.AddTail(pVariable.release());
    }
}

bool Action::mbCheckBlocks(ActionData &run)
{
    // Counting stops at the first end that has no start before it. End, start therefore gives 0
    // starts and 1 end and fails, although the totals would match.
    int nStarts = 0, nEnds = 0;
    for (POSITION pos = mCommands.GetHeadPosition(); pos;) {
        int iType = mCommands.GetNext(pos)->miGetType();
        if (iType == e_CmdAllDocuments)
            nStarts++;
        else if (iType == e_CmdEndAllDocuments && ++nEnds > nStarts)
            break;
    }
    if (nStarts == nEnds)
        return true;
    CString sMessage;
    sMessage.Format(goVuskText(157, L"Mismatch error.\n There are %d start blocks and %d end blocks in this action."),
                    nStarts, nEnds);
    MessageBoxW(run.mhParent, sMessage, gszVuskCaption, MB_OK | MB_ICONWARNING);
    return false;
}

bool Action::mbRun(ActionData &run)
{
    if (!mbCheckBlocks(run))
        return false;
    for (run.mCursor = mCommands.GetHeadPosition(); run.mCursor;)
        mCommands.GetNext(run.mCursor)->mvReset();
    run.mKeptCheckedOut.clear();
    run.mCursor = mCommands.GetHeadPosition();
    while (run.mCursor) {
        // GetNext moves the cursor on before the command runs, so a command finds the position
        // after its own there and can set another to jump; null ends the run.
        Cmd *pCmd = mCommands.GetNext(run.mCursor);
        // The result is dropped: after a failed command the run goes on with the next one.
        mbExecuteCommand(*pCmd, run);
    }
    return true;
}

bool Action::mbExecuteCommand(Cmd &cmd, ActionData &run)
{
    // A vault call that fails inside a command ends only that command, as any other failure.
    try {
        return cmd.mbExecute(run);
    } catch (const _com_error &) {
        return false;
    }
}
