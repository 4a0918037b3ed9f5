#include "DemoActions.h"

#include <memory>

#include "Action.h"
#include "ActionStore.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "CmdJump.h"
#include "HexStringFile.h"
#include "StreamFields.h"

namespace
{
// Commands are made as a load makes them: from their stream fields after the type id.
template <class... Fields> void gvAppend(Action &action, CmdTypeId type, CString sText, Fields... fields)
{
    HexStringFile file;
    {
        CArchive store(&file, CArchive::store);
        gvSerializeFields(store, sText, fields...);
    }
    file.Seek(0, CFile::begin);
    CArchive load(&file, CArchive::load);
    std::unique_ptr<Cmd> cmd(goCreateCmd(type, &action));
    cmd->Serialize(load);
    action.mCommands.AddTail(cmd.release());
}

void gvListDocuments(Action &action)
{
    const CString sNext = L"Next document";
    gvAppend(action, e_CmdAllDocuments, L"For every selected document");
    gvAppend(action, e_CmdJump, L"Go on with the next document", int(CmdJump::e_Always), sNext, CString(), CString(), true);
    gvAppend(action, e_CmdLabel, sNext);
    gvAppend(action, e_CmdEndAllDocuments, L"End of the documents");
}

void gvCheckConfigurations(Action &action)
{
    gvAppend(action, e_CmdAllDocuments, L"For every selected document");
    gvAppend(action, e_CmdAllConfigs, L"For every configuration of the document");
    gvAppend(action, e_CmdEndAllConfigs, L"End of the configurations");
    gvAppend(action, e_CmdEndAllDocuments, L"End of the documents");
}

// The cancel command's text is its setting: "TRUE" asks the vault to cancel.
void gvCancelCommand(Action &action)
{
    gvAppend(action, e_CmdCancel, L"TRUE");
}

struct DemoAction
{
    const wchar_t *pszName;
    const wchar_t *pszMenuText;
    const wchar_t *pszDescription;
    void (*pfnCommands)(Action &);
};

const DemoAction gDemoActions[] = {
    {L"Demo: list documents", L"List the selected documents", L"Walks the selected documents.", gvListDocuments},
    {L"Demo: check configurations", L"Check every configuration", L"Walks every configuration of the selected documents.",
     gvCheckConfigurations},
    {L"Demo: cancel", L"Cancel the command", L"Tells the vault to cancel the command.", gvCancelCommand},
};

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
} // namespace

bool gbStoreDemoActions(IZemVault5 *pVault)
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
        pAction->mvSetTriggerFlags(e_TriggerMenu);
        demo.pfnCommands(*pAction);
        pAction->mbModified = true;
    }
    return store.mbSaveActions(pVault);
}
