// Carets that an administrator writes in a cmd line before a value or around it, run through the
// real cmd by the shell command.
#include <gtest/gtest.h>

#include "ShellLines.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
Bytes ShellRec(const std::wstring &file, const std::wstring &parameters, int mode)
{
    return CmdRec(12, L"", Str(L"Open") + Str(file) + Str(parameters) + I32(1) + I32(mode));
}

std::wstring filled(std::wstring text, const std::wstring &from, const std::wstring &to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

class CaretLineTest : public RecordingShellTest
{
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        mInjected = mRoot + L"\\x.txt";
    }
    // Runs the line through cmd in a mode with the value; what the echoing program received, or what
    // cmd's echo wrote to {O}, and whether an injected command wrote x.txt.
    std::string RunLine(const std::wstring &line, int mode, const std::wstring &value, bool &injected)
    {
        return RunProgram(L"cmd.exe", line, mode, value, injected);
    }
    // The same with another program.
    std::string RunProgram(const std::wstring &program, const std::wstring &line, int mode, const std::wstring &value,
                           bool &injected)
    {
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        DeleteFileW(mArgs.c_str());
        DeleteFileW(mInjected.c_str());
        Run({ShellRec(program, filled(filled(line, L"{E}", argEchoExe()), L"{O}", mArgs), mode)});
        injected = Exists(mInjected);
        return ReadLocal(mArgs);
    }
    // Runs the program with the value and expects it refused with one box of that text, nothing run.
    void ExpectRefused(const std::wstring &program, const std::wstring &line, const std::wstring &value,
                       const std::wstring &text, int mode = 0)
    {
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        bool injected = false;
        const std::string shown = narrow(program) + " " + narrow(line) + " " + narrow(value);
        EXPECT_EQ("<missing>", RunProgram(program, line, mode, value, injected)) << shown;
        EXPECT_FALSE(injected) << shown;
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << shown;
        EXPECT_EQ(text, ui.MessageBoxes()[0].text) << shown;
    }

    std::wstring mInjected;
};

// The first sign of a value that cmd acts on outside its quotes, as the boxes name it.
std::wstring cmdSignOf(const std::wstring &value)
{
    for (wchar_t c : value) {
        if (c < L' ')
            return L"a control sign";
        if (wcschr(L"\"%!^&|<>()", c))
            return std::wstring(L"'") + c + L"'";
    }
    return L"";
}

std::wstring caretText(const std::wstring &value)
{
    return L"Error, the value '" + value + L"' holds " + cmdSignOf(value) +
           L" and stands outside cmd's quotes where the program reads it inside its own (after the line's \\\" or "
           L"^\"), where only carets would keep cmd from acting on it, which a program that hands its line to cmd once "
           L"more does not keep: nothing was run. Quote the value plainly (\"%V%\").";
}
} // namespace

// cmd takes the sign after a caret as it is: a caret before a value's own quote would open a way
// out of the quotes, and a caret before a quote opens nothing for cmd while the program still takes
// the quote. In both modes nothing runs: cmd's echo shows the value as the quotes written around it
// make it, the program gets every value without cmd's signs exactly, and a value with them that
// only carets would keep from cmd (after ^") is refused, naming the sign.
TEST_F(CaretLineTest, ACaretBeforeAValueOrItsQuotesRunsNothingAndKeepsTheValue)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const wchar_t *w = L"R&D \"plan\" 100%";
    f.mvAddVariable(L"W", Variable::e_Runtime, w);
    const std::wstring injection = L"&echo INJECTED>x.txt&";
    const struct
    {
        const wchar_t *line;
        int mode;
        const char *received;
    } echoes[] = {
        {L"/c echo ^%V%> {O}", 0, "\"&echo INJECTED>x.txt&\"\r\n"},
        {L"/c echo ^^%V%> {O}", 0, "^\"&echo INJECTED>x.txt&\"\r\n"},
    };
    {
        UiDriver ui;
        for (const auto &e : echoes) {
            bool injected = false;
            EXPECT_EQ(e.received, RunLine(e.line, e.mode, injection, injected)) << narrow(e.line) << " " << e.mode;
            EXPECT_FALSE(injected) << narrow(e.line) << " " << e.mode;
        }
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    for (int mode : {0, 1})
        ExpectRefused(L"cmd.exe", L"/c echo ^\"%V%^\"> {O}", injection, caretText(injection), mode);
    const wchar_t *values[] = {injection.c_str(), L"say \"hi\" (two)&echo INJECTED>x.txt", L"50% !x! ^a",
                               L"C:\\dir\\"};
    const struct
    {
        const wchar_t *line, *received;
    } programs[] = {
        {L"/c {E} ^\"%V%^\" \"%W%\"", L"[{V}]\n[{W}]\n"},
        {L"/c {E} x^%V% ^^\"%V%\" ^%V%^\"y\"", L"[x{V}]\n[^{V}]\n[{V}y]\n"},
        {L"/c {E} \"a ^ %V%\" ^\"b %V% c^\"", L"[a ^ {V}]\n[b {V} c]\n"},
    };
    for (const auto &p : programs)
        for (const wchar_t *value : values) {
            if (!cmdSignOf(value).empty()) {
                ExpectRefused(L"cmd.exe", p.line, value, caretText(value));
                continue;
            }
            UiDriver ui;
            bool injected = false;
            const std::string expected = narrow(filled(filled(p.received, L"{V}", value), L"{W}", w));
            EXPECT_EQ(expected, RunLine(p.line, 0, value, injected)) << narrow(p.line) << " " << narrow(value);
            EXPECT_FALSE(injected) << narrow(p.line) << " " << narrow(value);
            EXPECT_TRUE(ui.MessageBoxes().empty());
        }
}

// A value right between a quote that ends quoted text and a quote of the other kind that begins it
// again: any spelling of it leaves cmd and the program in different quotes. Such a line runs
// nothing and says why; a plain word there runs.
TEST_F(CaretLineTest, AValueBetweenQuotesOfTwoKindsIsRefused)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const wchar_t *lines[] = {L"/c {E} \"a\"%V%^\"b\"", L"/c {E} ^\"a^\"%V%\"b\""};
    for (const wchar_t *line : lines) {
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        bool injected = false;
        EXPECT_EQ("<missing>", RunLine(line, 0, L"two words", injected)) << narrow(line);
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << narrow(line);
        EXPECT_EQ(L"Error, the value 'two words' stands between a quote that ends quoted text and one that begins it "
                  L"again, which cmd and the program read differently, so that it cannot reach the program as it is: "
                  L"nothing was run.",
                  ui.MessageBoxes()[0].text);
    }
    UiDriver ui;
    bool injected = false;
    EXPECT_EQ("[awordb]\n", RunLine(lines[1], 0, L"word", injected));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A value between the administrator's percent signs, or exclamation marks with delayed expansion,
// inside quotes or out of them, names no variable: the program gets the signs and the value as
// written.
TEST_F(CaretLineTest, AValueBetweenTheAdministratorsSignsNamesNoVariable)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const struct
    {
        const wchar_t *line, *received;
    } lines[] = {
        {L"/c {E} %%%V%%%", L"[%{V}%]\n"},
        {L"/c {E} \"%%%V%%%\"", L"[%{V}%]\n"},
        {L"/c {E} ^\"%%%V%%%^\"", L"[%{V}%]\n"},
        {L"/c {E} %%O%V%%%", L"[%O{V}%]\n"},
        {L"/v:on /c {E} !%V%!", L"[!{V}!]\n"},
        {L"/v:on /c {E} \"!%V%!\"", L"[!{V}!]\n"},
    };
    UiDriver ui;
    for (const auto &l : lines)
        for (const wchar_t *value : {L"OS", L"ComSpec", L"\\S"}) {
            bool injected = false;
            const std::wstring shown = std::wstring(l.line) + L" " + value;
            EXPECT_EQ(narrow(filled(l.received, L"{V}", value)), RunLine(l.line, 0, value, injected)) << narrow(shown);
            EXPECT_FALSE(injected) << narrow(shown);
        }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// The administrator's \" in a line that cmd reads is a literal quote for the program cmd starts, as
// for a program alone: the value between two of them arrives as one argument with the quotes. cmd
// stands outside its quotes there, so that a value with cmd's signs is refused, naming the sign.
TEST_F(CaretLineTest, TheAdministratorsEscapedQuotesAreLiteralQuotesForTheProgram)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const wchar_t *lines[] = {L"/c {E} L \\\"%V%\\\"", L"/s /c \"{E} L \\\"%V%\\\"\""};
    for (const wchar_t *line : lines)
        for (int mode : {0, 1}) {
            {
                UiDriver ui;
                for (const wchar_t *value : {L"two words", L"C:\\dir\\a-b.txt"}) {
                    bool injected = false;
                    const std::wstring shown = std::wstring(line) + L" " + value;
                    EXPECT_EQ("[L]\n[\"" + narrow(value) + "\"]\n", RunLine(line, mode, value, injected))
                        << narrow(shown);
                    EXPECT_FALSE(injected) << narrow(shown);
                }
                EXPECT_TRUE(ui.MessageBoxes().empty());
            }
            for (const wchar_t *value : {L"x & echo INJECTED>x.txt", L"a|b (c)", L"x\" & echo INJECTED>x.txt"})
                ExpectRefused(L"cmd.exe", line, value, caretText(value), mode);
        }
}

namespace
{
// The first sign of a value that some reading of cmd acts on, as the boxes name it.
std::wstring signOf(const std::wstring &value)
{
    const std::wstring sign = cmdSignOf(value);
    if (!sign.empty())
        return sign;
    if (value.back() == L'\\')
        return L"a backslash at its end";
    const size_t split = value.find_first_of(L" ,;=*?");
    return value[split] == L' ' ? L"a blank" : std::wstring(L"'") + value[split] + L"'";
}

std::wstring unreadText(const std::wstring &value, const std::wstring &reason)
{
    return L"Error, the value '" + value + L"' holds " + signOf(value) + L" and stands in " + reason +
           L", where the add-in cannot tell how cmd takes it: nothing was run. Run the program directly (mode 0, the "
           L"program in the program field), or keep such signs out of the value.";
}

std::wstring rereadText(const std::wstring &value)
{
    return L"Error, the value '" + value + L"' holds " + signOf(value) +
           L" and stands in a command that cmd reads once more or hands on (after &, &&, || or |, in parentheses, or "
           L"run by call, start, if or cmd inside cmd), which may take it otherwise: nothing was run. Move the value "
           L"into the line's first command, or run the program directly (mode 0).";
}

std::wstring followsText(const std::wstring &value, const std::wstring &sign)
{
    return L"Error, the value '" + value + L"' follows the sign '" + sign +
           L"' of the line in a command that cmd reads once more or hands on (after &, &&, || or |, in parentheses, "
           L"or run by call, start, if or cmd inside cmd), which may take the value otherwise: nothing was run. Quote "
           L"the value plainly (\"%V%\") with no such sign before it, move it into the line's first command, or run "
           L"the program directly (mode 0).";
}

const wchar_t *const gszUnread = L"a line the add-in cannot read";

} // namespace

// A launcher that hands its line to cmd, given cmd's rules (mode 1): cmd reads the line before the
// program it starts, so the administrator's \" is a literal quote for that program while cmd opens
// or closes its quotes there, as in cmd's own line. Every value arrives whole, but one with cmd's
// signs after the \", where only carets would keep them from cmd, is refused.
TEST_F(CaretLineTest, ALauncherGivenCmdsRulesPassesEveryValueThroughCmd)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring launcher = cmdLauncherExe();
    const struct
    {
        const wchar_t *line, *received;
    } lines[] = {
        {L"{E} L %V% \\\"%V%\\\"", L"[L]\n[{V}]\n[\"{V}\"]\n"},
        {L"{E} L \"%V%\" -m \\\"x %V%\\\" end", L"[L]\n[{V}]\n[-m]\n[\"x]\n[{V}\"]\n[end]\n"},
    };
    for (const auto &l : lines) {
        {
            UiDriver ui;
            for (const wchar_t *value : {L"two words", L"C:\\dir\\a-b.txt"}) {
                bool injected = false;
                const std::string shown = narrow(l.line) + " " + narrow(value);
                EXPECT_EQ(narrow(filled(l.received, L"{V}", value)), RunProgram(launcher, l.line, 1, value, injected))
                    << shown;
                EXPECT_FALSE(injected) << shown;
            }
            EXPECT_TRUE(ui.MessageBoxes().empty());
        }
        for (const wchar_t *value : {L"\"&echo INJECTED>x.txt&\"", L"x\" & echo INJECTED>x.txt",
                                     L"a\\\" & echo INJECTED>x.txt & \\\"", L"^\"&echo INJECTED>x.txt&^\""})
            ExpectRefused(launcher, l.line, value, caretText(value), 1);
    }
    // cmd reads the launcher's line as its own: a batch file it starts reads the line twice, and a
    // command after & is read once more.
    WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const std::wstring value = L"x\" & echo INJECTED>>" + mInjected;
    ExpectRefused(launcher, L"Recb.bat L \\\"%V%\\\"", value,
                  L"Error, the value '" + value +
                      L"' stands where cmd, which reads a batch file's line twice, does not read it alike both times, "
                      L"so that it cannot reach the batch file as it is: nothing was run.",
                  1);
    ExpectRefused(launcher, L"cd . & {E} L \"%V%\"", value, rereadText(value), 1);
}

// cmd's bare /v (delayed expansion on) is one of its switches; a caret the administrator writes
// right after a value that needs quotes (a percent sign, a quote) reaches the program as cmd
// reads it, the escaped sign alone.
TEST_F(CaretLineTest, ABareVSwitchAndACaretAfterAQuotedValue)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const struct
    {
        const wchar_t *line, *value, *received;
    } lines[] = {
        {L"/v /c {E} %V%", L"x !PATH! & echo INJECTED>x.txt", L"[x !PATH! & echo INJECTED>x.txt]\n"},
        {L"/V /c {E} %V%", L"plain", L"[plain]\n"},
        {L"/c {E} %V%^(", L"100%", L"[100%(]\n"},
        {L"/c {E} %V%^)^&z", L"a b", L"[a b)&z]\n"},
        {L"/c {E} x%V%^^ y", L"two words", L"[xtwo words^]\n[y]\n"},
    };
    UiDriver ui;
    for (const auto &l : lines) {
        bool injected = false;
        EXPECT_EQ(narrow(l.received), RunLine(l.line, 0, l.value, injected)) << narrow(l.line);
        EXPECT_FALSE(injected) << narrow(l.line);
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// cmd reads a batch file's line twice: the batch's %* is the line as the first reading handed it
// on, without the carets it dropped, and neither reading knows a backslash. After the
// administrator's \" both readings stand inside quotes and the program outside them; a value
// there that the second reading would act on is refused, whether the batch is the program, a
// shortcut's target or started by cmd's line. A plain word arrives where the line puts it.
TEST_F(CaretLineTest, AValueWhereABatchFilesTwoReadingsDifferIsRefused)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    makeShortcut(mRoot + L"\\Recb.lnk", mRoot + L"\\Recb.bat", L"");
    const struct
    {
        std::wstring program;
        const wchar_t *line;
        const char *received;
    } lines[] = {
        {mRoot + L"\\Recb.bat", L"L \\\"%V%\\\"", "[L]\n[\"word\"]\n"},
        {mRoot + L"\\Recb.lnk", L"L -m \\\"%V%\\\" end", "[L]\n[-m]\n[\"word\"]\n[end]\n"},
        {L"cmd.exe", L"/c Recb.bat L \\\"%V%\\\"", "[L]\n[\"word\"]\n"},
    };
    for (const auto &l : lines) {
        for (const wchar_t *value : {L"\"&echo INJECTED>x.txt&\"", L"x & echo INJECTED>x.txt"})
            ExpectRefused(l.program, l.line, value,
                          L"Error, the value '" + std::wstring(value) +
                              L"' stands where cmd, which reads a batch file's line twice, does not read it alike "
                              L"both times, so that it cannot reach the batch file as it is: nothing was run.");
        UiDriver ui;
        bool injected = false;
        EXPECT_EQ(l.received, RunProgram(l.program, l.line, 0, L"word", injected)) << narrow(l.line);
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
}

// A percent sign of the line before a value, the shortcut's own arguments' too, may be read with the
// value once more by the cmd that runs a batch file (Wine's cmd makes a name of what stands
// between two of them): such a value is refused.
TEST_F(CaretLineTest, AValueAfterAPercentSignInABatchFilesLineIsRefused)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    makeShortcut(mRoot + L"\\Recp.lnk", mRoot + L"\\Recb.bat", L"-r 10%");
    const struct
    {
        const wchar_t *program, *line;
    } lines[] = {
        {L"Recp.lnk", L"\"%V%\" 20%%"},
        {L"Recp.lnk", L"%V%"},
        {L"Recb.bat", L"-r 10%% \"%V%\" 20%%"},
    };
    for (const auto &l : lines)
        for (const wchar_t *value : {L"two words", L"1x"})
            ExpectRefused(mRoot + L"\\" + l.program, l.line, value,
                          L"Error, the value '" + std::wstring(value) +
                              L"' follows a '%' sign in the line of a batch file, which cmd may read with the value "
                              L"once more: nothing was run.");
}

// The administrator's caret right after a value's closing quote: by its reading cmd drops it and
// makes the next sign plain, while Wine's cmd keeps it after some quoted text. The value arrives
// whole and nothing runs either way; the rows keep what Wine's cmd gives, so that a change shows.
TEST_F(CaretLineTest, TheAdministratorsCaretRightAfterAQuotedValue)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const struct
    {
        const wchar_t *line, *value;
        const char *received;
    } lines[] = {
        {L"/d /s /c \"{E} L ^\"\"%V%^^x\"", L"a b", "[L]\n[a b^^x]\n"},
        {L"/c {E} L ^\"\"%V%^^x\\\"\"", L"a b", "[L]\n[a b^^x\"]\n"},
    };
    {
        UiDriver ui;
        for (const auto &l : lines) {
            bool injected = false;
            EXPECT_EQ(l.received, RunLine(l.line, 0, l.value, injected)) << narrow(l.line);
            EXPECT_FALSE(injected) << narrow(l.line);
        }
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    // There cmd stands outside its quotes and the program inside its own.
    const std::wstring injection = L"\"&echo INJECTED>x.txt&\"";
    ExpectRefused(L"cmd.exe", lines[0].line, injection, caretText(injection));
}


// cmd's line runs more than its first command: one after &, &&, || or |, in parentheses, or one
// that call, start, if or cmd inside cmd runs, whose text Windows' cmd may read once more (a pipe's
// sides and start's batch file in a child cmd, call with its carets doubled). A value there that a
// reading may take otherwise, or that follows such a sign of the line, is refused and nothing runs;
// one whose reader is not known (cmd with /s inside cmd, for) too.
TEST_F(CaretLineTest, AValueInACommandCmdReadsAgainIsRefusedUnlessEveryReadingPassesIt)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const std::wstring percent = L"' holds a '%' sign, which a batch file does not receive as it is: nothing was run.";
    // How the line refuses a value: read once more, read once more with a batch file that takes no
    // percent sign, read twice by cmd inside cmd after the line's \", read twice as a batch file's
    // line, or where the reader cannot read it.
    enum Kind
    {
        again,
        againBatch,
        againInside,
        twiceBatch,
        unread,
        underFor
    };
    const struct
    {
        const wchar_t *line;
        Kind kind;
        const wchar_t *program = L"cmd.exe";
    } lines[] = {
        // A fuzzed line: cmd reads a pipe after the batch file's arguments.
        {L"L (\\\"^(%V%)%V%|\"|\"", twiceBatch, L"{B}"},
        {L"/c start \"\" {B} 12 \"%V%\"", againBatch},
        {L"/c start \"\" /wait {B} 12 \"%V%\"", againBatch},
        {L"/c start;{B} 12 \"%V%\"", againBatch},
        {L"/c start \"T\" /d {R} /wait {E} \"%V%\"", again},
        {L"/c call {B} L \\\"%V%\\\"", againBatch},
        {L"/c call {E} L \\\"%V%\\\"", again},
        // cmd's name of a program ends at a comma as well.
        {L"/c {B},x L \\\"%V%\\\"", twiceBatch},
        {L"/c start \"\" /wait {E} L \\\"%V%\\\"", again},
        {L"/c if exist {B} {B} L \\\"%V%\\\"", againBatch},
        {L"/c echo x | {B} L \\\"%V%\\\"", againBatch},
        {L"/c echo x | {E} \"%V%\"", again},
        {L"/c cd /d {R} & Recb.bat L \\\"%V%\\\"", againBatch},
        {L"/c cd /d {R} && Recb.bat L \\\"%V%\\\"", againBatch},
        {L"/c ({B} L \\\"%V%\\\")", againBatch},
        {L"/c cmd /c {E} L \\\"%V%\\\"", againInside},
        {L"/c {C} /c {B} L \\\"%V%\\\"", againBatch},
        {L"/c cmd /s /c \"{E} L \"%V%\"\"", unread},
        {L"/c for %%i in (1) do {E} \"%V%\"", underFor},
    };
    for (const auto &l : lines) {
        const std::wstring line =
            filled(filled(filled(filled(l.line, L"{B}", mRoot + L"\\Recb.bat"), L"{R}", mRoot), L"{C}", cmdExe()),
                   L"{E}", argEchoExe());
        const std::wstring program = filled(l.program, L"{B}", mRoot + L"\\Recb.bat");
        const auto text = [&](const std::wstring &value) {
            if ((l.kind == againBatch || l.kind == twiceBatch) && value == L"%PATH%")
                return L"Error, the value '" + value + percent;
            if (l.kind == twiceBatch)
                return L"Error, the value '" + value +
                       L"' stands where cmd, which reads a batch file's line twice, does not read it alike both times, "
                       L"so that it cannot reach the batch file as it is: nothing was run.";
            if (l.kind == againInside && value == L"%PATH%")
                return followsText(value, L"\"");
            if (l.kind != unread && l.kind != underFor)
                return rereadText(value);
            return unreadText(value, l.kind == unread ? gszUnread : L"a command that for runs");
        };
        for (const std::wstring &value :
             {L"\"&echo INJECTED>>" + mInjected + L"&\"", L"x\" & echo INJECTED>>" + mInjected,
              L"a\\\" & echo INJECTED>>" + mInjected + L" & \\\"", L"^\"&echo INJECTED>>" + mInjected + L"&^\"",
              std::wstring(L"%PATH%")})
            ExpectRefused(program, line, value, text(value));
    }
}

// The forms administrators write there keep working for values that every reading hands on, and
// the commands they put before and around their program are read whole, so that a value passes
// after them as after nothing: set, title, ver, echo (echo. too), cd /d and pushd with a quoted
// folder, if with every form of its condition and else, for with blanks around its set and for
// /f's command, and start's /d with a quoted folder.
TEST_F(CaretLineTest, AValueEveryReadingPassesReachesTheProgramThroughCmdsOwnCommands)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const wchar_t *lines[] = {
        L"/c start \"\" /wait {E} \"%V%\"",
        L"/c start \"\" /wait {B} \"%V%\"",
        L"/c call {B} \"%V%\"",
        L"/c if exist \"{B}\" {E} \"%V%\"",
        L"/c if not \"%V%\"==\"\" call {B} \"%V%\"",
        L"/c cd /d {R} && {E} \"%V%\"",
        L"/c echo x | {E} \"%V%\"",
        L"/c ({E} \"%V%\")",
        L"/c cmd /c {E} \"%V%\"",
        L"/c ;{E} \"%V%\"",        L"/c set x=1& {E} \"%V%\"",
        L"/c title Converting & {E} \"%V%\"",
        L"/c ver>nul & {E} \"%V%\"",
        L"/c echo Opening & {E} \"%V%\"",
        L"/c echo.&{E} \"%V%\"",
        L"/c cd /d \"{R}\" && {E} \"%V%\"",
        L"/c pushd \"{R}\" && {E} \"%V%\"",
        L"/c if /i not \"%V%\"==\"x\" {E} \"%V%\"",
        L"/c if exist \"{E}\" ({E} \"%V%\") else (echo no)",
        L"/c if not exist \"{R}\\none\" ({E} \"%V%\")",
        L"/c if 1==2 (echo no) else {E} \"%V%\"",
        L"/c if defined PATH {E} \"%V%\"",
        L"/c if errorlevel 0 {E} \"%V%\"",
        L"/c if 2 gtr 1 {E} \"%V%\"",
        L"/c for %%i in ( 1 ) do {E} \"%V%\"",
        L"/c for /f \"delims=\" %%a in ( 'echo 1' ) do {E} \"%V%\"",
        L"/c start \"\" /d \"{R}\" /wait {E} \"%V%\"",
    };
    UiDriver ui;
    for (const wchar_t *line : lines)
        for (const wchar_t *value : {L"two words", L"1234"}) {
            bool injected = false;
            const std::wstring filledLine = filled(filled(line, L"{B}", mRoot + L"\\Recb.bat"), L"{R}", mRoot);
            const std::string expected = "[" + narrow(value) + "]\n";
            EXPECT_EQ(expected, RunLine(filledLine, 0, value, injected))
                << narrow(filledLine);
            EXPECT_FALSE(injected);
        }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// Wine's start finds the program of a name that begins with a semicolon (start;prog, start /wait
// ;prog) as after a blank: the line is start's, which hands the program's arguments on to be read
// once more. A plain value after the line's caret or \" is refused there; one in quotes runs.
TEST_F(CaretLineTest, StartRunsTheProgramAfterASemicolon)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring batch = WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const struct
    {
        const wchar_t *line, *sign;
    } lines[] = {
        {L"/c start;{B} L ^^%V%", L"^"},
        {L"/c start;{B} L \\\"%V%\\\"", L"\""},
        {L"/c start;{B} L (%V%\\\" ^^%V%", L"\""},
        {L"/c start \"\" /wait ;{B} L ^^%V%", L"^"},
    };
    for (const auto &l : lines)
        ExpectRefused(L"cmd.exe", filled(l.line, L"{B}", batch), L"1234", followsText(L"1234", l.sign));
    UiDriver ui;
    bool injected = false;
    EXPECT_EQ("[12]\n[two words]\n",
              RunLine(L"/c start /wait ;" + batch + L" 12 \"%V%\"", 0, L"two words", injected));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// cmd reads a line as written: a name of its own commands that runs one with a sign glued to it
// (start/wait, if/i, call"…"), a redirection before a command's name, a program name that ends in a
// dot, cmd with /s inside cmd, or a launcher's line that begins with a quote (mode 1), whose first
// and last quotes the launcher's cmd may take away. In such a line no value passes, and nothing
// runs: one with a sign that a reading of cmd acts on is refused naming the sign, a plain one as
// standing where the add-in cannot tell how cmd takes it. for is read whole: a value that for runs
// passes without such signs.
TEST_F(CaretLineTest, ALineTheReaderDoesNotReadWholePassesNoValue)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const std::wstring launcher = cmdLauncherExe();
    const struct
    {
        const wchar_t *program, *line;
        int mode;
        const wchar_t *reason;
        // What the program gets for the plain value a-b.txt, or null where it is refused; and for two
        // words, or null where its blank is refused.
        const char *plain, *blank;
    } lines[] = {
        {L"cmd.exe", L"/c start/wait {B} 12 \"%V%\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c start/wait \"\" {B} 12 \"%V%\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c start/b {B} 12 \"%V%\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c if/i a==a {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c if\"a\"==\"a\" {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c call\"{B}\" L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c >nul start \"\" /wait {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c <nul start \"\" /wait {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c >{R}\\o.txt start \"\" /wait {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c >nul {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c >nul call {B} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c >nul cmd /c {E} L \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c {R}\\Recb. L 12 \\\"%V%\\\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c cmd /s /c \"{E} L \"%V%\"\"", 0, gszUnread, nullptr, nullptr},
        {L"cmd.exe", L"/c for %%i in (1) do {E} \"%V%\"", 0, L"a command that for runs", "[a-b.txt]\n",
         "[two words]\n"},
        {L"cmd.exe", L"/c for %%i in (\"%V%\") do {E} %%~i", 0, L"a command that for runs", "[a-b.txt]\n", nullptr},
        {L"{L}", L"\"{E}\" 12 \"%V%\"", 1, gszUnread, nullptr, nullptr},
        {L"{L}", L"\"{E}\" 12 %V%", 1, gszUnread, nullptr, nullptr},
    };
    const std::wstring injections[] = {L"\"&echo INJECTED>>" + mInjected + L"&\"", L"x\" & echo INJECTED>>" + mInjected,
                                       L"a\\\" & echo INJECTED>>" + mInjected + L" & \\\"",
                                       L"^\"&echo INJECTED>>" + mInjected + L"&^\"", L"x & echo INJECTED>>" + mInjected};
    for (const auto &l : lines) {
        const std::wstring line =
            filled(filled(filled(l.line, L"{B}", mRoot + L"\\Recb.bat"), L"{R}", mRoot), L"{E}",
                   argEchoExe());
        const std::wstring program = filled(l.program, L"{L}", launcher);
        for (const std::wstring &value : injections)
            ExpectRefused(program, line, value, unreadText(value, l.reason), l.mode);
        if (!l.blank)
            ExpectRefused(program, line, L"two words", unreadText(L"two words", l.reason), l.mode);
        // for's set splits at these and expands the wildcards.
        if (std::wstring(l.line).find(L"in (\"%V%\")") != std::wstring::npos)
            for (const wchar_t *value : {L"a,b", L"a;b", L"a=b", L"a*", L"a?b"})
                ExpectRefused(program, line, value, unreadText(value, l.reason), l.mode);
        if (!l.plain)
            ExpectRefused(program, line, L"a-b.txt", unreadPlainText(L"a-b.txt"), l.mode);
        UiDriver ui;
        bool injected = false;
        if (l.plain) {
            EXPECT_EQ(l.plain, RunProgram(program, line, l.mode, L"a-b.txt", injected)) << narrow(line);
        }
        if (l.blank) {
            EXPECT_EQ(l.blank, RunProgram(program, line, l.mode, L"two words", injected)) << narrow(line);
        }
        EXPECT_TRUE(ui.MessageBoxes().empty()) << narrow(line);
    }
}

// Each sign that a reading of cmd acts on, in a value of a line the reader does not read as cmd
// does, is named in the box; a value of letters, digits, dots, dashes, slashes and a path's
// backslashes is refused too.
TEST_F(CaretLineTest, EverySignOfAValueInALineNotReadIsNamed)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring line = L"/c start/wait " + argEchoExe() + L" \"%V%\"";
    for (const wchar_t *value : {L"a\"b", L"a%b", L"a!b", L"a^b", L"a&b", L"a|b", L"a<b", L"a>b", L"a(b", L"a)b",
                                 L"a\x01b", L"a\tb", L"C:\\dir\\", L"two words"})
        ExpectRefused(L"cmd.exe", line, value, unreadText(value, gszUnread));
    for (const wchar_t *value : {L"1.2-3/4", L"C:\\dir\\file.txt"})
        ExpectRefused(L"cmd.exe", line, value, unreadPlainText(value));
}

// A value where cmd takes what to run (the first command's program, start's, the word after call,
// the program of a launcher's line in mode 1) is refused whatever it holds: a program named by a
// variable belongs in the program field.
TEST_F(CaretLineTest, AValueThatNamesTheProgramIsRefused)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    f.mvAddVariable(L"Tool", Variable::e_Environment, L"VUSK_TOOL");
    const std::wstring batch = WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const struct
    {
        const wchar_t *program, *line, *tool;
        int mode;
    } lines[] = {
        {L"cmd.exe", L"/c %Tool% 12 \\\"%V%\\\"", L"{B}", 0},
        {L"cmd.exe", L"/c %Tool% /c {E} 12 \\\"%V%\\\"", L"{C}", 0},
        {L"cmd.exe", L"/c start \"\" /wait %Tool% 12 \"%V%\"", L"{B}", 0},
        {L"cmd.exe", L"/c call %Tool% 12 \"%V%\"", L"{B}", 0},
        {L"{L}", L"%Tool% 12 \"%V%\"", L"{E}", 1},
    };
    for (const auto &l : lines) {
        const std::wstring tool =
            filled(filled(filled(l.tool, L"{B}", batch), L"{C}", cmdExe()), L"{E}", argEchoExe());
        ASSERT_EQ(0, _wputenv_s(L"VUSK_TOOL", tool.c_str()));
        const std::wstring line = filled(l.line, L"{E}", argEchoExe());
        const std::wstring program = filled(l.program, L"{L}", cmdLauncherExe());
        for (const wchar_t *value : {L"two words", L"x & echo INJECTED>x.txt"})
            ExpectRefused(program, line, value, programText(tool), l.mode);
    }
    _wputenv_s(L"VUSK_TOOL", L"");
}

// cmd runs the command after a value that follows the administrator's caret (the line that runs
// has no caret there), and reads 2>&1 as a redirection, so that the pipe after it runs the command
// before in a child cmd: a value with a sign there is refused.
TEST_F(CaretLineTest, ACaretBeforeAValueAndARedirectionBeforeAPipeAreReadAsTheyRun)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring echo = argEchoExe();
    const std::wstring lines[] = {L"/c " + echo + L" ^%V%& cmd /c " + echo + L" %V%",
                                  L"/c " + echo + L" L \\\"%V%\\\" 2>&1 | more"};
    for (const std::wstring &line : lines)
        for (const std::wstring &value :
             {L"\"&echo INJECTED>>" + mInjected + L"&\"", L"x\" & echo INJECTED>>" + mInjected,
              L"a\\\" & echo INJECTED>>" + mInjected + L" & \\\"", L"^\"&echo INJECTED>>" + mInjected + L"&^\""})
            ExpectRefused(L"cmd.exe", line, value, rereadText(value));
}

// The forms administrators write every day keep working with plain values, a file name with a blank
// and, where cmd reads the line once, a name with cmd's signs: a copy by cmd, cd and a program after
// &&, a batch file in cmd's line, and the line of a launcher that hands it to cmd (mode 1), also one
// that begins with a quoted program path with a blank.
TEST_F(CaretLineTest, TheEverydayFormsPassPlainValues)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring echo = argEchoExe();
    const std::wstring batch = WriteLocal(L"Recb.bat", "@\"" + narrow(echo) + "\" %*\r\n");
    const std::wstring source = WriteLocal(L"source file.txt", "x");
    // Whole paths of the machine, which a path of cmd's line may start with; a value typed or read
    // from a card is one step of it.
    _wputenv((L"VUSK_SOURCE=" + source).c_str());
    _wputenv((L"VUSK_HERE=" + mRoot).c_str());
    f.mvAddVariable(L"Source", Variable::e_Environment, L"VUSK_SOURCE");
    f.mvAddVariable(L"Here", Variable::e_Environment, L"VUSK_HERE");
    f.mvAddVariable(L"W", Variable::e_Runtime, L"");
    // A tool under a folder with a blank, as under Program Files.
    const std::wstring tools = mRoot + L"\\Program Tools";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(echo.c_str(), (tools + L"\\tool.exe").c_str(), FALSE));
    const struct
    {
        std::wstring program, line, v, w;
        const char *received;
    } lines[] = {
        {L"cmd.exe", L"/c copy /y \"%Source%\" \"" + mRoot + L"\\%W%\"", L"", L"copy 1.txt", "<missing>"},
        {L"cmd.exe", L"/c cd /d \"%Here%\" && " + echo + L" \"%W%\"", L"", L"two words", "[two words]\n"},
        {L"cmd.exe", L"/c " + batch + L" \"%V%\" \"%W%\"", L"C:\\dir\\a-b.txt", L"1234", "[C:\\dir\\a-b.txt]\n[1234]\n"},
        {cmdLauncherExe(), echo + L" %V% \"%W%\"", L"1234", L"two words.txt",
         "[1234]\n[two words.txt]\n"},
        // A file name with a blank, and a name with cmd's signs where cmd reads the line once.
        {L"cmd.exe", L"/c " + echo + L" \"%V%\" \"%W%\"", L"Gear box.ipt", L"Smith & Sons (2024)",
         "[Gear box.ipt]\n[Smith & Sons (2024)]\n"},
        {L"cmd.exe", L"/c copy /y \"%Source%\" \"" + mRoot + L"\\%W%\"", L"", L"Smith & Sons (2024).ipt", "<missing>"},
        {L"cmd.exe", L"/c cd /d \"%Here%\" && " + echo + L" \"%W%\"", L"", L"Gear box.ipt", "[Gear box.ipt]\n"},
        {L"cmd.exe", L"/c " + batch + L" \"%V%\" \"%W%\"", L"Gear box.ipt", L"Smith & Sons (2024)",
         "[Gear box.ipt]\n[Smith & Sons (2024)]\n"},
        {cmdLauncherExe(), echo + L" %V% \"%W%\"", L"1234", L"Smith & Sons (2024)", "[1234]\n[Smith & Sons (2024)]\n"},
        {cmdLauncherExe(), echo + L" %V% \"%W%\"", L"1234", L"Gear box.ipt", "[1234]\n[Gear box.ipt]\n"},
        {cmdLauncherExe(), L"\"" + tools + L"\\tool.exe\" \"%V%\" \"%W%\"", L"Gear box.ipt", L"1234",
         "[Gear box.ipt]\n[1234]\n"},
    };
    UiDriver ui;
    for (const auto &l : lines) {
        f.mAction.mVariables.GetTail()->mvSetValue(l.w.c_str());
        bool injected = false;
        EXPECT_EQ(l.received, RunProgram(l.program, l.line, 1, l.v, injected)) << narrow(l.line);
    }
    EXPECT_TRUE(Exists(mRoot + L"\\copy 1.txt"));
    EXPECT_TRUE(Exists(mRoot + L"\\Smith & Sons (2024).ipt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    _wputenv(L"VUSK_SOURCE=");
    _wputenv(L"VUSK_HERE=");
}

namespace
{
std::wstring grammarText(const std::wstring &value, const std::wstring &place)
{
    return L"Error, the value '" + value + L"' stands in " + place +
           L", where cmd may take a value for one of its own words (/i, not, exist, equ, in, do, /wait, /c) whatever "
           L"it holds: nothing was run. Quote the value (\"%V%\") where it is a text or a path, or keep values out of "
           L"that place.";
}
} // namespace

// A value may spell one of cmd's own words or name a program or a batch file. Wherever cmd's grammar
// stands in a line (if's condition, for's options, set and command, start's title and switches,
// cmd's switches, a redirection's target, a command's name), read or not (after ver &, >nul,
// start/wait, if/i, echo.&, cmd /s /c, in for /f's ('…'), a launcher's quoted program), cmd never
// takes it for its word or a command: the program the next value names never runs, nor one a value
// names itself.
TEST_F(CaretLineTest, AValueThatSpellsCmdsWordsOrAProgramRunsNothingAnywhereInTheLine)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring injected = injectedExe();
    f.mvAddVariable(L"X", Variable::e_Runtime, injected.c_str());
    const std::wstring batch = WriteLocal(L"Pwn.bat", "@\"" + narrow(injected) + "\"\r\n");
    ASSERT_TRUE(SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", mInjected.c_str()));
    const std::wstring launcher = cmdLauncherExe();
    const struct
    {
        const wchar_t *line;
        int mode;
        bool viaLauncher;
    } lines[] = {
        {L"/c if %V% equ x {E} %X%", 0},
        {L"/c if x equ %V% {E} %X%", 0},
        {L"/c if x %V% x {E} %X%", 0},
        {L"/c if not %V%==x {E} %X%", 0},
        {L"/c if exist %V% {E} %X%", 0},
        {L"/c if defined %V% {E} %X%", 0},
        {L"/c if 1==1 ({E} x) else %V% {E} %X%", 0},
        {L"/c for %%i in (%V%) do {E} %X%", 0},
        {L"/c for %V% %%i in (1) do {E} %X%", 0},
        {L"/c for %%i in (1) %V% {E} %X%", 0},
        {L"/c for %%i in (1) do %V% {E} %X%", 0},
        {L"/c for /f %%i in ('%V%') do {E} %X%", 0},
        {L"/c start %V% /wait {E} %X%", 0},
        {L"/c start \"\" %V% {E} %X%", 0},
        {L"/c start \"\" /d %V% /wait {E} %X%", 0},
        {L"/c cmd %V% /c {E} %X%", 0},
        {L"/c {E} %X% > %V%", 0},
        {L"/c %V% {E} %X%", 0},
        {L"/c call %V% {E} %X%", 0},
        {L"/c ver & %V% {E} %X%", 0},
        {L"/c >nul %V% {E} %X%", 0},
        {L"/c start/wait %V% {E} %X%", 0},
        {L"/c if/i a==a %V% {E} %X%", 0},
        {L"/c echo.&%V% {E} %X%", 0},
        {L"/c cmd /s /c \"%V% {E} %X%\"", 0},
        {L"\"%V%\" {E} %X%", 1, true},
        {L"%V% {E} %X%", 1, true},
    };
    const std::wstring values[] = {L"/i",  L"not", L"exist", L"defined", L"errorlevel", L"equ", L"neq",
                                   L"lss", L"gtr", L"else",  L"do",      L"in",         L"/c",  L"/k",
                                   L"/s",  L"/wait", L"/b",  L"call",    L"start",      injected, batch};
    std::vector<std::string> ran;
    for (const auto &l : lines)
        for (const std::wstring &value : values) {
            UiDriver ui;
            ui.OnAnyMessageBoxes(IDOK);
            bool wasInjected = false;
            RunProgram(l.viaLauncher ? launcher : L"cmd.exe", l.line, l.mode, value, wasInjected);
            if (wasInjected)
                ran.push_back(narrow(l.line) + " with " + narrow(value));
        }
    SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", nullptr);
    EXPECT_EQ(std::vector<std::string>(), ran);
}

// The boxes: a value in cmd's grammar names the place; one where cmd takes what to run is refused as
// a program's name, and one in a line the reader does not read whole as standing there, whatever it
// holds.
TEST_F(CaretLineTest, AValueInCmdsGrammarOrWhereACommandMayBeginIsRefusedWhateverItHolds)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring tool = injectedExe();
    const struct
    {
        const wchar_t *program, *line;
        int mode;
        const wchar_t *value, *place;
    } lines[] = {
        {L"cmd.exe", L"/c if %V% equ neq {E} x", 0, L"/i", L"the condition of if"},
        {L"cmd.exe", L"/c if not x==%V% {E} x", 0, L"not", L"the condition of if"},
        {L"cmd.exe", L"/c for %%i in (%V%) do {E} %%i", 0, L"in", L"the options, set or command of for"},
        {L"cmd.exe", L"/c for %%i in (1) do {E} %V%", 0, L"do", L"the options, set or command of for"},
        {L"cmd.exe", L"/c start %V% {E} x", 0, L"/wait", L"the title or switches of start"},
        {L"cmd.exe", L"/c start \"\" /d %V% {E} x", 0, L"C:\\dir", L"the title or switches of start"},
        {L"cmd.exe", L"/c cmd %V% /c {E} x", 0, L"/k", L"the switches of cmd"},
        {L"cmd.exe", L"/c {E} x 2>%V%", 0, L"out.txt", L"the target of a redirection"},
        {L"cmd.exe", L"/c {E} x <%V%", 0, L"in.txt", L"the target of a redirection"},
        {L"cmd.exe", L"/c ver & %V% x", 0, tool.c_str(), nullptr},
        {L"cmd.exe", L"/c title x & %V%", 0, tool.c_str(), nullptr},
        {L"cmd.exe", L"/c >nul %V%", 0, tool.c_str(), gszUnread},
        {L"cmd.exe", L"/c start/wait %V%", 0, tool.c_str(), gszUnread},
        {L"cmd.exe", L"/c start/b %V%", 0, tool.c_str(), gszUnread},
        {L"cmd.exe", L"/c if/i a==a %V%", 0, tool.c_str(), gszUnread},
        {L"cmd.exe", L"/c echo.&%V%", 0, tool.c_str(), nullptr},
        {L"cmd.exe", L"/c cmd /s /c \"{E} L \"%V%\"\"", 0, L"a-b.txt", gszUnread},
        {L"cmd.exe", L"/c for /f %%i in ('%V%') do {E} %%i", 0, tool.c_str(), nullptr},
        {L"{L}", L"\"%V%\" 12", 1, tool.c_str(), gszUnread},
    };
    for (const auto &l : lines)
        ExpectRefused(filled(l.program, L"{L}", cmdLauncherExe()), l.line, l.value,
                      l.place == gszUnread ? unreadPlainText(l.value)
                      : l.place          ? grammarText(l.value, l.place)
                                         : programText(l.value),
                      l.mode);
}

// Values the administrator quoted stay operands and paths there.
TEST_F(CaretLineTest, AQuotedOperandOrAValueAfterTheProgramPasses)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring batch = WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    const struct
    {
        const wchar_t *line;
        const char *received;
    } lines[] = {
        {L"/c if not \"%V%\"==\"x\" call {B} \"%V%\"", "[not]\n"},
        {L"/c if /i not \"%V%\"==\"X\" call {B} \"%V%\"", "[not]\n"},
        {L"/c for %%i in (\"%V%\") do {E} %%~i", "[not]\n"},
        {L"/c start \"%V%\" /wait {B} \"%V%\"", "[not]\n"},
        {L"/c {E} \"%V%\" 2>\"{R}\\e %V%.txt\"", "[not]\n"},
    };
    UiDriver ui;
    for (const auto &l : lines) {
        bool injected = false;
        const std::wstring line = filled(filled(l.line, L"{B}", batch), L"{R}", mRoot);
        EXPECT_EQ(l.received, RunLine(line, 0, L"not", injected)) << narrow(line);
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// Carets keep cmd from acting on a value's signs in one reading only, and a program that cmd's line
// names may hand its own line to cmd once more (a launcher): a value that would need them (after the
// line's \" or ^", outside cmd's quotes) is refused, naming the sign, whether the launcher is the
// first command of cmd's line or the program of a launcher's line (mode 1). In plain quotes, or
// bare, the same values reach the program through both cmds exactly.
TEST_F(CaretLineTest, AValueThatWouldNeedACaretIsRefusedAndOnePlainlyQuotedPassesALauncher)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring launcher = cmdLauncherExe();
    const std::wstring values[] = {L"x & echo INJECTED>>" + mInjected, L"\"&echo INJECTED>>" + mInjected + L"&\"",
                                   L"a|b (c)", L"R&D <1>", L"Smith & Sons (2024)"};
    const struct
    {
        const wchar_t *program, *line;
        int mode;
    } escaped[] = {
        {L"cmd.exe", L"/c {L} {E} 12 \\\"%V%\\\"", 0},
        {L"cmd.exe", L"/c {L} {E} 12 ^\"%V%^\"", 0},
        {L"cmd.exe", L"/s /c \"{L} {E} 12 \\\"%V%\\\"\"", 0},
        {L"cmd.exe", L"/c {L} {L} {E} 12 \\\"%V%\\\"", 1},
        {L"{L}", L"{L} {E} 12 \\\"%V%\\\"", 1},
    }, plain[] = {
        {L"cmd.exe", L"/c {L} {E} 12 \"%V%\"", 0},
        {L"cmd.exe", L"/c {L} {E} 12 %V%", 0},
        {L"{L}", L"{L} {E} 12 \"%V%\"", 1},
        {L"{L}", L"{L} {E} 12 %V%", 1},
    };
    for (const auto &l : escaped)
        for (const std::wstring &value : values)
            ExpectRefused(filled(l.program, L"{L}", launcher), filled(l.line, L"{L}", launcher), value,
                          caretText(value), l.mode);
    UiDriver ui;
    for (const auto &l : plain)
        for (const std::wstring &value : values) {
            bool injected = false;
            const std::wstring line = filled(l.line, L"{L}", launcher);
            EXPECT_EQ("[12]\n[" + narrow(value) + "]\n",
                      RunProgram(filled(l.program, L"{L}", launcher), line, l.mode, value, injected))
                << narrow(line) << " " << narrow(value);
            EXPECT_FALSE(injected) << narrow(line) << " " << narrow(value);
        }
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// Each side of a pipe is read once more by a child cmd; a value there is refused for the signs the
// stricter of the two readings acts on (start's reading lets parentheses pass, the pipe's does
// not), and one the reader does not read stays unread.
TEST_F(CaretLineTest, APipeSideRefusesWhatEveryReadingOfItActsOn)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    f.mvAddVariable(L"Tool", Variable::e_Environment, L"VUSK_TOOL");
    const std::wstring batch = WriteLocal(L"Recb.bat", "@\"" + narrow(argEchoExe()) + "\" %*\r\n");
    ASSERT_EQ(0, _wputenv_s(L"VUSK_TOOL", batch.c_str()));
    ExpectRefused(L"cmd.exe", L"/c start \"\" /wait {E} \"%V%\" | more", L"a(b", rereadText(L"a(b"));
    ExpectRefused(L"cmd.exe", L"/c start/wait " + batch + L" 12 \\\"%V%\\\" | more", L"two words",
                  unreadText(L"two words", gszUnread));
    ExpectRefused(L"cmd.exe", L"/c %Tool% 12 \\\"%V%\\\" | more", L"two words", programText(batch));
    _wputenv_s(L"VUSK_TOOL", L"");
    // A reach that another reading raised stays raised on a pipe's side.
    ExpectRefused(L"cmd.exe", L"/c {E} x 2>%V% | more", L"out.txt", grammarText(L"out.txt", L"the target of a redirection"));
    ExpectRefused(L"cmd.exe", L"/c cmd %V% /c {E} x | more", L"/k", grammarText(L"/k", L"the switches of cmd"));
}

// cmd takes away the first and last quote of a line that begins with a program's path with a blank
// and holds more quotes, or a sign such as ( between them: the path ends at its blank, and no value
// makes the line run; the box says so. With /s and the line quoted once more it runs.
TEST_F(CaretLineTest, ALineWhoseQuotesCmdTakesFromTheProgramsPathCannotRunAsWritten)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring tools = mRoot + L"\\Tools (x86)";
    CreateDirectoryW(tools.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(argEchoExe().c_str(), (tools + L"\\tool.exe").c_str(), FALSE));
    const std::wstring line = L"/c \"" + tools + L"\\tool.exe\" \"%V%\"";
    for (const wchar_t *value : {L"Gear box.ipt", L"1234"})
        ExpectRefused(L"cmd.exe", line, value,
                      L"Error, cmd takes away the first and the last quote of the line '" + line +
                          L"' (it holds more quotes than those of the program's path, or a sign such as ( or & between "
                          L"them), so that the path ends at its first blank: the line cannot run as written, whatever "
                          L"its values hold: nothing was run. Give cmd /s and put the whole line in quotes once more "
                          L"(/s /c \"\"C:\\...\\tool.exe\" ...\").");
    UiDriver ui;
    bool injected = false;
    EXPECT_EQ("[Gear box.ipt]\n", RunLine(L"/s /c \"\"" + tools + L"\\tool.exe\" \"%V%\"\"", 0, L"Gear box.ipt", injected));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// cmd's own variables (%COMSPEC%, %SystemRoot%) are no names of the add-in's: the box names the one
// the line refers to and says that it is not defined, not that a value 'N/A' stands there.
TEST_F(CaretLineTest, AnUndefinedNameInCmdsLineIsNamedAsNotDefined)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    for (const wchar_t *line : {L"/c %COMSPEC% /c {E} \"%V%\"", L"/c %SystemRoot%\\System32\\cmd.exe /c {E} \"%V%\""}) {
        const std::wstring name = std::wstring(line).substr(3, std::wstring(line).find(L'%', 4) - 2);
        ExpectRefused(L"cmd.exe", line, L"1234",
                      L"Error, the line names '" + name +
                          L"', which is not defined: no variable of the action, standard variable or card value has "
                          L"that name, and the add-in expands every name between percent signs before cmd reads the "
                          L"line: nothing was run. Write the path itself, or define the variable in the action.");
    }
}

// A value that names a program or a batch file, in every shape of line an administrator writes
// around the program: an if whose condition names a program after ver, title, set or echo, under
// for, in a launcher's line (mode 1); for /f's command with blanks around its set, with usebackq,
// with a ^& or ^| the child cmd acts on; for's variable where a command begins after do; cmd inside
// cmd after a caret's &; and lines the reader does not read whole. Nothing runs, and each line is
// refused with the box that names why.
TEST_F(CaretLineTest, AValueThatNamesAProgramRunsInNoShapeOfLine)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring injected = injectedExe();
    const std::wstring batch = WriteLocal(L"Pwn.bat", "@\"" + narrow(injected) + "\"\r\n");
    ASSERT_TRUE(SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", mInjected.c_str()));
    // Where the value stands: where cmd takes what to run, or in a part the reader does not read
    // whole.
    enum Box
    {
        program,
        unread
    };
    const struct
    {
        const wchar_t *line;
        int mode;
        Box box;
    } lines[] = {
        {L"/c ver>nul & if exist {X} %V% L", 0, program},
        {L"/c title x & if exist {X} %V% L", 0, program},
        {L"/c set x=1& if {X}=={X} %V% L", 0, program},
        {L"/c echo x & if /i not {X}==y %V% L", 0, program},
        {L"/c if defined PATH %V% L", 0, program},
        {L"/c if errorlevel 0 %V% L", 0, program},
        {L"/c if not exist {R}\\none %V% L", 0, program},
        {L"/c for %%i in (1) do if exist {X} %V% L", 0, program},
        {L"ver & if exist {X} %V% L", 1, program},
        {L"{E} x & if exist {X} %V% L", 1, program},
        {L"/c for /f \"delims=\" %%a in ( '\"%V%\"' ) do echo %%a", 0, program},
        {L"/c for /f \"delims=\" %%a in ('\"%V%\"') do echo %%a", 0, program},
        {L"/c for %%i in (\"%V%\") do echo x & %%~i", 0, program},
        {L"/c for /f \"usebackq delims=\" %%a in ( `\"%V%\"` ) do echo %%a", 0, program},
        {L"/c for /f %%i in (' {E} x ^& \"%V%\"') do echo %%i", 0, program},
        {L"/c for /f %%i in (' {E} x ^| \"%V%\"') do echo %%i", 0, program},
        {L"/c for /f \"tokens=*\" %%i in (\"%V%\") do %%i", 0, program},
        {L"/c for %%i in (\"%V%\") do %%~i", 0, program},
        {L"/c for %%i in ( \"%V%\" ) do call %%~i", 0, program},
        {L"/c cmd /q/c {E} x ^& \"%V%\"", 0, program},
        {L"/c cmd /c {E} x ^&^& \"%V%\"", 0, program},
        {L"/c for %%i in (1) do cmd /c {E} x ^& \"%V%\"", 0, program},
        {L"/c cmd /q/c echo Opening ^& \"%V%\"", 0, program},
        {L"/c for /f %%i in ('\"%V%\") do echo %%i", 0, unread},
        {L"/c >nul %V%", 0, unread},
        {L"/c >nul {E} %V%", 0, unread},
        {L"/c start/wait %V%", 0, unread},
        {L"/c start/wait {E} %V%", 0, unread},
        {L"/c if/i a==a %V%", 0, unread},
        {L"/c set x=%V%& call %%x%%", 0, unread},
        {L"/c help %V%", 0, unread},
        {L"/c more %V%", 0, unread},
        {L"/c ctty %V%", 0, unread},
        {L"/c cmd /s /c \"%V% x\"", 0, unread},
        {L"\"%V%\" x", 1, unread},
    };
    std::vector<std::string> ran;
    for (const auto &l : lines)
        for (const std::wstring &value : {injected, batch}) {
            const std::wstring line = filled(filled(l.line, L"{X}", injected), L"{R}", mRoot);
            UiDriver ui;
            ui.OnAnyMessageBoxes(IDOK);
            bool wasInjected = false;
            const std::string shown = narrow(line) + " with " + narrow(value);
            EXPECT_EQ("<missing>", RunProgram(l.mode ? cmdLauncherExe() : L"cmd.exe", line, l.mode, value, wasInjected))
                << shown;
            if (wasInjected)
                ran.push_back(shown);
            const std::vector<std::wstring> boxes = {l.box == program ? programText(value) : unreadPlainText(value)};
            std::vector<std::wstring> shownBoxes;
            for (const auto &box : ui.MessageBoxes())
                shownBoxes.push_back(box.text);
            EXPECT_EQ(boxes, shownBoxes) << shown;
        }
    SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", nullptr);
    EXPECT_EQ(std::vector<std::string>(), ran);
}

// start's /d takes the folder a value names where the administrator quoted it, a folder with a
// blank too; unquoted, the value may spell one of start's switches and is refused.
TEST_F(CaretLineTest, AQuotedFolderOfStartPasses)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const std::wstring folder = mRoot + L"\\Program Tools";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring line = L"/c start \"\" /d \"%V%\" /wait {E} 12";
    {
        UiDriver ui;
        for (const std::wstring &value : {mRoot, folder}) {
            bool injected = false;
            EXPECT_EQ("[12]\n", RunLine(line, 0, value, injected)) << narrow(value);
        }
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    ExpectRefused(L"cmd.exe", L"/c start \"\" /d %V% /wait {E} 12", mRoot,
                  grammarText(mRoot, L"the title or switches of start"));
}

namespace
{
std::wstring redirectionFileText(const std::wstring &value, const std::wstring &sign)
{
    return L"Error, the value '" + value + L"' stands in the file name of a redirection and holds " + sign +
           L", which leads cmd to another file or to none: nothing was run. Keep such signs out of the value, or "
           L"name the file in the line.";
}
} // namespace

// cmd takes a digit right before > or < for a handle's number, and a file name a value gives
// another step or a sign no name holds leads the output elsewhere or nowhere, while the command
// ends as if written: both are refused. A value of other signs passes.
TEST_F(CaretLineTest, AValueThatMakesARedirectionAHandleOrAnotherFileIsRefused)
{
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    ExpectRefused(L"cmd.exe", filled(L"/c echo %V%>\"{R}\\note.txt\"", L"{R}", mRoot), L"2",
                  L"Error, the value '2' stands in the handle number before a redirection, where cmd takes digits for "
                  L"the number of a handle (2> is the error output) whatever they are: nothing was run. Put a blank "
                  L"between the value and the sign (tool.exe %V% >file), or, for echo, which would write that blank, "
                  L"glue the value to it: echo.%V%>file.");
    const struct
    {
        const wchar_t *value, *sign;
    } values[] = {{L"/i", L"'/'"}, {L"..\\x", L"'\\'"}, {L"a:b", L"':'"}, {L"*", L"'*'"}};
    for (const auto &v : values)
        ExpectRefused(L"cmd.exe", filled(L"/c {E} x >\"{R}\\o-%V%.txt\"", L"{R}", mRoot), v.value,
                      redirectionFileText(v.value, v.sign));
    UiDriver ui;
    bool injected = false;
    RunLine(filled(L"/c echo %V%>\"{R}\\note.txt\"", L"{R}", mRoot), 0, L"a2", injected);
    EXPECT_EQ("a2\r\n", ReadLocal(mRoot + L"\\note.txt"));
    RunLine(filled(L"/c {E} x >\"{R}\\o-%V%.txt\"", L"{R}", mRoot), 0, L"run 1", injected);
    EXPECT_TRUE(Exists(mRoot + L"\\o-run 1.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}
