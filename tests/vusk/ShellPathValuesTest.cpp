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

const wchar_t gRefusalTail[] = L"' elsewhere: a value may not hold a '..' step, a ':', a root, a wildcard ('*' or "
                               L"'?') or a device name (con, aux, prn, nul, com1 to com9, lpt1 to lpt9).";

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
};
} // namespace

// A value that steps up, names every file with a wildcard, is a switch where it stands alone, or a
// device, in a path of del, rmdir /s, copy, type or move (inside the administrator's quotes, after
// his backslash, or alone as the command's argument), or in a path a program gets, is refused with
// the box of the file commands naming it and the path; cmd runs nothing, no file anywhere changes,
// and nothing waits.
TEST_F(ShellPathValuesTest, AValueInAPathOfTheLineIsOneStepOfIt)
{
    const struct
    {
        const wchar_t *line;
        const wchar_t *before; // the path's text before the value, as cmd gets it
    } lines[] = {
        {L"/c del /q \"{W}\\%V%\"", L"{W}\\"},
        {L"/c cd /d \"{W}\" && del /q .\\%V%", L".\\"},
        {L"/c cd /d \"{W}\" && del /q %V%", L""},
        {L"/c rmdir /s /q \"{W}\\%V%\"", L"{W}\\"},
        {L"/c copy /y \"{W}\\a.txt\" \"{W}\\%V%\"", L"{W}\\"},
        {L"/c cd /d \"{W}\" && copy /y a.txt %V%", L""},
        {L"/c type \"{W}\\%V%\"", L"{W}\\"},
        {L"/c move /y \"{W}\\%V%\" \"{W}\\s\"", L"{W}\\"},
        {L"/c cd /d \"{W}\" && move /y a.txt %V%", L""},
        {L"/c {E} \"{W}\\%V%\"", L"{W}\\"},
    };
    const wchar_t *values[] = {L"..", L"..\\..\\x", L"*", L"?.txt", L"/s", L"/?", L"con", L"nul.txt"};
    const std::map<std::wstring, std::string> before = Area();
    for (const auto &l : lines)
        for (const wchar_t *value : values) {
            // After a separator a slash starts no switch: "r\/s" is the step s of the folder written.
            if (*l.before && value == std::wstring(L"/s"))
                continue;
            const std::string shown = narrow(l.line) + " with " + narrow(value);
            UiDriver ui;
            ui.OnAnyMessageBoxes(IDOK);
            bool expired = false;
            EXPECT_FALSE(Execute(L"cmd.exe", l.line, 0, value, expired)) << shown;
            EXPECT_FALSE(expired) << shown;
            EXPECT_TRUE(before == Area()) << shown;
            EXPECT_EQ("<missing>", ReadLocal(mArgs)) << shown;
            ASSERT_EQ(1u, ui.MessageBoxes().size()) << shown;
            EXPECT_EQ(L"Error, the value '" + std::wstring(value) + L"' leads the path '" + Filled(l.before) + value +
                          gRefusalTail,
                      ui.MessageBoxes()[0].text)
                << shown;
        }
    // Through a launcher that hands its line to cmd.
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    bool expired = false;
    EXPECT_FALSE(Execute(cmdLauncherExe(), L"{E} \"{W}\\%V%\"", 1, L"..\\..\\x", expired));
    EXPECT_TRUE(before == Area());
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error, the value '..\\..\\x' leads the path '" + mWritten + L"\\..\\..\\x" + gRefusalTail,
              ui.MessageBoxes()[0].text);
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
    const std::map<std::wstring, std::string> before = Area();
    for (const wchar_t *line : lines)
        for (const wchar_t *value : {L"", L"..\\..\\..\\x"}) {
            const std::string shown = narrow(line) + " with '" + narrow(value) + "'";
            UiDriver ui;
            ui.OnAnyMessageBoxes(IDOK);
            bool expired = false;
            EXPECT_FALSE(Execute(L"cmd.exe", line, 0, value, expired)) << shown;
            EXPECT_FALSE(expired) << shown;
            EXPECT_TRUE(before == Area()) << shown;
            ASSERT_EQ(1u, ui.MessageBoxes().size()) << shown;
            const std::wstring path = mWritten + L"\\s\\" + value;
            EXPECT_EQ(*value ? L"Error, the value '" + std::wstring(value) + L"' leads the path '" + path + gRefusalTail
                             : L"Error, a variable in the path '" + path + L"' has no value.",
                      ui.MessageBoxes()[0].text)
                << shown;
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
