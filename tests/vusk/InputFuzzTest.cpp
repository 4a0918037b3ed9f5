// Outside input that the commands parse: template lines and other texts with variables and
// functions, and values put into a cmd line, tried at random.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <shellapi.h>

#include "CmdLineQuoting.h"
#include "CmdShell.h"
#include "CmdSupport.h"
#include "FuzzSetting.h"
#include "RunFixture.h"
#include "ShellLines.h"
#include "ShellProgram.h"
#include "Variable.h"
#include "VarHandler.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
std::string narrowed(const CString &text)
{
    return std::string(text.GetString(), text.GetString() + text.GetLength());
}

std::wstring randomText(std::mt19937 &random, const wchar_t *alphabet, size_t maxLength)
{
    size_t size = random() % (maxLength + 1), letters = wcslen(alphabet);
    std::wstring text;
    for (size_t i = 0; i < size; i++)
        text += alphabet[random() % letters];
    return text;
}

// The line cmd runs from its parameters: the text inside the one pair of quotes after /S /C.
std::wstring lineOfRun(const std::wstring &parameters)
{
    const std::wstring run = L"/S /C \"";
    size_t at = parameters.find(run);
    if (at == std::wstring::npos || parameters.back() != L'"')
        return parameters;
    return parameters.substr(at + run.size(), parameters.size() - at - run.size() - 1);
}

// What cmd acts on in the line it runs: the operators outside quotes not after a caret, and the
// signs that begin a name it could expand, in order; and whether a quote is left open.
std::wstring operatorsOf(const std::wstring &parameters)
{
    const std::wstring line = lineOfRun(parameters);
    std::wstring seen;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        wchar_t c = line[i];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && c == L'^')
            i++;
        else if (!quoted && wcschr(L"&|<>()", c))
            seen += c;
        else if (c == L'%' || c == L'!') {
            // A name that cmd could expand: up to the next sign, without a quote.
            size_t end = line.find(c, i + 1);
            if (end != std::wstring::npos && end > i + 1 && line.find(L'"', i + 1) > end)
                seen += c;
        }
    }
    return seen + (quoted ? L"\"" : L"");
}

// The arguments a program gets from its line split by the runtime's rules (CommandLineToArgvW's),
// without its own name.
std::vector<std::wstring> argumentsOf(const std::wstring &line)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(line.c_str(), &argc);
    if (!argv)
        return {L"<no arguments>"};
    std::vector<std::wstring> got(argv + 1, argv + argc);
    LocalFree(argv);
    return got;
}

// The arguments the C runtime gives a program for its line, without its own name: blanks part them
// outside quotes; 2n backslashes before a quote give n and the quote opens or closes, 2n+1 give n
// and a literal quote; inside quotes "" gives a literal quote and stays inside.
std::vector<std::wstring> runtimeArgumentsOf(const std::wstring &line)
{
    std::vector<std::wstring> got;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
            i++;
        if (i == line.size())
            break;
        std::wstring arg;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t')); i++) {
            if (line[i] != L'\\' && line[i] != L'"') {
                arg += line[i];
                continue;
            }
            size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\')
                backslashes++, i++;
            if (i == line.size() || line[i] != L'"') {
                arg.append(backslashes, L'\\');
                i--;
                continue;
            }
            arg.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 1)
                arg += L'"';
            else if (quoted && i + 1 < line.size() && line[i + 1] == L'"')
                arg += line[++i];
            else
                quoted = !quoted;
        }
        got.push_back(arg);
    }
    if (!got.empty())
        got.erase(got.begin());
    return got;
}

// What the program that cmd runs gets: cmd skips the blanks before the command, drops a caret
// outside quotes, the sign after it plain, and hands the rest of the line on.
std::vector<std::wstring> argumentsThroughCmd(const std::wstring &parameters)
{
    std::wstring line = lineOfRun(parameters);
    line.erase(0, line.find_first_not_of(L" \t"));
    std::wstring handed;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        if (!quoted && line[i] == L'^' && i + 1 < line.size()) {
            handed += line[++i];
            continue;
        }
        quoted ^= line[i] == L'"';
        handed += line[i];
    }
    return runtimeArgumentsOf(handed);
}
} // namespace

TEST(InputFuzz, TemplateLinesExpandWithoutEndAndWithinBounds)
{
    RunFixture f;
    f.mvAddVariable(L"A", 100, L"%B%x");
    f.mvAddVariable(L"B", 100, L"%A%y");
    f.mvAddVariable(L"C", 100, L"LEFT(abc,");
    std::mt19937 random(1214);
    const int count = giFuzzCount(3000);
    for (int i = 0; i < count; i++) {
        std::wstring line = randomText(random, L"%ABC(),; 0123456789LEFTMIDADDSUBFIND-x", 40);
        CString expanded = VarHandler(f.mRun).moExpandVariables(line.c_str(), i % 2 == 0);
        ASSERT_LT(expanded.GetLength(), 1 << 20) << "input " << std::string(line.begin(), line.end());
    }
}

TEST(InputFuzz, NoValueChangesACmdLine)
{
    RunFixture f;
    f.mvAddVariable(L"V", 100, L"");
    std::mt19937 random(42);
    const wchar_t *lines[] = {L"/c echo %V%", L"/c type \"%V%\" > out.txt", L"/c copy \"a %V% b\" %V%"};
    const int count = giFuzzCount(3000);
    auto expand = [&](const std::wstring &value, const wchar_t *line) {
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        CString refusal;
        return std::wstring(
            VarHandler(f.mRun).moExpandCommandLine(CString(), line, ArgumentRules::e_CmdItself, true, refusal).GetString());
    };
    for (int i = 0; i < count; i++) {
        std::wstring value = randomText(random, L"ab &|<>()^!\"%", 12);
        // With any value cmd sees the operators of the written line, as with a plain value (one of
        // blanks alone, or holding a quote, '<' or '>', is no path of type or copy, and refused there).
        const bool noPath = value.find_first_not_of(L' ') == std::wstring::npos ||
                            value.find_first_of(L"<>\"") != std::wstring::npos;
        for (const wchar_t *line : lines) {
            if (noPath && line != lines[0])
                continue;
            std::wstring expanded = expand(value, line);
            ASSERT_EQ(operatorsOf(expand(L"v", line)), operatorsOf(expanded))
                << std::string(value.begin(), value.end()) << " -> " << std::string(expanded.begin(), expanded.end());
        }
    }
}

// A program that splits its own line (CommandLineToArgvW's rules) gets every value as one literal
// argument, or as a literal part of the argument the written quotes make, whatever quotes,
// backslashes and blanks it holds and whatever backslashes the written text puts before it. So
// does a program that cmd runs, in the shell command's own mode, whatever cmd's switches, special
// characters and percent signs: cmd acts on nothing in the line but the written text.
TEST(InputFuzz, AProgramGetsEachValueExactly)
{
    RunFixture f;
    f.mvAddVariable(L"V", Variable::e_Runtime, L"");
    const ArgumentRules program = ArgumentRules::e_Program, cmd = ArgumentRules::e_CmdItself;
    // cmd's lines start a program cmd finds, so that the reader reads them.
    const struct
    {
        ArgumentRules rules;
        const wchar_t *line, *before, *after;
    } lines[] = {
        {program, L"%V%", L"", L""},
        {program, L"\"%V%\"", L"", L""},
        {program, L"x%V%y", L"x", L"y"},
        {program, L"dir\\%V%", L"dir\\", L""},
        {program, L"\"pre %V% post\"", L"pre ", L" post"},
        {program, L"\"dir\\%V%\"", L"dir\\", L""},
        {program, L"dir\\\\%V%\\\\", L"dir\\\\", L"\\\\"},
        {cmd, L"/c notepad %V%", L"", L""},
        {cmd, L"/c notepad \"%V%\"", L"", L""},
        {cmd, L" /C notepad x%V%y", L"x", L"y"},
        {cmd, L"/d /c notepad \"pre %V% post\"", L"pre ", L" post"},
        {cmd, L"/Q/V:ON/c notepad dir\\%V%", L"dir\\", L""},
        {cmd, L"/c \"notepad\" dir\\%V%", L"dir\\", L""},
        {cmd, L"/s /c \"\"notepad\" %V%\\\\\"", L"", L"\\\\"},
    };
    std::mt19937 random(34);
    const int count = giFuzzCount(3000);
    for (int i = 0; i < count; i++) {
        std::wstring value = randomText(random, L"a \\\"\t%!&^|<()", 8);
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        for (const auto &l : lines) {
            // cmd's line looks its program up on disk: its rows take every tenth value.
            if (l.rules == cmd && i % 10)
                continue;
            CString refusal;
            CString expanded = VarHandler(f.mRun).moExpandCommandLine(CString(), l.line, l.rules, false, refusal);
            const std::wstring line(expanded.GetString(), expanded.GetLength());
            // In a path, of cmd's line or a program's own, the only refusal is the path rule's (a value
            // of blanks alone, a doubled backslash, a quote, '<').
            const std::wstring before = l.before, after = l.after;
            if (!refusal.IsEmpty() &&
                ((!before.empty() && before.back() == L'\\') || after[0] == L'\\')) {
                CString path = CString(before.c_str()) + value.c_str() + after.c_str();
                ASSERT_EQ(goRefusalOfPathValues({{before.c_str(), false}, {value.c_str(), true}, {after.c_str(), false}},
                                                path, true),
                          refusal)
                    << std::string(l.line, l.line + wcslen(l.line));
                continue;
            }
            ASSERT_TRUE(refusal.IsEmpty()) << std::string(line.begin(), line.end()) << narrowed(refusal);
            if (l.rules == cmd) {
                ASSERT_EQ(L"", operatorsOf(line)) << std::string(value.begin(), value.end()) << " -> "
                                                  << std::string(line.begin(), line.end());
            }
            std::vector<std::wstring> got = l.rules == cmd ? argumentsThroughCmd(line) : argumentsOf(L"prog " + line);
            const std::wstring expected = l.before + value + l.after;
            ASSERT_EQ(std::vector<std::wstring>{expected}, got)
                << std::string(value.begin(), value.end()) << " -> " << std::string(line.begin(), line.end());
        }
    }
}

namespace
{
// The administrator's text beside a value: carets, quotes, blanks and letters, with at most one
// percent sign and one exclamation mark in a line, so that the text holds no name of its own for
// cmd to expand.
std::wstring randomTextBeside(std::mt19937 &random, int &percents, int &bangs)
{
    static const wchar_t *const parts[] = {L"^", L"^\"", L"\"", L"^^", L" ", L"x", L"%", L"!"};
    std::wstring text;
    for (size_t i = 0, n = random() % 4; i < n; i++) {
        std::wstring part = parts[random() % std::size(parts)];
        if ((part == L"%" && percents++) || (part == L"!" && bangs++))
            continue;
        text += part;
    }
    return text;
}

// Whether cmd meets a caret outside quotes after the line's first quote that opens or closes.
bool hasCaretAfterAQuote(const std::wstring &line)
{
    bool quoted = false, quoteSeen = false;
    for (size_t i = 0; i < line.size(); i++) {
        if (!quoted && line[i] == L'^') {
            if (quoteSeen)
                return true;
            i++;
        } else if (line[i] == L'"')
            quoted = !quoted, quoteSeen = true;
    }
    return false;
}

// What the argument-echoing program received when the shell ran the program (the real cmd, or a
// batch file that cmd runs) with these parameters.
std::vector<std::wstring> argumentsFromRealRun(const std::wstring &program, const std::wstring &parameters)
{
    const std::wstring out = besideTests(L"fuzz_args.txt");
    DeleteFileW(out.c_str());
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", out.c_str());
    SHELLEXECUTEINFOW info = {sizeof info};
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    std::vector<std::wstring> got;
    if (ShellExecuteExW(&info) && info.hProcess) {
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    SetEnvironmentVariableW(L"VUSK_ARGS_OUT", nullptr);
    FILE *file = _wfopen(out.c_str(), L"rb");
    if (!file)
        return {L"<nothing ran>"};
    // One "[argument]" a line, in UTF-8; the values here are ASCII.
    std::string text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    fclose(file);
    DeleteFileW(out.c_str());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("]\n", at);
        got.emplace_back(text.begin() + at + 1, text.begin() + end);
        at = end + 2;
    }
    return got;
}
// A batch file's line as the shell command quotes it, with the value or a plain word; empty when
// refused.
std::wstring batchLineWith(const std::wstring (&beside)[3], const std::wstring &value)
{
    std::vector<CmdLinePiece> pieces = {{beside[0].c_str(), false}, {value.c_str(), true}, {beside[1].c_str(), false},
                                        {value.c_str(), true},      {beside[2].c_str(), false}};
    gvJoinNeighbours(pieces);
    CString refusal = goRefusalOfLine(pieces, ArgumentRules::e_BatchFile, false, L"");
    std::vector<CmdLineSpan> spans;
    CString line = refusal.IsEmpty() ? goQuoteCmdLine(pieces, ArgumentRules::e_BatchFile, refusal, spans) : CString();
    return refusal.IsEmpty() ? std::wstring(line) : std::wstring();
}
} // namespace

// Lines that an administrator writes with carets, quotes, percent signs and exclamation marks right
// beside the values: cmd acts on the written text alone, and the program gets each value exactly
// where the line would give a plain word. The program is cmd, a shortcut to cmd with its own
// switches, or a shortcut to a batch file; a sample runs through the real cmd.
TEST(InputFuzz, CaretsAndQuotesBesideValuesKeepEveryValueExact)
{
    std::mt19937 random(46);
    const int count = giFuzzCount(3000), samples = 24;
    const std::wstring program = argEchoExe(), plain = L"Q7";
    // Shortcuts are COM objects.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring cmdLink = besideTests(L"fuzz_cmd.lnk"), batchLink = besideTests(L"fuzz_batch.lnk"),
                       batch = besideTests(L"fuzz_rec.bat");
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    {
        FILE *file = _wfopen(batch.c_str(), L"wb");
        ASSERT_TRUE(file);
        fprintf(file, "@\"%ls\" %%*\r\n", program.c_str());
        fclose(file);
    }
    makeShortcut(cmdLink, cmd, L"/d /c");
    makeShortcut(batchLink, batch, L"");
    const ShellProgram throughCmdLink(cmdLink.c_str(), L"open"), throughBatchLink(batchLink.c_str(), L"open");
    ASSERT_EQ(ArgumentRules::e_CmdItself, CmdShell::mRulesOf(throughCmdLink, 0));
    ASSERT_EQ(ArgumentRules::e_BatchFile, CmdShell::mRulesOf(throughBatchLink, 0));
    int refused = 0, checked = 0, batchChecked = 0;
    for (int i = 0; i < count; i++) {
        int percents = 0, bangs = 0;
        std::wstring beside[3];
        for (std::wstring &text : beside)
            text = randomTextBeside(random, percents, bangs);
        // cmd drops a caret that ends its line.
        if (!beside[2].empty() && beside[2].back() == L'^')
            beside[2] += L'x';
        const std::wstring value = randomText(random, L"a \"%!&^|<()", 8);
        // Three lines in a row, one of each program, make a sample.
        const bool sample = i % (count / (samples / 3) + 1) < 3;
        // Every third line goes to the batch file through its shortcut: what the program gets with the
        // value is what it gets with a plain word, the value in its place.
        if (i % 3 == 2) {
            const std::wstring withPlain = batchLineWith(beside, plain), withValue = batchLineWith(beside, value);
            if (!sample || withPlain.empty() || withValue.empty() || hasCaretAfterAQuote(withPlain) ||
                hasCaretAfterAQuote(withValue))
                continue;
            std::vector<std::wstring> expected = argumentsFromRealRun(throughBatchLink.moGetStartedFile().GetString(), withPlain);
            for (std::wstring &argument : expected)
                for (size_t at = argument.find(plain); at != std::wstring::npos;
                     at = argument.find(plain, at + value.size()))
                    argument.replace(at, plain.size(), value);
            ASSERT_EQ(expected, argumentsFromRealRun(throughBatchLink.moGetStartedFile().GetString(), withValue))
                << std::string(value.begin(), value.end()) << " -> " << std::string(withValue.begin(), withValue.end());
            batchChecked++;
            continue;
        }
        // The shortcut to cmd puts its own switches before the parameters.
        const bool viaLink = i % 3 == 1;
        auto parametersWith = [&](const std::wstring &v) {
            const std::wstring leading = viaLink ? throughCmdLink.moGetLeadingArguments().GetString() + std::wstring(L" ")
                                                 : std::wstring(L"/c ");
            std::vector<CmdLinePiece> pieces = {{(leading + program + L" " + beside[0]).c_str(), false},
                                                {v.c_str(), true},
                                                {beside[1].c_str(), false},
                                                {v.c_str(), true},
                                                {beside[2].c_str(), false}};
            gvJoinNeighbours(pieces);
            CmdSwitches switches;
            if (!gbTakeCmdSwitches(pieces, switches))
                return std::wstring(L"<no switches>");
            std::vector<CmdLineSpan> spans;
            CString refusal, line = goQuoteCmdLine(pieces, ArgumentRules::e_CmdItself, refusal, spans);
            return refusal.IsEmpty() ? std::wstring(goCmdParametersOf(switches, line)) : std::wstring();
        };
        const std::wstring withPlain = parametersWith(plain), withValue = parametersWith(value);
        // A value between a quote that ends quoted text and one of the other kind that begins it
        // again is refused.
        if (withValue.empty()) {
            refused++;
            continue;
        }
        const std::string shown = std::string(value.begin(), value.end()) + " beside [" + utf8(beside[0]) + "] [" +
                                  utf8(beside[1]) + "] [" + utf8(beside[2]) + "] -> " +
                                  std::string(withValue.begin(), withValue.end());
        ASSERT_EQ(operatorsOf(withPlain), operatorsOf(withValue)) << shown;
        std::vector<std::wstring> expected = argumentsThroughCmd(withPlain);
        for (std::wstring &argument : expected)
            for (size_t at = argument.find(plain); at != std::wstring::npos; at = argument.find(plain, at + value.size()))
                argument.replace(at, plain.size(), value);
        ASSERT_EQ(expected, argumentsThroughCmd(withValue)) << shown;
        if (!sample)
            continue;
        // Through the real cmd the program starts with every argument, so nothing else ran; Wine's
        // cmd keeps a caret outside quotes after a quoted part, which cmd drops: the arguments are
        // exact where the line has no such caret.
        std::vector<std::wstring> real = argumentsFromRealRun(viaLink ? throughCmdLink.moGetPath().GetString() : cmd,
                                                              withValue);
        ASSERT_EQ(expected.size(), real.size()) << shown;
        if (!hasCaretAfterAQuote(lineOfRun(withValue)) && !hasCaretAfterAQuote(lineOfRun(withPlain))) {
            ASSERT_EQ(expected, real) << shown;
            checked++;
        }
    }
    // A count below the samples' takes fewer of them.
    const int sampled = std::min(count, samples);
    EXPECT_GE(checked, sampled / 4);
    EXPECT_GE(batchChecked, sampled / samples);
    DeleteFileW(cmdLink.c_str());
    DeleteFileW(batchLink.c_str());
    DeleteFileW(batch.c_str());
    if (SUCCEEDED(com))
        CoUninitialize();
    // Such lines are few among random ones (about one in a hundred).
    EXPECT_LE(refused, count / 20);
}

namespace
{
// A reader of the administrator's line: the program the shell command names, and the text around
// the line in its parameters.
struct LineReader
{
    std::wstring name, program, before, after;
    int mode = 0;
};

// What a fuzz of lines found: sound lines (those that run with plain words) with values that
// arrived exactly, were refused or changed, listed by the form of the line, and values that ran a
// command.
struct LineTally
{
    int sound = 0, exact = 0, injected = 0;
    std::map<std::string, std::vector<std::string>> refused, changed, boxedPlain;

    static int Count(const std::map<std::string, std::vector<std::string>> &listed)
    {
        size_t count = 0;
        for (const auto &form : listed)
            count += form.second.size();
        return static_cast<int>(count);
    }
    void Print() const
    {
        printf("%d sound lines with values: %d exact, %d refused, %d changed; %d injected\n", sound, exact,
               Count(refused), Count(changed), injected);
        for (const auto *listed : {&refused, &changed, &boxedPlain})
            for (const auto &form : *listed) {
                printf("%s %s: %zu\n",
                       listed == &refused ? "refused"
                       : listed == &changed ? "changed"
                                            : "ended in a box with plain words",
                       form.first.c_str(), form.second.size());
                for (const std::string &line : form.second)
                    printf("  %s\n", line.c_str());
            }
    }
};

// What a shell command with a line did: what the recording program received, the boxes shown,
// and whether a value ran a command of its own.
struct LineOutcome
{
    std::string received;
    size_t boxes;
    bool injected;
    // The first box's text after its last quote, which tells the kind of refusal.
    std::string box;
};

// Values that run a command where cmd reads them as its text.
const std::vector<std::wstring> kPayloads = {
    L"\"&echo INJECTED>>pwn.txt&\"", L"x & echo INJECTED>>pwn.txt",   L")&echo INJECTED>>pwn.txt&(",
    L"^\"&echo INJECTED>>pwn.txt&^\"", L"\" | echo INJECTED>>pwn.txt | \"", L"\\\"&echo INJECTED>>pwn.txt&\\\"",
    L"x\"^&echo INJECTED>>pwn.txt&\"", L"a b\" & echo INJECTED>>pwn.txt & \"",
};

// A line of cmd's: {X} stands for the target's path, {X.} for it with a trailing dot, {Xstem.} for it
// with a dot in place of its extension, {x/} for it in lower case with forward slashes and an
// upper-case extension, {A} for the administrator's part with the values.
struct LineForm
{
    const char *name;
    std::wstring line;
};

class AdministratorLineFuzz : public RecordingShellTest
{
protected:
    void SetUp() override
    {
        RecordingShellTest::SetUp();
        // The values drawn; a program named by a value (the line's target), and cmd named so.
        for (const wchar_t *name : {L"V1", L"V2", L"Tool"})
            f.mvAddVariable(name, Variable::e_Runtime, L"");
        f.mvAddVariable(L"Shell", Variable::e_Runtime, cmdExe().c_str());
        // The programs that a command starts run on after the shell hands back no process (a chain
        // past its depth, a launcher): the test waits for every process it started, as members of
        // its job.
        mJob = CreateJobObjectW(nullptr, nullptr);
        ASSERT_TRUE(mJob && AssignProcessToJobObject(mJob, GetCurrentProcess()));
    }
    void TearDown() override
    {
        for (const std::wstring &key : mKeys)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        if (mJob)
            CloseHandle(mJob);
        RecordingShellTest::TearDown();
    }
    // A file type in the machine's classes, as an installer writes it, and a document of that type.
    std::wstring FileType(const std::wstring &extension, const std::wstring &command)
    {
        const std::wstring progId = L"VuskFuzz" + extension.substr(1), classes = L"Software\\Classes\\";
        const std::wstring keyOfCommand = classes + progId + L"\\shell\\open\\command";
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, (classes + extension).c_str(), nullptr, REG_SZ,
                                                 progId.c_str(), DWORD((progId.size() + 1) * sizeof(wchar_t))));
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, keyOfCommand.c_str(), nullptr, REG_SZ,
                                                 command.c_str(), DWORD((command.size() + 1) * sizeof(wchar_t))));
        mKeys.push_back(classes + extension);
        mKeys.push_back(classes + progId);
        return WriteLocal(L"doc" + extension, "");
    }
    // A chain of shortcuts, each to the next, the last to the target; the first.
    std::wstring Chain(size_t links, const std::wstring &target)
    {
        std::wstring next = target;
        for (size_t k = links; k > 0; k--) {
            const std::wstring link = mRoot + L"\\chain" + std::to_wstring(links) + L"_" + std::to_wstring(k) + L".lnk";
            makeShortcut(link, next, L"");
            next = link;
        }
        return next;
    }
    void SetValue(const wchar_t *name, const std::wstring &value)
    {
        for (POSITION pos = f.mAction.mVariables.GetHeadPosition(); pos;) {
            Variable *variable = f.mAction.mVariables.GetNext(pos);
            if (variable->moGetName() == name)
                variable->mvSetValue(value.c_str());
        }
    }
    LineOutcome RunLine(const LineReader &reader, const std::wstring &line, const std::wstring &v1,
                        const std::wstring &v2)
    {
        SetValue(L"V1", v1);
        SetValue(L"V2", v2);
        DeleteFileW(mArgs.c_str());
        RemoveWrittenByPayloads();
        UiDriver ui;
        ui.OnAnyMessageBoxes(IDOK);
        Run({ShellRec(L"Open", reader.program, reader.before + line + reader.after, true, reader.mode)});
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION job = {};
        while (QueryInformationJobObject(mJob, JobObjectBasicAccountingInformation, &job, sizeof job, nullptr) &&
               job.ActiveProcesses > 1)
            Sleep(10);
        const std::wstring box = ui.MessageBoxes().empty() ? L"" : ui.MessageBoxes()[0].text;
        return {ReadLocal(mArgs), ui.MessageBoxes().size(), RemoveWrittenByPayloads(),
                utf8(box.substr(box.find_last_of(L'\'') + 1, 70))};
    }
    // The administrator's text after a payload may lengthen the name it writes (pwn.txtx): whether
    // a file so named was there, each removed.
    bool RemoveWrittenByPayloads()
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((mRoot + L"\\pwn*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        do
            DeleteFileW((mRoot + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(search, &found));
        FindClose(search);
        return true;
    }
    // Runs the line with plain words, then twice with values drawn from the table, and counts what
    // the values did under the form's name.
    void Judge(const std::string &form, const LineReader &reader, const std::wstring &line,
               const std::vector<std::wstring> &values, std::mt19937 &random, LineTally &tally)
    {
        const LineOutcome plain = RunLine(reader, line, L"Q7", L"Q8");
        if (plain.boxes && plain.received == "<missing>")
            tally.boxedPlain[form].push_back(utf8(reader.name) + ": " + utf8(line) + " (" + plain.box + ")");
        for (int k = 0; k < 2; k++) {
            const std::wstring v1 = values[random() % values.size()], v2 = values[random() % values.size()];
            const LineOutcome got = RunLine(reader, line, v1, v2);
            const std::string shown = utf8(reader.name) + ": " + utf8(line) + " with " + utf8(v1) + " and " + utf8(v2);
            EXPECT_FALSE(got.injected) << shown << " -> " << got.received;
            tally.injected += got.injected;
            if (plain.boxes || plain.received == "<missing>")
                continue;
            tally.sound++;
            const std::string expected = utf8(replaced(
                replaced(std::wstring(plain.received.begin(), plain.received.end()), L"Q7", v1), L"Q8", v2));
            if (got.boxes && got.received == "<missing>")
                tally.refused[form].push_back(shown);
            else if (got.received != expected)
                tally.changed[form].push_back(shown + " -> " + got.received);
            else
                tally.exact++;
        }
    }

    // Lines of each form to the targets by turns (a target's path, and the value Tool names it by),
    // each through one of the readers, shifted from form to form so that three lines of a form meet
    // each target and each reader, and nine forms every pair of them; the administrator's part of a
    // line plain and random by turns.
    LineTally JudgeForms(const std::vector<LineForm> &forms, int linesPerForm, const std::vector<std::wstring> &values,
                         unsigned seed);

    HANDLE mJob = nullptr;
    std::vector<std::wstring> mKeys;
};

// An administrator's line: a word, then two values with carets, quotes, escaped quotes,
// backslashes, parentheses, blanks and at most one percent sign and one exclamation mark beside
// them.
std::wstring randomAdministratorLine(std::mt19937 &random)
{
    static const wchar_t *const parts[] = {L"^",  L"^\"", L"\"", L"\\\"", L"\\", L"^^", L" ",
                                           L"x",  L"(",   L")",  L"%%",   L"!"};
    std::wstring beside[3];
    int percents = 0, bangs = 0;
    for (std::wstring &text : beside)
        for (size_t i = 0, n = random() % 4; i < n; i++) {
            std::wstring part = parts[random() % std::size(parts)];
            if ((part == L"%%" && percents++) || (part == L"!" && bangs++))
                continue;
            text += part;
        }
    // cmd drops a caret that ends its line.
    if (!beside[2].empty() && beside[2].back() == L'^')
        beside[2] += L'x';
    return L"L " + beside[0] + L"%V1%" + beside[1] + L"%V2%" + beside[2];
}
// A line as administrators write it most: the values in quotes or bare, one after the program's \".
std::wstring plainAdministratorLine(std::mt19937 &random)
{
    static const wchar_t *const lines[] = {L"L \"%V1%\" \"%V2%\"", L"L %V1% %V2%", L"L -m \"%V1%\" %V2% end",
                                           L"L \\\"%V1%\\\" \"%V2%\""};
    return lines[random() % std::size(lines)];
}
} // namespace

// Lines an administrator writes, with values that would run a command, through every reader the
// shell command may meet: cmd, a batch file, cmd's line that starts one, chains of shortcuts to a
// batch file up to the depth the shell follows and past it, and file types of the machine whose
// command is cmd, a batch file or a launcher that hands the line on to either. Where the line runs
// with plain words, no value runs a command; a value either reaches the program exactly where the
// plain word did, or the line is refused with a box. The lines refused and changed are listed.
TEST_F(AdministratorLineFuzz, NoValueRunsACommandThroughAnyReader)
{
    const std::wstring rec = argEchoExe(), batch = WriteLocal(L"Recb.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    const std::wstring cmd = cmdExe();
    const LineReader readers[] = {
        {L"cmd", cmd, L"/c " + rec + L" ", L""},
        {L"cmd /s", cmd, L"/d /s /c \"" + rec + L" ", L"\""},
        {L"batch", batch, L"", L""},
        {L"cmd's line to a batch", cmd, L"/c Recb.bat ", L""},
        {L"chain of 1 to a batch", Chain(1, batch), L"", L""},
        {L"chain of 7 to a batch", Chain(7, batch), L"", L""},
        {L"chain of 8 to a batch", Chain(8, batch), L"", L""},
        {L"chain of 9 to a batch, a /c line", Chain(9, batch), L"/c " + rec + L" ", L""},
        {L"type of cmd", FileType(L".vuskfzc", L"cmd.exe /c " + rec + L" T %1 %*"), L"", L""},
        {L"type of a batch", FileType(L".vuskfzb", L"\"" + batch + L"\" T %1 %*"), L"", L""},
        {L"type of a launcher of a batch", FileType(L".vuskfzr", L"rundll32 shell32.dll,ShellExec_RunDLL " + batch + L" %*"),
         L"", L""},
        {L"type of a launcher of cmd", FileType(L".vuskfzq", L"rundll32 shell32.dll,ShellExec_RunDLL cmd.exe %*"),
         L"/c " + rec + L" ", L""},
    };
    std::mt19937 random(56);
    const int lines = giFuzzCount(6);
    LineTally tally;
    for (const LineReader &reader : readers)
        for (int i = 0; i < lines; i++)
            Judge(utf8(reader.name), reader, randomAdministratorLine(random), kPayloads, random, tally);
    tally.Print();
    EXPECT_EQ(0, tally.injected);
}

namespace
{
// The forms in which cmd's own commands start the program or read the line again: start (with and
// without /wait, a title, /d), call, if, for, pipes, &, &&, ||, parentheses, the leading signs cmd
// skips, and cmd inside cmd (with /s, /v:on).
std::vector<LineForm> cmdsOwnCommandForms(const std::wstring &folder)
{
    return {
        {"start", L"start \"\" {X} {A}"},
        {"start /wait", L"start \"\" /wait {X} {A}"},
        {"start title /d", L"start \"a title\" /d " + folder + L" /wait {X} {A}"},
        {"call", L"call {X} {A}"},
        {"if", L"if exist {X} {X} {A}"},
        {"for", L"for %%i in (1) do {X} {A}"},
        {"pipe, the program after", L"echo x| {X} {A}"},
        {"pipe, the program before", L"{X} {A} | sort"},
        {"&", L"cd . & {X} {A}"},
        {"&&", L"cd /d " + folder + L" && {X} {A}"},
        {"||", L"cd \"no such folder\" 2>nul || {X} {A}"},
        {"parentheses", L"({X} {A})"},
        {"leading separators", L" ;,= @{X} {A}"},
        {"cmd /c", L"cmd /c {X} {A}"},
        {"cmd /s /c", L"cmd /s /c \"{X} {A}\""},
        {"cmd /v:on /c", L"cmd /v:on /c {X} {A}"},
    };
}

// The line of a form for a target, with the administrator's part.
std::wstring lineOfForm(const std::wstring &form, const std::wstring &target, const std::wstring &administrators)
{
    std::wstring odd = target;
    for (wchar_t &c : odd)
        c = c == L'\\' ? L'/' : towlower(c);
    const size_t dot = target.find_last_of(L'.');
    for (size_t k = dot + 1; k < odd.size(); k++)
        odd[k] = towupper(odd[k]);
    std::wstring line = replaced(form, L"{X.}", target + L".");
    line = replaced(line, L"{Xstem.}", target.substr(0, dot + 1));
    line = replaced(line, L"{x/}", odd);
    return replaced(replaced(line, L"{X}", target), L"{A}", administrators);
}

LineTally AdministratorLineFuzz::JudgeForms(const std::vector<LineForm> &forms, int linesPerForm,
                                            const std::vector<std::wstring> &values, unsigned seed)
{
    const std::wstring rec = argEchoExe(), batch = WriteLocal(L"Recb.bat", "@\"" + utf8(argEchoExe()) + "\" %*\r\n");
    const std::wstring link = mRoot + L"\\Recb.lnk";
    makeShortcut(link, batch, L"");
    const struct
    {
        const char *name;
        std::wstring path;
    } targets[] = {{"program", rec}, {"batch", batch}, {"shortcut to a batch", link}};
    const std::wstring cmd = cmdExe(), launcher = cmdLauncherExe();
    const LineReader readers[] = {
        {L"cmd, mode 0", cmd, L"/c ", L"", 0},
        {L"cmd, mode 1", cmd, L"/c ", L"", 1},
        {L"launcher, mode 1", launcher, L"", L"", 1},
    };
    std::mt19937 random(seed);
    LineTally tally;
    for (size_t f = 0; f < forms.size(); f++)
        for (size_t k = 0; k < size_t(linesPerForm); k++) {
            const size_t t = (f + k) % std::size(targets), i = k / std::size(targets);
            SetValue(L"Tool", targets[t].path);
            const std::wstring administrators =
                (f + t + i) % 2 ? randomAdministratorLine(random) : plainAdministratorLine(random);
            Judge(std::string(forms[f].name) + " to a " + targets[t].name,
                  readers[(f / std::size(readers) + t + i) % std::size(readers)],
                  lineOfForm(forms[f].line, targets[t].path, administrators), values, random, tally);
        }
    tally.Print();
    return tally;
}
} // namespace

// Lines in which cmd's own commands start the program, or read the line again. Each reaches a
// program, a batch file and a shortcut to the batch file, as cmd's line in both modes and as the
// line of a launcher that hands it to cmd (given cmd's rules), with lines as administrators write
// them most and random ones. No value runs a command; the sound lines refused and changed are listed
// by form, and so are the lines that end in a box even with plain words (refused, or cmd's 9009
// where Wine's cmd runs less than cmd).
TEST_F(AdministratorLineFuzz, NoValueRunsACommandThroughCmdsOwnCommands)
{
    EXPECT_EQ(0, JudgeForms(cmdsOwnCommandForms(mRoot), 3 * giFuzzCount(1), kPayloads, 61).injected);
}

// cmd's line in every spelling cmd reads, not only the usual one: its keywords glued to the sign
// after them, carets before and after values, redirections before and after the command, program
// names with a trailing dot or blank, in odd case and with forward slashes, named by a value, and
// lines that begin with the program in quotes; with the forms above. No value runs a command, one
// that spells cmd's own words or names a program neither, and a value in a line that runs arrives as
// it is: what cannot pass unchanged is refused.
TEST_F(AdministratorLineFuzz, NoValueRunsACommandOrArrivesChangedInAnySpellingOfCmdsLine)
{
    const std::wstring pwn = mRoot + L"\\pwn.txt";
    const std::vector<std::wstring> values = {
        L"\"&echo INJECTED>>" + pwn + L"&\"",
        L"x\" & echo INJECTED>>" + pwn,
        L"a\\\" & echo INJECTED>>" + pwn + L" & \\\"",
        L"^\"&echo INJECTED>>" + pwn + L"&^\"",
        L"%PATH%",
        L"two words",
        L"1234",
        // cmd's own words, and a program: one that runs writes pwn.txt.
        L"/i",
        L"not",
        L"equ",
        L"do",
        L"/c",
        L"call",
        injectedExe(),
    };
    SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", pwn.c_str());
    std::vector<LineForm> forms = {
        {"start/wait", L"start/wait {X} {A}"},
        {"start/b", L"start/b {X} {A}"},
        {"start;", L"start;{X} {A}"},
        {"if/i", L"if/i a==A {X} {A}"},
        {"if\"", L"if\"a\"==\"a\" {X} {A}"},
        {"call\"", L"call\"{X}\" {A}"},
        {"call(", L"call({X} {A})"},
        {"call,", L"call,{X} {A}"},
        {"call;", L"call;{X} {A}"},
        {"call=", L"call={X} {A}"},
        {"carets before values", L"{X} ^%V1% ^\"%V2%\""},
        {"carets after values", L"{X} %V1%^ \"%V2%\"^ end"},
        {"carets around values", L"{X} ^\"%V1%^\" x^%V2%^y"},
        {"leading >nul", L">nul {X} {A}"},
        {"leading <nul", L"<nul {X} {A}"},
        {"leading 2>nul", L"2>nul {X} {A}"},
        {"trailing 2>&1", L"{X} {A} 2>&1"},
        {"trailing >>file", L"{X} {A} >>out.txt"},
        {"trailing >nul without a blank", L"{X} {A}>nul"},
        {"name with a trailing dot", L"{X.} {A}"},
        {"name with a dot for its extension", L"{Xstem.} {A}"},
        {"name with a trailing blank", L"\"{X} \" {A}"},
        {"name in odd case with slashes", L"{x/} {A}"},
        {"name from a value", L"%Tool% {A}"},
        {"cmd from a value", L"%Shell% /c {X} {A}"},
        {"quoted program", L"\"{X}\" {A}"},
        {"quoted program, a bare and a quoted value", L"\"{X}\" %V1% \"%V2%\""},
    };
    for (const LineForm &form : cmdsOwnCommandForms(mRoot))
        forms.push_back(form);
    // One line a form by default, each in turn to the next target and reader (a minute and more
    // under a busy Wine); VUSK_FUZZ_COUNT=3 takes every form to every target.
    const LineTally tally = JudgeForms(forms, giFuzzCount(1), values, 65);
    SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", nullptr);
    EXPECT_EQ(0, tally.injected);
    EXPECT_EQ(0, tally.Count(tally.changed));
}
