// The "->" insertion menus, the command choice and the variable combo, driven as a user would:
// the button clicked, the menu answered by the command the user picks.
#include "EditorFixture.h"
#include "editor/MenuButton.h"
#include "editor/SelectCmdDlg.h"
#include "editor.h"

// Checks the insertion menu through the message command's editor, then the command choice dialog
// and the filtering of serial number generator names. A menu test queues the command id to pick,
// clicks the button and reads the prompt field. The driver also records each menu as text, with
// entries split by bars, submenus in braces and "-" for a separator, so a test can compare what
// was offered as well as what was inserted.
class MenuButtonTest : public EditorTest
{
protected:
    // A message-box command, whose editor has one "->" button (302) that inserts into 240.
    std::unique_ptr<Cmd> MessageCommand(Action &action) { return NewCmd(3, &action); }
};

namespace
{
// "No Serialnumber" is created as a generator by the test below but must not appear here. Part
// stands before Order although it was created later.
const wchar_t gInsertionMenu[] =
    L"String Functions{Left|Right|Mid|Length|Reverse|Find|ReverseFind|CurrentTime}|"
    L"Arithmetic Functions{Add|Sub}|-|User Variables{Answer|-|Edit Variables...}|"
    L"Selected File{Name of selected file(s)|Path to selected file(s)|Directory of selected file(s)|"
    L"Current revision of selected file(s)|Current version of selected file(s)|"
    L"Selected file(s) current workflow state|Name of user who created selected file(s)|"
    L"Time when selected file(s) was created|Time when selected file(s) was modified|Current configuration}|"
    L"-|Path to Quenra root folder|Path to current folder|Name of current folder|Name of current vault|-|"
    L"Name of logged-in user|-|Serial Number{Part|Order}|Reuse Serial Number{Part|Order}";
} // namespace

// Each entry inserts its text at the caret, replacing a selection, and leaves the caret after it.
TEST_F(MenuButtonTest, EntriesInsertTheirTextAtTheCaret)
{
    for (const wchar_t *name : {L"No Serialnumber", L"Order", L"Part"})
        ASSERT_EQ(S_OK, mAdmin->CreateSerialNumber(CComBSTR(name), CComBSTR(L"P"), 3, 1));
    // The caret ends at the start position plus the length of the inserted text: "Left(abc, 2)"
    // has 12 characters, so from 1 it ends at 13. The second case selects "b", which is replaced,
    // and the caret is the same. Generator entries count from 2000 through both submenus: Part,
    // Order, then Part and Order for reuse, which makes 2003 the reuse of Order.
    const struct
    {
        UINT command;
        int start, end;
        const wchar_t *text;
        int caret;
    } cases[] = {
        {10, 1, 1, L"aLeft(abc, 2)bc", 13},
        {10, 1, 2, L"aLeft(abc, 2)c", 13},
        {17, 3, 3, L"abcCurrentTime(%%Y-%%m-%%d %%H:%%M:%%S)", 39},
        {21, 0, 0, L"Sub(3, 2)abc", 9},
        {1000, 0, 3, L"%Answer%", 8},
        {102, 3, 3, L"abc%NameOfSelectedFile%", 23},
        {106, 3, 3, L"abc%RootFolderPath%", 19},
        {101, 3, 3, L"abc%NameOfLoggedInUser%", 23},
        {2000, 3, 3, L"abc%SerialNumber(Part)%", 23},
        {2003, 3, 3, L"abc%ReuseSerialNumber(Order)%", 29},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        Action action;
        // Gives the User Variables submenu its one entry, which command 1000 picks.
        AddVariable(action, L"Answer");
        std::unique_ptr<Cmd> cmd = MessageCommand(action);
        Edit(*cmd, [&](DialogScript &d) {
            d.SetText(IDC_PROMPT, L"abc");
            d.SelectText(IDC_PROMPT, c.start, c.end);
            ui.OnMenu(c.command);
            d.Click(IDC_MENU_302);
            EXPECT_EQ(c.text, d.Text(IDC_PROMPT));
            DWORD start = 0, end = 0;
            SendMessageW(d.Item(IDC_PROMPT), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            // Start and end must be equal: the inserted text is not left selected.
            EXPECT_EQ(static_cast<DWORD>(c.caret), start);
            EXPECT_EQ(static_cast<DWORD>(c.caret), end);
            // Clicking the button must not keep the focus, so the user can go on typing in the
            // field.
            EXPECT_EQ(IDC_PROMPT, d.FocusId());
            d.Click(IDCANCEL);
        });
    }
    ASSERT_FALSE(ui.Menus().empty());
    EXPECT_EQ(gInsertionMenu, ui.Menus()[0]);
}

// Without variables "Edit Variables..." stands alone; a name changed there is what the menu
// then inserts.
TEST_F(MenuButtonTest, EditVariablesRenamesWhatTheMenuInserts)
{
    Action action;
    std::unique_ptr<Cmd> cmd = MessageCommand(action);
    Edit(*cmd, [&](DialogScript &d) {
        // Command 18 is "Edit Variables...", which opens a dialog of its own. Both answers are
        // queued before the click, as the menu and the dialog appear within it.
        ui.OnMenu(18);
        ui.OnDialog([](DialogScript &v) {
            v.Click(IDC_ADD);
            v.SetText(IDC_VARIABLE_NAME, L"Renamed");
            v.Click(IDOK);
        });
        d.Click(IDC_MENU_302);
        // Editing variables is not an insertion, so the field stays empty.
        EXPECT_EQ(L"", d.Text(IDC_PROMPT));
        ui.OnMenu(1000);
        d.Click(IDC_MENU_302);
        EXPECT_EQ(L"%Renamed%", d.Text(IDC_PROMPT));
        d.Click(IDCANCEL);
    });
    // The menu is built anew on each click: the first has no variables and no separator, the
    // second lists the new name.
    ASSERT_EQ(2u, ui.Menus().size());
    EXPECT_NE(std::wstring::npos, ui.Menus()[0].find(L"|User Variables{Edit Variables...}|"));
    EXPECT_NE(std::wstring::npos, ui.Menus()[1].find(L"|User Variables{Renamed|-|Edit Variables...}|"));
    // The variable was kept by the OK of its own dialog, although the message command's editor was
    // cancelled afterwards.
    ASSERT_EQ(1, action.mVariables.GetCount());
    EXPECT_EQ(L"Renamed", W(action.mVariables.GetHead()->moGetName()));
}

TEST_F(MenuButtonTest, NothingChosenLeavesTheFieldAsItWas)
{
    Action action;
    std::unique_ptr<Cmd> cmd = MessageCommand(action);
    Edit(*cmd, [&](DialogScript &d) {
        d.SetText(IDC_PROMPT, L"abc");
        // Command 0 stands for a menu closed without a choice.
        ui.OnMenu(0);
        d.Click(IDC_MENU_302);
        EXPECT_EQ(L"abc", d.Text(IDC_PROMPT));
        d.Click(IDCANCEL);
    });
}

TEST_F(MenuButtonTest, CommandChoiceListsTheTypesSortedWithTheFirstChosen)
{
    CSelectCmdDlg dlg(nullptr);
    ui.OnDialog([](DialogScript &d) {
        HWND combo = d.Item(IDC_COMMAND_TYPES);
        EXPECT_EQ(25, static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)));
        EXPECT_EQ(0, d.ComboSelection(IDC_COMMAND_TYPES));
        EXPECT_EQ(L"Cancel Quenra Command", d.ComboText(IDC_COMMAND_TYPES, 0));
        EXPECT_EQ(L"Yes-No MessageBox", d.ComboText(IDC_COMMAND_TYPES, 24));
        d.Click(IDOK);
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    // The result is the type number of the chosen entry, not its position: the first row, "Cancel
    // Quenra Command", gives 22.
    EXPECT_EQ(22, dlg.miChosenType);
}

namespace
{
// Takes over the elements passed in. SafeArrayPutElement stores copies, so each source variant is
// cleared after use, and the caller destroys the returned array. A BSTR is passed as the string
// pointer itself, while variants and numbers are passed by address.
SAFEARRAY *NameArray(VARTYPE vt, std::initializer_list<VARIANT> elements)
{
    SAFEARRAY *psa = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(elements.size()));
    LONG i = 0;
    for (VARIANT element : elements) {
        if (vt == VT_VARIANT)
            SafeArrayPutElement(psa, &i, &element);
        else if (vt == VT_BSTR)
            SafeArrayPutElement(psa, &i, V_BSTR(&element));
        else
            SafeArrayPutElement(psa, &i, &V_I4(&element));
        VariantClear(&element);
        i++;
    }
    return psa;
}
VARIANT Text(const wchar_t *text)
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}
VARIANT Number(LONG n)
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = n;
    return v;
}
} // namespace

// The generator names may come as strings or as variants holding strings; an array of other
// elements gives no names instead of being read as strings.
TEST(GeneratorNamesTest, StringsAndVariantsHoldingStringsAreNamesAndNothingElseIs)
{
    // Names come out in reverse, so Order and Part give "Part;Order;". The entry "No Serialnumber"
    // is dropped whatever its case, and in the variant array the number 5 is skipped without
    // ending the list. An array of plain numbers gives an empty result.
    const struct
    {
        SAFEARRAY *array;
        const wchar_t *names;
    } cases[] = {
        {NameArray(VT_BSTR, {Text(L"No Serialnumber"), Text(L"Order"), Text(L"Part")}), L"Part;Order;"},
        {NameArray(VT_VARIANT, {Text(L"Order"), Number(5), Text(L"no serialnumber"), Text(L"Part")}), L"Part;Order;"},
        {NameArray(VT_I4, {Number(1), Number(2)}), L""},
    };
    for (const auto &c : cases) {
        CStringList names;
        gvAppendGeneratorNames(c.array, names);
        std::wstring listed;
        for (POSITION pos = names.GetHeadPosition(); pos;)
            listed += W(names.GetNext(pos)) + L";";
        EXPECT_EQ(c.names, listed);
        SafeArrayDestroy(c.array);
    }
}
