// The trigger conditions as the action dialog's Conditions buttons open them.
#include "EditorFixture.h"
#include "editor.h"
#include "editor/EditActionDlg.h"

// Drives the three conditions dialogs from the action dialog and compares what they leave in the
// Action. EditConditions queues a script for the action dialog, and that script queues the
// caller's script just before clicking the conditions button, so the nested dialog finds its
// answer waiting. The action dialog is then cancelled, so any change found in the action was
// written by the conditions dialog itself. Where several conditions matter, they are read back as
// one string, which also shows an unwanted change to another trigger's fields.
class ConditionDlgTest : public EditorTest
{
protected:
    // Opens the action dialog on the action, checks the trigger and runs the conditions dialog of
    // its button; the action dialog is then cancelled (the conditions stay written).
    void EditConditions(Action &action, int trigger, int button, UiDriver::Script script)
    {
        // Capturing by reference is enough here: DoModal returns only after the scripts have run,
        // while the arguments are still alive.
        ui.OnDialog([&](DialogScript &d) {
            // The conditions button is enabled only while its trigger is checked, so this has to
            // come before the click.
            d.Check(trigger);
            ui.OnDialog(script);
            d.Click(button);
            d.Click(IDCANCEL);
        });
        CEditActionDlg dlg(&action, Vault(), nullptr);
        dlg.DoModal();
    }

    // Ids are appended in creation order and the vector is not cleared, so several calls can share
    // it: two states of one workflow followed by one of another put the last at ids[2].
    long Workflow(const wchar_t *name, std::initializer_list<const wchar_t *> states, std::vector<long> &ids)
    {
        long workflow = 0, state = 0;
        EXPECT_EQ(S_OK, mAdmin->CreateWorkflow(CComBSTR(name), &workflow));
        for (const wchar_t *s : states) {
            EXPECT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(s), &state));
            ids.push_back(state);
        }
        return workflow;
    }
};

namespace
{
std::wstring conditions(const Action &a)
{
    // Three groups in a fixed order: state path, id and after flag; check-out path, kind and after
    // flag; add path and after flag. A new Action gives "|0|1||0|1||1": empty paths, zero id and
    // kind, and the three after flags set.
    return W(a.msStatePath) + L"|" + std::to_wstring(a.miStateId) + L"|" + std::to_wstring(a.mbStateAfter) + L"|" +
           W(a.msCheckOutPath) + L"|" + std::to_wstring(a.miCheckOutKind) + L"|" + std::to_wstring(a.mbCheckOutAfter) +
           L"|" + W(a.msAddPath) + L"|" + std::to_wstring(a.mbAddAfter);
}
} // namespace

TEST_F(ConditionDlgTest, CancelLeavesTheConditionsAsTheyWere)
{
    const struct
    {
        int trigger, button, path, before;
    } cases[] = {
        {IDC_TRIGGER_STATE, IDC_STATE_CONDITIONS, IDC_COND_PATH, IDC_STATE_BEFORE},
        {IDC_TRIGGER_CHECK_OUT, IDC_CHECK_OUT_CONDITIONS, IDC_COND_PATH, IDC_LOCK_BEFORE},
        {IDC_TRIGGER_ADD, IDC_ADD_CONDITIONS, IDC_ADD_PATH, IDC_ADD_BEFORE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        Action action;
        EditConditions(action, c.trigger, c.button, [&](DialogScript &d) {
            EXPECT_FALSE(d.IsChecked(c.before));
            d.SetText(c.path, L"C:\\Changed");
            d.ChooseRadio(c.before);
            d.Click(IDCANCEL);
        });
        // This is the string of an untouched Action, so neither the typed path nor the "before"
        // choice got through.
        EXPECT_EQ(L"|0|1||0|1||1", conditions(action));
    }
}

TEST_F(ConditionDlgTest, OkWritesPathKindAndActivationTime)
{
    Action action;
    EditConditions(action, IDC_TRIGGER_CHECK_OUT, IDC_CHECK_OUT_CONDITIONS, [](DialogScript &d) {
        EXPECT_EQ(L"Check out", d.Text(IDC_COND_KIND));
        d.Click(IDOK);
    });
    // A new action holds kind 0, which the dialog shows as "Check out"; OK without any input turns
    // it into 1.
    EXPECT_EQ(L"|0|1||1|1||1", conditions(action));
    action.miCheckOutKind = 3;
    EditConditions(action, IDC_TRIGGER_CHECK_OUT, IDC_CHECK_OUT_CONDITIONS, [](DialogScript &d) {
        EXPECT_EQ(L"Undo check out", d.Text(IDC_COND_KIND));
        d.SetText(IDC_COND_PATH, L"C:\\Vault\\Parts");
        d.ChooseRadio(IDC_LOCK_BEFORE);
        d.Click(IDOK);
    });
    EditConditions(action, IDC_TRIGGER_ADD, IDC_ADD_CONDITIONS, [](DialogScript &d) {
        d.SetText(IDC_ADD_PATH, L"C:\\In");
        d.ChooseRadio(IDC_ADD_BEFORE);
        d.Click(IDOK);
    });
    // Both dialogs have written by now: path, kind 3 and a cleared after flag for the check-out,
    // path and cleared flag for the add. The state group still reads "|0|1".
    EXPECT_EQ(L"|0|1|C:\\Vault\\Parts|3|0|C:\\In|0", conditions(action));
}

TEST_F(ConditionDlgTest, StatesAreListedAsWorkflowDotStateAndChosenById)
{
    std::vector<long> ids;
    Workflow(L"Release", {L"Draft", L"Approved"}, ids);
    Workflow(L"Change", {L"Draft"}, ids);
    // The last case stores 0, which belongs to none of the listed states. The dialog then shows
    // the first entry, Change.Draft, and OK stores that entry's id in place of the 0.
    const struct
    {
        int stored;
        const wchar_t *shown;
        long kept;
    } cases[] = {
        {static_cast<int>(ids[2]), L"Change.Draft", ids[2]},
        {static_cast<int>(ids[0]), L"Release.Draft", ids[0]},
        {0, L"Change.Draft", ids[2]},
    };
    for (const auto &c : cases) {
        Action action;
        action.miStateId = c.stored;
        EditConditions(action, IDC_TRIGGER_STATE, IDC_STATE_CONDITIONS, [&](DialogScript &d) {
            EXPECT_EQ(3, static_cast<int>(SendMessageW(d.Item(IDC_COND_STATE), CB_GETCOUNT, 0, 0)));
            // Change.Draft is first in the list although its workflow was created after Release,
            // so positions here do not follow creation order.
            EXPECT_EQ(L"Change.Draft", d.ComboText(IDC_COND_STATE, 0));
            EXPECT_EQ(c.shown, d.Text(IDC_COND_STATE));
            d.Click(IDOK);
        });
        EXPECT_EQ(c.kept, action.miStateId);
    }
}

TEST_F(ConditionDlgTest, WithoutWorkflowsTheStateBecomesMinusOne)
{
    Action action;
    EditConditions(action, IDC_TRIGGER_STATE, IDC_STATE_CONDITIONS, [](DialogScript &d) {
        EXPECT_EQ(0, static_cast<int>(SendMessageW(d.Item(IDC_COND_STATE), CB_GETCOUNT, 0, 0)));
        d.Click(IDOK);
    });
    // With an empty list there is no selected entry to take an id from, and OK replaces the
    // initial 0 by -1.
    EXPECT_EQ(-1, action.miStateId);
}

// A vault that cannot list its workflows: the vault's text for the failure, and the action keeps
// its state.
TEST_F(ConditionDlgTest, AFailedStateListingIsShownAndChangesNothing)
{
    Action action;
    action.miStateId = 7;
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"FirstWorkflowPosition"), E_ACCESSDENIED, 1));
    // EditConditions does not fit here: the failure brings up a message box and no conditions
    // dialog, so a script queued for that dialog would stay unanswered and fail the check in
    // TearDown.
    ui.OnDialog([&](DialogScript &d) {
        d.Check(IDC_TRIGGER_STATE);
        ui.OnMessageBox(IDOK);
        d.Click(IDC_STATE_CONDITIONS);
        d.Click(IDCANCEL);
    });
    CEditActionDlg dlg(&action, Vault(), nullptr);
    dlg.DoModal();
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_FALSE(ui.MessageBoxes()[0].text.empty());
    EXPECT_EQ(7, action.miStateId);
}
