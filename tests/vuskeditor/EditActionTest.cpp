// The action dialog: fields and triggers, the command list with Add, Edit, Remove and the moves,
// and what OK and Cancel write into the action.
#include "EditorFixture.h"
#include "editor.h"
#include "editor/EditActionDlg.h"
#include "editor/LabelNameList.h"

// Runs the action dialog on actions decoded from hand-built records, then checks the open dialog
// and the action it leaves behind. Loaded turns a record into an Action, Run queues the script,
// opens the dialog and returns its result, and the remaining helpers work inside a script. Answers
// for nested windows must be queued before the click that opens them. Some tests run the dialog
// twice on the same action, so the second run starts from what the first one wrote or left marked.
class EditActionTest : public EditorTest
{
protected:
    int Run(Action &action, UiDriver::Script script)
    {
        ui.OnDialog(std::move(script));
        CEditActionDlg dlg(&action, Vault(), nullptr);
        return static_cast<int>(dlg.DoModal());
    }

    // Adds a command of the named type through the command choice and its editor.
    void AddCommand(DialogScript &d, const wchar_t *typeName, UiDriver::Script editor)
    {
        ui.OnDialog([typeName](DialogScript &c) {
            HWND combo = c.Item(IDC_COMMAND_TYPES);
            // The start index -1 makes the search cover the whole list, and the exact match keeps
            // a name from hitting a longer one that begins with it.
            c.SelectCombo(IDC_COMMAND_TYPES, static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, -1,
                                                                              reinterpret_cast<LPARAM>(typeName))));
            c.Click(IDOK);
        });
        // Pass a null script for a type that opens no editor, such as "For all documents". The
        // editor's script is queued after the one for the command choice because the choice dialog
        // opens first.
        if (editor)
            ui.OnDialog(std::move(editor));
        d.Click(IDC_ADD);
    }

    static std::unique_ptr<Action> Loaded(ActionRec rec) { return LoadAction(rec.Encode(), 3302); }

    static std::wstring Rows(DialogScript &d)
    {
        // Column 1 holds the command's text. The semicolon after each row keeps rows apart and
        // makes an empty text visible.
        std::wstring rows;
        for (int i = 0; i < d.ListRowCount(IDC_COMMANDS); i++)
            rows += d.ListCell(IDC_COMMANDS, i, 1) + L";";
        return rows;
    }
};

namespace
{
Bytes labels(std::initializer_list<const wchar_t *> names)
{
    // The record count comes first, then one record of type 2 per name, which is the type
    // CommandLines prints as "Label".
    Bytes records = I32(static_cast<int>(names.size()));
    for (const wchar_t *name : names)
        records = records + CmdRec(2, name);
    return records;
}

void setLabel(DialogScript &d, const wchar_t *name)
{
    d.SetText(IDC_LABEL_NAME, name);
    d.Click(IDOK);
}
} // namespace

TEST_F(EditActionTest, OpensWithTheActionsFieldsAndTriggers)
{
    const struct
    {
        // The flags are a sum of bits: 1 menu, 2 state, 4 check-out, 8 add. So 9 is menu and add,
        // and 6 is state and check-out.
        int flags;
        bool menu, state, checkOut, add;
    } cases[] = {{0, false, false, false, false}, {9, true, false, false, true}, {6, false, true, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        ActionRec rec;
        // The case without triggers also has no name, so opening with an empty name is covered
        // along the way.
        rec.name = c.flags ? L"Act" : L"";
        rec.description = L"Desc";
        rec.menu = L"Menu\\Text";
        rec.flags = c.flags;
        std::unique_ptr<Action> action = Loaded(rec);
        Run(*action, [&](DialogScript &d) {
            EXPECT_EQ(rec.name, d.Text(IDC_ACTION_NAME));
            EXPECT_EQ(L"Desc", d.Text(IDC_DESCRIPTION));
            // The record carries a menu text in each case, but the field shows it only when the
            // menu trigger is set.
            EXPECT_EQ(c.menu ? L"Menu\\Text" : L"", d.Text(IDC_MENU_TEXT));
            EXPECT_EQ(c.menu, d.IsChecked(IDC_TRIGGER_MENU));
            EXPECT_EQ(c.menu, d.IsEnabled(IDC_MENU_TEXT));
            EXPECT_EQ(c.state, d.IsEnabled(IDC_STATE_CONDITIONS));
            EXPECT_EQ(c.checkOut, d.IsEnabled(IDC_CHECK_OUT_CONDITIONS));
            EXPECT_EQ(c.add, d.IsEnabled(IDC_ADD_CONDITIONS));
            // These four buttons work on selected rows, and nothing is selected when the dialog
            // opens.
            for (int id : {IDC_REMOVE, IDC_ACTION_EDIT, IDC_MOVE_UP, IDC_MOVE_DOWN})
                EXPECT_FALSE(d.IsEnabled(id));
            // Flips the add trigger to the opposite of its loaded state; the button has to follow
            // at once, without OK.
            d.Check(IDC_TRIGGER_ADD, !c.add);
            EXPECT_EQ(!c.add, d.IsEnabled(IDC_ADD_CONDITIONS));
            d.Click(IDCANCEL);
        });
    }
}

// An action whose name is empty still shows its commands, and OK keeps them.
TEST_F(EditActionTest, AnActionWithoutNameKeepsItsCommands)
{
    ActionRec rec;
    rec.commands = labels({L"One", L"Two"});
    std::unique_ptr<Action> action = Loaded(rec);
    EXPECT_EQ(IDOK, Run(*action, [](DialogScript &d) {
        EXPECT_EQ(L"One;Two;", Rows(d));
        d.SetText(IDC_ACTION_NAME, L"Named");
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"Label\tOne\nLabel\tTwo\n", CommandLines(*action));
}

TEST_F(EditActionTest, OkChecksNameAndMenuTextAndWritesTheTriggers)
{
    ActionRec rec;
    rec.name = L"Old";
    rec.description = L"Old text";
    rec.menu = L"Kept";
    rec.flags = 1;
    std::unique_ptr<Action> action = Loaded(rec);
    // Two refused attempts in one run: first the name is empty, then the name is filled but the
    // menu text is empty while the menu trigger is still on. The dialog stays open after each
    // refusal, so the script can go on and finally cancel.
    EXPECT_EQ(IDCANCEL, Run(*action, [&](DialogScript &d) {
        d.SetText(IDC_ACTION_NAME, L"");
        ui.OnMessageBox(IDOK);
        d.Click(IDOK);
        d.SetText(IDC_ACTION_NAME, L"New");
        d.SetText(IDC_DESCRIPTION, L"New text");
        d.SetText(IDC_MENU_TEXT, L"");
        ui.OnMessageBox(IDOK);
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        d.Click(IDCANCEL);
    }));
    // One box per refused OK, in the order of the attempts.
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Name is missing", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Menu command is missing", ui.MessageBoxes()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), ui.MessageBoxes()[1].icon);
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[1].caption);
    // A refused OK writes nothing, so Cancel leaves the action as it was.
    EXPECT_EQ(L"Old", W(action->moGetName()));
    EXPECT_EQ(L"Old text", W(action->moGetDescription()));
    EXPECT_EQ(1, action->miGetTriggerFlags());

    EXPECT_EQ(IDOK, Run(*action, [](DialogScript &d) {
        d.Check(IDC_TRIGGER_MENU, false);
        d.Check(IDC_TRIGGER_STATE);
        d.Check(IDC_TRIGGER_ADD);
        d.Click(IDOK);
    }));
    // 10 is state (2) plus add (8); the menu bit 1 is gone. The menu text was not asked for this
    // time, since its trigger is off.
    EXPECT_EQ(10, action->miGetTriggerFlags());
    // Switching the trigger off does not erase the stored menu text.
    EXPECT_EQ(L"Kept", W(action->moGetMenuText()));
    // On reopening, the menu trigger is off and the field starts empty. Checking the trigger does
    // not bring back the "Kept" that the action still holds.
    Run(*action, [](DialogScript &d) {
        d.Check(IDC_TRIGGER_MENU);
        EXPECT_EQ(L"", d.Text(IDC_MENU_TEXT));
        d.Click(IDCANCEL);
    });
}

TEST_F(EditActionTest, ButtonsFollowAMouseSelectionOfFollowingRows)
{
    ActionRec rec;
    rec.name = L"A";
    rec.commands = labels({L"1", L"2", L"3", L"4"});
    std::unique_ptr<Action> action = Loaded(rec);
    Run(*action, [](DialogScript &d) {
        // Rows 1 and 3 leave a gap, so nothing can be done with them. Rows 1 and 2 follow each
        // other and can be removed or moved as a block, but Edit needs a single row.
        const struct
        {
            std::initializer_list<int> rows;
            bool usable, edit;
        } cases[] = {{{1, 3}, false, false}, {{1, 2}, true, false}, {{2}, true, true}};
        for (const auto &c : cases) {
            d.ClickListRows(IDC_COMMANDS, c.rows);
            for (int id : {IDC_REMOVE, IDC_MOVE_UP, IDC_MOVE_DOWN})
                EXPECT_EQ(c.usable, d.IsEnabled(id));
            EXPECT_EQ(c.edit, d.IsEnabled(IDC_ACTION_EDIT));
        }
        // The keyboard changes the selection but not the buttons.
        d.SelectListRow(IDC_COMMANDS, 0);
        EXPECT_TRUE(d.IsEnabled(IDC_ACTION_EDIT));
        d.Click(IDCANCEL);
    });
}

TEST_F(EditActionTest, MoveUpAndDownShiftABlockThatStaysSelected)
{
    ActionRec rec;
    rec.name = L"A";
    rec.commands = labels({L"1", L"2", L"3", L"4", L"5", L"6"});
    std::unique_ptr<Action> action = Loaded(rec);
    EXPECT_EQ(IDOK, Run(*action, [](DialogScript &d) {
        // The block 4, 5, 6 already ends the list, so moving it down changes nothing, although the
        // button is enabled.
        d.ClickListRows(IDC_COMMANDS, {3, 4, 5});
        d.Click(IDC_MOVE_DOWN);
        EXPECT_EQ(L"1;2;3;4;5;6;", Rows(d));
        d.Click(IDC_MOVE_UP);
        // Moving the block up puts the row above it, "3", behind it. The block now starts at row 2
        // and its three rows stay selected, so a further move could follow without a new
        // selection.
        EXPECT_EQ(L"1;2;4;5;6;3;", Rows(d));
        EXPECT_EQ(2, d.ListSelection(IDC_COMMANDS));
        EXPECT_EQ(3, static_cast<int>(SendMessageW(d.Item(IDC_COMMANDS), LVM_GETSELECTEDCOUNT, 0, 0)));
        // The same at the top end: rows 0 and 1 cannot go up. Moving them down brings the
        // following row, "4", in front of them.
        d.ClickListRows(IDC_COMMANDS, {0, 1});
        d.Click(IDC_MOVE_UP);
        EXPECT_EQ(L"1;2;4;5;6;3;", Rows(d));
        d.Click(IDC_MOVE_DOWN);
        EXPECT_EQ(L"4;1;2;5;6;3;", Rows(d));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"Label\t4\nLabel\t1\nLabel\t2\nLabel\t5\nLabel\t6\nLabel\t3\n", CommandLines(*action));
}

// A new command goes after the first selected row, or to the end; the action gets it at OK only.
TEST_F(EditActionTest, AddInsertsAfterTheSelectionAndCancelDropsWhatWasAdded)
{
    ActionRec rec;
    rec.name = L"A";
    rec.commands = labels({L"1", L"2", L"3"});
    std::unique_ptr<Action> action = Loaded(rec);
    EXPECT_EQ(IDCANCEL, Run(*action, [&](DialogScript &d) {
        // Inserted with no row selected and then dropped by Cancel, so the action still has its
        // three loaded commands.
        AddCommand(d, L"Label", [](DialogScript &e) { setLabel(e, L"Cancelled"); });
        d.Click(IDCANCEL);
    }));
    EXPECT_EQ(L"Label\t1\nLabel\t2\nLabel\t3\n", CommandLines(*action));
    EXPECT_EQ(IDOK, Run(*action, [&](DialogScript &d) {
        // Row 1 is "2", so the new label lands at row 2, ahead of "3".
        d.ClickListRows(IDC_COMMANDS, {1});
        AddCommand(d, L"Label", [](DialogScript &e) { setLabel(e, L"After2"); });
        // An empty row list clears the selection, and the next command therefore goes to the end.
        d.ClickListRows(IDC_COMMANDS, {});
        AddCommand(d, L"Label", [](DialogScript &e) { setLabel(e, L"Last"); });
        // Cancelling the command's editor adds no row.
        AddCommand(d, L"Label", [](DialogScript &e) { e.Click(IDCANCEL); });
        // Five rows are listed by now: 1, 2, After2, 3 and Last. This command is appended as row
        // 5, which is the row selected for removal below.
        AddCommand(d, L"For all documents", nullptr);
        // Added, then removed before OK: it never reaches the action.
        d.ClickListRows(IDC_COMMANDS, {5});
        d.Click(IDC_REMOVE);
        EXPECT_EQ(L"1;2;After2;3;Last;", Rows(d));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"Label\t1\nLabel\t2\nLabel\tAfter2\nLabel\t3\nLabel\tLast\n", CommandLines(*action));
}

TEST_F(EditActionTest, RemoveTakesLabelsOutAtOnceAndOnlyOkDeletesTheCommands)
{
    ActionRec rec;
    rec.name = L"A";
    rec.commands = labels({L"L", L"L", L"M"});
    std::unique_ptr<Action> action = Loaded(rec);
    EXPECT_EQ(IDCANCEL, Run(*action, [](DialogScript &d) {
        // Opening the dialog fills the shared label list from the action's commands, duplicates
        // included.
        EXPECT_EQ(3, static_cast<int>(goLabelNameList().GetCount()));
        d.ClickListRows(IDC_COMMANDS, {0});
        d.Click(IDC_REMOVE);
        // Removing one of two equal labels must take out a single entry, because the other "L"
        // command still uses the name. The list changes at once, before OK or Cancel.
        CStringList &names = goLabelNameList();
        ASSERT_EQ(2, static_cast<int>(names.GetCount()));
        EXPECT_EQ(L"L", W(names.GetHead()));
        EXPECT_EQ(L"M", W(names.GetTail()));
        d.Click(IDCANCEL);
    }));
    // Cancel keeps the removed command, marked; it is listed again and OK keeps it then.
    EXPECT_EQ(3, static_cast<int>(action->mCommands.GetCount()));
    // The mark is all that the cancelled removal leaves; the command object itself is still in the
    // action.
    EXPECT_TRUE(action->mCommands.GetHead()->mbIsRemoved());
    EXPECT_EQ(IDOK, Run(*action, [](DialogScript &d) {
        EXPECT_EQ(L"L;L;M;", Rows(d));
        // The second "L" and "M" are removed this time, and OK deletes them for good.
        d.ClickListRows(IDC_COMMANDS, {1, 2});
        d.Click(IDC_REMOVE);
        d.Click(IDOK);
    }));
    // The survivor is the first "L", the one still marked after the cancelled run. Opening the
    // dialog again must therefore have cleared its mark, or this OK would have deleted it too.
    EXPECT_EQ(L"Label\tL\n", CommandLines(*action));
}

TEST_F(EditActionTest, EditRewritesTheRowAndAppliesAtOnce)
{
    ActionRec rec;
    rec.name = L"A";
    rec.commands = labels({L"1", L"2"});
    std::unique_ptr<Action> action = Loaded(rec);
    EXPECT_EQ(IDCANCEL, Run(*action, [&](DialogScript &d) {
        // Queued first, because the double click opens the label's editor before it returns.
        ui.OnDialog([](DialogScript &e) { setLabel(e, L"Edited"); });
        d.DoubleClickListRow(IDC_COMMANDS, 1);
        EXPECT_EQ(L"1;Edited;", Rows(d));
        d.Click(IDCANCEL);
    }));
    // Unlike an added command, an edit goes straight into the existing command, so cancelling the
    // action dialog does not take it back.
    EXPECT_EQ(L"Label\t1\nLabel\tEdited\n", CommandLines(*action));
}
