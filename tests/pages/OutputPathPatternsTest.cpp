// Output path patterns: the example line, the variables menu's groups and the vault's names.
#include "PageFixture.h"
#include <OutputPathPatterns.h>
#include <SettingsLight.h>
#include <afxcmn.h>
#include "ui_driver.h"

namespace
{
// Adds a rich edit field and the Blob over it to the page fixture, because the pattern functions
// take their text from a Blob and not from a plain string. The field is a child of mHost, so the
// base class destroys it together with the host window.
class OutputPathPatternsTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Loads the library that registers the RichEdit20W window class. Without it the
        // CreateWindowExW call below returns null and the assertion stops the set-up.
        AfxInitRichEdit2();
        mField = CreateWindowExW(0, L"RichEdit20W", L"", WS_CHILD, 0, 0, 200, 20, mHost, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, mField);
        mPattern = std::make_unique<Blob>(mField);
    }

    void TearDown() override
    {
        // The Blob goes while its window still exists, because PageTest::TearDown destroys the
        // host and the field inside it.
        mPattern.reset();
        PageTest::TearDown();
    }

    // Puts the text into the field and returns the example line for it. A null formatText is
    // passed on as a null pointer, not as an empty string, so a test can cover the case where
    // there is no format row at all.
    CString example(const wchar_t *text, long format, const wchar_t *formatText)
    {
        mPattern->mvSetText(text);
        CString row(formatText ? formatText : L"");
        return gsExpandPathExample(*mPattern, mVault, format, formatText ? &row : nullptr);
    }

    HWND mField = nullptr;
    std::unique_ptr<Blob> mPattern;
};

// Lists the menu path of each name as VarMenuHelper gives it. The helper sees the complete list
// before the walk starts, which it needs because a group's title depends on names further on.
std::vector<std::wstring> menuPaths(std::initializer_list<const wchar_t *> list)
{
    CStringList names;
    for (const wchar_t *name : list)
        names.AddTail(name);
    VarMenuHelper groups(names);
    std::vector<std::wstring> paths;
    for (POSITION position = names.GetHeadPosition(); position;)
    {
        CString name, path;
        // Moves position on as well as filling name and path; the loop has no other step and ends
        // when position becomes null.
        groups.msNextItem(position, name, path);
        paths.push_back(path.GetString());
    }
    return paths;
}
} // namespace

// The extension comes from the format's text: "Pictova (*.pvprt; *.pvasm; *.pvdrw)" gives its
// first one, .pvprt. The "<Prompt the user>" row shows .pdf although its text names no extension,
// and a null text adds none. An empty pattern gives the bare "Example: " without an extension, and
// a variable such as %Project% stays as typed because the example has no value for it.
TEST_F(OutputPathPatternsTest, ExampleShowsSampleValuesAndTheFormatsExtension)
{
    const struct
    {
        const wchar_t *pattern;
        long format;
        const wchar_t *formatText;
        std::wstring shown;
    } cases[] = {
        {L"<Path>\\<Filename>_<Extension>_<Configuration>", 5, L"Adobe PDF (*.pdf)",
         L"Example: " + mRoot + L"\\Part_kdxprt_Default.pdf"},
        {L"", 5, L"Adobe PDF (*.pdf)", L"Example: "},
        {L"<VaultPath>\\Out\\<Filename>", 0, L"<Prompt the user>", L"Example: " + mRoot + L"\\Out\\Part.pdf"},
        {L"<Revision>-<LatestRevision>-<Version>-<WorkflowState>", 10, L"Pictova (*.pvprt; *.pvasm; *.pvdrw)",
         L"Example: A1-A1-1-Approved.pvprt"},
        {L"%Project%\\<Filename>", 18, nullptr, L"Example: %Project%\\Part"},
    };
    // Subtracting the array's start from the element's address gives the index of the failing row,
    // counted from 0.
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, std::wstring(example(c.pattern, c.format, c.formatText))) << "row " << &c - cases;
}

// Writes a date style into the vault's registry key and checks the shape of the date, not its
// value, so the result does not depend on the day of the run. A slash would read as a folder
// separator in a path, hence the underscores.
TEST_F(OutputPathPatternsTest, TodayTakesTheVaultsDateStyleWithUnderscoresForSlashes)
{
    CComBSTR name;
    // The settings key is opened by vault name, so the name has to be fetched from the vault
    // first.
    mVault->QueryVaultName(&name);
    SettingsLight settings;
    Registry key;
    ASSERT_TRUE(settings.mbOpenVaultKey(name, key, nullptr, TRUE, 0x302));
    DWORD style = 101; // mm/dd/yyyy
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.mhGetKey(), L"DateFmt", 0, REG_DWORD, reinterpret_cast<BYTE *>(&style),
                                            sizeof style));
    CString shown = example(L"<Today>", 5, nullptr);
    // Removed before the next assertion, which leaves the test at once when it fails; the value
    // would otherwise stay in the registry and change later runs.
    RegDeleteValueW(key.mhGetKey(), L"DateFmt");
    // "Example: " takes 9 characters and mm_dd_yyyy another 10, which makes 19. The check must
    // stop the test on a mismatch, because the lines below index into the text.
    ASSERT_EQ(19, shown.GetLength()) << shown.GetString();
    EXPECT_EQ(-1, shown.Find(L'/'));
    // The date starts at index 9, so its separators stand at 9 + 2 = 11 and 9 + 5 = 14.
    EXPECT_EQ(L'_', shown[11]);
    EXPECT_EQ(L'_', shown[14]);
}

// A title is made from the first three letters of the first and last names in a run, so Alpha and
// Apex give "Alp - Ape". Letters match without regard to case, as apple and Avocado show, and a
// name standing alone gets no group. In the last row Axis comes after Beta, yet it joins the
// existing A group, whose title stays as the first run made it. In the third row there is no such
// group, so both A names stay at the top level.
TEST(VarMenuHelper, GroupsRunsOfOneLetterUnderTheLettersTitle)
{
    const struct
    {
        std::initializer_list<const wchar_t *> names;
        std::vector<std::wstring> paths;
    } cases[] = {
        {{L"Alpha", L"Apex", L"Beta"}, {L"Alp - Ape\\Alpha", L"Alp - Ape\\Apex", L"Beta"}},
        {{L"apple", L"Avocado"}, {L"app - Avo\\apple", L"app - Avo\\Avocado"}},
        {{L"Alpha", L"Beta", L"Axis"}, {L"Alpha", L"Beta", L"Axis"}},
        {{L"Alpha", L"Apex", L"Beta", L"Axis"}, {L"Alp - Ape\\Alpha", L"Alp - Ape\\Apex", L"Beta", L"Alp - Ape\\Axis"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.paths, menuPaths(c.names)) << "row " << &c - cases;
}

// Menu entry texts of a menu, "<sub>" standing for a submenu's own entries in brackets.
std::wstring menuText(HMENU menu)
{
    std::wstring text;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        // Cleared for each entry, so an entry without text, such as a separator, adds just its
        // semicolon.
        wchar_t entry[128] = L"";
        GetMenuStringW(menu, i, entry, 128, MF_BYPOSITION);
        text += entry;
        // GetSubMenu returns null for an ordinary entry, which ends the recursion. A plain entry
        // Beta gives "Beta;" and a group holding Alpha and Apex gives "Alp - Ape[Alpha;Apex;];".
        if (HMENU sub = GetSubMenu(menu, i))
            text += L"[" + menuText(sub) + L"]";
        text += L";";
    }
    return text;
}

TEST_F(OutputPathPatternsTest, TokensAndVariablesJoinTheInsertMenu)
{
    // For a child window the menu argument is the control's id. The button gets 100 because
    // mbShowMenu is called with that number below.
    HWND button = CreateWindowExW(0, L"BUTTON", L">", WS_CHILD, 210, 0, 20, 20, mHost, HMENU(100), nullptr, nullptr);
    ASSERT_NE(nullptr, button);
    gvAddPathTokens(*mPattern);
    CStringList names;
    for (const wchar_t *name : {L"Alpha", L"Apex", L"Beta"})
        names.AddTail(name);
    gvAddVariablesMenu(*mPattern, names);
    HMENU menu = CreatePopupMenu();
    UiDriver ui;
    // The answer has to be in place before the menu is shown, since the call that shows it does
    // not return until the menu is closed.
    ui.OnMenu(0);
    mPattern->mbShowMenu(100, menu);
    EXPECT_TRUE(ui.AllAnswered());
    // The menu belongs to the test, so the entries added by mbShowMenu can still be read here.
    // DestroyMenu takes the submenus with it, so the text must be collected first.
    std::wstring text = menuText(menu);
    DestroyMenu(menu);
    // The semicolon is part of each search text, so a label matches only where its entry ends and
    // not as the beginning of a longer one.
    for (const wchar_t *label : {L"Source File Name;", L"Source File Extension;", L"Configuration Name;",
                                 L"Source Folder Path;", L"Vault Root Folder Path;", L"Source File Revision;",
                                 L"Source File Latest Revision;", L"Source File Version;",
                                 L"Source File Workflow State;", L"Todays Date;"})
        EXPECT_NE(std::wstring::npos, text.find(label)) << label << " in " << text;
    EXPECT_NE(std::wstring::npos, text.find(L"Variables[Alp - Ape[Alpha;Apex;];Beta;];")) << text;
}

// The names are created in an order that is not alphabetical, so a sorted result would fail the
// comparison.
TEST_F(OutputPathPatternsTest, VariableNamesComeInTheVaultsOrder)
{
    for (const wchar_t *name : {L"Title", L"Author", L"Project"})
    {
        long id = 0;
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(name), 1, 0, &id));
    }
    CStringList names;
    // An entry left from before must be gone after the call: the function replaces the list and
    // does not append to it.
    names.AddTail(L"stale");
    gvGetVaultVariableNames(mVault, names);
    std::vector<std::wstring> listed;
    for (POSITION position = names.GetHeadPosition(); position;)
        listed.push_back(names.GetNext(position).GetString());
    EXPECT_EQ((std::vector<std::wstring>{L"Title", L"Author", L"Project"}), listed);
    // A null vault has to raise a _com_error that carries E_POINTER. Returning normally reaches
    // ADD_FAILURE, and an exception of another type is not caught here and fails the test as well.
    try
    {
        gvGetVaultVariableNames(nullptr, names);
        ADD_FAILURE() << "nothing raised";
    }
    catch (const _com_error &e)
    {
        EXPECT_EQ(E_POINTER, e.Error());
    }
}

namespace
{
// A list of strings that lives as long as the statement that made it.
struct StringList : CStringList
{
    StringList(std::initializer_list<const wchar_t *> strings)
    {
        for (const wchar_t *text : strings)
            AddTail(text);
    }
};

// Copies the list into a vector, which gtest can compare and print element by element.
std::vector<std::wstring> listed(const CStringList &list)
{
    std::vector<std::wstring> strings;
    for (POSITION position = list.GetHeadPosition(); position;)
        strings.push_back(list.GetNext(position).GetString());
    return strings;
}
} // namespace

// A name counts when it stands between two percent signs in either pattern, and the result follows
// the vault's order, not the patterns'. Project appears in both patterns of the first row but is
// listed once. A bare "Project" or a lone leading percent sign does not count, the match is
// case-sensitive, and a name the vault lacks is ignored, so an empty vault gives an empty result.
// "%Number%%Title%" yields both names although their signs touch.
TEST(UsedVariables, NamesBetweenPercentSignsInEitherPatternInTheVaultsOrder)
{
    const struct
    {
        std::initializer_list<const wchar_t *> vault;
        const wchar_t *primary;
        const wchar_t *secondary;
        const wchar_t *stored;
    } cases[] = {
        {{L"Project", L"Customer"}, L"<Path>\\%Project%", L"%Customer%\\%Project%", L"Project,Customer"},
        {{L"Customer", L"Project"}, L"<Path>\\%Project%", L"%Customer%\\%Project%", L"Customer,Project"},
        {{L"Customer", L"Project"}, L"%Project%", L"", L"Project"},
        {{L"Customer", L"Project"}, L"", L"x%Customer%y", L"Customer"},
        {{L"Customer", L"Project"}, L"Project\\Customer", L"%Project", L"", },
        {{L"Customer", L"Project"}, L"%project%\\%CUSTOMER%", L"", L""},
        {{L"Customer", L"Project"}, L"<Path>\\<Filename>", L"", L""},
        {{}, L"%Project%", L"", L""},
        {{L"Title", L"Author", L"Number"}, L"%Number%%Title%", L"%Author%", L"Title,Author,Number"},
    };
    for (const auto &c : cases)
    {
        // The old entry shows that the list is replaced, even when no name is used.
        StringList used{L"stale"};
        CString stored = gsUsedVariables(StringList(c.vault), c.primary, c.secondary, used);
        EXPECT_EQ(std::wstring(c.stored), stored.GetString()) << "row " << &c - cases;
        // The returned text and the filled list must agree, so the list is joined and compared
        // with the same expectation.
        EXPECT_EQ(std::wstring(c.stored), std::wstring(gsJoinStringList(used))) << "row " << &c - cases;
    }
}

// The same list is passed through three calls. Each starts afresh from the patterns it is given:
// Project disappears once its token is gone, and with neither token left both the text and the
// list are empty.
TEST(UsedVariables, ANameTakenOutOfThePatternsIsDroppedAtTheNextComputation)
{
    StringList vault{L"Customer", L"Project"};
    CStringList used;
    EXPECT_EQ(CString(L"Customer,Project"), gsUsedVariables(vault, L"%Project%", L"%Customer%", used));
    EXPECT_EQ(CString(L"Customer"), gsUsedVariables(vault, L"<Path>", L"%Customer%", used));
    EXPECT_EQ((std::vector<std::wstring>{L"Customer"}), listed(used));
    EXPECT_EQ(CString(L""), gsUsedVariables(vault, L"<Path>", L"", used));
    EXPECT_EQ(0, used.GetCount());
}

// Empty strings keep their place and a comma inside a string is passed through unchanged, so "A
// b", "" and "c,d" give "A b,,c,d".
TEST(JoinStringList, CommasBetweenNothingAfterTheLast)
{
    const struct
    {
        std::initializer_list<const wchar_t *> strings;
        const wchar_t *joined;
    } cases[] = {
        {{}, L""}, {{L"A"}, L"A"}, {{L"A", L"B", L"C"}, L"A,B,C"}, {{L"A b", L"", L"c,d"}, L"A b,,c,d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::wstring(c.joined), std::wstring(gsJoinStringList(StringList(c.strings)))) << "row " << &c - cases;
}
