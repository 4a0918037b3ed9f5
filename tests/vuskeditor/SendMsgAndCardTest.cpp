// The send-message editor with the vault's users and groups, and the card-variable editor with the
// vault's card variables.
#include <iterator>
#include <vector>

#include "EditorFixture.h"
#include "editor.h"
#include "editor/EditActionDlg.h"

// SetUp gives every test the same users and groups, and the helpers build a command from its
// stored bytes, drive the recipients list and turn its state into one string. The tests compare
// whole records through CmdBytes, so a field that changes by accident fails them as well.
class SendMsgAndCardTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        long id = 0;
        // Ann is made both a user and a group, so a bare name would not tell which is meant.
        // XGroup:Y is a user whose name contains the text of the group prefix, which catches code
        // that looks for "Group:" anywhere in an entry instead of at its start.
        for (const wchar_t *user : {L"Ann", L"Bob", L"XGroup:Y"})
            ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(user), &id));
        for (const wchar_t *group : {L"Ann", L"Team"})
            ASSERT_EQ(S_OK, mAdmin->CreateGroup(CComBSTR(group), &id));
    }

    // Encodes an action with this single command and loads it back, so the command under test
    // comes from stored bytes as it would from a vault. Callers reach it through
    // mCommands.GetHead() and hold the returned action for as long as they use it.
    static std::unique_ptr<Action> WithCommand(const Bytes &command)
    {
        ActionRec rec;
        rec.name = L"A";
        rec.commands = Count({command});
        return LoadAction(rec.Encode(), 3302);
    }
    // Builds a stored list of names: the count first, then each name. An empty list is therefore
    // the zero count alone.
    static Bytes Names(std::initializer_list<const wchar_t *> names)
    {
        Bytes b = I32(static_cast<int>(names.size()));
        for (const wchar_t *n : names)
            b = b + Str(n);
        return b;
    }
    // Changes one entry the way a click would. The ASSERT on a missing entry leaves this helper
    // alone, and the calling script runs on.
    static void Select(DialogScript &d, const wchar_t *entry, bool selected = true)
    {
        HWND list = d.Item(IDC_RECIPIENTS);
        int index = static_cast<int>(SendMessageW(list, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(entry)));
        ASSERT_GE(index, 0) << testing::PrintToString(std::wstring(entry));
        SendMessageW(list, LB_SETSEL, selected, index);
        // LB_SETSEL from a program does not notify the parent, so LBN_SELCHANGE is sent by hand.
        // Without it the dialog would not hear of the change, and the checks on the OK button
        // would see the old state.
        SendMessageW(d.Window(), WM_COMMAND, MAKEWPARAM(IDC_RECIPIENTS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    // The entries of the names this test made (the vault also lists the machine's own user).
    static std::wstring Selected(DialogScript &d)
    {
        // The semicolons at both ends let the search below match whole entries: "Group:Y" is not
        // found, although it is a part of "User:XGroup:Y".
        static const std::wstring ours = L";Group:Ann;Group:Team;User:Ann;User:Bob;User:XGroup:Y;";
        std::wstring text;
        HWND list = d.Item(IDC_RECIPIENTS);
        for (int i = 0; i < d.ListRowCount(IDC_RECIPIENTS); i++) {
            std::wstring entry = d.ListCell(IDC_RECIPIENTS, i, 0);
            // LB_GETSEL gives a positive number for a selected entry, 0 for an unselected one and
            // -1 on an error, so the comparison counts an error as not selected. A star marks the
            // selected entries.
            if (ours.find(L";" + entry + L";") != std::wstring::npos)
                text += entry + (SendMessageW(list, LB_GETSEL, i, 0) > 0 ? L"*;" : L";");
        }
        return text;
    }
};

// Names the vault no longer has leave the command at once; each entry goes back into the list its
// leading prefix names.
TEST_F(SendMsgAndCardTest, RecipientsAreTheVaultsUsersAndGroupsByPrefix)
{
    // The first list holds the users and the second the groups: Ann comes up selected as a user
    // and Team as a group, while the group Ann stays unselected.
    std::unique_ptr<Action> action =
        WithCommand(CmdRec(24, L"", Str(L"S") + Str(L"M") + Names({L"Ann", L"Gone"}) + Names({L"Team"})));
    Cmd &cmd = *action->mCommands.GetHead();
    cmd.mvSetVault(Vault());
    EXPECT_FALSE(Edit(cmd, [](DialogScript &d) {
        EXPECT_EQ(L"Group:Ann;Group:Team*;User:Ann*;User:Bob;User:XGroup:Y;", Selected(d));
        EXPECT_EQ(L"S", d.Text(IDC_SUBJECT));
        d.Click(IDCANCEL);
    }));
    // The edit was cancelled, yet Gone has left the stored users. The removal does not wait for
    // OK, and the empty text in front is still untouched.
    EXPECT_EQ(CmdRec(24, L"", Str(L"S") + Str(L"M") + Names({L"Ann"}) + Names({L"Team"})), CmdBytes(cmd));
    EXPECT_TRUE(Edit(cmd, [](DialogScript &d) {
        // This edit starts from the two recipients that are left. With both cleared there is
        // nobody to send to and OK is disabled; a single group is enough to enable it again.
        Select(d, L"Group:Team", false);
        Select(d, L"User:Ann", false);
        EXPECT_FALSE(d.IsEnabled(IDOK));
        Select(d, L"Group:Ann");
        EXPECT_TRUE(d.IsEnabled(IDOK));
        // XGroup:Y is picked before Bob, but the record below has Bob first: the names are stored
        // in the order of the list, not of the clicks.
        Select(d, L"User:XGroup:Y");
        Select(d, L"User:Bob");
        d.SetText(IDC_SUBJECT, L"Hello ");
        d.SetText(IDC_MESSAGE, L"there");
        d.Click(IDOK);
    }));
    // The command's text is the subject followed directly by the message, "Hello " + "there", so
    // the blank at the end of the subject has to survive. XGroup:Y lands whole among the users,
    // with just its leading "User:" taken off.
    EXPECT_EQ(CmdRec(24, L"Hello there",
                     Str(L"Hello ") + Str(L"there") + Names({L"Bob", L"XGroup:Y"}) + Names({L"Ann"})),
              CmdBytes(cmd));
}

// A vault that cannot list its users: the action dialog says so and goes on.
TEST_F(SendMsgAndCardTest, AFailedListingIsShownAndTheActionDialogStaysUsable)
{
    std::unique_ptr<Action> action = WithCommand(CmdRec(24, L"old", Str(L"S") + Str(L"M") + Names({}) + Names({})));
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"FirstUserPosition"), E_ACCESSDENIED, 1));
    ui.OnDialog([&](DialogScript &d) {
        d.ClickListRows(IDC_COMMANDS, {0});
        // The answer is queued before the click because the box opens and closes inside it.
        ui.OnMessageBox(IDOK);
        d.Click(IDC_ACTION_EDIT);
        EXPECT_TRUE(d.IsOpen());
        // The failed edit must leave the command's row with its old text.
        EXPECT_EQ(L"old", d.ListCell(IDC_COMMANDS, 0, 1));
        d.Click(IDOK);
    });
    CEditActionDlg dlg(action.get(), Vault(), nullptr);
    EXPECT_EQ(IDOK, dlg.DoModal());
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
    EXPECT_FALSE(ui.MessageBoxes()[0].text.empty());
}

TEST_F(SendMsgAndCardTest, CardVariableEditorChecksTheValueAgainstTheVariablesType)
{
    long id = 0;
    // The combo box offers three of these four, without _kx_ldr_mode_, and in the order they were
    // created. Entry 0 is Number, 1 is Weight and 2 is Title.
    const struct
    {
        const wchar_t *name;
        long type;
    } variables[] = {{L"Number", 2}, {L"_kx_ldr_mode_", 1}, {L"Weight", 3}, {L"Title", 1}};
    for (const auto &v : variables)
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(v.name), v.type, 0, &id));
    Action action;
    std::unique_ptr<Cmd> cmd = NewCmd(25, &action);
    // Number refuses abc but takes abc%Count%, whose placeholder can't be judged before it is
    // replaced. Weight is held to the range of a single-precision float, which ends near
    // 3.4028e38: 3.4e38 passes, while 1e39, -1e39 and 1e300 are refused although a double could
    // hold them. Title takes any text here.
    const struct
    {
        int entry;
        const wchar_t *value;
        bool accepted;
    } cases[] = {
        {0, L"abc", false},
        {0, L"abc%Count%", true},
        {0, L"42", true},
        {1, L"3.4e38", true},
        {1, L"1e39", false},
        {1, L"-1e39", false},
        {1, L"1e300", false},
        {1, L"x1.5", false},
        {2, L"anything", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        // The list of message boxes grows over all the cases, so each case counts from where it
        // started.
        size_t seen = ui.MessageBoxes().size();
        bool confirmed = Edit(*cmd, [&](DialogScript &d) {
            EXPECT_EQ(3, static_cast<int>(SendMessageW(d.Item(IDC_CARD_VARIABLE), CB_GETCOUNT, 0, 0)));
            d.SelectCombo(IDC_CARD_VARIABLE, c.entry);
            d.SetText(IDC_CARD_VALUE, c.value);
            if (!c.accepted)
                ui.OnMessageBox(IDOK);
            d.Click(IDOK);
            // A refused OK leaves the dialog open, and the script has to cancel it so that Edit
            // can return false. After an accepted OK there is no dialog left to click.
            if (d.IsOpen())
                d.Click(IDCANCEL);
        });
        EXPECT_EQ(c.accepted, confirmed);
        if (!c.accepted) {
            ASSERT_EQ(seen + 1, ui.MessageBoxes().size());
            EXPECT_EQ(L"Error, value entered doesn't match target variable type.", ui.MessageBoxes().back().text);
        }
    }
    // One command went through all the cases, so it now holds the last accepted one. The record is
    // the target choice, two paths, the value, the variable's name and type, and the number of
    // configurations.
    EXPECT_EQ(CmdRec(25, L"Variables ...", I32(0) + Str(L"") + Str(L"") + Str(L"anything") + Str(L"Title") + I32(1) +
                                               I32(0)),
              CmdBytes(*cmd));
}

TEST_F(SendMsgAndCardTest, CardVariableEditorTakesTheTargetAndTheConfigurations)
{
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &id));
    Action action;
    std::unique_ptr<Cmd> cmd = NewCmd(25, &action);
    EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
        // A new command names no variable, so nothing is selected until the script picks one.
        EXPECT_EQ(CB_ERR, d.ComboSelection(IDC_CARD_VARIABLE));
        d.SelectCombo(IDC_CARD_VARIABLE, 0);
        EXPECT_FALSE(d.IsEnabled(IDC_CARD_FILE_PATH));
        d.ChooseRadio(IDC_CARD_FILE_WITH_PATH);
        EXPECT_TRUE(d.IsEnabled(IDC_CARD_FILE_PATH));
        EXPECT_FALSE(d.IsEnabled(IDC_CARD_FOLDER_PATH));
        // A path of blanks counts as no path. The refused OK keeps the dialog open, which lets the
        // script correct the field and confirm again.
        d.SetText(IDC_CARD_FILE_PATH, L"   ");
        ui.OnMessageBox(IDOK);
        d.Click(IDOK);
        d.SetText(IDC_CARD_FILE_PATH, L"C:\\f.txt");
        // Each line is one configuration, trimmed, and blank lines are dropped. These four lines
        // become two names, Default and Other, so the record below has the count 2.
        d.SetText(IDC_CARD_CONFIGURATIONS, L"Default\r\n\r\n   \r\n Other ");
        d.SetText(IDC_CARD_VALUE, L"v");
        d.Click(IDOK);
    }));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"You must enter a path to the target file.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(CmdRec(25, L"Variables ...", I32(1) + Str(L"C:\\f.txt") + Str(L"") + Str(L"v") + Str(L"Title") + I32(1) +
                                               I32(2) + Str(L"Default") + Str(L"Other")),
              CmdBytes(*cmd));
    // Opening the editor again reads the stored record back into the controls, with the
    // configurations joined by line breaks in their trimmed form.
    EXPECT_TRUE(Edit(*cmd, [](DialogScript &d) {
        EXPECT_TRUE(d.IsChecked(IDC_CARD_FILE_WITH_PATH));
        EXPECT_EQ(L"Default\r\nOther", d.Text(IDC_CARD_CONFIGURATIONS));
        // Going back to the selected file empties the path that belonged to the other choice.
        d.ChooseRadio(IDC_CARD_SELECTED_FILE);
        EXPECT_EQ(L"", d.Text(IDC_CARD_FILE_PATH));
        d.Click(IDOK);
    }));
}

// Without a vault the card variables cannot be listed: the editor says so and opens empty.
TEST_F(SendMsgAndCardTest, WithoutAVaultTheCardVariablesAreAnUnexpectedError)
{
    Action action;
    std::unique_ptr<Cmd> cmd = NewCmd(25, &action);
    // Commands from NewCmd list the vault's variables in the tests above without a call like this
    // one, so the vault has to be taken away explicitly.
    cmd->mvSetVault(nullptr);
    // Queued before Edit and not in the script, because the variables are listed while the editor
    // opens.
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(Edit(*cmd, [](DialogScript &d) {
        EXPECT_EQ(0, static_cast<int>(SendMessageW(d.Item(IDC_CARD_VARIABLE), CB_GETCOUNT, 0, 0)));
        d.Click(IDCANCEL);
    }));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Unexpected error.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), ui.MessageBoxes()[0].icon);
}

// A command imported from another vault names a variable this vault lacks, or lists with another
// type: the editor shows it as stored and OK keeps it.
TEST_F(SendMsgAndCardTest, CardVariableEditorKeepsAStoredVariableThisVaultDoesNotList)
{
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &id));
    // Imported is missing from the vault. Title is there with type 1 but stored here with type 2,
    // so a match by name alone would turn the 2 into a 1 on OK.
    const struct
    {
        const wchar_t *name;
        int type;
    } stored[] = {{L"Imported", 2}, {L"Title", 2}};
    for (const auto &s : stored) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(s.name)));
        Bytes fields = I32(0) + Str(L"") + Str(L"") + Str(L"5") + Str(s.name) + I32(s.type) + I32(0);
        std::unique_ptr<Action> action = WithCommand(CmdRec(25, L"Variables ...", fields));
        Cmd *cmd = action->mCommands.GetHead();
        cmd->mvSetVault(Vault());
        EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
            EXPECT_EQ(s.name, d.ComboText(IDC_CARD_VARIABLE, d.ComboSelection(IDC_CARD_VARIABLE)));
            d.Click(IDOK);
        }));
        EXPECT_EQ(CmdRec(25, L"Variables ...", fields), CmdBytes(*cmd));
    }
}

// What is stored stays as it is until the user picks an entry: an empty name selects nothing, and a
// name with blanks around it or longer than an entry's text is neither trimmed nor cut.
TEST_F(SendMsgAndCardTest, CardVariableEditorKeepsTheStoredNameUntilAnotherIsPicked)
{
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &id));
    const std::wstring longName(300, L'n');
    // Each case gives the stored name and type, the entry to pick (CB_ERR for none) and what OK
    // must store. Picking entry 0 gives the vault's Title with type 1 even when " Title " was
    // stored with type 2, so a stored name that is not listed does not take the first place.
    const struct
    {
        std::wstring name;
        int type;
        int picked;
        std::wstring keptName;
        int keptType;
    } cases[] = {
        {L"", 0, CB_ERR, L"", 0},
        {L" Title ", 1, CB_ERR, L" Title ", 1},
        {longName, 1, CB_ERR, longName, 1},
        {L"", 0, 0, L"Title", 1},
        {L" Title ", 2, 0, L"Title", 1},
    };
    for (const auto &c : cases) {
        // The name is cut to ten characters to keep the 300-character one out of the trace.
        SCOPED_TRACE(testing::PrintToString(c.name.substr(0, 10) + L" / " + std::to_wstring(c.picked)));
        // Input and expected record come from the same function, so they can differ in nothing but
        // the name and its type.
        auto fields = [](const std::wstring &name, int type) {
            return I32(0) + Str(L"") + Str(L"") + Str(L"5") + Str(name) + I32(type) + I32(0);
        };
        std::unique_ptr<Action> action = WithCommand(CmdRec(25, L"Variables ...", fields(c.name, c.type)));
        Cmd *cmd = action->mCommands.GetHead();
        cmd->mvSetVault(Vault());
        EXPECT_TRUE(Edit(*cmd, [&](DialogScript &d) {
            int selected = d.ComboSelection(IDC_CARD_VARIABLE);
            if (c.name.empty())
                EXPECT_EQ(CB_ERR, selected);
            else
                EXPECT_EQ(c.name, d.ComboText(IDC_CARD_VARIABLE, selected));
            if (c.picked != CB_ERR)
                d.SelectCombo(IDC_CARD_VARIABLE, c.picked);
            d.Click(IDOK);
        }));
        EXPECT_EQ(CmdRec(25, L"Variables ...", fields(c.keptName, c.keptType)), CmdBytes(*cmd));
    }
}

// Widening and heightening the window moves and stretches the fields as the layout says; the
// radios and the labels above the configurations stay where they are.
TEST_F(SendMsgAndCardTest, CardVariableEditorsFieldsFollowTheWindowsSize)
{
    Action action;
    std::unique_ptr<Cmd> cmd = NewCmd(25, &action);
    Edit(*cmd, [](DialogScript &d) {
        const int dx = 120, dy = 90;
        // For each control, how far it moves and how much it grows. The configurations grow by 90
        // in height and the value below them moves down by 90, so the two do not overlap; the
        // value also grows by 120 in width, which puts its right edge 120 further and its bottom
        // edge 90 lower.
        const struct
        {
            int id;
            int moveX, moveY, growX, growY;
        } anchors[] = {
            {IDC_CARD_FILE_PATH, 0, 0, dx, 0},   {IDC_CARD_FOLDER_PATH, 0, 0, dx, 0},
            {IDC_CARD_VARIABLE, 0, 0, dx, 0},    {IDC_CARD_TARGET_GROUP, 0, 0, dx, 0},
            {IDC_CARD_VALUE_LABEL, 0, dy, dx, 0}, {IDC_CARD_CONFIGURATIONS, 0, 0, dx, dy},
            {IDC_CARD_VALUE, 0, dy, dx, 0},      {IDC_CARD_FILE_MENU, dx, 0, 0, 0},
            {IDC_CARD_FOLDER_MENU, dx, 0, 0, 0}, {IDC_CARD_VALUE_MENU, dx, dy, 0, 0},
            {IDOK, dx, dy, 0, 0},                {IDCANCEL, dx, dy, 0, 0},
            {IDC_HELP_BUTTON, dx, dy, 0, 0},     {IDC_CARD_SELECTED_FILE, 0, 0, 0, 0},
            {IDC_CARD_FILE_WITH_PATH, 0, 0, 0, 0}, {IDC_CARD_FOLDER_WITH_PATH, 0, 0, 0, 0},
            {446, 0, 0, 0, 0},                   {448, 0, 0, 0, 0},
            {IDC_CARD_CONFIGURATIONS_LABEL, 0, 0, 0, 0},
        };
        // Measures in the dialog's client coordinates, so that the position of the window on the
        // screen plays no part. The RECT is passed as its two corner points.
        auto place = [&](int id) {
            RECT rc;
            GetWindowRect(d.Item(id), &rc);
            MapWindowPoints(nullptr, d.Window(), reinterpret_cast<POINT *>(&rc), 2);
            return rc;
        };
        // All places are taken before the resize, since each expectation below is relative to
        // them.
        std::vector<RECT> before;
        for (const auto &a : anchors)
            before.push_back(place(a.id));
        RECT window;
        GetWindowRect(d.Window(), &window);
        // The frame keeps its thickness, so adding dx and dy to the outer size adds the same to
        // the client area that the layout works with.
        SetWindowPos(d.Window(), nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER);
        for (size_t i = 0; i < std::size(anchors); i++) {
            const auto &a = anchors[i];
            SCOPED_TRACE(a.id);
            RECT now = place(a.id);
            EXPECT_EQ(before[i].left + a.moveX, now.left);
            EXPECT_EQ(before[i].top + a.moveY, now.top);
            EXPECT_EQ(before[i].right + a.moveX + a.growX, now.right);
            EXPECT_EQ(before[i].bottom + a.moveY + a.growY, now.bottom);
        }
        d.Click(IDCANCEL);
    });
}
