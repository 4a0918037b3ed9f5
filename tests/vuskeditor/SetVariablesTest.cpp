// The set-variables dialog as the action dialog's Variables button and the "->" menus open it.
#include "CmdSetVar.h"
#include "EditorFixture.h"
#include "editor.h"

// The tests drive the dialog through scripts and then compare the action's whole variable list as
// one string, so a change in order, type or extra text shows up as well as one in a value.
class SetVariablesTest : public EditorTest
{
protected:
    // Runs the dialog on the action's variables; the dialog's result.
    bool EditVariables(Action &action, UiDriver::Script script)
    {
        CmdSetVar setVar(&action);
        setVar.mvSetVault(Vault());
        // The script has to be queued first, because mbEdit returns only after the dialog has
        // closed.
        ui.OnDialog(std::move(script));
        return setVar.mbEdit(nullptr);
    }

    // Finds the type by its full text, so the tests do not depend on its position in the combo
    // box. A missing text ends this helper but not the script that called it.
    static void ChooseType(DialogScript &d, const wchar_t *text)
    {
        HWND combo = d.Item(IDC_VARIABLE_TYPE);
        int index = static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(text)));
        ASSERT_GE(index, 0) << "no type " << testing::PrintToString(std::wstring(text));
        d.SelectCombo(IDC_VARIABLE_TYPE, index);
    }

    // Writes each variable as name:type=value/extra; in list order. A variable Kept of type 100
    // with the value v and no extra text gives "Kept:100=v/;".
    static std::wstring Names(const Action &action)
    {
        std::wstring names;
        for (POSITION pos = action.mVariables.GetHeadPosition(); pos;) {
            const Variable *v = action.mVariables.GetNext(pos);
            names += W(v->moGetName()) + L":" + std::to_wstring(v->miGetType()) + L"=" + W(v->moGetValue()) + L"/" +
                     W(v->moGetExtra()) + L";";
        }
        return names;
    }
};

TEST_F(SetVariablesTest, RepeatedAndStandardNamesAreRefusedAndNothingChanges)
{
    // Names are compared without regard to case, two empty names count as a repetition, and a
    // standard variable's name is refused even when no other row has it. The message quotes the
    // second name as it was typed.
    const struct
    {
        const wchar_t *first, *second, *message;
    } cases[] = {
        {L"A", L"a", L"The variable name 'a' already exists, please rename it."},
        {L"", L"", L"The variable name '' already exists, please rename it."},
        {L"X", L"currentconfig", L"The variable name 'currentconfig' already exists as a standard variable, please rename it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.message)));
        Action action;
        AddVariable(action, L"Kept", 100, L"v");
        size_t seen = ui.MessageBoxes().size();
        EXPECT_FALSE(EditVariables(action, [&](DialogScript &d) {
            d.Click(IDC_ADD);
            d.SetText(IDC_VARIABLE_NAME, c.first);
            d.Click(IDC_ADD);
            d.SetText(IDC_VARIABLE_NAME, c.second);
            // The refusal comes up inside the click on OK, so its answer must be waiting by then.
            ui.OnMessageBox(IDOK);
            d.Click(IDOK);
            EXPECT_TRUE(d.IsOpen());
            d.Click(IDCANCEL);
        }));
        ASSERT_EQ(seen + 1, ui.MessageBoxes().size());
        EXPECT_EQ(c.message, ui.MessageBoxes().back().text);
        EXPECT_EQ(L"Dispatch", ui.MessageBoxes().back().caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), ui.MessageBoxes().back().icon);
        // Neither of the two added rows has reached the action, and the variable it had before is
        // unchanged.
        EXPECT_EQ(L"Kept:100=v/;", Names(action));
    }
}

TEST_F(SetVariablesTest, KindsShowTheirFieldsAndAStandardKindEmptiesTheValue)
{
    long id = 0;
    // Of these three the dialog offers Material alone. The names starting with _kx_ are left out,
    // also when written in capitals.
    for (const wchar_t *name : {L"Material", L"_KX_LDR_Mode_", L"_kx_last_open_time_"})
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(name), 1, 0, &id));
    Action action;
    AddVariable(action, L"Static", 100, L"text");
    // No kind in the dialog has the type 119, so the row's type cell is empty. The row can still
    // be selected and given a kind.
    AddVariable(action, L"Odd", 119, L"");
    EXPECT_TRUE(EditVariables(action, [&](DialogScript &d) {
        EXPECT_EQ(L"", d.ListCell(IDC_VARIABLE_LIST, 1, 1));
        // Nothing is selected yet, so there is no row that a typed name could go to.
        EXPECT_FALSE(d.IsEnabled(IDC_VARIABLE_NAME));
        d.SelectListRow(IDC_VARIABLE_LIST, 0);
        EXPECT_EQ(L"Value :", d.Text(IDC_VARIABLE_VALUE_LABEL));
        EXPECT_TRUE(d.IsVisible(IDC_VARIABLE_VALUE_MENU));
        EXPECT_FALSE(d.IsEnabled(IDC_VARIABLE_EXTRA));
        ChooseType(d, L"Name of logged-in user");
        EXPECT_EQ(L"", d.ListCell(IDC_VARIABLE_LIST, 0, 2));
        EXPECT_FALSE(d.IsEnabled(IDC_VARIABLE_VALUE));
        EXPECT_FALSE(d.IsVisible(IDC_VARIABLE_VALUE_MENU));
        // Going back to a static string does not bring back "text": the value was emptied in the
        // row itself, not just hidden.
        ChooseType(d, L"Static string");
        EXPECT_EQ(L"", d.ListCell(IDC_VARIABLE_LIST, 0, 2));

        ChooseType(d, L"Variable value from selected file(s) datacard");
        EXPECT_TRUE(d.IsVisible(IDC_CARD_VARIABLES));
        EXPECT_FALSE(d.IsVisible(IDC_VARIABLE_VALUE));
        EXPECT_EQ(L"Configuration", d.Text(IDC_VARIABLE_EXTRA_LABEL));
        EXPECT_EQ(1, static_cast<int>(SendMessageW(d.Item(IDC_CARD_VARIABLES), CB_GETCOUNT, 0, 0)));
        // The combo box stands in for the value field with this kind, and the picked name becomes
        // the row's value.
        d.SelectCombo(IDC_CARD_VARIABLES, 0);
        d.SetText(IDC_VARIABLE_EXTRA, L"Default");
        EXPECT_EQ(L"Material", d.ListCell(IDC_VARIABLE_LIST, 0, 2));

        d.SelectListRow(IDC_VARIABLE_LIST, 1);
        ChooseType(d, L"Static string");
        // Of the 300 characters typed, 255 arrive in the action, as the expected string below
        // shows.
        d.SetText(IDC_VARIABLE_VALUE, std::wstring(300, L'x'));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"Static:108=Material/Default;Odd:100=" + std::wstring(255, L'x') + L"/;", Names(action));
}

// The rows reach the action only at OK, or when "->" lists them.
TEST_F(SetVariablesTest, AddThenCancelChangesNothingUnlessTheMenuListedTheRows)
{
    Action action;
    EXPECT_FALSE(EditVariables(action, [](DialogScript &d) {
        d.Click(IDC_ADD);
        EXPECT_EQ(L"New variable", d.Text(IDC_VARIABLE_NAME));
        EXPECT_EQ(L"New value", d.Text(IDC_VARIABLE_VALUE));
        EXPECT_EQ(L"Static string", d.Text(IDC_VARIABLE_TYPE));
        d.Click(IDCANCEL);
    }));
    EXPECT_EQ(L"", Names(action));
    EXPECT_FALSE(EditVariables(action, [&](DialogScript &d) {
        d.Click(IDC_ADD);
        // Choice 1 is the first entry in the environment test below, so 0 picks none. Opening the
        // menu is enough to write the rows to the action, because the menu lists the user
        // variables from there.
        ui.OnMenu(0);
        d.Click(IDC_VARIABLE_VALUE_MENU);
        d.Click(IDCANCEL);
    }));
    // The new variable is in the action although the dialog was cancelled.
    EXPECT_EQ(L"New variable:100=New value/;", Names(action));
    ASSERT_EQ(1u, ui.Menus().size());
    EXPECT_NE(std::wstring::npos, ui.Menus()[0].find(L"|User Variables{New variable}|"));
}

// The environment menu lists the names of the process environment; the first can be chosen.
TEST_F(SetVariablesTest, EnvironmentVariablesAreOfferedByName)
{
    Action action;
    // Type 114 is the kind whose "->" menu offers the environment.
    AddVariable(action, L"Env", 114, L"");
    EXPECT_TRUE(EditVariables(action, [&](DialogScript &d) {
        d.SelectListRow(IDC_VARIABLE_LIST, 0);
        EXPECT_EQ(L"Environment variable :", d.Text(IDC_VARIABLE_VALUE_LABEL));
        ui.OnMenu(1);
        d.Click(IDC_VARIABLE_VALUE_MENU);
        d.Click(IDOK);
    }));
    ASSERT_EQ(1u, ui.Menus().size());
    const std::wstring &menu = ui.Menus()[0];
    // The menu is recorded as one text with a bar between entries, so the first entry ends at the
    // first bar.
    std::wstring first = menu.substr(0, menu.find(L'|'));
    EXPECT_FALSE(first.empty());
    // Windows keeps entries such as "=C:" in the environment block, and the others read
    // name=value. A menu without any equals sign shows neither the hidden entries nor the values.
    EXPECT_EQ(std::wstring::npos, menu.find(L"="));
    // Two bars in a row, or one at the very start, would mean an entry without a name.
    EXPECT_EQ(std::wstring::npos, menu.find(L"||"));
    EXPECT_NE(0u, menu.find(L"|"));
    EXPECT_EQ(W(action.mVariables.GetHead()->moGetValue()), first);
}
