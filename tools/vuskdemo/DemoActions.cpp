#include "DemoActions.h"

#include <memory>

#include "Action.h"
#include "ActionStore.h"
#include "Cmd.h"
#include "CmdBuilder.h"
#include "CmdJump.h"
#include "CmdRegistry.h"
#include "CmdSetCardVar.h"
#include "StreamFields.h"

namespace
{
void gvListDocuments(Action &action)
{
    CString sNext = L"Next document";
    gvAppendCmd(action, e_CmdAllDocuments, L"For every selected document");
    gvAppendCmd(action, e_CmdJump, L"Go on with the next document", int(CmdJump::e_Always), sNext, CString(), CString(), true);
    gvAppendCmd(action, e_CmdLabel, sNext);
    gvAppendCmd(action, e_CmdEndAllDocuments, L"End of the documents");
}

void gvCheckConfigurations(Action &action)
{
    gvAppendCmd(action, e_CmdAllDocuments, L"For every selected document");
    gvAppendCmd(action, e_CmdAllConfigs, L"For every configuration of the document");
    gvAppendCmd(action, e_CmdEndAllConfigs, L"End of the configurations");
    gvAppendCmd(action, e_CmdEndAllDocuments, L"End of the documents");
}

// The cancel command's text is its setting: "TRUE" asks the vault to cancel.
void gvCancelCommand(Action &action)
{
    gvAppendCmd(action, e_CmdCancel, L"TRUE");
}

// Copies the selected files to an export folder beside the vault, each under a new serial number,
// marks them approved on their cards and tells the engineering group.
void gvExportDrawings(Action &action)
{
    CString sExport = L"%RootFolderPath%-export";
    gvAppendCmd(action, e_CmdCreateFolder, sExport, sExport);
    gvAppendCmd(action, e_CmdAllDocuments, L"For every selected document");
    gvAppendCmd(action, e_CmdCopyFile, L"Copy it to the export folder", CString(L"%PathToSelectedFile%"),
             sExport + L"\\%SerialNumber(Drawing)% %NameOfSelectedFile%");
    OwnedStringList noConfigurations;
    gvAppendCmd(action, e_CmdSetCardVar, L"Approved = Yes", int(e_CardTargetSelectedFile), CString(), CString(),
             CString(L"true"), CString(L"Approved"), 4, noConfigurations);
    gvAppendCmd(action, e_CmdEndAllDocuments, L"End of the documents");
    OwnedStringList users, groups;
    groups.mvAppend(L"Engineering");
    gvAppendCmd(action, e_CmdSendMsg, L"Tell engineering", CString(L"Drawings exported"),
             CString(L"The selected drawings were copied to the export folder."), users, groups);
}

// After a file reaches the state "Approved": its name goes into the registry and a message box.
void gvOnApproval(Action &action)
{
    gvAppendCmd(action, e_CmdRegistry, L"Remember the last approved file",
             CString(L"HKEY_CURRENT_USER\\Software\\Kadrix\\Applications\\Malvetta Enterprise\\DispatchDemo\\LastApproved"),
             CString(L"%NameOfSelectedFile%"), int(e_RegistryString));
    gvAppendCmd(action, e_CmdOkMsgBox, L"Say so", CString(L"%NameOfSelectedFile% is approved (%SelectedFileCurrentWorkflowState%)."));
}

struct DemoAction
{
    const wchar_t *pszName;
    const wchar_t *pszMenuText;
    const wchar_t *pszDescription;
    void (*pfnCommands)(Action &);
    int iTriggers = e_TriggerMenu;
    const wchar_t *pszState = nullptr; // the state of a state-change trigger
};

const DemoAction gDemoActions[] = {
    {L"Demo: list documents", L"List the selected documents", L"Walks the selected documents.", gvListDocuments},
    {L"Demo: check configurations", L"Check every configuration", L"Walks every configuration of the selected documents.",
     gvCheckConfigurations},
    {L"Demo: cancel", L"Cancel the command", L"Tells the vault to cancel the command.", gvCancelCommand},
    {L"Demo: export", L"Export the selected drawings",
     L"Copies the selected files to an export folder with serial numbers, marks them approved and tells engineering.",
     gvExportDrawings},
    {L"Demo: on approval", L"", L"Runs after a file reaches the state Approved.", gvOnApproval, e_TriggerStateChange,
     L"Approved"},
};

// The id of a state of the workflow "Release"; 0 when the vault has none.
long glReleaseStateId(IZemVault5 *pVault, const wchar_t *pszState)
{
    ATL::CComQIPtr<IZemWorkflowManager> pWorkflows(pVault);
    ATL::CComPtr<IZemWorkflow> pWorkflow;
    ATL::CComPtr<IZemState> pState;
    long lId = 0;
    if (pWorkflows && SUCCEEDED(pWorkflows->FindWorkflow(ATL::CComVariant(L"Release"), &pWorkflow)) && pWorkflow &&
        SUCCEEDED(pWorkflow->FindState(ATL::CComVariant(pszState), &pState)) && pState)
        pState->StateId(&lId);
    return lId;
}

Action *gpFindAction(ActionList &actions, const wchar_t *pszName)
{
    for (POSITION pos = actions.GetHeadPosition(); pos;) {
        Action *pAction = actions.GetNext(pos);
        if (!pAction->mbIsRemoved() && pAction->moGetName() == pszName)
            return pAction;
    }
    return nullptr;
}

void gvDeleteCommands(Action &action)
{
    for (POSITION pos = action.mCommands.GetHeadPosition(); pos;)
        delete action.mCommands.GetNext(pos);
    action.mCommands.RemoveAll();
}

bool gbStoreDemoActionsInTurn(IZemVault5 *pVault)
{
    ActionStore store;
    // A vault without stored actions loads nothing and is still safe to save into; the save
    // refuses a list whose load failed.
    store.mbLoadActions(pVault);
    for (const DemoAction &demo : gDemoActions) {
        Action *pAction = gpFindAction(store.mActions, demo.pszName);
        if (pAction) {
            gvDeleteCommands(*pAction);
        } else {
            pAction = new Action;
            pAction->mvSetId(++store.miHighestId);
            pAction->mvSetName(demo.pszName);
            store.mActions.AddTail(pAction);
        }
        pAction->mvSetMenuText(demo.pszMenuText);
        pAction->mvSetDescription(demo.pszDescription);
        pAction->mvSetTriggerFlags(demo.iTriggers);
        if (demo.pszState)
            pAction->miStateId = glReleaseStateId(pVault, demo.pszState);
        demo.pfnCommands(*pAction);
        pAction->mbModified = true;
    }
    return store.mbSaveActions(pVault);
}
} // namespace

bool gbStoreDemoActions(IZemVault5 *pVault)
{
    // The store's lock covers one load or one save, not the edit between them: demo stores that
    // ran at once would each add the actions the others add, as two administrators would, and the
    // merge would keep both. Demo runs on this machine take turns over the whole load, edit and save.
    HANDLE hTurn = CreateMutexW(nullptr, FALSE, L"Local\\VuskDemoStore");
    if (hTurn)
        WaitForSingleObject(hTurn, INFINITE);
    bool bStored = gbStoreDemoActionsInTurn(pVault);
    if (hTurn) {
        ReleaseMutex(hTurn);
        CloseHandle(hTurn);
    }
    return bStored;
}
