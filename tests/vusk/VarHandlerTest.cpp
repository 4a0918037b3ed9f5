/*
 * Checks how variable references and string functions in a text are expanded, how registry paths
 * are split, and how parameters are built for cmd and for batch files. Before each test a fresh
 * run is filled with two selected files and variables that refer to one another, to the
 * environment and to a registry value. A test then creates a VarHandler over that run and compares
 * what it returns, largely from tables of input and expected text. The variables added in SetUp
 * are shared by the tests, so a changed value there shifts expectations further down.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "RunFixture.h"
#include "VarHandler.h"
#include "Variable.h"

namespace
{
// One row of the expansion table. doubleAmpersand goes to moExpandVariables as its second
// argument, under which R&D is expected as R&&D.
struct ExpansionCase
{
    const wchar_t *text;
    bool doubleAmpersand;
    const wchar_t *expected;
};

class VarHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Two files are selected, yet %File% is expected as a.txt: the first of them is the
        // current file.
        f.mvSelect({L"a.txt", L"b.txt"});
        f.mvAddVariable(L"A", Variable::e_StaticString, L"x");
        f.mvAddVariable(L"B", Variable::e_StaticString, L"y");
        f.mvAddVariable(L"File", Variable::e_StaticString, L"%NameOfSelectedFile%");
        f.mvAddVariable(L"RD", Variable::e_StaticString, L"R&D");
        // RD2 reaches R&D through a second level, so doubling at each level would show as R&&&&D.
        f.mvAddVariable(L"RD2", Variable::e_StaticString, L"%RD%");
        // Each level of expansion adds one < in front and one > behind, which makes the depth
        // reached visible in the result.
        f.mvAddVariable(L"Self", Variable::e_StaticString, L"<%Self%>");
        // P and Q form a cycle of two, which comparing a variable only with its own name would not
        // notice.
        f.mvAddVariable(L"P", Variable::e_StaticString, L"%Q%");
        f.mvAddVariable(L"Q", Variable::e_StaticString, L"%P%");
        // Every level multiplies the references by eight: eight levels would already make 8^8 =
        // 16,777,216 of them.
        f.mvAddVariable(L"Bomb", Variable::e_StaticString, L"%Bomb%%Bomb%%Bomb%%Bomb%%Bomb%%Bomb%%Bomb%%Bomb%");
        // The name of the environment variable holds a reference itself: with A = x it becomes
        // VUSK_TEST_x, the one set below.
        f.mvAddVariable(L"Env", Variable::e_Environment, L"VUSK_TEST_%A%");
        f.mvAddVariable(L"NoEnv", Variable::e_Environment, L"VUSK_TEST_MISSING");
        f.mvAddVariable(L"Reg", Variable::e_Registry, L"HKEY_CURRENT_USER\\Software\\VuskTest\\Value");
        // The same path as Reg but with a shortened root, which the expansion does not accept and
        // answers with N/A.
        f.mvAddVariable(L"ShortReg", Variable::e_Registry, L"HKCU\\Software\\VuskTest\\Value");
        f.mvAddVariable(L"Unassigned", Variable::e_Unassigned, L"ignored");
        // This stays in the process's environment after TearDown; the next SetUp writes the same
        // value again.
        _wputenv(L"VUSK_TEST_x=from environment");
        // The size of REG_SZ data is in bytes and includes the terminating null: 13 characters and
        // the null are 14 * 2 = 28 bytes, which sizeof of the literal gives.
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\VuskTest", L"Value", REG_SZ, L"from registry",
                        sizeof(L"from registry"));
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VuskTest"); }

    RunFixture f;
};
} // namespace

TEST_F(VarHandlerTest, ExpandsReferences)
{
    f.mRun.msCurrentConfig = L"Default";
    const ExpansionCase cases[] = {
        {L"100%%", false, L"100%"},
        {L"50% off", false, L"50% off"},
        {L"%A%%B%", false, L"xy"},
        {L"[%A%] [%A%]", false, L"[x] [x]"},
        {L"%File%", false, L"a.txt"},
        {L"%CurrentConfig%", false, L"Default"},
        {L"%RD%", false, L"R&D"},
        {L"%RD%", true, L"R&&D"},
        {L"%RD2%", true, L"R&&D"}, // doubled once, not at each level
        {L"%Env%", false, L"from environment"},
        {L"%NoEnv%", false, L"N/A"},
        {L"%Reg%", false, L"from registry"},
        {L"%ShortReg%", false, L"N/A"},
        {L"%Unassigned%", false, L"N/A"}, // then a card variable: no vault
        {L"%NoSuchName%", false, L"N/A"},
    };
    VarHandler handler(f.mRun);
    for (const ExpansionCase &c : cases)
        EXPECT_STREQ(c.expected, handler.moExpandVariables(c.text, c.doubleAmpersand)) << c.text;
}

TEST_F(VarHandlerTest, ReferencesToThemselvesEndInNotAvailable)
{
    VarHandler handler(f.mRun);
    CString self = handler.moExpandVariables(L"%Self%", false);
    // Four < at the very start show that Self was expanded at least four levels deep before the
    // expansion gave up and put N/A in the innermost place.
    EXPECT_EQ(0, self.Find(L"<<<<"));
    EXPECT_NE(-1, self.Find(L"N/A"));
    // Just the last three characters are compared, so the test leaves open what may stand before
    // N/A.
    EXPECT_STREQ(L"N/A", handler.moExpandVariables(L"%P%", false).Right(3));
    // Eight references to itself at each level: given up instead of growing without end.
    CString bomb = handler.moExpandVariables(L"%Bomb%", false);
    // The bound is 1,048,576 characters; the exact text at which the expansion gives up is not
    // fixed.
    EXPECT_LE(bomb.GetLength(), 1 << 20);
}

TEST_F(VarHandlerTest, EvaluatesOneStringFunction)
{
    // Text before the function is kept and text after its closing parenthesis is dropped: "Total:
    // LEN(abc) items" gives "Total: 3". Names match in either case, positions count from 0
    // (MID(abcdef,2,3) is cde), a negative count or a start past the end gives an empty text, and
    // a comma may stand inside the text. A call that is not closed, lacks its comma or has a bad
    // time format stays as written.
    const struct
    {
        const wchar_t *text, *expected;
    } cases[] = {
        {L"Doc-LEFT(abcdef, 3)", L"Doc-abc"},
        {L"RIGHT(abcdef, 2)", L"ef"},
        {L"LEFT(abc, -1)", L""},
        {L"LEFT(a,b, 1)", L"a"},
        {L"left(abc, 1)", L"a"},
        {L"LEN(abc)", L"3"},
        {L"Total: LEN(abc) items", L"Total: 3"},
        {L"LENGTH(abcd)", L"4"},
        {L"MID(abcdef,2,3)", L"cde"},
        {L"MID(abc,5,1)", L""},
        {L"FIND(abcabc, c)", L"2"},
        {L"FIND(abcabc, z)", L"-1"},
        {L"REVERSEFIND(abcabc, c)", L"5"},
        {L"ADD(2, 3)", L"5"},
        {L"SUB(2, 3)", L"-1"},
        {L"REVERSE(abc)", L"cba"},
        {L"LEFT(%A%%B%z, 2)", L"xy"},
        {L"plain (text)", L"plain (text)"},
        {L"LEFT(abc", L"LEFT(abc"},
        {L"ADD(1 2)", L"ADD(1 2)"},
        {L"CURRENTTIME(%Q)", L"CURRENTTIME(%Q)"},
        {L"CURRENTTIME(50%)", L"CURRENTTIME(50%)"},
    };
    VarHandler handler(f.mRun);
    for (const auto &c : cases)
        EXPECT_STREQ(c.expected, handler.moExpandVariables(c.text, false)) << c.text;

    time_t now = time(nullptr);
    wchar_t year[8];
    wcsftime(year, 8, L"%Y", localtime(&now));
    // The function is called directly, without the expansion of references, and is found even when
    // a letter touches its name: the leading Y is kept before the year.
    EXPECT_STREQ((CString(L"Y") + year), handler.moEvaluateFunction(L"YCURRENTTIME(%Y)"));
}

TEST_F(VarHandlerTest, SetsTheFirstVariableOfThatName)
{
    // Appended behind the A from SetUp, so that the list holds two variables of one name.
    f.mvAddVariable(L"A", Variable::e_Runtime, L"second");
    VarHandler handler(f.mRun);
    handler.mvSetVariable(L"A", L"changed");
    handler.mvSetVariable(L"Missing", L"ignored");
    EXPECT_STREQ(L"changed", handler.moExpandVariables(L"%A%", false));
    // What a run sets is a value even in a static string: never expanded again.
    handler.mvSetVariable(L"A", L"%B% LEFT(q, 1)");
    // The value holds both a reference and a function call; if either were evaluated, y or q would
    // appear in its place.
    EXPECT_STREQ(L"%B% LEFT(q, 1)", handler.moExpandVariables(L"%A%", false));
    // The tail is the second A added above: both settings stopped at the first match.
    EXPECT_STREQ(L"second", f.mAction.mVariables.GetTail()->moGetValue());
}

TEST_F(VarHandlerTest, RegistryPathsSplitAtTheFirstAndLastBackslash)
{
    // The key is what lies between the first and the last backslash and may be empty: in
    // HKEY_USERS\V one backslash is both, so the value is V. The root's name matches in either
    // case but must be written in full, and a path without a backslash is refused.
    const struct
    {
        const wchar_t *path;
        bool ok;
        HKEY root;
        const wchar_t *key, *value;
    } cases[] = {
        {L"HKEY_CURRENT_USER\\Software\\X\\Value", true, HKEY_CURRENT_USER, L"Software\\X", L"Value"},
        {L"hkey_local_machine\\K\\V", true, HKEY_LOCAL_MACHINE, L"K", L"V"},
        {L"HKEY_USERS\\V", true, HKEY_USERS, L"", L"V"},
        {L"HKCU\\Software\\X\\Value", false, nullptr, L"", L""},
        {L"HKEY_CURRENT_USER", false, nullptr, L"", L""},
    };
    for (const auto &c : cases) {
        // Reset for each row, so that a root left from the row before cannot satisfy the
        // comparison.
        HKEY root = nullptr;
        CString key, value;
        EXPECT_EQ(c.ok, VarHandler::mbParseRegistryPath(c.path, root, key, value)) << c.path;
        if (!c.ok)
            continue;
        EXPECT_EQ(c.root, root);
        EXPECT_STREQ(c.key, key);
        EXPECT_STREQ(c.value, value);
    }
}

TEST_F(VarHandlerTest, ExpandsIntoTheActionsTextAndValues)
{
    // Holds a line break, a function call and a reference, all of which must come through
    // untouched in one piece.
    f.mvAddVariable(L"Typed", Variable::e_Runtime, L"two\r\nlines LEFT(x, 1) %A%");
    VarHandler handler(f.mRun);
    // The mark follows where the text finally comes from, not the kind of the variable named: File
    // and A are both static strings, but File ends in the selected file's name and counts as a
    // value, while A's own x counts as text. The %% at the end gives a piece of its own.
    std::vector<CmdLinePiece> pieces = handler.moExpandPieces(L"[%File%|%Typed%] %A%%%", false);
    const struct
    {
        const wchar_t *text;
        bool value;
    } expected[] = {{L"[", false}, {L"a.txt", true}, {L"|", false}, {L"two\r\nlines LEFT(x, 1) %A%", true},
                    {L"] ", false}, {L"x", false},    {L"%", false}};
    // The loop indexes expected by the number of pieces, so a differing count has to stop the test
    // here.
    ASSERT_EQ(std::size(expected), pieces.size());
    for (size_t i = 0; i < pieces.size(); i++) {
        EXPECT_STREQ(expected[i].text, pieces[i].sText) << i;
        EXPECT_EQ(expected[i].value, pieces[i].bValue) << i;
    }
}

// cmd's parameters: its switches are read as cmd reads them, kept as written, and the line after
// /C or /K is quoted and run in one pair of quotes under /S; parameters in which cmd could take a
// value for a switch are refused, and so is a percent sign in a value for a batch file.
TEST_F(VarHandlerTest, ReadsCmdSwitchesAsCmdDoes)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"a b");
    f.mvAddVariable(L"Pct", Variable::e_Runtime, L"100%");
    const ArgumentRules cmd = ArgumentRules::e_CmdItself, batch = ArgumentRules::e_BatchFile;
    const std::wstring notSwitches = L"Error, the parameters '{}' of cmd do not begin with cmd's switches and /C or "
                                     L"/K, so that cmd could read a value as a switch: nothing was run.";
    // An empty refusal means the row is accepted; otherwise it is the parameters as the message
    // quotes them. Switches may run together, and the line starts right after the letter:
    // /Q/D/cFind becomes /Q/D /S /C "Find ...". /S is added even where it is already given.
    const struct
    {
        ArgumentRules rules;
        const wchar_t *text, *expected, *refusal;
    } cases[] = {
        // find: a program cmd finds on the search path, so that the line is one the reader reads.
        {cmd, L"/c find %V%", L"/S /C \"find \"a b\"\"", L""},
        {cmd, L" \t/C find %V%", L"/S /C \"find \"a b\"\"", L""},
        {cmd, L"/d /c find %V%", L"/d /S /C \"find \"a b\"\"", L""},
        {cmd, L"/Q/D/cFind %V%", L"/Q/D /S /C \"Find \"a b\"\"", L""},
        {cmd, L"/v:on /E:OFF /f:off /a /u /t:1F /x /y /c find %V%", L"/v:on /E:OFF /f:off /a /u /t:1F /x /y /S /C \"find \"a b\"\"", L""},
        {cmd, L"/d /k find %V%", L"/d /S /K \"find \"a b\"\"", L""},
        // cmd drops the first and the last quote: with /S whatever the line holds.
        {cmd, L"/d /c \"find\" %V%", L"/d /S /C \"find \"a b\"\"", L""},
        {cmd, L"/s /c \"\"find\" %V%\"", L"/s /S /C \"\"find\" \"a b\"\"", L""},
        {cmd, L"/S/c \"find\" %V%", L"/S /S /C \"find \"a b\"\"", L""},
        // Without a value the parameters are the administrator's as written.
        {cmd, L"/z /c rec x", L"/z /c rec x", L""},
        {cmd, L"rec %V%", L"", L"rec %V%"},
        {cmd, L"%V% /c rec", L"", L"%V% /c rec"},
        {cmd, L"/z /c rec %V%", L"", L"/z /c rec %V%"},
        {cmd, L"/r rec %V%", L"", L"/r rec %V%"},
        {cmd, L"-c rec %V%", L"", L"-c rec %V%"},
        {cmd, L"\"/c\" rec %V%", L"", L"\"/c\" rec %V%"},
        {cmd, L"/dc rec %V%", L"", L"/dc rec %V%"},
        {cmd, L"/v /c find %V%", L"/v /S /C \"find \"a b\"\"", L""},
        {cmd, L"/e /c rec %V%", L"", L"/e /c rec %V%"},
        {cmd, L"/t:1f2 /c rec %V%", L"", L"/t:1f2 /c rec %V%"},
        {cmd, L"/d rec /c %V%", L"", L"/d rec /c %V%"},
        {batch, L"a %V% 50%%", L"a \"a b\" 50%", L""},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that it starts empty; the comparison below also catches a
        // refusal reported beside an accepted line.
        CString refusal;
        CString expanded = VarHandler(f.mRun).moExpandCommandLine(CString(), c.text, c.rules, false, refusal);
        EXPECT_STREQ(c.expected, expanded) << c.text;
        std::wstring expectedRefusal = *c.refusal ? notSwitches : L"";
        if (*c.refusal)
            expectedRefusal.replace(expectedRefusal.find(L"{}"), 2, c.refusal);
        EXPECT_EQ(expectedRefusal, refusal.GetString()) << c.text;
    }
    CString refusal;
    // One bad value refuses the whole line, though %V% alone would pass. The last row of the table
    // differs: its 50%% is the parameters' own text, not a value, and may end as 50%.
    EXPECT_STREQ(L"", VarHandler(f.mRun).moExpandCommandLine(CString(), L"a %V% x%Pct%", batch, false, refusal));
    EXPECT_STREQ(L"Error, the value '100%' holds a '%' sign, which a batch file does not receive as it is: nothing "
                 L"was run.",
                 refusal);
}
