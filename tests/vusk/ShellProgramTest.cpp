// The shell command knows cmd and batch files by the file the shell starts, whatever the name's
// spelling, and refuses what its reader cannot take whole: every line here runs through the real cmd.
#include <gtest/gtest.h>

#include "ShellLines.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

#include "CmdShell.h"
#include "ShellProgram.h"

namespace
{
// Values that cmd would run or expand, and one that it keeps as it is.
const wchar_t *const kCmdValues[] = {
    L"x & echo PWN>>pwn.txt", L")&echo PWN>>pwn.txt&(", L"\"&echo PWN>pwn.txt&\"", L"%PATH%", L"%COMSPEC% !PATH!",
    L"two words",
};

class ShellProgramTest : public RecordingShellTest
{
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        f.mvAddVariable(L"V", Variable::e_Runtime, L"");
        for (size_t i = 0; i < std::size(kCmdValues); i++)
            f.mvAddVariable((L"V" + std::to_wstring(i)).c_str(), Variable::e_Runtime, kCmdValues[i]);
    }
    // Each of the values V0, V1, ... put into the text for %V%, one after the other, and what the
    // recording program receives for them when received stands for one value.
    static std::pair<std::wstring, std::string> EveryValue(const std::wstring &each, const std::wstring &received)
    {
        std::wstring line;
        std::string expected;
        for (size_t i = 0; i < std::size(kCmdValues); i++) {
            line += replaced(each, L"%V%", L"%V" + std::to_wstring(i) + L"%");
            expected += utf8(replaced(received, L"{V}", kCmdValues[i]));
        }
        return {line, expected};
    }
    // Runs one shell command with the value of %V%; what the recording program received, or
    // "<missing>".
    std::string RunWith(const std::wstring &value, const std::wstring &program, const std::wstring &parameters,
                        int mode)
    {
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        DeleteFileW(mArgs.c_str());
        DeleteFileW(mPwn.c_str());
        Run({ShellRec(L"Open", program, parameters, true, mode)});
        return ReadLocal(mArgs);
    }
    // The same for a command that is refused: one box with its text, and nothing run.
    std::wstring RefusalOf(const std::wstring &value, const std::wstring &program, const std::wstring &parameters,
                           int mode = 0)
    {
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        EXPECT_EQ("<missing>", RunWith(value, program, parameters, mode)) << utf8(program);
        EXPECT_FALSE(Exists(mPwn)) << utf8(program);
        return ui.MessageBoxes().size() == 1 ? ui.MessageBoxes()[0].text : L"<" + std::to_wstring(ui.MessageBoxes().size()) + L" boxes>";
    }

};

std::wstring systemFolder()
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return system;
}

// A file type in the machine's classes, as an installer or ftype writes it: the extension's type and
// the command of its open verb; removed again with the object.
class MachineFileType
{
public:
    MachineFileType(const std::wstring &extension, const std::wstring &command)
        : mExtension(L"Software\\Classes\\" + extension), mType(L"Software\\Classes\\Vusk" + extension.substr(1))
    {
        SetText(mExtension, mType.substr(mType.rfind(L'\\') + 1));
        SetText(mType + L"\\shell\\open\\command", command);
    }
    ~MachineFileType()
    {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, mType.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, mExtension.c_str());
    }

private:
    static void SetText(const std::wstring &key, const std::wstring &text)
    {
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, text.c_str(),
                                                 DWORD((text.size() + 1) * sizeof(wchar_t))));
    }

    std::wstring mExtension, mType;
};

// The box for a line with a value that a reader not known here would get.
std::wstring unknownReaderRefusal(const std::wstring &parameters)
{
    return L"Error, the parameters '" + parameters + L"' hold a value, and the program that reads them hands its line "
           L"on by rules not known here (a launcher, or the command of a file type that cmd, a batch file or a "
           L"launcher runs): nothing was run.";
}

std::wstring shortPath(const std::wstring &path)
{
    wchar_t shortened[MAX_PATH];
    DWORD length = GetShortPathNameW(path.c_str(), shortened, MAX_PATH);
    return length && length < MAX_PATH ? shortened : L"";
}

} // namespace

// cmd named as Windows runs it (trailing dots and blanks dropped, another case, no extension, found
// on the search path, a step with a trailing dot, a short name, another drive letter, a copy of it
// under another name): its parameters are read as cmd reads them in both modes, every value
// arrives exactly and none runs a command.
TEST_F(ShellProgramTest, EverySpellingOfCmdGetsCmdsRules)
{
    const std::wstring system = systemFolder(), copies = mRoot + L"\\Command Interpreter Copies";
    CreateDirectoryW(copies.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(cmdExe().c_str(), (copies + L"\\interpreter.exe").c_str(), FALSE));
    const std::wstring spellings[] = {
        system + L"\\cmd.exe.",
        system + L"\\cmd.exe..",
        system + L"\\cmd.exe. ",
        system + L"\\CMD",
        system + L".\\cmd.exe",
        L"cmd.exe.",
        L"cmd.exe ",
        L"CMD",
        L"Cmd.Exe",
        ThroughDriveZ(cmdExe()),
        copies + L"\\interpreter.exe",
        shortPath(copies) + L"\\interpreter.exe",
    };
    const auto line = EveryValue(L" %V% \"%V%\"", L"[{V}]\n[{V}]\n");
    for (size_t i = 0; i < std::size(spellings); i++) {
        const std::wstring &program = spellings[i];
        ASSERT_FALSE(program.empty() || program[0] == L'\\') << i;
        UiDriver ui;
        EXPECT_EQ(line.second, RunWith(L"", program, L"/c " + argEchoExe() + line.first, i % 2)) << utf8(program);
        EXPECT_FALSE(Exists(mPwn)) << utf8(program);
        EXPECT_TRUE(ui.MessageBoxes().empty()) << utf8(program);
    }
    // Read as cmd's parameters, a value before the /c is refused whatever the spelling.
    for (const std::wstring &program : {system + L"\\cmd.exe. ", copies + L"\\interpreter.exe"})
        EXPECT_EQ(L"Error, the parameters '%V% /c echo PWN>>pwn.txt' of cmd do not begin with cmd's switches and /C or "
                  L"/K, so that cmd could read a value as a switch: nothing was run.",
                  RefusalOf(L"/d", program, L"%V% /c echo PWN>>pwn.txt"));
    RemoveTree(copies);
}

// A batch file named with trailing dots and blanks is still a batch file: cmd runs it, so its values
// are quoted for cmd and a value with a percent sign, which the batch reads once more, is refused.
TEST_F(ShellProgramTest, EverySpellingOfABatchFileGetsABatchFilesRules)
{
    const std::string body = "@\"" + utf8(argEchoExe()) + "\" %*\r\n";
    WriteLocal(L"Recb.bat", body);
    WriteLocal(L"Recc.cmd", body);
    const std::wstring spellings[] = {mRoot + L"\\Recb.bat.", mRoot + L"\\Recc.cmd.", mRoot + L"\\Recb.bat. ",
                                      mRoot + L"\\RECB.BAT..", L"RECC.cmd"};
    for (const std::wstring &program : spellings) {
        {
            // The values without a percent sign.
            UiDriver ui;
            EXPECT_EQ("[" + utf8(kCmdValues[0]) + "]\n[" + utf8(kCmdValues[1]) + "]\n[" + utf8(kCmdValues[2]) + "]\n",
                      RunWith(L"", program, L"%V0% %V1% \"%V2%\"", 0))
                << utf8(program);
            EXPECT_FALSE(Exists(mPwn)) << utf8(program);
            EXPECT_TRUE(ui.MessageBoxes().empty());
        }
        EXPECT_EQ(L"Error, the value '%PATH%' holds a '%' sign, which a batch file does not receive as it is: nothing "
                  L"was run.",
                  RefusalOf(L"%PATH%", program, L"\"%V%\""))
            << utf8(program);
    }
}

// A program that leads to no file could be cmd, or anything, for all the command knows: a line with
// a value is refused with a box, one in cmd's own form too.
TEST_F(ShellProgramTest, AProgramThatLeadsToNoFileTakesNoValue)
{
    const std::wstring missing = mRoot + L"\\none\\tool.exe";
    for (const wchar_t *parameters : {L"-x %V%", L"/c echo %V%"})
        EXPECT_EQ(L"Error, the program '" + missing + L"' leads to no file, so that cmd could be what reads the values "
                                                      L"in its parameters '" + parameters + L"': nothing was run.",
                  RefusalOf(L"x & echo PWN>>pwn.txt", missing, parameters));
}

// cmd reads at most 8191 characters of its parameters and, given more, runs nothing and says
// nothing; Windows starts a command line of at most 32767 characters with its end. A longer line
// is refused with a box; one of the greatest length arrives whole. A launcher in the "Command
// Line" mode hands its parameters to cmd, with more of its own.
TEST_F(ShellProgramTest, ALineLongerThanItsReaderTakesIsRefused)
{
    const std::wstring rec = argEchoExe(), batch = WriteLocal(L"rec.bat", "@\"" + utf8(rec) + "\" %*\r\n");
    const std::wstring launcher = cmdLauncherExe();
    // cmd's parameters are /S /C "rec value"; the launcher's cmd gets /d /s /c "rec value".
    const size_t cmdFits = 8191 - rec.size() - 9, programFits = 32766 - rec.size() - 3;
    const struct
    {
        std::wstring program, parameters;
        size_t length;
        int line, mode;
    } cases[] = {
        {cmdExe(), L"/c " + rec + L" %V%", cmdFits, 0, 0},
        {cmdExe(), L"/c " + rec + L" %V%", cmdFits + 1, 8192, 0},
        {L"cmd", L"/c " + rec + L" %V%", 8200, int(rec.size()) + 8209, 0},
        {batch, L"%V%", 8000, 0, 0},
        {batch, L"%V%", 8189 - batch.size(), 8192, 0},
        {rec, L"%V%", programFits, 0, 0},
        {rec, L"%V%", programFits + 1, 32767, 0},
        {launcher, rec + L" %V%", 8191 - rec.size() - 12, 0, 1},
        {launcher, rec + L" %V%", 8191 - rec.size(), 8192, 1},
    };
    for (const auto &c : cases) {
        const std::wstring value(c.length, L'v');
        SCOPED_TRACE(utf8(c.program) + " " + std::to_string(c.length));
        if (!c.line) {
            UiDriver ui;
            EXPECT_EQ("[" + utf8(value) + "]\n", RunWith(value, c.program, c.parameters, c.mode));
            continue;
        }
        const bool cmdReads = c.program != rec;
        const std::wstring expected =
            cmdReads ? L"Error, the parameters '" + c.parameters + L"' give cmd a line of " + std::to_wstring(c.line) +
                           L" characters, more than the 8191 it reads: nothing was run."
                     : L"Error, the parameters '" + c.parameters + L"' give a command line of " +
                           std::to_wstring(c.line) + L" characters, more than the 32766 Windows starts: nothing was run.";
        EXPECT_EQ(expected, RefusalOf(value, c.program, c.parameters, c.mode));
    }
    // A value whose quoting makes the line longer than any expanded text may be is refused as well.
    const std::wstring quotes(600000, L'"');
    EXPECT_EQ(L"Error, the parameters '%V%' give a command line of " + std::to_wstring(rec.size() + 3 + 1200002) +
                  L" characters, more than the 32766 Windows starts: nothing was run.",
              RefusalOf(quotes, rec, L"%V%"));
}

// Only a line whose quoted program path holds a blank shows whether cmd's /S is read: without it
// cmd keeps the two quotes around the path and starts the program; with it cmd drops them and
// finds no program, so that the line cannot run as written: with a value it is refused with a box
// that says so.
TEST_F(ShellProgramTest, CmdsSwitchSDecidesWhetherAQuotedProgramPathKeepsItsQuotes)
{
    const std::wstring tools = mRoot + L"\\my tools", rec = tools + L"\\rec.exe";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), rec.c_str(), FALSE));
    const auto line = EveryValue(L" %V%", L"[{V}]\n");
    for (const wchar_t *switches : {L"/c ", L"/d /c ", L"/C"}) {
        UiDriver ui;
        EXPECT_EQ(line.second, RunWith(L"", cmdExe(), switches + (L"\"" + rec + L"\"" + line.first), 0)) << utf8(switches);
        EXPECT_FALSE(Exists(mPwn)) << utf8(switches);
    }
    for (const wchar_t *switches : {L"/s /c ", L"/S/C", L"/d /s /c "}) {
        const std::wstring parameters = switches + (L"\"" + rec + L"\"" + line.first);
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        EXPECT_EQ("<missing>", RunWith(L"", cmdExe(), parameters, 0)) << utf8(parameters);
        EXPECT_FALSE(Exists(mPwn)) << utf8(parameters);
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << utf8(parameters);
        // With /s cmd takes the quotes away from the path, which then ends at its blank.
        EXPECT_EQ(L"Error, cmd takes away the first and the last quote of the line '" + parameters +
                      L"' (it holds more quotes than those of the program's path, or a sign such as ( or & between "
                      L"them), so that the path ends at its first blank: the line cannot run as written, whatever its "
                      L"values hold: nothing was run. Give cmd /s and put the whole line in quotes once more (/s /c "
                      L"\"\"C:\\...\\tool.exe\" ...\").",
                  ui.MessageBoxes()[0].text);
    }
    RemoveTree(tools);
}

// A shortcut as the program: the shell runs what it leads to, with the shortcut's own arguments
// before the parameters, so the line is read by the rules of what runs at the end (cmd, a batch
// file), every value arrives exactly, none runs a command, and the command waits for it.
TEST_F(ShellProgramTest, AShortcutIsReadAsWhatItLeadsTo)
{
    const std::wstring links = mRoot + L"\\pb lk", batch = WriteLocal(L"Rb.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    CreateDirectoryW(links.c_str(), nullptr);
    makeShortcut(links + L"\\c.lnk", cmdExe(), L"");
    makeShortcut(links + L"\\cd.lnk", cmdExe(), L"/d /c " + argEchoExe() + L" first", links);
    makeShortcut(links + L"\\Rb.lnk", batch, L"");
    makeShortcut(links + L"\\Rbl.lnk", links + L"\\Rb.lnk", L"first");
    const auto line = EveryValue(L" %V% \"%V%\"", L"[{V}]\n[{V}]\n");
    const auto values = EveryValue(L" %V%", L"[{V}]\n");
    const auto plain = EveryValue(L" \"%V%\"", L"[{V}]\n");
    const struct
    {
        std::wstring program, parameters;
        std::string received;
    } cases[] = {
        {links + L"\\c.lnk", L"/c " + argEchoExe() + line.first, line.second},
        {links + L"\\cd.lnk", line.first, "[first]\n" + line.second},
        {links + L"\\Rb.lnk", L"%V0% %V1% \"%V2%\" %V5%", "[" + utf8(kCmdValues[0]) + "]\n[" + utf8(kCmdValues[1]) +
                                                               "]\n[" + utf8(kCmdValues[2]) + "]\n[two words]\n"},
        {links + L"\\Rbl.lnk", L"\"%V0%\"", "[first]\n[" + utf8(kCmdValues[0]) + "]\n"},
    };
    for (const auto &c : cases) {
        UiDriver ui;
        EXPECT_EQ(c.received, RunWith(L"", c.program, c.parameters, 0)) << utf8(c.program);
        EXPECT_FALSE(Exists(mPwn)) << utf8(c.program);
        EXPECT_TRUE(ui.MessageBoxes().empty()) << utf8(c.program);
    }
    // The batch file reads its arguments for percent signs once more.
    EXPECT_EQ(L"Error, the value '%PATH%' holds a '%' sign, which a batch file does not receive as it is: nothing "
              L"was run.",
              RefusalOf(L"%PATH%", links + L"\\Rb.lnk", L"\"%V%\""));
    // A shortcut to cmd with a value before the /c is read as cmd's parameters.
    EXPECT_EQ(L"Error, the parameters '%V% /c echo PWN>>pwn.txt' of cmd do not begin with cmd's switches and /C or "
              L"/K, so that cmd could read a value as a switch: nothing was run.",
              RefusalOf(L"/d", links + L"\\c.lnk", L"%V% /c echo PWN>>pwn.txt"));
    RemoveTree(links);
}

// A shortcut whose target is no file leaves what reads the line unknown: a line with a value is
// refused.
TEST_F(ShellProgramTest, AShortcutToNoFileTakesNoValue)
{
    const std::wstring link = mRoot + L"\\gone.lnk", target = mRoot + L"\\gone\\tool.exe";
    makeShortcut(link, target, L"");
    EXPECT_EQ(L"Error, the program '" + link + L"' leads to no file, so that cmd could be what reads the values in "
                                               L"its parameters '-x %V%': nothing was run.",
              RefusalOf(L"x & echo PWN>>pwn.txt", link, L"-x %V%"));
}

// A program that the shell finds through the App Paths key an installer wrote gets a program's
// rules: its values arrive exactly, where cmd's rules refused the line.
TEST_F(ShellProgramTest, AProgramFoundThroughAppPathsGetsAProgramsRules)
{
    const std::wstring tools = mRoot + L"\\ap tools", rec = tools + L"\\Rec.exe";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), rec.c_str(), FALSE));
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VuskRecAP.exe";
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, nullptr, REG_SZ, rec.c_str(),
                                             DWORD((rec.size() + 1) * sizeof(wchar_t))));
    const auto line = EveryValue(L" %V%", L"[{V}]\n");
    for (const wchar_t *name : {L"VuskRecAP.exe", L"VuskRecAP"}) {
        UiDriver ui;
        EXPECT_EQ(line.second, RunWith(L"", name, line.first.substr(1), 0)) << utf8(name);
        EXPECT_FALSE(Exists(mPwn));
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
    RemoveTree(tools);
}

// Every cmd of the system is cmd: the 32-bit one of a 64-bit system has other bytes than the
// system's own. Each is known by the file itself, which needs none of its bytes.
TEST_F(ShellProgramTest, EveryCmdOfTheSystemIsKnownByTheFileItself)
{
    const ShellProgram own(cmdExe().c_str(), L"open");
    {
        // Held against reading, cmd is still known by its identity.
        HANDLE held = CreateFileW(cmdExe().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_TRUE(own.mbIsCmd());
        CloseHandle(held);
    }
    wchar_t wow64[MAX_PATH];
    UINT length = GetSystemWow64DirectoryW(wow64, MAX_PATH);
    ASSERT_TRUE(length && length < MAX_PATH);
    CreateDirectoryW(wow64, nullptr);
    const std::wstring cmd32 = std::wstring(wow64) + L"\\cmd.exe";
    // Wine here has no 32-bit cmd: a program with other bytes stands in for it.
    const std::wstring other = argEchoExe().substr(0, argEchoExe().rfind(L'\\')) + L"\\vusk_lockname.exe";
    const bool made = CopyFileW(other.c_str(), cmd32.c_str(), TRUE);
    const std::wstring linked = mRoot + L"\\linked.exe";
    ASSERT_TRUE(CreateHardLinkW(linked.c_str(), cmd32.c_str(), nullptr));
    EXPECT_TRUE(ShellProgram(cmd32.c_str(), L"open").mbIsCmd());
    EXPECT_TRUE(ShellProgram(linked.c_str(), L"open").mbIsCmd());
    EXPECT_EQ(ArgumentRules::e_CmdItself, CmdShell::mRulesOf(ShellProgram(linked.c_str(), L"open"), 1));
    EXPECT_FALSE(ShellProgram(argEchoExe().c_str(), L"open").mbIsCmd());
    DeleteFileW(linked.c_str());
    if (made)
        DeleteFileW(cmd32.c_str());
}

// A batch file that cmd's own line starts reads its arguments for percent signs once more, as one
// the shell starts: a value with a percent sign is refused.
TEST_F(ShellProgramTest, ABatchFileThatCmdsLineStartsGetsABatchFilesRules)
{
    WriteLocal(L"Recb.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    for (const wchar_t *parameters : {L"/c Recb.bat %V%", L"/c Recb \"%V%\"", L"/d /c \"Recb.bat\" %V%"})
        EXPECT_EQ(L"Error, the value '100%' holds a '%' sign, which a batch file does not receive as it is: nothing "
                  L"was run.",
                  RefusalOf(L"100%", cmdExe(), parameters))
            << utf8(parameters);
    UiDriver ui;
    EXPECT_EQ("[x & echo PWN>>pwn.txt]\n", RunWith(L"x & echo PWN>>pwn.txt", cmdExe(), L"/c Recb.bat %V%", 0));
    EXPECT_FALSE(Exists(mPwn));
}

// The administrator's own line may end cmd with 9009, and so may the cmd to which a launcher given
// cmd's rules (mode 1) hands a line whose program it does not find: the box says that cmd ended so.
TEST_F(ShellProgramTest, CmdEndingWith9009IsToldAsItsExitCode)
{
    const struct
    {
        std::wstring program, parameters;
        int mode;
    } lines[] = {{cmdExe(), L"/c exit 9009", 0}, {cmdLauncherExe(), L"vusk_no_such_program 12", 1}};
    for (const auto &l : lines) {
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        EXPECT_EQ("<missing>", RunWith(L"", l.program, l.parameters, l.mode));
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        EXPECT_EQ(L"Error, cmd ended with exit code 9009 for the line of '" + l.program + L"' with the parameters '" +
                      l.parameters + L"': the code cmd gives when it finds no program or command for its line.",
                  ui.MessageBoxes()[0].text);
    }
}

// cmd keeps the two quotes around a program path with a blank when they name a program, which it
// finds with the program extensions as the shell does: a batch file named without its extension too.
TEST_F(ShellProgramTest, CmdKeepsTheQuotesOfAProgramPathFoundAsTheShellFindsIt)
{
    const std::wstring tools = mRoot + L"\\my tools";
    CreateDirectoryW(tools.c_str(), nullptr);
    WriteLocal(L"my tools\\rec.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    for (size_t i : {0, 1, 2, 5}) {
        UiDriver ui;
        const std::wstring parameters = L"/c \"" + tools + L"\\rec\" %V%";
        EXPECT_EQ("[" + utf8(kCmdValues[i]) + "]\n", RunWith(kCmdValues[i], cmdExe(), parameters, 0)) << utf8(kCmdValues[i]);
        EXPECT_FALSE(Exists(mPwn));
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    RemoveTree(tools);
}

// A file that is no program runs the command its type names, the document itself as the program or
// through a shortcut. Only a type whose program splits its own line, given the parameters outside
// quotes, reads them by known rules: cmd or a batch file read them inside the type's own line, a
// launcher hands them on unsplit, and a program given them inside quotes takes them as one. A line
// with a value is refused there; one without runs as written.
TEST_F(ShellProgramTest, AFileThatIsNoProgramIsReadAsItsTypesCommand)
{
    const std::wstring rec = argEchoExe(), batch = WriteLocal(L"Recb.bat", "@\"" + utf8(rec) + "\" %*\r\n");
    const std::wstring byType = L"[T]\n[" + Path(L"doc.vuskcmdtype") + L"]\n[/c]\n[L]\n";
    const struct
    {
        const wchar_t *extension;
        std::wstring command;
        // What the recording program receives for the parameters /c L; none for a launcher, which
        // ends before what it starts.
        std::string received;
    } types[] = {
        {L".vuskcmdtype", L"cmd.exe /c " + rec + L" T %1 %*", utf8(byType)},
        {L".vuskbattype", batch + L" T %1 %*", utf8(replaced(byType, L"cmdtype", L"battype"))},
        {L".vuskrdltype", L"rundll32.exe shell32.dll,ShellExec_RunDLL " + batch + L" %*", ""},
        {L".vuskquotype", L"\"" + rec + L"\" \"%*\"", "[/c L]\n"},
    };
    for (const auto &t : types) {
        MachineFileType type(t.extension, t.command);
        const std::wstring document = WriteLocal(std::wstring(L"doc") + t.extension, ""), link = Path(L"doc.lnk");
        makeShortcut(link, document, L"");
        for (const std::wstring &program : {document, link}) {
            SCOPED_TRACE(utf8(program));
            for (const wchar_t *parameters : {L"/c L \"%V%\"", L"%V%"})
                EXPECT_EQ(unknownReaderRefusal(parameters), RefusalOf(kCmdValues[2], program, parameters));
            if (t.received.empty())
                continue;
            UiDriver ui;
            EXPECT_EQ(t.received, RunWith(L"", program, L"/c L", 0));
            EXPECT_TRUE(ui.MessageBoxes().empty());
        }
        DeleteFileW(link.c_str());
    }
    // A type whose program splits its own line gets a program's rules.
    MachineFileType type(L".vuskrectype", L"\"" + rec + L"\" %*");
    const std::wstring document = WriteLocal(L"doc.vuskrectype", "");
    UiDriver ui;
    EXPECT_EQ("[" + utf8(kCmdValues[2]) + "]\n", RunWith(kCmdValues[2], document, L"%V%", 0));
    EXPECT_FALSE(Exists(mPwn));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A launcher named as the program hands its line on by rules of its own: a line with a value is
// refused.
TEST_F(ShellProgramTest, ALauncherAsTheProgramTakesNoValue)
{
    WriteLocal(L"Recb.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    const std::wstring parameters = L"shell32.dll,ShellExec_RunDLL Recb.bat %V%";
    for (const std::wstring &program : {std::wstring(L"rundll32.exe"), systemFolder() + L"\\rundll32"})
        EXPECT_EQ(unknownReaderRefusal(parameters), RefusalOf(kCmdValues[0], program, parameters)) << utf8(program);
}

// The shell is handed the program that was resolved, by its full path: cmd named with forward
// slashes would read the slashes of its own path as switches and run nothing.
TEST_F(ShellProgramTest, AProgramNamedWithForwardSlashesStartsTheProgramResolved)
{
    std::wstring slashed = systemFolder(), lower;
    for (wchar_t &c : slashed)
        c = c == L'\\' ? L'/' : c;
    for (wchar_t c : slashed)
        lower += towlower(c);
    const auto line = EveryValue(L" L %V% \"%V%\"", L"[L]\n[{V}]\n[{V}]\n");
    for (const std::wstring &program : {slashed + L"/cmd.exe", systemFolder() + L"/cmd.exe", lower + L"/cmd"}) {
        UiDriver ui;
        EXPECT_EQ("[L]\n" + line.second, RunWith(L"", program, L"/c " + argEchoExe() + L" L" + line.first, 0))
            << utf8(program);
        EXPECT_FALSE(Exists(mPwn)) << utf8(program);
        EXPECT_FALSE(Exists(Path(L"L"))) << utf8(program);
        EXPECT_TRUE(ui.MessageBoxes().empty()) << utf8(program);
    }
}

// A chain of eight shortcuts is followed to its end and waited for; a longer one, a shortcut to
// itself and two that lead to each other are refused with a box, with or without a value.
TEST_F(ShellProgramTest, AChainOfShortcutsIsFollowedToItsEndOrRefused)
{
    std::wstring target = argEchoExe();
    for (int i = 1; i <= 9; i++) {
        const std::wstring link = Path(L"chain" + std::to_wstring(i) + L".lnk");
        makeShortcut(link, target, L"");
        target = link;
    }
    makeShortcut(Path(L"self.lnk"), Path(L"self.lnk"), L"");
    makeShortcut(Path(L"there.lnk"), Path(L"back.lnk"), L"");
    makeShortcut(Path(L"back.lnk"), Path(L"there.lnk"), L"");
    {
        UiDriver ui;
        EXPECT_EQ("[" + utf8(kCmdValues[0]) + "]\n", RunWith(kCmdValues[0], Path(L"chain8.lnk"), L"%V%", 0));
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    for (const wchar_t *name : {L"chain9.lnk", L"self.lnk", L"back.lnk"})
        for (const wchar_t *parameters : {L"plain", L"%V%"})
            EXPECT_EQ(L"Error, the program '" + Path(name) + L"' is a shortcut that leads through more than 8 "
                                                               L"shortcuts, or back to one of them: nothing was run.",
                      RefusalOf(kCmdValues[0], Path(name), parameters))
                << utf8(name);
}

// cmd started through a shortcut looks for the program of its line in the shortcut's working
// folder: a batch file found only there reads its arguments once more, as any batch file, and cmd
// keeps the quotes around a program path with a blank found only there.
TEST_F(ShellProgramTest, CmdsLineLooksForItsProgramInTheShortcutsWorkingFolder)
{
    const std::wstring folder = Path(L"work folder");
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\my tools").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), (folder + L"\\my tools\\rec.exe").c_str(), FALSE));
    WriteLocal(L"work folder\\Recw.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    makeShortcut(Path(L"inwork.lnk"), cmdExe(), L"", folder);
    for (const wchar_t *parameters : {L"/c Recw.bat %V%", L"/c Recw \"%V%\""})
        EXPECT_EQ(L"Error, the value '100%' holds a '%' sign, which a batch file does not receive as it is: nothing "
                  L"was run.",
                  RefusalOf(L"100%", Path(L"inwork.lnk"), parameters))
            << utf8(parameters);
    UiDriver ui;
    for (const wchar_t *parameters : {L"/c Recw.bat %V%", L"/c \"my tools\\rec\" %V%"}) {
        EXPECT_EQ("[x & echo PWN>>pwn.txt]\n", RunWith(L"x & echo PWN>>pwn.txt", Path(L"inwork.lnk"), parameters, 0))
            << utf8(parameters);
        EXPECT_FALSE(Exists(mPwn));
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
    RemoveTree(folder);
}

// cmd looks for a bare name folder by folder, each folder with every extension: a batch file in the
// folder cmd starts in comes before a program of that name on the search path, and its line is a
// batch file's.
TEST_F(ShellProgramTest, CmdsLineFindsABareNameFolderByFolder)
{
    const std::wstring onPath = Path(L"onpath");
    CreateDirectoryW(onPath.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), (onPath + L"\\Rxx.exe").c_str(), FALSE));
    WriteLocal(L"Rxx.bat", "@\"" + utf8(argEchoExe()) + "\" B %*\r\n");
    wchar_t searchPath[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", searchPath, 32767);
    SetEnvironmentVariableW(L"PATH", (onPath + L";" + std::wstring(searchPath, length)).c_str());
    EXPECT_EQ(L"Error, the value '%PATH%' holds a '%' sign, which a batch file does not receive as it is: nothing was "
              L"run.",
              RefusalOf(L"%PATH%", cmdExe(), L"/c Rxx %V%"));
    UiDriver ui;
    EXPECT_EQ("[B]\n[two words]\n", RunWith(L"two words", cmdExe(), L"/c Rxx %V%", 0));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    SetEnvironmentVariableW(L"PATH", std::wstring(searchPath, length).c_str());
    RemoveTree(onPath);
}

// Programs the shell starts that are known by what they are: a program named .pif, a shortcut to a
// target written without its extension. An Internet shortcut, whose
// address the shell hands to a program the command neither knows nor waits for, is refused.
TEST_F(ShellProgramTest, ProgramsTheShellStartsAreKnownOrRefused)
{
    const std::wstring pif = Path(L"Rec.pif"), rec = Path(L"Rec.exe");
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), pif.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), rec.c_str(), FALSE));
    makeShortcut(Path(L"bare.lnk"), Path(L"Rec"), L"");
    const auto line = EveryValue(L" %V%", L"[{V}]\n");
    for (const std::wstring &program : {pif, Path(L"bare.lnk")}) {
        UiDriver ui;
        EXPECT_EQ(line.second, RunWith(L"", program, line.first.substr(1), 0)) << utf8(program);
        EXPECT_FALSE(Exists(mPwn)) << utf8(program);
        EXPECT_TRUE(ui.MessageBoxes().empty()) << utf8(program);
    }
    const std::wstring url = WriteLocal(L"Rec.url", "[InternetShortcut]\r\nURL=file:///" + utf8(rec) + "\r\n");
    for (const wchar_t *parameters : {L"", L"%V%"})
        EXPECT_EQ(L"Error, the program '" + url + L"' is an Internet shortcut, whose address the shell hands to a "
                                                  L"program that the command neither knows nor can wait for: nothing "
                                                  L"was run.",
                  RefusalOf(kCmdValues[0], url, parameters));
}
