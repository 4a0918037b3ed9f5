// Every command's editor as an administrator fills it in: what the command takes back (its
// stream record) and its one-line text, and that Cancel takes nothing back.
#include <shlobj.h>

#include "EditorFixture.h"
#include "editor/LabelNameList.h"
#include "editor.h"

namespace
{
// Opens the command editors under scripts and compares the command's serialized bytes and one-line
// text with expected values built by hand. A command comes either from NewCmd, with its defaults,
// or from a record loaded by actionWith, which can hold values the editor itself does not offer.
// Edit tells whether the editor was confirmed, and CmdBytes then shows what was taken back. Label
// names live in a list shared by the whole process, outside any action, so tests that depend on
// its entries clear it first.
struct EditorCase
{
    int type;
    // Fills in the controls but leaves OK and Cancel to the caller, because the same function runs
    // once before each of them.
    std::function<void(DialogScript &)> fill;
    // The expected one-line text. It is also part of the expected record, so it is checked on its
    // own and again within the bytes.
    std::wstring text;
    // The part of the record that is particular to the type, in stored order, which can differ
    // from the order of the controls or of the text.
    Bytes fields;
};

void ok(DialogScript &d)
{
    d.Click(IDOK);
}

// Needs an action with at least one command. The pointer is only borrowed from the list, so
// callers keep the action alive while they use it.
Cmd *onlyCommand(Action &action)
{
    return action.mCommands.GetHead();
}

// An action read from its record, with these commands.
std::unique_ptr<Action> actionWith(const Bytes &commands, const Bytes &variables = I32(0))
{
    // Both arguments are complete lists that begin with their number of entries, as Count builds
    // them; a bare I32(0) is an empty list.
    ActionRec rec;
    rec.name = L"A";
    rec.commands = commands;
    rec.variables = variables;
    return LoadAction(rec.Encode(), 3302);
}
} // namespace

class CommandEditorTest : public EditorTest
{
};

TEST_F(CommandEditorTest, EachEditorTakesBackItsFieldsAndSetsItsText)
{
    // The text may be a flattened form of the fields: in the message of type 3 the carriage return
    // and the line feed each become a space, giving "One  Two", while the record keeps the break.
    const EditorCase cases[] = {
        {1, [](DialogScript &d) { d.SetText(IDC_PROMPT, L"Your name?"); d.SelectCombo(IDC_EDITBOX_VARIABLE, 0); },
         L"Answer", Str(L"Your name?") + Str(L"Answer")},
        {2, [](DialogScript &d) { d.SetText(IDC_LABEL_NAME, L"Start"); }, L"Start", Bytes()},
        {3, [](DialogScript &d) { d.SetText(IDC_PROMPT, L"One\r\nTwo"); }, L"One  Two", Str(L"One\r\nTwo")},
        {6,
         [](DialogScript &d) {
             d.SetText(IDC_PROMPT, L"Pick");
             d.SelectCombo(IDC_COMBOBOX_VARIABLE, 0);
             // Of the four lines, the empty one and the one of spaces are dropped, so the stored
             // count is 2. The spaces around "b" are kept, and in the text " | " follows each
             // choice, the last one too.
             d.SetText(IDC_CHOICES, L"a\r\n\r\n   \r\n b ");
         },
         L"Answer = a |  b  | ", Str(L"Pick") + Str(L"Answer") + I32(2) + Str(L"a") + Str(L" b ")},
        {7,
         [](DialogScript &d) {
             d.SetText(IDC_PROMPT, L"Sure?");
             d.SelectCombo(IDC_YESNO_VARIABLE, 0);
             d.SetText(IDC_YES_VALUE, L"Y");
             d.SetText(IDC_NO_VALUE, L"N");
         },
         L"Answer = Y || N", Str(L"Sure?") + Str(L"Answer") + Str(L"Y") + Str(L"N")},
        {8,
         [](DialogScript &d) {
             d.SetText(IDC_JUMP_LEFT, L"%Answer%");
             d.ChooseRadio(IDC_JUMP_EQUAL);
             d.SetText(IDC_JUMP_RIGHT, L"1");
             // The record holds the opposite of this box: checked is stored as 0, unchecked as 1,
             // and the latter can add NO_CASE to the text.
             d.Check(IDC_JUMP_MATCH_CASE);
             d.SetText(IDC_JUMP_LABEL, L"L1");
         },
         L"IF %Answer% = 1 THEN GOTO L1", I32(1) + Str(L"L1") + Str(L"%Answer%") + Str(L"1") + I32(0)},
        {9,
         [](DialogScript &d) {
             d.SetText(IDC_REGISTRY_KEY, L"HKCU\\Key");
             d.SetText(IDC_REGISTRY_VALUE, L"v");
             // The type is stored as a number: 0 for a string, 1 for binary and 2 for a DWORD.
             d.ChooseRadio(IDC_REGISTRY_DWORD);
         },
         L"HKCU\\Key : v (DWORD)", Str(L"HKCU\\Key") + Str(L"v") + I32(2)},
        {10,
         [](DialogScript &d) {
             // The position in the combo is itself the stored condition, written after the path.
             d.SelectCombo(IDC_WAIT_CONDITION, 2);
             d.SetText(IDC_WAIT_PATH, L"HKCU\\K\\V");
         },
         L"WAIT until Registry value is set", Str(L"HKCU\\K\\V") + I32(2)},
        {11,
         [](DialogScript &d) {
             d.SetText(IDC_DELETE_PATH, L"C:\\t.txt");
             d.Check(IDC_DELETE_FROM_VAULT);
         },
         L"DELETE C:\\t.txt FROM_VAULT", Str(L"C:\\t.txt") + I32(1)},
        {12,
         [](DialogScript &d) {
             d.SetText(IDC_SHELL_VERB, L"print");
             d.SetText(IDC_SHELL_FILE, L"n.txt");
             d.SetText(IDC_SHELL_PARAMETERS, L"-x");
             // Of the two trailing flags this is the first; the second one is the command line
             // mode, which is off here.
             d.Check(IDC_SHELL_HALT);
         },
         L"print n.txt -x", Str(L"print") + Str(L"n.txt") + Str(L"-x") + I32(1) + I32(0)},
        {13,
         [](DialogScript &d) {
             // The text reads from template to output, but the record stores the output first.
             // Swapping the two in the expected bytes would hide a mix-up of the fields.
             d.SetText(IDC_GENERATE_TEMPLATE, L"t.txt");
             d.SetText(IDC_GENERATE_OUTPUT, L"o.txt");
             d.Check(IDC_GENERATE_COUNTER);
             d.SelectCombo(IDC_GENERATE_VARIABLE, 0);
         },
         L"t.txt -> o.txt", Str(L"o.txt") + Str(L"t.txt") + Str(L"Answer") + I32(1) + I32(0)},
        {14, [](DialogScript &d) { d.SetText(IDC_FOLDER_PATH, L"C:\\New"); }, L"C:\\New", Str(L"C:\\New")},
        {15,
         [](DialogScript &d) {
             d.SetText(IDC_OLD_FOLDER, L"a");
             d.SetText(IDC_NEW_FOLDER, L"b");
         },
         L"a -> b", Str(L"a") + Str(L"b")},
        {16,
         [](DialogScript &d) {
             d.SetText(IDC_OLD_FILE, L"a.txt");
             d.SetText(IDC_NEW_FILE, L"b.txt");
         },
         L"a.txt -> b.txt", Str(L"a.txt") + Str(L"b.txt")},
        {17, [](DialogScript &d) { d.SetText(IDC_LOCK_PATH, L"p.txt"); }, L"p.txt", Str(L"p.txt")},
        {18,
         [](DialogScript &d) {
             d.SetText(IDC_UNLOCK_PATH, L"p.txt");
             d.SetText(IDC_UNLOCK_COMMENT, L"done");
             d.Check(IDC_OVERWRITE_LATEST);
         },
         L"p.txt", Str(L"p.txt") + Str(L"done") + I32(1)},
        {19,
         [](DialogScript &d) {
             d.SetText(IDC_COPY_SOURCE, L"s.txt");
             d.SetText(IDC_COPY_NEW_NAME, L"n.txt");
         },
         L"s.txt => n.txt", Str(L"s.txt") + Str(L"n.txt")},
        {23,
         [](DialogScript &d) {
             d.SetText(IDC_GET_PATH, L"g.txt");
             // Stored as 1, against 0 for fetching only a missing file. The text shows the path
             // alone, so only the bytes reveal this choice.
             d.ChooseRadio(IDC_GET_IF_OLDER);
         },
         L"g.txt", Str(L"g.txt") + I32(1)},
    };
    for (const EditorCase &c : cases) {
        // All rows share the same checks, so the type is added to a failure message to tell which
        // row failed.
        SCOPED_TRACE(c.type);
        Action action;
        // The rows that select entry 0 of a variable combo need this variable to exist before the
        // editor opens.
        AddVariable(action, L"Answer");
        std::unique_ptr<Cmd> cmd = NewCmd(c.type, &action);
        Bytes before = CmdBytes(*cmd);
        // Cancel runs first and on the same command that is confirmed afterwards. The script has
        // changed the controls by then, so equal bytes prove that nothing was written back early.
        EXPECT_FALSE(Edit(*cmd, [&](DialogScript &d) {
            c.fill(d);
            d.Click(IDCANCEL);
        }));
        EXPECT_EQ(before, CmdBytes(*cmd));
        EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
            c.fill(d);
            ok(d);
        }));
        EXPECT_EQ(W(cmd->moGetText()), c.text);
        EXPECT_EQ(CmdBytes(*cmd), CmdRec(c.type, c.text, c.fields));
    }
}

TEST_F(CommandEditorTest, CommandsWithoutEditorKeepTheirText)
{
    for (int type : {4, 5, 20, 21, 22}) {
        std::unique_ptr<Cmd> cmd = NewCmd(type, nullptr);
        Bytes before = CmdBytes(*cmd);
        // Returns true, the same result as a confirmed editor, though no dialog opens and no
        // script is queued.
        EXPECT_TRUE(cmd->mbEdit(nullptr));
        EXPECT_EQ(before, CmdBytes(*cmd));
    }
}

TEST_F(CommandEditorTest, WithoutRuntimeVariablesTheComboShowsThePlaceholderAndStoresNoName)
{
    for (int type : {1, 6, 7}) {
        SCOPED_TRACE(type);
        Action action;
        // Type 100 is not a run-time variable, so the action has a variable and the combo still
        // has nothing to offer.
        AddVariable(action, L"Static", 100);
        std::unique_ptr<Cmd> cmd = NewCmd(type, &action);
        int combo = type == 1 ? IDC_EDITBOX_VARIABLE : type == 6 ? IDC_COMBOBOX_VARIABLE : IDC_YESNO_VARIABLE;
        EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
            EXPECT_FALSE(d.IsEnabled(combo));
            EXPECT_EQ(L"There are no run-time variables to show.", d.Text(combo));
            ok(d);
        }));
        // For types 6 and 7 the variable name stands before " = ". Finding that separator at
        // position 0 means that the name is empty and the placeholder was not taken for one.
        EXPECT_EQ(0u, W(cmd->moGetText()).find(type == 1 ? L"" : L" = "));
    }
}

// A stored name is found by its whole text: "Var" is not taken for "Var1".
TEST_F(CommandEditorTest, StoredVariableAndLabelAreSelectedByTheirWholeName)
{
    // The stored name is a prefix of the only listed one, so a search by prefix, as CB_FINDSTRING
    // does it, would select Var1.
    std::unique_ptr<Action> action =
        actionWith(Count({CmdRec(1, L"Var", Str(L"p") + Str(L"Var"))}), Count({VarRec(L"Var1", 116, L"", L"")}));
    EXPECT_TRUE(Edit(*onlyCommand(*action), [](DialogScript &d) {
        EXPECT_EQ(L"Var", d.Text(IDC_EDITBOX_VARIABLE));
        // The stored name is not among the action's variables, so it is added as an entry of its
        // own beside Var1.
        EXPECT_EQ(2, static_cast<int>(SendMessageW(d.Item(IDC_EDITBOX_VARIABLE), CB_GETCOUNT, 0, 0)));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"Var", W(onlyCommand(*action)->moGetText()));

    // The labels offered come from the shared list, so entries left by other tests are removed
    // before the near match is added.
    goLabelNameList().RemoveAll();
    goLabelNameList().AddTail(L"Label10");
    std::unique_ptr<Action> jump = actionWith(Count({CmdRec(8, L"", I32(0) + Str(L"Label1") + Str(L"") + Str(L"") + I32(1))}));
    EXPECT_TRUE(Edit(*onlyCommand(*jump), [](DialogScript &d) {
        EXPECT_EQ(L"Label1", d.Text(IDC_JUMP_LABEL));
        d.Click(IDOK);
    }));
    // The loaded text was empty and is built anew at OK. The double spaces come from the empty
    // operands on both sides of ALWAYS.
    EXPECT_EQ(L"IF  ALWAYS  THEN GOTO Label1", W(onlyCommand(*jump)->moGetText()));
}

// The run tells labels and variables apart by case: a listed name that differs from the stored one
// only in case is another name, taken only when the user picks it.
TEST_F(CommandEditorTest, StoredVariableAndLabelKeepTheirCaseUnlessAnotherIsPicked)
{
    const struct
    {
        const wchar_t *stored, *listed, *picked;
        // The number of combo entries: 2 when the stored name differs from the listed one and is
        // added to it, 1 when both are the same.
        int entries;
        const wchar_t *kept;
    } cases[] = {
        {L"ziel", L"Ziel", nullptr, 2, L"ziel"},
        {L"ZIEL", L"Ziel", nullptr, 2, L"ZIEL"},
        {L"Ziel", L"Ziel", nullptr, 1, L"Ziel"},
        {L"ziel", L"Ziel", L"Ziel", 2, L"Ziel"},
    };
    auto pick = [](DialogScript &d, int combo, const wchar_t *picked) {
        // A null name ends the loop at once and leaves the selection alone. The texts are compared
        // as strings because CB_FINDSTRINGEXACT ignores case and could return "ziel" for "Ziel".
        for (int i = 0; picked && i < static_cast<int>(SendMessageW(d.Item(combo), CB_GETCOUNT, 0, 0)); i++)
            if (d.ComboText(combo, i) == picked)
                d.SelectCombo(combo, i);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.stored) + L" / " + c.listed));
        auto check = [&](int combo) {
            // The combo id is captured by value because it is a parameter of the outer lambda,
            // which has returned by the time the dialog runs this script.
            return [&, combo](DialogScript &d) {
                EXPECT_EQ(c.stored, d.Text(combo));
                EXPECT_EQ(c.entries, static_cast<int>(SendMessageW(d.Item(combo), CB_GETCOUNT, 0, 0)));
                pick(d, combo, c.picked);
                d.Click(IDOK);
            };
        };
        // Cleared for each case, as the label of the case before would otherwise raise the number
        // of entries.
        goLabelNameList().RemoveAll();
        goLabelNameList().AddTail(c.listed);
        std::unique_ptr<Action> jump =
            actionWith(Count({CmdRec(8, L"", I32(0) + Str(c.stored) + Str(L"") + Str(L"") + I32(1))}));
        EXPECT_TRUE(Edit(*onlyCommand(*jump), check(IDC_JUMP_LABEL)));
        // The last field is 1, ignore case, yet the text has no NO_CASE, since an unconditional
        // jump compares nothing.
        EXPECT_EQ(CmdRec(8, L"IF  ALWAYS  THEN GOTO " + std::wstring(c.kept),
                         I32(0) + Str(c.kept) + Str(L"") + Str(L"") + I32(1)),
                  CmdBytes(*onlyCommand(*jump)));

        // The same check on the variable combo. Here the one-line text is the variable name
        // itself, so the kept spelling shows up twice in the record.
        std::unique_ptr<Action> ask = actionWith(Count({CmdRec(1, c.stored, Str(L"p") + Str(c.stored))}),
                                                 Count({VarRec(c.listed, 116, L"", L"")}));
        EXPECT_TRUE(Edit(*onlyCommand(*ask), check(IDC_EDITBOX_VARIABLE)));
        EXPECT_EQ(CmdRec(1, c.kept, Str(L"p") + Str(c.kept)), CmdBytes(*onlyCommand(*ask)));
    }
}

TEST_F(CommandEditorTest, ANewJumpOpensOnAlwaysAndExistenceTestsDisableTheRightOperand)
{
    Action action;
    std::unique_ptr<Cmd> jump = NewCmd(8, &action);
    EXPECT_TRUE(Edit(*jump, [](DialogScript &d) {
        EXPECT_TRUE(d.IsChecked(IDC_JUMP_ALWAYS));
        EXPECT_FALSE(d.IsChecked(IDC_JUMP_MATCH_CASE));
        EXPECT_EQ(L"", d.Text(IDC_JUMP_LABEL));
        // Sets a right operand and the case box first, so that the switch to an existence test has
        // something to clear.
        d.ChooseRadio(IDC_JUMP_EQUAL);
        d.SetText(IDC_JUMP_RIGHT, L"x");
        d.Check(IDC_JUMP_MATCH_CASE);
        d.ChooseRadio(IDC_JUMP_EXISTS_LOCAL);
        EXPECT_EQ(L"", d.Text(IDC_JUMP_RIGHT));
        EXPECT_FALSE(d.IsChecked(IDC_JUMP_MATCH_CASE));
        // The comparison and existence choices exclude one another in both directions; this is
        // one, and the return to equality below is the other.
        EXPECT_FALSE(d.IsChecked(IDC_JUMP_EQUAL));
        for (int id : {IDC_JUMP_RIGHT, IDC_MENU_306, IDC_JUMP_MATCH_CASE})
            EXPECT_FALSE(d.IsEnabled(id));
        d.ChooseRadio(IDC_JUMP_EQUAL);
        EXPECT_TRUE(d.IsEnabled(IDC_JUMP_RIGHT));
        EXPECT_FALSE(d.IsChecked(IDC_JUMP_EXISTS_LOCAL));
        d.ChooseRadio(IDC_JUMP_EXISTS_VAULT);
        d.SetText(IDC_JUMP_LEFT, L"C:\\f.txt");
        // The label is in no list: a jump accepts a typed name as well.
        d.SetText(IDC_JUMP_LABEL, L"Typed");
        d.Click(IDOK);
    }));
    // Condition 6 is stored with an empty right operand. The case box was cleared and never
    // checked again, so the last field is 1 and the text says NO_CASE.
    EXPECT_EQ(CmdRec(8, L"IF C:\\f.txt EXISTS IN VAULT  NO_CASE THEN GOTO Typed",
                     I32(6) + Str(L"Typed") + Str(L"C:\\f.txt") + Str(L"") + I32(1)),
              CmdBytes(*jump));
    // Opens the same command again: the disabled operand must follow from the stored condition,
    // not only from a click on the choice.
    EXPECT_TRUE(Edit(*jump, [](DialogScript &d) {
        EXPECT_TRUE(d.IsChecked(IDC_JUMP_EXISTS_VAULT));
        EXPECT_FALSE(d.IsEnabled(IDC_JUMP_RIGHT));
        d.Click(IDOK);
    }));
}

// Only a leading "/c " is the command processor's switch.
TEST_F(CommandEditorTest, ShellCommandLineModeShowsTheLineWithoutItsSwitch)
{
    const struct
    {
        const wchar_t *stored, *shown;
    } cases[] = {
        {L"/c echo abc", L"echo abc"},
        {L"/C echo abc", L"echo abc"},
        {L"cd /c x", L"cd /c x"},
        {L"", L""},
    };
    wchar_t system[MAX_PATH] = L"";
    // OK replaces the stored "cmd" with the full path in the system folder, which differs between
    // machines and is therefore looked up.
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, system));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.stored)));
        std::unique_ptr<Action> action =
            actionWith(Count({CmdRec(12, L"", Str(L"Open") + Str(L"cmd") + Str(c.stored) + I32(0) + I32(1))}));
        Cmd &cmd = *onlyCommand(*action);
        EXPECT_TRUE(Edit(cmd, [&](DialogScript &d) {
            EXPECT_TRUE(d.IsChecked(IDC_SHELL_COMMAND_LINE_MODE));
            EXPECT_EQ(c.shown, d.Text(IDC_SHELL_COMMAND_LINE));
            EXPECT_FALSE(d.IsEnabled(IDC_SHELL_FILE));
            d.Click(IDOK);
        }));
        std::wstring file = std::wstring(system) + L"\\Cmd.exe";
        // OK puts the switch back in lower case: "/C echo abc" becomes "/c echo abc", and "cd /c
        // x", which had none, becomes "/c cd /c x". An empty line still gives "/c ".
        std::wstring parameters = std::wstring(L"/c ") + c.shown;
        EXPECT_EQ(CmdRec(12, L"Open " + file + L" " + parameters,
                         Str(L"Open") + Str(file) + Str(parameters) + I32(0) + I32(1)),
                  CmdBytes(cmd));
    }
}

TEST_F(CommandEditorTest, WaitOpensOnFileIsCreatedAndTheLabelFollowsTheCondition)
{
    Action action;
    std::unique_ptr<Cmd> wait = NewCmd(10, &action);
    EXPECT_TRUE(Edit(*wait, [](DialogScript &d) {
        EXPECT_EQ(L"File is created", d.Text(IDC_WAIT_CONDITION));
        EXPECT_EQ(L"Filename:", d.Text(IDC_WAIT_PATH_LABEL));
        // Picking the registry condition has to change the path's label at once, while the editor
        // is open.
        d.SelectCombo(IDC_WAIT_CONDITION, 2);
        EXPECT_EQ(L"Registry value:", d.Text(IDC_WAIT_PATH_LABEL));
        d.SelectCombo(IDC_WAIT_CONDITION, 1);
        d.Click(IDOK);
    }));
    // An empty path is accepted, and the condition stored is the one selected last.
    EXPECT_EQ(CmdRec(10, L"WAIT until File is deleted", Str(L"") + I32(1)), CmdBytes(*wait));
    EXPECT_TRUE(Edit(*wait, [](DialogScript &d) {
        EXPECT_EQ(L"File is deleted", d.Text(IDC_WAIT_CONDITION));
        d.Click(IDOK);
    }));
}

TEST_F(CommandEditorTest, RegistryOfNewOrBinaryTypeOpensAsStoredAndKeepsBinary)
{
    Action action;
    std::unique_ptr<Cmd> registry = NewCmd(9, &action);
    EXPECT_TRUE(Edit(*registry, [](DialogScript &d) {
        EXPECT_TRUE(d.IsChecked(IDC_REGISTRY_STRING));
        // The control for binary is there but hidden, so a user can keep a binary type but not
        // choose it.
        EXPECT_FALSE(d.IsVisible(IDC_REGISTRY_BINARY));
        d.Click(IDOK);
    }));
    // With key and value empty only the separators remain: " : " followed by " (String)" gives the
    // two spaces.
    EXPECT_EQ(CmdRec(9, L" :  (String)", Str(L"") + Str(L"") + I32(0)), CmdBytes(*registry));
    std::unique_ptr<Action> binary = actionWith(Count({CmdRec(9, L"", Str(L"k") + Str(L"v") + I32(1))}));
    EXPECT_TRUE(Edit(*onlyCommand(*binary), [](DialogScript &d) {
        // Neither visible choice is checked for a binary value. OK must not read that as a string,
        // type 0, but keep the stored 1.
        EXPECT_FALSE(d.IsChecked(IDC_REGISTRY_STRING));
        EXPECT_FALSE(d.IsChecked(IDC_REGISTRY_DWORD));
        d.Click(IDOK);
    }));
    EXPECT_EQ(CmdRec(9, L"k : v (Binary)", Str(L"k") + Str(L"v") + I32(1)), CmdBytes(*onlyCommand(*binary)));
}

TEST_F(CommandEditorTest, GetFileShowsItsStoredChoice)
{
    std::unique_ptr<Action> action = actionWith(Count({CmdRec(23, L"g", Str(L"g") + I32(1))}));
    EXPECT_TRUE(Edit(*onlyCommand(*action), [](DialogScript &d) {
        EXPECT_TRUE(d.IsChecked(IDC_GET_IF_OLDER));
        // Changes the stored 1 to 0, so the final bytes show that OK wrote the new choice.
        d.ChooseRadio(IDC_GET_IF_MISSING);
        d.Click(IDOK);
    }));
    EXPECT_EQ(CmdRec(23, L"g", Str(L"g") + I32(0)), CmdBytes(*onlyCommand(*action)));
}

TEST_F(CommandEditorTest, ComboChoicesComeBackJoinedWithoutATrailingBreak)
{
    std::unique_ptr<Action> action =
        actionWith(Count({CmdRec(6, L"", Str(L"p") + Str(L"") + I32(2) + Str(L"x") + Str(L"y"))}));
    EXPECT_TRUE(Edit(*onlyCommand(*action), [](DialogScript &d) {
        EXPECT_EQ(L"x\r\ny", d.Text(IDC_CHOICES));
        // Mixes kinds of breaks. The line feed separates the choices and carriage returns next to
        // it are dropped, but the lone one between y and z stays inside its choice, so three
        // choices result.
        d.SetText(IDC_CHOICES, L"x\r\ny\rz\n\rlast");
        d.Click(IDOK);
    }));
    EXPECT_EQ(CmdRec(6, L" = x | y\rz | last | ",
                     Str(L"p") + Str(L"") + I32(3) + Str(L"x") + Str(L"y\rz") + Str(L"last")),
              CmdBytes(*onlyCommand(*action)));
}

// A label confirmed while the action is open is offered to a jump edited afterwards; a cancelled
// or empty one is not.
TEST_F(CommandEditorTest, ConfirmedLabelsAreOfferedToJumps)
{
    goLabelNameList().RemoveAll();
    Action action;
    // The empty name is confirmed with OK, unlike "Cancelled", so the two cover different reasons
    // for a label not to be offered.
    for (const wchar_t *name : {L"Done", L"Cancelled", L""}) {
        // The label command is destroyed at the end of each pass and is not added to the action
        // here. Its name can reach the jump only through the shared list.
        std::unique_ptr<Cmd> label = NewCmd(2, &action);
        bool confirm = std::wstring(name) != L"Cancelled";
        Edit(*label, [&](DialogScript &d) {
            d.SetText(IDC_LABEL_NAME, name);
            d.Click(confirm ? IDOK : IDCANCEL);
        });
    }
    std::unique_ptr<Cmd> jump = NewCmd(8, &action);
    EXPECT_TRUE(Edit(*jump, [](DialogScript &d) {
        EXPECT_EQ(1, static_cast<int>(SendMessageW(d.Item(IDC_JUMP_LABEL), CB_GETCOUNT, 0, 0)));
        EXPECT_EQ(L"Done", d.ComboText(IDC_JUMP_LABEL, 0));
        d.Click(IDOK);
    }));
}

// The variable combo keeps the position of its selection, not its name, after "->": a new
// variable that sorts first takes the place.
TEST_F(CommandEditorTest, EditVariablesKeepsTheSelectionsPosition)
{
    Action action;
    AddVariable(action, L"B");
    std::unique_ptr<Cmd> cmd = NewCmd(1, &action);
    EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
        d.SelectCombo(IDC_EDITBOX_VARIABLE, 0);
        // Queued before the click on the variables button, which opens this dialog on top of the
        // command editor.
        ui.OnDialog([](DialogScript &v) {
            v.Click(IDC_ADD);
            v.SetText(IDC_VARIABLE_NAME, L"A");
            HWND types = v.Item(IDC_VARIABLE_TYPE);
            // The type is looked up by its text, so the test does not depend on its position. It
            // must be a run-time type, or the new variable would not appear in the command's
            // combo.
            v.SelectCombo(IDC_VARIABLE_TYPE, static_cast<int>(SendMessageW(types, CB_FINDSTRINGEXACT, -1,
                                                                             reinterpret_cast<LPARAM>(L"Runtime variable"))));
            v.Click(IDOK);
        });
        d.Click(IDC_EDIT_VARIABLES);
        EXPECT_EQ(L"A", d.Text(IDC_EDITBOX_VARIABLE));
        d.Click(IDOK);
    }));
    // B was selected at position 0. With A sorted before it, position 0 is now A, and that is the
    // name OK stores.
    EXPECT_EQ(L"A", W(cmd->moGetText()));
}

TEST_F(CommandEditorTest, GenerateFileBrowsesForTemplateAndOutput)
{
    // Creates a real file, so the path given to the template's file dialog exists.
    std::wstring existing = WriteLocal(L"t.txt", "x");
    Action action;
    std::unique_ptr<Cmd> cmd = NewCmd(13, &action);
    EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
        ui.OnFileDialog(existing);
        d.Click(IDC_GENERATE_BROWSE_TEMPLATE);
        EXPECT_EQ(existing, d.Text(IDC_GENERATE_TEMPLATE));
        ui.OnFileDialog(L"");
        d.Click(IDC_GENERATE_BROWSE_OUTPUT);
        EXPECT_EQ(L"", d.Text(IDC_GENERATE_OUTPUT));
        d.Click(IDOK);
    }));
    // The arrow is written even though no output was given, so the text ends in " -> ".
    EXPECT_EQ(W(cmd->moGetText()), existing + L" -> ");
}
