// for's variable stands for each item of its set: where it names what runs, and where it stands in a
// path, every value of the set is judged as if it stood there. Run through Wine's real cmd against a
// folder written and the folders around it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <vector>

#include "Cmd.h"
#include "ShellArea.h"
#include "ui_driver.h"

namespace
{
std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

class ShellForVariableTest : public ShellAreaTest
{
protected:
    void SetUp() override
    {
        ShellAreaTest::SetUp();
        mInjected = mRoot + L"\\injected.txt";
        SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", mInjected.c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VUSK_INJECTED_OUT", nullptr);
        ShellAreaTest::TearDown();
    }
    // Runs cmd's line with "wait" on and the value, as the one command of an action; its result, the
    // boxes it showed (each answered with OK) and whether a program the value named ran.
    bool Execute(const std::wstring &line, const std::wstring &value, std::vector<std::wstring> &boxes, bool &ran)
    {
        f.mAction.mVariables.GetHead()->mvSetValue(value.c_str());
        while (!f.mAction.mCommands.IsEmpty())
            delete f.mAction.mCommands.RemoveHead();
        f.mvAdd(ShellRec(L"open", L"cmd.exe", Filled(line), true, 0));
        DeleteFileW(mInjected.c_str());
        UiDriver ui;
        ui.OnAnyMessageBoxes(IDOK);
        bool result = f.mAction.mCommands.GetHead()->mbExecute(f.mRun);
        ran = Exists(mInjected);
        for (const auto &box : ui.MessageBoxes())
            boxes.push_back(box.text);
        return result;
    }

    std::wstring mInjected;
};
} // namespace

// for's variable where cmd takes what to run, in every spelling (quoted, with ~ and its modifiers,
// after a caret, in parentheses, after start's title and switches in either order, call, cmd /c, if,
// for /f's token variables), and for /f's command after the commas, semicolons or equal signs cmd
// skips: a set's value that names a program or a batch file never runs, and the box names it.
TEST_F(ShellForVariableTest, ForsVariableAsTheProgramRunsNoValueOfItsSet)
{
    const std::wstring batch = WriteLocal(L"Pwn.bat", "@\"" + narrow(injectedExe()) + "\"\r\n");
    enum Box
    {
        program,
        unread
    };
    const struct
    {
        const wchar_t *line;
        Box box;
    } lines[] = {
        {L"/c for %%i in (\"%V%\") do \"%%~i\" L", program},
        {L"/c for %%i in (\"%V%\") do %%~i L", program},
        {L"/c for %%i in (\"%V%\") do %%~dpnxi L", program},
        {L"/c for %%i in (\"%V%\") do ^%%~i L", program},
        {L"/c for %%i in (\"%V%\") do (\"%%~i\" L)", program},
        {L"/c for %%i in (\"%V%\") do call \"%%~i\"", program},
        {L"/c for %%i in (\"%V%\") do start \"\" /wait %%i", program},
        {L"/c for %%i in (\"%V%\") do start \"\" /wait \"%%~i\"", program},
        {L"/c for %%i in (\"%V%\") do start /wait \"\" \"%%~i\"", program},
        {L"/c for %%i in (\"%V%\") do cmd /c \"%%~i\"", program},
        {L"/c for %%i in (\"%V%\") do cmd /c %%~i L", program},
        {L"/c for %%i in (\"%V%\") do if exist \"%%~i\" \"%%~i\" L", program},
        {L"/c for %%i in (\"%V%\") do for %%j in (1) do \"%%~i\" L", program},
        {L"/c for /f \"tokens=*\" %%i in (\"%V%\") do \"%%i\"", program},
        {L"/c for /f \"tokens=1*\" %%i in (\"x %V%\") do \"%%j\"", program},
        {L"/c for /f \"delims=\" %%a in (,'\"%V%\" L') do echo %%a", program},
        {L"/c for /f \"delims=\" %%a in (;'\"%V%\" L') do echo %%a", program},
        {L"/c for /f \"delims=\" %%a in (='\"%V%\" L') do echo %%a", program},
        {L"/c for %%i in (\"%V%\") do >nul %%~i", unread},
        {L"/c for %%i in (\"%V%\") do start/wait %%~i", unread},
    };
    std::vector<std::string> ran;
    for (const auto &l : lines)
        for (const std::wstring &value : {injectedExe(), batch}) {
            const std::string shown = narrow(l.line) + " with " + narrow(value);
            std::vector<std::wstring> boxes;
            bool wasRun = false;
            EXPECT_FALSE(Execute(l.line, value, boxes, wasRun)) << shown;
            if (wasRun)
                ran.push_back(shown);
            EXPECT_EQ(std::vector<std::wstring>{l.box == program ? programText(value) : unreadPlainText(value)}, boxes)
                << shown;
        }
    EXPECT_EQ(std::vector<std::string>(), ran);
}

// for's variable in a path of del, copy, rmdir, a redirection's target or a program's path argument,
// quoted or bare, for /f's tokens, /r's folder, the file for /f reads, and the set itself where it is
// a path: each item of the set is judged as it stands there, and one that leads the path elsewhere
// is refused with the box of the file commands naming the path as cmd would get it; no file
// anywhere changes.
TEST_F(ShellForVariableTest, ForsVariableInAPathIsEachItemOfItsSet)
{
    const struct
    {
        const wchar_t *line;
        const wchar_t *before; // the path's text before the value, as cmd gets it
    } lines[] = {
        {L"/c for %%i in (\"%V%\") do del /q \"{W}\\%%~i\"", L"{W}\\"},
        {L"/c for %%i in (\"%V%\") do rmdir /s /q \"{W}\\%%~i\"", L"{W}\\"},
        {L"/c for %%i in (\"%V%\") do copy /y \"{W}\\a.txt\" \"{W}\\%%~i\"", L"{W}\\"},
        {L"/c for %%i in (\"%V%\") do {E} x > \"{W}\\%%~i\"", L"{W}\\"},
        {L"/c for %%i in (\"%V%\") do {E} \"{W}\\%%~i\"", L"{W}\\"},
        {L"/c cd /d \"{W}\" && for %%i in (\"%V%\") do del /q %%~i", L""},
        {L"/c for /f \"tokens=*\" %%i in (\"%V%\") do del /q \"{W}\\%%i\"", L"{W}\\"},
        {L"/c for /f \"tokens=1\" %%i in (\"%V% x\") do del /q \"{W}\\%%i\"", L"{W}\\"},
        {L"/c for %%f in (\"{W}\\%V%\") do del /q \"%%f\"", L"{W}\\"},
        {L"/c for %%f in (\"{W}\\%V%\") do echo \"%%~f\"", L"{W}\\"},
        {L"/c for /f \"usebackq\" %%l in (\"{W}\\%V%\") do echo %%l", L"{W}\\"},
        {L"/c for /r \"%V%\" %%f in (*.txt) do del /q \"%%f\"", L""},
    };
    const wchar_t *values[] = {L"..", L"..\\..\\x", L".", L"con"};
    const std::map<std::wstring, std::string> before = Area();
    for (const auto &l : lines)
        for (const wchar_t *value : values) {
            const std::string shown = narrow(l.line) + " with " + narrow(value);
            std::vector<std::wstring> boxes;
            bool ran = false;
            EXPECT_FALSE(Execute(l.line, value, boxes, ran)) << shown;
            EXPECT_TRUE(before == Area()) << shown;
            EXPECT_EQ(std::vector<std::wstring>{pathRefusalOf(value, Filled(l.before) + value)}, boxes) << shown;
        }
    // Bare, cmd splits the item at the administrator's blank: its part after the blank is a path of
    // its own; a value's blank there is refused as one that splits what for runs.
    std::vector<std::wstring> boxes;
    bool ran = false;
    EXPECT_FALSE(Execute(L"/c cd /d \"{W}\" && for %%i in (\"x %V%\") do del /q %%~i", L"..", boxes, ran));
    EXPECT_TRUE(before == Area());
    EXPECT_EQ(std::vector<std::wstring>{pathRefusalOf(L"..", L"..")}, boxes);
    boxes.clear();
    EXPECT_FALSE(Execute(L"/c cd /d \"{W}\" && for %%i in (\"%V%\") do del /q %%~i", L"x ..", boxes, ran));
    EXPECT_TRUE(before == Area());
    EXPECT_EQ(std::vector<std::wstring>{L"Error, the value 'x ..' holds a blank and stands in a command that for runs, "
                                        L"where the add-in cannot tell how cmd takes it: nothing was run. Run the "
                                        L"program directly (mode 0, the program in the program field), or keep such "
                                        L"signs out of the value."},
              boxes);
}

// The everyday lines pass: a quoted whole path as /r's folder, an item of the set that holds a blank
// (one item to cmd), and echo with a value glued to it, which is echo's text and not a program.
TEST_F(ShellForVariableTest, EverydayLinesWithForsVariablePass)
{
    WriteLocal(L"Area\\w\\r\\old.bak", "old");
    WriteLocal(L"Area\\w\\r\\s\\deep.bak", "deep");
    WriteLocal(L"Area\\w\\r\\name with blanks.bak", "named");
    const struct
    {
        const wchar_t *line, *value;
        const wchar_t *gone, *made; // below the folder written
    } lines[] = {
        {L"/c for %%f in (\"%Where%\\%V%.bak\") do del /q \"%%~f\"", L"name with blanks", L"name with blanks.bak",
         nullptr},
        {L"/c echo.%V%> \"%Where%\\echo.txt\"", L"hello", nullptr, L"echo.txt"},
        {L"/c for /r \"%Where%\" %%f in (*.bak) do del /q \"%%f\"", L"", L"s\\deep.bak", nullptr},
    };
    for (const auto &l : lines) {
        std::vector<std::wstring> boxes;
        bool ran = false;
        EXPECT_TRUE(Execute(l.line, l.value, boxes, ran)) << narrow(l.line);
        EXPECT_EQ(std::vector<std::wstring>(), boxes) << narrow(l.line);
        if (l.gone) {
            EXPECT_FALSE(Exists(mWritten + L"\\" + l.gone)) << narrow(l.line);
        }
        if (l.made) {
            EXPECT_TRUE(Exists(mWritten + L"\\" + l.made)) << narrow(l.line);
        }
    }
    EXPECT_FALSE(Exists(mWritten + L"\\old.bak"));
    EXPECT_EQ("hello\r\n", ReadLocal(mWritten + L"\\echo.txt"));
    EXPECT_TRUE(Exists(mArea + L"\\w\\victim.txt"));
    EXPECT_TRUE(Exists(mArea + L"\\x\\x.txt"));
}

// Digits right before a redirection's sign are a handle's number to cmd where they begin a word:
// the box gives the forms that write them, which work.
TEST_F(ShellForVariableTest, DigitsBeforeARedirectionAreToldTheFormsThatWriteThem)
{
    std::vector<std::wstring> boxes;
    bool ran = false;
    EXPECT_FALSE(Execute(L"/c echo %V%>\"{W}\\note.txt\"", L"2", boxes, ran));
    EXPECT_EQ(std::vector<std::wstring>{L"Error, the value '2' stands in the handle number before a redirection, where "
                                        L"cmd takes digits for the number of a handle (2> is the error output) "
                                        L"whatever they are: nothing was run. Put a blank between the value and the "
                                        L"sign (tool.exe %V% >file), or, for echo, which would write that blank, glue "
                                        L"the value to it: echo.%V%>file."},
              boxes);
    boxes.clear();
    EXPECT_TRUE(Execute(L"/c echo.%V%>\"{W}\\note.txt\"", L"2", boxes, ran));
    EXPECT_TRUE(Execute(L"/c {E} %V% >\"{W}\\echo.txt\"", L"2", boxes, ran));
    EXPECT_EQ(std::vector<std::wstring>(), boxes);
    EXPECT_EQ("2\r\n", ReadLocal(mWritten + L"\\note.txt"));
    EXPECT_EQ("[2]\n", ReadLocal(mArgs));
}

