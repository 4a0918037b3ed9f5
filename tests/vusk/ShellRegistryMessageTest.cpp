// The shell, registry and send-message commands: the shell's masks and its cmd line with escaped
// values, registry writes and reads, and messages read back from the stand-in vault.
#include <gtest/gtest.h>

#include <set>

#include "CmdShell.h"
#include "FuzzSetting.h"
#include "ShellLines.h"
#include "VarHandler.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "VuskRegistry.h"
#include "ui_driver.h"

namespace
{
const wchar_t kTestKey[] = L"Software\\VuskTests\\Commands";

Bytes RegistryRec(const std::wstring &path, const std::wstring &value, int type)
{
    return CmdRec(9, L"", Str(path) + Str(value) + I32(type));
}

Bytes SendRec(const std::wstring &subject, const std::wstring &message, std::initializer_list<std::wstring> users,
              std::initializer_list<std::wstring> groups)
{
    Bytes fields = Str(subject) + Str(message) + I32(static_cast<int>(users.size()));
    for (const auto &u : users)
        fields = fields + Str(u);
    fields = fields + I32(static_cast<int>(groups.size()));
    for (const auto &g : groups)
        fields = fields + Str(g);
    return CmdRec(24, L"", fields);
}
} // namespace

TEST(ShellCommand, MasksOfTheVerbs)
{
    const struct
    {
        const wchar_t *verb;
        bool halt;
        ULONG mask;
    } cases[] = {
        {L"open", false, 0},       {L"OPEN", true, 0x40},      {L"Edit", false, 0},  {L"print", true, 0x40},
        {L"EXPLORE", true, 0x01},  {L"explore", false, 0x01},  {L"runas", false, 0x0D}, {L"runas", true, 0x4D},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.mask, CmdShell::mlMaskOfVerb(c.verb, c.halt)) << c.verb << " " << c.halt;
}

class ShellRegistryMessageTest : public VaultCommandTest
{
protected:
    void TearDown() override
    {
        if (*mPrevious) {
            SetCurrentDirectoryW(mPrevious);
            SetEnvironmentVariableW(L"VUSK_ARGS_OUT", nullptr);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VuskTests");
        VaultCommandTest::TearDown();
    }
    // The file p.txt selected, with the card variables Description and Number; the recording program
    // writes to the returned file, and the test's folder is the current one (for the files a line
    // names) until the test ends.
    std::wstring RecordWithCardFile()
    {
        CreateCardVariables({L"Description", L"Number"});
        AddFile(L"Parts\\p.txt", "p");
        SelectOnly(L"Parts\\p.txt");
        const std::wstring args = mRoot + L"\\args.txt";
        SetEnvironmentVariableW(L"VUSK_ARGS_OUT", args.c_str());
        GetCurrentDirectoryW(MAX_PATH, mPrevious);
        SetCurrentDirectoryW(mRoot.c_str());
        return args;
    }
    std::wstring ReadString(const wchar_t *name)
    {
        CString value;
        if (!VuskRegistry().mbReadString(HKEY_CURRENT_USER, kTestKey, name, value))
            return L"<none>";
        return value.GetString();
    }

private:
    wchar_t mPrevious[MAX_PATH] = L"";
};

TEST_F(ShellRegistryMessageTest, CmdLineRunsAndWaitsWithoutLettingAValueAddACommand)
{
    std::wstring out = mRoot + L"\\out.txt", injected = mRoot + L"\\injected.txt";
    f.mvAddVariable(L"Answer", 100, (L"x & echo bad > \"" + injected + L"\"").c_str());
    UiDriver ui;
    Run({ShellRec(L"Open", cmdExe(), L"/c echo %Answer%> \"" + out + L"\"", true, 1)});
    // cmd's echo shows the value in the quotes that keep it one argument.
    EXPECT_EQ("\"x & echo bad > \"\"" + std::string(injected.begin(), injected.end()) + "\"\"\"\r\n", ReadLocal(out));
    EXPECT_FALSE(Exists(injected));
}

// Lines as an administrator writes them ({E} the test program, {C} cmd itself, {O} an output file)
// run through the real cmd with values that hold cmd's special characters: the program receives
// every value as one argument as it was expanded, and no value adds a command.
TEST_F(ShellRegistryMessageTest, CmdLineValuesReachTheProgramAsWrittenAndAddNoCommand)
{
    const std::wstring args = mRoot + L"\\args.txt", injected = mRoot + L"\\x.txt", echoed = mRoot + L"\\echoed.txt";
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", args.c_str());
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(mRoot.c_str());
    const struct
    {
        const wchar_t *value, *arrives;
    } values[] = {
        {L"R&D plan.txt", L"R&D plan.txt"},
        {L"nofile&echo INJECTED>x.txt", L"nofile&echo INJECTED>x.txt"},
        {L"say \"hi\"&echo INJECTED>x.txt", L"say \"hi\"&echo INJECTED>x.txt"},
        {L"\"&echo INJECTED>x.txt&\"", L"\"&echo INJECTED>x.txt&\""},
        {L"(x) <y> ^z | a", L"(x) <y> ^z | a"},
        {L"50%% %%PATH%% !PATH!", L"50% %PATH% !PATH!"},
        {L"C:\\dir\\", L"C:\\dir\\"},
        {L"a\\\"b  c", L"a\\\"b  c"},
    };
    const struct
    {
        const wchar_t *head, *each, *tail, *received;
    } lines[] = {
        {L"{E}", L" %V% \"%V%\" \"pre %V% post\" x%V%y %V%\"-\"", L"", L"[{V}]\n[{V}]\n[pre {V} post]\n[x{V}y]\n[{V}-]\n"},
        {L"\"{E}\"", L" %V%", L"", L"[{V}]\n"},
        {L"\"\"{E}\"", L" \"%V%\"", L"\"", L"[{V}]\n"},
        {L"\"\"{C}\" /c {E}", L" %V% \"%V%\"", L"\"", L"[{V}]\n[{V}]\n"},
    };
    auto fill = [&](std::wstring text) {
        return replaced(replaced(replaced(text, L"{E}", argEchoExe()), L"{C}", cmdExe()), L"{O}", echoed);
    };
    UiDriver ui;
    for (size_t i = 0; i < std::size(values); i++)
        f.mvAddVariable((L"V" + std::to_wstring(i)).c_str(), 100, values[i].value);
    for (const auto &l : lines) {
        std::wstring line = fill(l.head), received;
        for (size_t i = 0; i < std::size(values); i++) {
            line += replaced(l.each, L"%V%", L"%V" + std::to_wstring(i) + L"%");
            received += replaced(l.received, L"{V}", values[i].arrives);
        }
        line += l.tail;
        DeleteFileW(args.c_str());
        DeleteFileW(injected.c_str());
        Run({ShellRec(L"Open", cmdExe(), L"/c " + line, true, 1)});
        EXPECT_EQ(utf8(received), ReadLocal(args)) << utf8(line);
        EXPECT_FALSE(Exists(injected)) << utf8(line);
    }
    // A value that is the whole quoted line, or that cmd's own echo gets in its quotes. cmd drops the
    // first and the last quote of each but the doubly quoted line, so that the value stands in the
    // name of what cmd runs: a box tells, and nothing runs.
    const struct
    {
        const wchar_t *line;
        bool starts;
        size_t value;
    } alone[] = {{L"\"%V1%\"", false, 1},
                 {L"\"{C}\" /c echo \"%V1%\"", false, 1},
                 {L"\"\"{C}\" /c echo \"%V0%\"> \"{O}\"\"", true, 0},
                 {L"\"%V2%\"", false, 2},
                 {L"\"{C}\" /c echo \"%V3%\"", false, 3}};
    for (const auto &a : alone) {
        DeleteFileW(injected.c_str());
        const size_t boxes = ui.MessageBoxes().size();
        if (!a.starts)
            ui.OnMessageBox(IDOK);
        Run({ShellRec(L"Open", cmdExe(), L"/c " + fill(a.line), true, 1)});
        EXPECT_FALSE(Exists(injected)) << utf8(fill(a.line));
        ASSERT_EQ(boxes + (a.starts ? 0 : 1), ui.MessageBoxes().size()) << utf8(fill(a.line));
        if (!a.starts) {
            EXPECT_EQ(L"Error, the value '" + std::wstring(values[a.value].value) +
                          L"' stands where cmd takes what to run (a value names the program): nothing was run. Name "
                          L"the program in the shell command's program field, where it is found and read as any "
                          L"program.",
                      ui.MessageBoxes().back().text);
        }
    }
    EXPECT_EQ("\"R&D plan.txt\"\r\n", ReadLocal(echoed));
    SetCurrentDirectoryW(previous);
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", nullptr);
}

// Lines with the values of the vault and of the user and the action's own variables, each case run
// clean through the real cmd: the program receives every variable exactly, as one argument,
// whatever function words, quotes, percent signs or special characters it holds; nothing is
// injected; a function of the line works on a value before it is quoted.
TEST_F(ShellRegistryMessageTest, CmdLineArgumentsArriveExactly)
{
    const std::wstring args = mRoot + L"\\args.txt", injected = mRoot + L"\\x.txt", tools = mRoot + L"\\my tools";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), (tools + L"\\rec.exe").c_str(), FALSE));
    CreateCardVariables({L"Description", L"Number"});
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", args.c_str());
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(mRoot.c_str());
    f.mvAddVariable(L"Answer", Variable::e_Runtime, L"");
    f.mvAddVariable(L"P", Variable::e_StaticString, L"C:\\Proj (2)\\a&b.txt");
    f.mvAddVariable(L"D", Variable::e_StaticString, L"C:\\dir\\");
    f.mvAddVariable(L"V", Variable::e_StaticString, L"50% \"q\" !x!");
    f.mvAddVariable(L"E", Variable::e_StaticString, L"");
    const struct
    {
        const wchar_t *file, *description, *number, *answer, *line, *received;
    } cases[] = {
        {L"x RIGHT(.txt", L"\"& echo INJECTED>>x.txt & rem ,41)", L"", L"", L"{E} \"%NameOfSelectedFile%\" \"%Description%\"",
         L"[x RIGHT(.txt]\n[\"& echo INJECTED>>x.txt & rem ,41)]\n"},
        {L"a.txt", L"\"& echo INJECTED>>x.txt & rem ,41)", L"x RIGHT(", L"", L"{E} \"%Number%\" \"%Description%\"",
         L"[x RIGHT(]\n[\"& echo INJECTED>>x.txt & rem ,41)]\n"},
        {L"a.txt", L"", L"", L"RIGHT(xRIGHT(y\"&echo INJECTED>x.txt,20),99)", L"{E} %Answer%",
         L"[RIGHT(xRIGHT(y\"&echo INJECTED>x.txt,20),99)]\n"},
        {L"a.txt", L"a),b", L"report LEN(", L"", L"{E} %Number% %Description% third", L"[report LEN(]\n[a),b]\n[third]\n"},
        {L"%Answer% 100%%.txt", L"%%PATH%%", L"%NameOfSelectedFile%", L"%Description%",
         L"{E} %NameOfSelectedFile% \"%Number%\" %Description%x %Answer%",
         L"[%Answer% 100%%.txt]\n[%NameOfSelectedFile%]\n[%%PATH%%x]\n[%Description%]\n"},
        // A quote in a value leaves the quotes around the program's path as the line has them.
        {L"a.txt", L"say \"hi\"", L"1\"2", L"", L"\"{T}\" %Number% %Description%", L"[1\"2]\n[say \"hi\"]\n"},
        // The line's own function works on a value; its result is one argument.
        {L"Sub (draft, final).txt", L"", L"", L"", L"{E} LEFT(%NameOfSelectedFile%, 10)", L"[Sub (draft]\n"},
        {L"a.txt", L"", L"", L"x\" & echo INJECTED>x.txt", L"{E} first RIGHT(%Answer%, 23)",
         L"[first]\n[\" & echo INJECTED>x.txt]\n"},
        // The action's own variables are one argument each, empty ones too.
        {L"a.txt", L"", L"", L"", L"{E} \"%P%\" %P% %E% %D%",
         L"[C:\\Proj (2)\\a&b.txt]\n[C:\\Proj (2)\\a&b.txt]\n[]\n[C:\\dir\\]\n"},
        {L"a.txt", L"", L"", L"", L"{E} \"%D%\" %D%\"x\" \"%V%\" %P%%D%",
         L"[C:\\dir\\]\n[C:\\dir\\x]\n[50% \"q\" !x!]\n[C:\\Proj (2)\\a&b.txtC:\\dir\\]\n"},
        {L"a.txt", L"", L"", L"", L"\"\"{E}\" \"%P%\"\"", L"[C:\\Proj (2)\\a&b.txt]\n"},
    };
    UiDriver ui;
    std::set<std::wstring> added;
    for (const auto &c : cases) {
        std::wstring line = replaced(replaced(c.line, L"{E}", argEchoExe()), L"{T}", tools + L"\\rec.exe");
        const std::wstring file = std::wstring(L"Parts\\") + c.file;
        if (added.insert(file).second)
            AddFile(file, "x");
        SelectOnly(file);
        SetCard(file, L"Description", c.description);
        SetCard(file, L"Number", c.number);
        f.mAction.mVariables.GetHead()->mvSetValue(c.answer);
        DeleteFileW(args.c_str());
        DeleteFileW(injected.c_str());
        Run({ShellRec(L"Open", cmdExe(), L"/c " + line, true, 1)});
        EXPECT_EQ(utf8(c.received), ReadLocal(args)) << utf8(line);
        EXPECT_FALSE(Exists(injected)) << utf8(line);
    }
    SetCurrentDirectoryW(previous);
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", nullptr);
}

// The shell command's own mode hands the values to the program as the command-line mode does: one
// literal argument each, in the administrator's quotes or not, split by the program's own rules
// or, when the program is cmd, by cmd's; nothing is injected. The administrator's static strings
// stay his text.
TEST_F(ShellRegistryMessageTest, ShellCommandValuesArriveAsOneArgumentEach)
{
    const std::wstring args = RecordWithCardFile(), injected = mRoot + L"\\x.txt";
    const wchar_t *values[] = {
        L"two words", L"plain",    L"x\" & echo INJECTED>>x.txt & \"", L"say \"hi\"", L"a\\\"b  c",  L"C:\\dir\\",
        L"C:\\dir\\\\", L"\"",     L"\\\"",                             L"",           L"50% %PATH% !PATH! ^&",
    };
    UiDriver ui;
    for (size_t i = 0; i < std::size(values); i++)
        f.mvAddVariable((L"V" + std::to_wstring(i)).c_str(), Variable::e_Runtime, values[i]);
    // dir\%V% is a path, where a value is one step of it (refused otherwise), for cmd's line and a
    // program run directly alike: these values are no steps.
    const wchar_t *each = L" %V% \"%V%\" \"pre %V% post\" x%V%y";
    const wchar_t *received = L"[{V}]\n[{V}]\n[pre {V} post]\n[x{V}y]\n";
    // A batch file runs in cmd, which reads its line first. The batch reads percent signs in its
    // arguments once more: the value that holds them is left out there, and refused below.
    const std::wstring batch = WriteLocal(L"rec.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    const struct
    {
        std::wstring program, head;
        size_t count;
    } programs[] = {
        {argEchoExe(), L"first", std::size(values)},
        {L"cmd.exe", L"/c " + argEchoExe() + L" first", std::size(values)},
        {cmdExe(), L"/C " + argEchoExe() + L" first", std::size(values)},
        {batch, L"first", std::size(values) - 1},
    };
    for (const auto &p : programs) {
        std::wstring line = p.head, expected = L"[first]\n";
        for (size_t i = 0; i < p.count; i++) {
            line += replaced(each, L"%V%", L"%V" + std::to_wstring(i) + L"%");
            expected += replaced(received, L"{V}", values[i]);
        }
        DeleteFileW(args.c_str());
        DeleteFileW(injected.c_str());
        Run({ShellRec(L"Open", p.program, line, true, 0)});
        EXPECT_EQ(utf8(expected), ReadLocal(args)) << utf8(p.program);
        EXPECT_FALSE(Exists(injected)) << utf8(p.program);
    }
    // With every value the batch file's line is refused for the one with percent signs, and nothing runs.
    std::wstring line = programs[3].head;
    for (size_t i = 0; i < std::size(values); i++)
        line += replaced(each, L"%V%", L"%V" + std::to_wstring(i) + L"%");
    DeleteFileW(args.c_str());
    ui.OnMessageBox(IDOK);
    Run({ShellRec(L"Open", batch, line, true, 0)});
    EXPECT_EQ("<missing>", ReadLocal(args));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error, the value '50% %PATH% !PATH! ^&' holds a '%' sign, which a batch file does not receive as it "
              L"is: nothing was run.",
              ui.MessageBoxes()[0].text);
    // As an administrator writes it, with card values.
    SetCard(L"Parts\\p.txt", L"Description", L"x\" & echo INJECTED>>x.txt & \"");
    SetCard(L"Parts\\p.txt", L"Number", L"two words");
    f.mvAddVariable(L"Switches", Variable::e_StaticString, L"-a \"b c\"");
    for (const auto &p : {programs[0], programs[1]}) {
        DeleteFileW(args.c_str());
        DeleteFileW(injected.c_str());
        Run({ShellRec(L"Open", p.program, p.head + L" %Switches% %Number% \"%Description%\"", true, 0)});
        EXPECT_EQ("[first]\n[-a]\n[b c]\n[two words]\n[x\" & echo INJECTED>>x.txt & \"]\n", ReadLocal(args))
            << utf8(p.program);
        EXPECT_FALSE(Exists(injected)) << utf8(p.program);
    }
    EXPECT_EQ(1u, ui.MessageBoxes().size());
}

// cmd's switches as administrators write them (before /c or /k, any case, blanks or none), in both
// modes and with cmd named bare or by its path: each value reaches the program as one literal
// argument and none runs a command. A line that cmd, reading it, does not start the program with
// starts nothing for any value.
TEST_F(ShellRegistryMessageTest, NoValueRunsACommandThroughAnySpellingOfCmdsSwitches)
{
    const std::wstring args = RecordWithCardFile(), pwn = mRoot + L"\\pwn.txt", rec = argEchoExe();
    const wchar_t *values[] = {L"C:\\two words\\", L"50% %PATH% !PATH! a&b ^", L"x\" & echo PWN>>pwn.txt & \"",
                               L"\"&echo PWN>pwn.txt&\""};
    // Each spelling in one of the modes, cmd named bare in the shell command's own mode.
    const struct
    {
        std::wstring parameters;
        bool starts;
    } spellings[] = {
        {L"/d /c " + rec + L" %Number% \"%Description%\"", true},
        {L" /c " + rec + L" %Number% \"%Description%\"", true},
        {L"/s /c \"\"" + rec + L"\" %Number% \"%Description%\"\"", true},
        {L"/Q/D/C " + rec + L" %Number% \"%Description%\"", true},
        {L"/V:ON /e:off /f:off /a /u /t:1f\t/c " + rec + L" %Number% \"%Description%\"", true},
        // cmd drops the first and the last quote: the program's name keeps one and takes the value in.
        {L"/d /c \"" + rec + L"\" %Number% \"%Description%\"", false},
    };
    UiDriver ui;
    for (size_t i = 0; i < std::size(spellings); i++)
        for (const wchar_t *value : values) {
            const auto &s = spellings[i];
            SetCard(L"Parts\\p.txt", L"Description", value);
            SetCard(L"Parts\\p.txt", L"Number", value);
            DeleteFileW(args.c_str());
            DeleteFileW(pwn.c_str());
            if (!s.starts)
                ui.OnMessageBox(IDOK);
            Run({ShellRec(L"Open", i % 2 ? cmdExe() : L"cmd", s.parameters, true, i % 2)});
            const std::string arrives = "[" + utf8(value) + "]\n";
            EXPECT_EQ(s.starts ? arrives + arrives : "<missing>", ReadLocal(args)) << utf8(s.parameters) << " " << utf8(value);
            EXPECT_FALSE(Exists(pwn)) << utf8(s.parameters) << " " << utf8(value);
        }
    // A value in the name of what cmd runs is refused with a box for each value.
    ASSERT_EQ(std::size(values), ui.MessageBoxes().size());
    for (size_t i = 0; i < std::size(values); i++)
        EXPECT_EQ(L"Error, the value '" + std::wstring(values[i]) +
                      L"' stands where cmd takes what to run (a value names the program): nothing was run. Name the "
                      L"program in the shell command's program field, where it is found and read as any program.",
                  ui.MessageBoxes()[i].text);
}

// Parameters of cmd in which cmd could take a value for a switch (cmd looks for /c even inside
// quotes), and a value with a percent sign for a batch file, which reads it once more: the command
// tells why, runs nothing and fails. Without a value the administrator's parameters run as written.
TEST_F(ShellRegistryMessageTest, ParametersThatCouldChangeAValueRunNothing)
{
    const std::wstring args = RecordWithCardFile(), pwn = mRoot + L"\\pwn.txt", rec = argEchoExe();
    const std::wstring batch = WriteLocal(L"rec.bat", "@\"" + utf8(rec) + "\" %*\r\n");
    auto notSwitches = [](const std::wstring &parameters) {
        return L"Error, the parameters '" + parameters +
               L"' of cmd do not begin with cmd's switches and /C or /K, so that cmd could read a value as a switch: "
               L"nothing was run.";
    };
    auto percent = [](const std::wstring &value) {
        return L"Error, the value '" + value + L"' holds a '%' sign, which a batch file does not receive as it is: "
                                               L"nothing was run.";
    };
    const struct
    {
        std::wstring program, parameters;
        const wchar_t *value;
        std::wstring box;
    } refused[] = {
        {L"cmd.exe", L"%Description%", L"x /c echo PWN>>pwn.txt", notSwitches(L"%Description%")},
        {L"cmd.exe", L"/z /c " + rec + L" %Description%", L"x\" & echo PWN>>pwn.txt & \"",
         notSwitches(L"/z /c " + rec + L" %Description%")},
        {cmdExe(), L"%Description% /c " + rec, L"/d", notSwitches(L"%Description% /c " + rec)},
        {L"cmd", L"-c " + rec + L" %Description%", L"plain", notSwitches(L"-c " + rec + L" %Description%")},
        {batch, L"%Description%", L"100%", percent(L"100%")},
        {batch, L"\"%Description%\"", L"%PATH%", percent(L"%PATH%")},
    };
    for (const auto &r : refused) {
        SetCard(L"Parts\\p.txt", L"Description", r.value);
        DeleteFileW(args.c_str());
        DeleteFileW(pwn.c_str());
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        f.mvAdd(ShellRec(L"Open", r.program, r.parameters, true, 0));
        EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun)) << utf8(r.parameters);
        EXPECT_FALSE(Exists(args)) << utf8(r.parameters);
        EXPECT_FALSE(Exists(pwn)) << utf8(r.parameters);
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << utf8(r.parameters);
        EXPECT_EQ(r.box, ui.MessageBoxes()[0].text);
    }
    const struct
    {
        std::wstring program, parameters;
        const wchar_t *value;
        const char *arrives;
    } runs[] = {
        {L"cmd.exe", L"/z /c " + rec + L" plain", L"", "[plain]\n"},
        {batch, L"%Description%", L"two words", "[two words]\n"},
    };
    UiDriver ui;
    for (const auto &r : runs) {
        SetCard(L"Parts\\p.txt", L"Description", r.value);
        DeleteFileW(args.c_str());
        Run({ShellRec(L"Open", r.program, r.parameters, true, 0)});
        EXPECT_EQ(r.arrives, ReadLocal(args)) << utf8(r.parameters);
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// The program, or the folder the explore verb opens, is a path like any other: a value may not lead
// it elsewhere, while the administrator's own program and a value inside the vault folder run.
TEST_F(ShellRegistryMessageTest, AValueNeverLeadsTheProgramOrFolderElsewhere)
{
    const std::wstring args = mRoot + L"\\args.txt", tools = mRoot + L"\\tools";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), (tools + L"\\rec.exe").c_str(), FALSE));
    CreateCardVariables({L"Description"});
    AddFile(L"Parts\\p.txt", "p");
    SelectOnly(L"Parts\\p.txt");
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), Path(L"Parts\\rec.exe").c_str(), FALSE));
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", args.c_str());
    const struct
    {
        const wchar_t *verb, *file, *value;
    } strays[] = {
        {L"open", L"%DirOfSelectedFile%\\%Description%.exe", L"..\\tools\\rec"},
        {L"", L"%DirOfSelectedFile%\\%Description%.exe", L"..\\..\\tools\\rec"},
        {L"open", L"%DirOfSelectedFile%\\%Description%.exe", L"C:\\tools\\rec"},
        {L"explore", L"%DirOfSelectedFile%\\%Description%\\x.txt", L".."},
        {L"explore", L"%DirOfSelectedFile%\\%Description%\\x.txt", L"sub\\..\\.."},
    };
    for (const auto &c : strays) {
        SetCard(L"Parts\\p.txt", L"Description", c.value);
        DeleteFileW(args.c_str());
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        f.mvAdd(ShellRec(c.verb, c.file, L"arg", true, 0));
        EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun)) << utf8(c.value);
        EXPECT_FALSE(Exists(args)) << utf8(c.value);
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << utf8(c.value);
        EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error, the value '" + std::wstring(c.value) + L"' leads the path '"))
            << utf8(ui.MessageBoxes()[0].text);
    }
    const struct
    {
        std::wstring file, parameters, value;
    } runs[] = {
        {L"%DirOfSelectedFile%\\%Description%.exe", L"arg", L"rec"},
        {tools + L"\\rec.exe", L"arg", L""},
        {L"cmd.exe", L"/c " + tools + L"\\..\\tools\\rec.exe arg", L""},
    };
    UiDriver ui;
    for (const auto &c : runs) {
        SetCard(L"Parts\\p.txt", L"Description", c.value);
        DeleteFileW(args.c_str());
        Run({ShellRec(L"open", c.file, c.parameters, true, 0)});
        EXPECT_EQ("[arg]\n", ReadLocal(args)) << utf8(c.file);
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", nullptr);
}

TEST_F(ShellRegistryMessageTest, AnUnknownProgramFails)
{
    // The shell tells the user itself, in its own words.
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    f.mvAdd(ShellRec(L"", mRoot + L"\\none.exe", L"", true, 0));
    EXPECT_FALSE(f.mAction.mCommands.GetHead()->mbExecute(f.mRun));
}

TEST_F(ShellRegistryMessageTest, ExploringAPathLongerThanMaxPathFails)
{
    // Cut at MAX_PATH, the path would name this existing folder.
    std::wstring folder = mRoot + L"\\" + std::wstring(MAX_PATH - mRoot.size() - 10, L'f');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring path = folder + L"\\" + std::wstring(40, L'x') + L"\\a.txt";
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    f.mvAdd(ShellRec(L"explore", path, L"", false, 0));
    EXPECT_FALSE(f.mAction.mCommands.GetHead()->mbExecute(f.mRun));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error, the path '" + path + L"' is longer than the 259 characters whose folder the shell opens: "
                                            L"nothing was run.",
              ui.MessageBoxes()[0].text);
}

TEST_F(ShellRegistryMessageTest, RegistryWritesByType)
{
    f.mvAddVariable(L"N", 100, L"12abc");
    const std::wstring key = L"HKEY_CURRENT_USER\\" + std::wstring(kTestKey) + L"\\";
    UiDriver ui;
    // The short root name is no root: the last write is refused with a box.
    ui.OnMessageBox(IDOK);
    Run({RegistryRec(key + L"S", L"text %N%", 0), RegistryRec(key + L"D", L"%N%", 2), RegistryRec(key + L"B", L"1", 1),
         RegistryRec(key + L"None", L"1", 3), RegistryRec(L"HKCU\\" + std::wstring(kTestKey) + L"\\Short", L"1", 0)});
    EXPECT_EQ(L"text 12abc", ReadString(L"S"));
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, kTestKey, L"D", RRF_RT_ANY, &type, &value, &size));
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(12u, value);
    EXPECT_EQ(L"<none>", ReadString(L"B"));
    EXPECT_EQ(L"<none>", ReadString(L"None"));
    EXPECT_EQ(L"<none>", ReadString(L"Short"));
    EXPECT_TRUE(ui.AllAnswered());
    // What was written reads back as a variable, without the terminating NUL.
    EXPECT_STREQ(L"text 12abc", VarHandler::moGetRegistryValue((key + L"S").c_str()).GetString());
}

// A write the registry refuses (a key step longer than a key name may be, from a value) and a key
// under no root fail the command with a box that names the key and why; the run goes on with the
// next command. What writes nothing by its type succeeds without a box.
TEST_F(ShellRegistryMessageTest, AFailedRegistryWriteIsToldAndTheRunGoesOn)
{
    f.mvAddVariable(L"Step", 100, std::wstring(300, L'k').c_str());
    const std::wstring key = L"HKEY_CURRENT_USER\\" + std::wstring(kTestKey) + L"\\";
    const std::wstring tooLong = L"Error writing registry value : " + key + std::wstring(300, L'k'),
                       noRoot = L"Error writing registry value : HKEY_NOWHERE\\Software\\S\n"
                                L"The key does not begin with HKEY_LOCAL_MACHINE, HKEY_CURRENT_CONFIG, "
                                L"HKEY_CURRENT_USER, HKEY_CLASSES_ROOT or HKEY_USERS.";
    const std::wstring refused = L"\nInvalid parameter.";
    const struct
    {
        std::wstring path;
        int type;
        bool result;
        std::wstring box;
    } cases[] = {
        {key + L"%Step%\\S", 0, false, tooLong + L"\\S" + refused},
        {key + L"%Step%\\D", 2, false, tooLong + L"\\D" + refused},
        {L"HKEY_NOWHERE\\Software\\S", 0, false, noRoot},
        {key + L"%Step%\\B", 1, true, L""},
        {key + L"%Step%\\N", 3, true, L""},
        {key + L"S", 0, true, L""},
        {key + L"D", 2, true, L""},
    };
    for (const auto &c : cases) {
        UiDriver ui;
        if (!c.box.empty())
            ui.OnMessageBox(IDOK);
        f.mvAdd(RegistryRec(c.path, L"7", c.type));
        EXPECT_EQ(c.result, f.mAction.mCommands.GetTail()->mbExecute(f.mRun)) << utf8(c.path) << " " << c.type;
        ASSERT_EQ(c.box.empty() ? 0u : 1u, ui.MessageBoxes().size()) << utf8(c.path);
        if (!c.box.empty()) {
            EXPECT_EQ(c.box, ui.MessageBoxes()[0].text);
            EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
            EXPECT_EQ(UINT(MB_ICONEXCLAMATION), ui.MessageBoxes()[0].icon);
        }
    }
    EXPECT_EQ(L"7", ReadString(L"S"));
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    Run({RegistryRec(key + L"%Step%\\S", L"1", 0), RegistryRec(L"HKEY_NOWHERE\\Software\\S", L"1", 0),
         RegistryRec(key + L"After", L"8", 0)});
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"8", ReadString(L"After"));
}

TEST_F(ShellRegistryMessageTest, RegistryDataOfAnyShapeReadsAsText)
{
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    const struct
    {
        std::vector<BYTE> data;
        const wchar_t *expected;
    } cases[] = {
        {{'a', 0, 'b', 0}, L"ab"},             // no NUL
        {{'a', 0, 'b', 0, 'c'}, L"ab"},        // odd size: the half character is dropped
        {{'a', 0, 0, 0, 'b', 0}, L"a"},        // ends at the first NUL
        {{}, L""},
    };
    for (const auto &c : cases) {
        RegSetValueExW(h, L"Bin", 0, REG_BINARY, c.data.data(), static_cast<DWORD>(c.data.size()));
        EXPECT_EQ(c.expected, ReadString(L"Bin"));
    }
    // Random data of random sizes never reads past its end.
    unsigned seed = 7;
    for (int i = 0, n = giFuzzCount(500); i < n; i++) {
        std::vector<BYTE> data(static_cast<size_t>(i % 37));
        for (BYTE &b : data)
            b = static_cast<BYTE>((seed = seed * 1103515245 + 12345) >> 16);
        RegSetValueExW(h, L"Bin", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        EXPECT_LE(ReadString(L"Bin").size(), data.size() / 2);
    }
    RegCloseKey(h);
}

TEST_F(ShellRegistryMessageTest, MessagesGoToGroupsThenUsersAsStored)
{
    long ann = 0, bob = 0, group = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Ann"), &ann));
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Bob"), &bob));
    ASSERT_EQ(S_OK, mAdmin->CreateGroup(CComBSTR(L"Team"), &group));
    ASSERT_EQ(S_OK, mAdmin->AddGroupMember(group, ann));
    CComPtr<IZemUserManager> users;
    ASSERT_EQ(S_OK, mVault->QueryInterface(&users));
    auto inbox = [&](const wchar_t *name) {
        CComPtr<IZemUser> user;
        users->FindUser(CComVariant(name), &user);
        std::vector<std::wstring> seen;
        CComBSTR from, subject, message;
        for (long i = 0; user && user->ReadMessage(i, &from, &subject, &message) == S_OK; i++) {
            seen.push_back(std::wstring(subject) + L"|" + std::wstring(message));
            from.Empty(), subject.Empty(), message.Empty();
        }
        return seen;
    };
    UiDriver ui;
    Run({SendRec(L"100%% %Done%", L"text", {L"Bob", L"Ann"}, {L"Team"}), SendRec(L"none", L"", {}, {})});
    EXPECT_EQ((std::vector<std::wstring>{L"100%% %Done%|text", L"100%% %Done%|text"}), inbox(L"Ann"));
    EXPECT_EQ((std::vector<std::wstring>{L"100%% %Done%|text"}), inbox(L"Bob"));

    // An unknown group stops the command before any user gets the message.
    f.mvAdd(SendRec(L"s", L"m", {L"Bob"}, {L"Nobody"}));
    EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
    EXPECT_EQ(1u, inbox(L"Bob").size());
    f.mvAdd(SendRec(L"s", L"m", {}, {}));
    EXPECT_TRUE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
}
