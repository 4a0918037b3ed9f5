// A value in a path of cmd's line is one step of it, as in the file commands, and no line keeps the
// action waiting: run through Wine's real cmd against a folder written and the folders around it.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <stdlib.h>

#include <map>
#include <thread>

#include "Cmd.h"
#include "ShellArea.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "ui_driver.h"

namespace
{
std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

// Ends every cmd this test started that still runs once the time a line may take has passed, with
// the exit code given, so that a line that would wait for ever fails the test instead of holding it.
class Deadline
{
public:
    Deadline(DWORD milliseconds, DWORD exitCode) : mEnd(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        mThread = std::thread([this, milliseconds, exitCode] {
            if (WaitForSingleObject(mEnd, milliseconds) != WAIT_TIMEOUT)
                return;
            mExpired = true;
            endChildCmds(exitCode);
        });
    }
    ~Deadline()
    {
        SetEvent(mEnd);
        mThread.join();
        CloseHandle(mEnd);
    }
    bool Expired() const { return mExpired; }

private:
    static void endChildCmds(DWORD exitCode)
    {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry = {sizeof entry};
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID != GetCurrentProcessId() || lstrcmpiW(entry.szExeFile, L"cmd.exe") != 0)
                continue;
            HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
            TerminateProcess(process, exitCode);
            CloseHandle(process);
        }
        CloseHandle(snapshot);
    }

    HANDLE mEnd;
    std::thread mThread;
    bool mExpired = false;
};

// The box of a value with one of cmd's signs in a command that cmd reads once more.
std::wstring rereadRefusalOf(const std::wstring &value, const std::wstring &sign)
{
    return L"Error, the value '" + value + L"' holds " + sign +
           L" and stands in a command that cmd reads once more or hands on (after &, &&, || or |, in parentheses, or "
           L"run by call, start, if or cmd inside cmd), which may take it otherwise: nothing was run. Move the value "
           L"into the line's first command, or run the program directly (mode 0).";
}

// Values each path form refuses: true where the value names nothing.
const struct
{
    const wchar_t *value;
    bool missing;
} gStrayValues[] = {
    {L"..", false},
    {L"..\\..\\x", false},
    {L"*", false},
    {L"?.txt", false},
    {L"/s", false},
    {L"/?", false},
    {L"con", false},
    {L"nul.txt", false},
    {L"\\", true},
    {L"/", true},
    {L"\"", true},
    {L"\\\\", true},
    {L"\uff0e\uff0e\uff3c", false},
    {L"\u2215", true},
    {L"CONIN$", false},
    {L"conout$.txt", false},
    {L"COM\u00b9", false},
    {L"<", false},
    {L">", false},
    {L">>>>>", false},
};

class ShellPathValuesTest : public ShellAreaTest
{
protected:
    // Runs the line of cmd (or of the launcher in mode 1) with "wait" on and the value, as the one
    // command of an action; its result. A cmd still running after the line's time is ended.
    bool Execute(const std::wstring &program, const std::wstring &line, int mode, const std::wstring &value,
                 bool &expired, DWORD endedWith = 1, DWORD milliseconds = 60000)
    {
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        while (!f.mAction.mCommands.IsEmpty())
            delete f.mAction.mCommands.RemoveHead();
        f.mvAdd(ShellRec(L"open", program, Filled(line), true, mode));
        DeleteFileW(mArgs.c_str());
        Deadline deadline(milliseconds, endedWith);
        bool result = f.mAction.mCommands.GetHead()->mbExecute(f.mRun);
        expired = deadline.Expired();
        return result;
    }

    // Runs the line with the value and expects it refused with the box given: cmd runs nothing, no
    // file anywhere changes, and nothing waits.
    void ExpectRefused(const std::wstring &program, const std::wstring &line, int mode, const std::wstring &value,
                       const std::wstring &box)
    {
        const std::string shown = narrow(program + L" " + line + L" with '" + value + L"'");
        const std::map<std::wstring, std::string> before = Area();
        UiDriver ui;
        ui.OnAnyMessageBoxes(IDOK);
        bool expired = false;
        EXPECT_FALSE(Execute(program, line, mode, value, expired)) << shown;
        EXPECT_FALSE(expired) << shown;
        EXPECT_TRUE(before == Area()) << shown;
        EXPECT_EQ("<missing>", ReadLocal(mArgs)) << shown;
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << shown;
        EXPECT_EQ(box, ui.MessageBoxes()[0].text) << shown;
    }

};
} // namespace

// A value that steps up, names every file with a wildcard, is a switch where it stands alone, or a
// device, in a path of del, rmdir /s, copy (also after its +), type, move or pushd (inside the
// administrator's quotes, after his backslash, or alone as the command's argument), or in a path a
// program gets through cmd or run directly, is refused with the box of the file commands naming it
// and the path; so is one of separators or quotes alone, which names nothing, and one whose
// characters a program's code page turns into such signs. cmd runs nothing, no file anywhere
// changes, and nothing waits.
TEST_F(ShellPathValuesTest, AValueInAPathOfTheLineIsOneStepOfIt)
{
    const struct
    {
        const wchar_t *program, *line;
        const wchar_t *before; // the path's text before the value, as cmd gets it
        bool reread = false;   // after &&, where cmd's signs in a value are refused first
    } lines[] = {
        {L"cmd.exe", L"/c del /q \"{W}\\%V%\"", L"{W}\\"},
        {L"cmd.exe", L"/c cd /d \"{W}\" && del /q .\\%V%", L".\\", true},
        {L"cmd.exe", L"/c cd /d \"{W}\" && del /q %V%", L"", true},
        {L"cmd.exe", L"/c rmdir /s /q \"{W}\\%V%\"", L"{W}\\"},
        {L"cmd.exe", L"/c copy /y \"{W}\\a.txt\" \"{W}\\%V%\"", L"{W}\\"},
        {L"cmd.exe", L"/c cd /d \"{W}\" && copy /y a.txt %V%", L"", true},
        {L"cmd.exe", L"/c copy /y /b \"{W}\\a.txt\"+\"%V%\" \"{W}\\joined.txt\"", L""},
        {L"cmd.exe", L"/c cd /d \"{W}\" && copy /y /b a.txt+%V% joined.txt", L"", true},
        {L"cmd.exe", L"/c type \"{W}\\%V%\"", L"{W}\\"},
        {L"cmd.exe", L"/c move /y \"{W}\\%V%\" \"{W}\\s\"", L"{W}\\"},
        {L"cmd.exe", L"/c cd /d \"{W}\" && move /y a.txt %V%", L"", true},
        {L"cmd.exe", L"/c pushd \"{W}\\%V%\" && del /q *.txt", L"{W}\\"},
        {L"cmd.exe", L"/c {E} \"{W}\\%V%\"", L"{W}\\"},
        {L"{E}", L"\"{W}\\%V%\"", L"{W}\\"},
    };
    for (const auto &l : lines)
        for (const auto &v : gStrayValues) {
            const std::wstring value = v.value;
            // After a separator a slash starts no switch: "r\/s" is the step s of the folder written.
            if (*l.before && value == L"/s")
                continue;
            const std::wstring sign = value.find_first_of(L"<>\"") != std::wstring::npos
                                          ? L"'" + value.substr(value.find_first_of(L"<>\""), 1) + L"'"
                                      : value.back() == L'\\' ? L"a backslash at its end"
                                                               : L"";
            ExpectRefused(Filled(l.program), l.line, 0, value,
                          l.reread && !sign.empty() ? rereadRefusalOf(value, sign)
                                                    : pathRefusalOf(value, Filled(l.before) + value, v.missing));
        }
    // Through a launcher that hands its line to cmd.
    ExpectRefused(cmdLauncherExe(), L"{E} \"{W}\\%V%\"", 1, L"..\\..\\x",
                  pathRefusalOf(L"..\\..\\x", mWritten + L"\\..\\..\\x", false));
}

// A program of the system's older text interface gets its arguments in this machine's code page,
// where a character the page lacks is "?", a wildcard: such a value in a path a program gets, through
// cmd or run directly, is refused. cmd's own commands read it as it is.
TEST_F(ShellPathValuesTest, AValueThatAProgramsCodePageMakesAWildcardIsRefusedToPrograms)
{
    std::wstring value;
    for (const wchar_t *candidate : {L"\u0416", L"\u56fe", L"\u0627"}) {
        BOOL unfit = FALSE;
        char bytes[8];
        WideCharToMultiByte(CP_ACP, 0, candidate, 1, bytes, sizeof bytes, nullptr, &unfit);
        if (unfit && value.empty())
            value = std::wstring(candidate) + L".txt";
    }
    ASSERT_FALSE(value.empty()) << "this machine's code page has every candidate";
    for (const auto &form : {std::make_pair(L"cmd.exe", L"/c {E} \"{W}\\%V%\""), std::make_pair(L"{E}", L"\"{W}\\%V%\"")})
        ExpectRefused(Filled(form.first), form.second, 0, value, pathRefusalOf(value, mWritten + L"\\" + value, false));
    const std::wstring file = mWritten + L"\\" + value;
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, made);
    CloseHandle(made);
    UiDriver ui;
    bool expired = false;
    EXPECT_TRUE(Execute(L"cmd.exe", L"/c del /q \"{W}\\%V%\"", 0, value, expired));
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Exists(mWritten + L"\\a.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// The file of a redirection is a path whatever it holds: a value that makes it a device, the folder
// around it or its parent is refused, and cmd runs nothing.
TEST_F(ShellPathValuesTest, AValueThatIsARedirectionsWholeFileIsAPath)
{
    const wchar_t *lines[] = {L"/c echo x> \"%V%\"", L"/c echo x>> \"%V%\"", L"/c {E} x < \"%V%\"",
                              L"/c {E} x 2> \"%V%\""};
    for (const wchar_t *line : lines)
        for (const wchar_t *value : {L"con", L"prn", L"nul", L"..", L".", L"CONIN$", L"lpt\u00b2.log"})
            ExpectRefused(L"cmd.exe", line, 0, value, pathRefusalOf(value, value, false));
}

// del and erase delete every file of a folder their path names: a value that makes the path a
// folder, in any folder the line takes cmd to, is refused, and every file stays; a value that names
// a file deletes that file.
TEST_F(ShellPathValuesTest, AValueThatMakesDelsPathAFolderIsRefused)
{
    for (const wchar_t *line : {L"/c del /q \"{W}\\%V%\"", L"/c erase /q \"{W}\\%V%\"", L"/c del /q /s \"%Where%\\%V%\""})
        for (const std::wstring value : {L"s", L"sub dir", L"s\\..\\s"}) {
            const std::wstring path = mWritten + L"\\" + value;
            ExpectRefused(L"cmd.exe", line, 0, value,
                          value == L"s\\..\\s"
                              ? pathRefusalOf(value, path, false)
                              : L"Error, the value '" + value + L"' makes the path '" + path +
                                    L"' a folder, where del deletes every file in it: nothing was run. A value names "
                                    L"a file there; to delete a folder's files, write the folder in the line.");
        }
    // A relative path in every folder the line's cd, chdir or pushd takes cmd to, in any order.
    for (const wchar_t *line : {L"/c cd /d \"{W}\" && del /q %V%", L"/c pushd \"{W}\" && erase /q \"%V%\"",
                                L"/c cd /d \"{W}\\..\" && chdir r && del /q %V%",
                                L"/c for %%i in (\"{W}\") do @cd /d %%i && del /q \"%V%\""})
        ExpectRefused(L"cmd.exe", line, 0, L"s",
                      L"Error, the value 's' makes the path 's' a folder, where del deletes every file in it: nothing "
                      L"was run. A value names a file there; to delete a folder's files, write the folder in the "
                      L"line.");
    // One it cannot follow: a wildcard, a name cmd expands itself.
    ExpectRefused(L"cmd.exe", L"/c cd /d \"%NotTheAddIns%\" && del /q \"%V%\"", 0, L"deep.txt",
                  L"Error, the value 'deep.txt' stands in the path 'deep.txt' of del, which cmd reads in a folder the "
                  L"line takes it to where the add-in cannot follow: nothing was run. Write del's folder in its path.");
    ExpectRefused(L"cmd.exe", L"/c for /d %%i in (\"{W}\\*\") do @cd /d %%i && del /q \"%V%\"", 0, L"deep.txt",
                  L"Error, the value 'deep.txt' stands in the path 'deep.txt' of del, which cmd reads in a folder the "
                  L"line takes it to where the add-in cannot follow: nothing was run. Write del's folder in its path.");
    UiDriver ui;
    bool expired = false;
    EXPECT_TRUE(Execute(L"cmd.exe", L"/c del /q \"{W}\\%V%\"", 0, L"s\\deep.txt", expired));
    EXPECT_FALSE(Exists(mWritten + L"\\s\\deep.txt"));
    EXPECT_TRUE(Exists(mWritten + L"\\a.txt"));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A path a cmd inside cmd gets is judged as one the line's own cmd gets: a value may not lead it
// elsewhere, and an empty value that would leave the administrator's folder as the path is missing.
TEST_F(ShellPathValuesTest, AValueInAPathOfACmdInsideCmdIsOneStepOfIt)
{
    const wchar_t *lines[] = {
        L"/c rmdir /s /q \"{W}\\s\\%V%\"",
        L"/c cmd /c rmdir /s /q \"{W}\\s\\%V%\"",
        L"/c cmd /q /c del /q \"{W}\\s\\%V%\"",
    };
    for (const wchar_t *line : lines)
        for (const std::wstring value : {L"", L"..\\..\\..\\x"}) {
            const std::wstring path = mWritten + L"\\s\\" + value;
            ExpectRefused(L"cmd.exe", line, 0, value, pathRefusalOf(value, path, value.empty()));
        }
}

// Plain values, names with blanks and the whole paths of the machine keep working in those paths,
// and a value that is no path reaches its program as it is, whatever it holds.
TEST_F(ShellPathValuesTest, PlainValuesNamesWithBlanksAndWholePathsPass)
{
    const struct
    {
        const wchar_t *line, *value;
        const wchar_t *gone, *made; // below the folder written
    } lines[] = {
        {L"/c del /q \"%Where%\\%V%\"", L"b.txt", L"b.txt", nullptr},
        {L"/c cd /d \"%Where%\" && del /q %V%", L"name with blanks.txt", L"name with blanks.txt", nullptr},
        {L"/c copy /y \"%Where%\\a.txt\" \"%Where%\\%V%\"", L"copy of a.txt", nullptr, L"copy of a.txt"},
        {L"/c type \"%Where%\\%V%\" > \"%Where%\\typed.txt\"", L"a.txt", nullptr, L"typed.txt"},
        {L"/c move /y \"%Where%\\%V%\" \"%Where%\\s\"", L"a.txt", L"a.txt", L"s\\a.txt"},
        {L"/c rmdir /s /q \"%Where%\\%V%\"", L"sub dir", L"sub dir\\in.txt", nullptr},
        {L"/c del /q \"%File%\"", L"", L"c.txt", nullptr},
        {L"/c md \"%Where%\\%V%\"", L"new 1", nullptr, L"new 1"},
        {L"/c cd /d \"%Where%\" && copy /y /b typed.txt+%V% joined.txt", L"copy of a.txt", nullptr, L"joined.txt"},
    };
    UiDriver ui;
    for (const auto &l : lines) {
        bool expired = false;
        EXPECT_TRUE(Execute(L"cmd.exe", l.line, 0, l.value, expired)) << narrow(l.line);
        EXPECT_FALSE(expired) << narrow(l.line);
        if (l.gone) {
            EXPECT_FALSE(Exists(mWritten + L"\\" + l.gone)) << narrow(l.line);
        }
        if (l.made) {
            EXPECT_TRUE(Exists(mWritten + L"\\" + l.made)) << narrow(l.line);
        }
    }
    for (const wchar_t *value : {L"..\\..\\x", L"*", L"con", L"/s"}) {
        bool expired = false;
        EXPECT_TRUE(Execute(L"cmd.exe", L"/c {E} \"%V%\"", 0, value, expired)) << narrow(value);
        EXPECT_EQ("[" + narrow(value) + "]\n", ReadLocal(mArgs)) << narrow(value);
    }
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_TRUE(Exists(mArea + L"\\w\\victim.txt"));
    EXPECT_TRUE(Exists(mArea + L"\\x\\x.txt"));
}

// With "wait" on, the command waits until cmd ends, however it ends: by itself, with whatever code
// its last command gave, or ended from outside, which is a failure told in a box rather than a
// success.
TEST_F(ShellPathValuesTest, AWaitEndsWithCmdAndAnEndFromOutsideIsNoSuccess)
{
    UiDriver ui;
    bool expired = false;
    EXPECT_TRUE(Execute(L"cmd.exe", L"/c exit 0", 0, L"", expired));
    EXPECT_TRUE(Execute(L"cmd.exe", L"/c exit 1", 0, L"", expired));
    EXPECT_FALSE(expired);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    // cmd looping for ever until it is ended as Ctrl+C or a closed console end it.
    const std::wstring loop = L"/c for /l %%i in (1,0,2) do rem";
    ui.OnMessageBox(IDOK);
    EXPECT_FALSE(Execute(L"cmd.exe", loop, 0, L"", expired, STATUS_CONTROL_C_EXIT, 2000));
    EXPECT_TRUE(expired);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error, 'cmd.exe' with the parameters '" + loop +
                  L"' ended with the exit code 0xC000013A, which Windows gives a program that did not end by itself (a "
                  L"crash, Ctrl+C, its console closed, or ended from outside).",
              ui.MessageBoxes()[0].text);
}

// A waited program that ends with a code whose high bit is set did not end by itself (0x80000003: a
// breakpoint no debugger took), run directly or through cmd: a failure told in a box. Any other code
// is the program's own.
TEST_F(ShellPathValuesTest, AWaitedProgramEndedOnABreakpointIsNoSuccess)
{
    const struct
    {
        const wchar_t *program, *line;
    } forms[] = {
        {L"{X}", L"{C}"},
        {L"cmd.exe", L"/c \"{X}\" {C}"},
        {L"cmd.exe", L"/c {X} {C}"},
    };
    for (const auto &form : forms)
        for (DWORD code : {0x80000003u, 0x80000000u, 0xC0000005u, 0x7FFFFFFFu, 1u}) {
            wchar_t hex[16];
            swprintf(hex, 16, L"%08lX", code);
            const std::wstring program = replaced(form.program, L"{X}", endsWithExe());
            const std::wstring line = replaced(replaced(form.line, L"{X}", endsWithExe()), L"{C}", hex);
            const std::string shown = narrow(program + L" " + line);
            UiDriver ui;
            ui.OnAnyMessageBoxes(IDOK);
            bool expired = false;
            const bool own = code < 0x80000000u;
            EXPECT_EQ(own, Execute(program, line, 0, L"", expired)) << shown;
            EXPECT_FALSE(expired) << shown;
            if (own) {
                EXPECT_TRUE(ui.MessageBoxes().empty()) << shown;
                continue;
            }
            ASSERT_EQ(1u, ui.MessageBoxes().size()) << shown;
            EXPECT_EQ(L"Error, '" + program + L"' with the parameters '" + line + L"' ended with the exit code 0x" + hex +
                          L", which Windows gives a program that did not end by itself (a crash, Ctrl+C, its "
                          L"console closed, or ended from outside).",
                      ui.MessageBoxes()[0].text)
                << shown;
        }
}
