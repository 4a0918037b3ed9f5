// One user-defined action: names, triggers with their conditions, the ordered commands and the
// variables. The editor reaches the condition fields, marks and lists directly.
#pragma once

#include <afx.h>
#include <afxtempl.h>

class ActionData;
class Cmd;
class Variable;

enum ActionTriggerFlags
{
    e_TriggerMenu = 1,
    e_TriggerStateChange = 2,
    e_TriggerCheckOut = 4,
    e_TriggerAdd = 8,
};

// The version of the action stream this add-in writes.
const int giActionStreamVersion = 3302;

// Counts an id counter on to the next action id. An id is never given twice, so the counter does
// not wrap: false, leaving it as it is, when it holds the highest id there is.
bool gbNextActionId(int &iCounter);
// What the administrator is told when no id is left.
CString goNoActionIdLeftText();

class Action
{
public:
    Action();
    virtual ~Action();
    Action(const Action &) = delete;
    Action &operator=(const Action &) = delete;

    int miGetTriggerFlags() const { return miTriggerFlags; }
    void mvSetTriggerFlags(int iFlags) { miTriggerFlags = iFlags; }
    int miGetId() const { return miId; }
    void mvSetId(int iId) { miId = iId; }
    CString moGetName() const { return msName; }
    void mvSetName(const CString &s) { msName = s; }
    CString moGetDescription() const { return msDescription; }
    void mvSetDescription(const CString &s) { msDescription = s; }
    CString moGetMenuText() const { return msMenuText; }
    void mvSetMenuText(const CString &s) { msMenuText = s; }
    bool mbIsRemoved() const { return miRemoved != 0; }
    void mvSetRemoved(int iRemoved) { miRemoved = iRemoved; }

    // Reads or writes one action record in the given format version. An unknown command type
    // raises the archive's bad-index exception; the commands read before it stay in the list.
    void Serialize(CArchive &ar, int iVersion);

    // Checks the document blocks, resets every command and walks the list; false when the
    // block check fails.
    bool mbRun(ActionData &run);
    bool mbCheckBlocks(ActionData &run);

    CList<Cmd *, Cmd *> mCommands;
    CList<Variable *, Variable *> mVariables;
    CString msStatePath;
    CString msCheckOutPath;
    CString msAddPath;
    int miStateId = 0;
    int miCheckOutKind = 0;
    bool mbRefreshNeeded = false;
    bool mbModified = false;
    bool mbStateAfter = true;
    bool mbCheckOutAfter = true;
    bool mbAddAfter = true;
    bool mbCancel = false;

private:
    void mvSerializeCommands(CArchive &ar, int iVersion);
    void mvSerializeVariables(CArchive &ar);
    static bool mbExecuteCommand(Cmd &cmd, ActionData &run);

    CString msName;
    CString msMenuText;
    CString msDescription;
    int miTriggerFlags = 0;
    int miRemoved = 0;
    int miId = 0;
};
