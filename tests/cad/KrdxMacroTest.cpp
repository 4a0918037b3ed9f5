// Macro runs of the stand-in application through its VBScript engine, as the driver asks for them,
// and the faults a test can ask for.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <thread>

#include "KrdxProcess.h"

namespace {

// Starts the application as a separate process, writes macro texts to a temporary folder and runs
// them over COM, checking three things apart: the HRESULT of the call, the run's error code and
// its success flag. Faults arrive by two routes. Registry values under a key named after this test
// process are written before the application starts, while the IKrdxTesting interface changes
// behaviour in a running one. Where the application blocks or hangs, a second thread answers the
// dialog or makes the call, and is joined before the test ends.
const char kPart[] = "KRDX document 1\r\ntype part\r\nconfiguration \"Default\"\r\n";

// Keeps the low byte of each UTF-16 unit, so only characters up to U+00FF survive unchanged;
// U+00E9 becomes the byte E9.
std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

// The process id gives test processes running side by side separate fault keys. kFaultKey is built
// from this at static initialisation, so it must stay below it.
const std::wstring kProfile = L"cad_tests_" + std::to_wstring(GetCurrentProcessId());
const std::wstring kFaultKey = L"Software\\Kadrix\\Krdx Faults\\" + kProfile;

class KrdxMacroTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableW(L"KRDX_FAULT_PROFILE", kProfile.c_str());
        // Process ids are reused, so a key left by a run that crashed could otherwise supply
        // faults to this one.
        RegDeleteTreeW(HKEY_CURRENT_USER, kFaultKey.c_str());
    }
    void TearDown() override
    {
        Stop();
        RegDeleteTreeW(HKEY_CURRENT_USER, kFaultKey.c_str());
        SetEnvironmentVariableW(L"KRDX_FAULT_PROFILE", nullptr);
    }
    void Start()
    {
        // The child is started after SetUp has set the fault profile. A failed assertion leaves
        // only this method, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        process.reset(new KrdxProcess(L"/B"));
        ASSERT_EQ(S_OK, process->Attach(&app));
    }
    void Stop()
    {
        EndApplication(app, process);
    }
    void SetFault(const wchar_t *name, DWORD value, const wchar_t *subkey = nullptr)
    {
        std::wstring key = kFaultKey + (subkey != nullptr ? std::wstring(L"\\") + subkey : std::wstring());
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &value, sizeof(value)));
    }
    void SetFault(const wchar_t *name, const wchar_t *text)
    {
        // The size is in bytes and includes the terminator: "32.2.0" takes (6 + 1) * 2 = 14.
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kFaultKey.c_str(), name, REG_SZ, text,
                                                 DWORD((wcslen(text) + 1) * sizeof(wchar_t))));
    }
    // Runs a macro text (written ANSI) as the driver does; the error code and success flag.
    HRESULT Run(const std::string &text, long *error, bool *success, const wchar_t *procedure = L"main")
    {
        const std::wstring path = folder.Write(L"TFR1.kxb", text);
        VARIANT_BOOL ok = VARIANT_FALSE;
        // A macro that fails still gives S_OK here; its failure shows in the error code and flag.
        // A failing HRESULT means the call itself broke down, for instance when the process died.
        HRESULT hr = app->AppRunMacroEx(_bstr_t(path.c_str()), _bstr_t(L"KXMacro1"), _bstr_t(procedure), 0, error, &ok);
        *success = ok == VARIANT_TRUE;
        return hr;
    }
    std::wstring LastMessage()
    {
        _variant_t messages;
        app->get_ErrorMessages(&messages);
        if (V_VT(&messages) != (VT_ARRAY | VT_VARIANT) || V_ARRAY(&messages)->rgsabound[0].cElements == 0)
            return {};
        // The bound gives a count, so three messages put the last at index 2. No list or an empty
        // one has already returned an empty text.
        long last = static_cast<long>(V_ARRAY(&messages)->rgsabound[0].cElements) - 1;
        _variant_t message;
        SafeArrayGetElement(V_ARRAY(&messages), &last, &message);
        return static_cast<const wchar_t *>(_bstr_t(message));
    }

    TempFolder folder;
    std::unique_ptr<KrdxProcess> process;
    IKrdx *app = nullptr;
};

TEST_F(KrdxMacroTest, AMacroOpensSavesAndLogs)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    RecordingSink events;
    ASSERT_EQ(S_OK, events.Advise(app, DIID_DKrdxEvents));
    const std::string part = Narrow(folder.Write(L"bracket.kdxprt", kPart));
    const std::string pdf = Narrow(folder.File(L"out\\bracket.pdf"));
    const std::string log = Narrow(folder.File(L"out\\task.log"));
    // Paths go in unescaped, since a backslash has no special meaning in a VBA string. The text
    // also covers conditional compilation, continued lines, a DLL call that creates the out
    // folder, Like, a For loop and file output.
    const std::string macro =
        "Attribute VB_Name = \"KXMacro1\"\r\n"
        "Option Explicit\r\n"
        "#If VBA7 Then\r\n"
        "Private Declare PtrSafe Function SHCreateDirectoryExW Lib \"shell32\" (ByVal hwnd As LongPtr, _\r\n"
        "    ByVal pszPath As LongPtr, ByVal psa As LongPtr) As Long\r\n"
        "#Else\r\n"
        "Private Declare Function SHCreateDirectoryExW Lib \"shell32\" (ByVal hwnd As Long, _\r\n"
        "    ByVal pszPath As Long, ByVal psa As Long) As Long\r\n"
        "#End If\r\n"
        "Dim kxApp As Object\r\n"
        "Sub Log(message As String)\r\n"
        "    Dim n As Integer\r\n"
        "    n = FreeFile\r\n"
        "    Open \"" + log + "\" For Append As #n\r\n"
        "    Print #n, message\r\n"
        "    Close #n\r\n"
        "End Sub\r\n"
        "Sub main()\r\n"
        "    Dim request As Object, doc As Object, errors As Long, warnings As Long, i As Long\r\n"
        "    Set kxApp = Application.Krdx\r\n"
        "    SHCreateDirectoryExW 0, StrPtr(\"" + Narrow(folder.File(L"out")) + "\"), 0\r\n"
        "    Set request = kxApp.GetOpenDocRequest(\"" + part + "\")\r\n"
        "    Set doc = kxApp.OpenDoc7(request)\r\n"
        "    If doc.GetTitle() Like \"*.kdxprt\" Then Log \"opened \" & doc.GetTitle() & ChrW(233)\r\n"
        "    For i = 1 To 2\r\n"
        "    Next i\r\n"
        "    If doc.SaveAs(\"" + pdf + "\", 0, errors, warnings) Then Log \"saved \" & errors\r\n"
        "    kxApp.QuitDoc doc.GetTitle()\r\n"
        "End Sub\r\n";
    long error = -1;
    bool success = false;
    ASSERT_EQ(S_OK, Run(macro, &error, &success));
    EXPECT_EQ(0, error);
    EXPECT_TRUE(success) << Narrow(LastMessage());
    // ChrW(233) must arrive as the single ANSI byte E9. The second line exists only if SaveAs
    // returned true, and its 0 is the errors argument.
    EXPECT_EQ("opened bracket.kdxprt\xE9\r\nsaved 0\r\n", ReadFileBytes(folder.File(L"out\\task.log")));
    EXPECT_EQ("%PDF", ReadFileBytes(folder.File(L"out\\bracket.pdf")).substr(0, 4));
    EXPECT_EQ(3u, events.events.size());
    events.Unadvise();
}

TEST_F(KrdxMacroTest, FailuresReportTheirCodeLineAndColumn)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Column 12 in the second case counts from 1: two spaces, then "On Error " in columns 3 to 11,
    // then GoTo. The two rejected statements give 1, a missing procedure 6, a type mismatch 14 and
    // a failed open 28.
    const struct {
        const char *text;
        const wchar_t *procedure;
        long error;
        const wchar_t *message;  // the start of the last error message
    } cases[] = {
        {"Sub main()\r\n  x = = 1\r\nEnd Sub\r\n", L"main", 1, L"Line 2, column"},
        {"Sub main()\r\n  On Error GoTo Failed\r\nEnd Sub\r\n", L"main", 1, L"Line 2, column 12: On Error GoTo"},
        {"Sub other()\r\nEnd Sub\r\n", L"main", 6, L"The macro has no procedure 'main'."},
        {"Sub main()\r\n  Dim x\r\n  x = \"a\" * 2\r\nEnd Sub\r\n", L"main", 14, L"Line 3, column"},
        {"Sub main()\r\n  Dim d\r\n  Set d = Application.Krdx.OpenDoc7(Nothing)\r\nEnd Sub\r\n", L"main", 28,
         L"Line 3, column"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        long error = -1;
        bool success = true;
        ASSERT_EQ(S_OK, Run(c.text, &error, &success, c.procedure));
        EXPECT_FALSE(success);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(0u, LastMessage().find(c.message)) << Narrow(LastMessage());
    }
    long error = -1;
    VARIANT_BOOL ok = VARIANT_TRUE;
    ASSERT_EQ(S_OK, app->AppRunMacroEx(_bstr_t(folder.File(L"missing.kxb").c_str()), _bstr_t(L"KXMacro1"),
                                       _bstr_t(L"main"), 0, &error, &ok));
    EXPECT_EQ(28, error);
    EXPECT_EQ(VARIANT_FALSE, ok);
    // The older run operation reports the flag alone.
    const std::wstring path = folder.Write(L"ok.kxb", "Sub main()\r\nEnd Sub\r\n");
    ASSERT_EQ(S_OK, app->AppRunMacro(_bstr_t(path.c_str()), _bstr_t(L"KXMacro1"), _bstr_t(L"main"), &ok));
    EXPECT_EQ(VARIANT_TRUE, ok);
}

TEST_F(KrdxMacroTest, AFailingSaveOrOpenInsideTheMacroIsReportedAsSuch)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string part = Narrow(folder.Write(L"bracket.kdxprt", kPart));
    // No On Error statement stands in the macro, so the first failing call ends the run and
    // decides its code.
    const std::string macro = "Sub main()\r\n"
                              "  Dim kx, doc, e, w\r\n"
                              "  Set kx = Application.Krdx\r\n"
                              "  Set doc = kx.OpenDoc7(kx.GetOpenDocRequest(\"" + part + "\"))\r\n"
                              "  doc.SaveAs \"" + Narrow(folder.File(L"out.pdf")) + "\", 0, e, w\r\n"
                              "End Sub\r\n";
    IKrdxTestingPtr testing(app);
    const struct {
        const wchar_t *operation;
        long error;
    } cases[] = {{L"SaveAs", 27}, {L"OpenDoc7", 28}};
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.operation));
        ASSERT_EQ(S_OK, testing->FailCall(_bstr_t(c.operation), E_ACCESSDENIED));
        long error = 0;
        bool success = true;
        ASSERT_EQ(S_OK, Run(macro, &error, &success));
        EXPECT_FALSE(success);
        EXPECT_EQ(c.error, error) << Narrow(LastMessage());
        ASSERT_EQ(S_OK, testing->FailCall(_bstr_t(c.operation), S_OK));
    }
}

TEST_F(KrdxMacroTest, FaultsFromTheRegistry)
{
    // 0x80004005 is E_FAIL, the result expected from AppSwitchB below; AppSwitchA has no entry and
    // must still succeed.
    SetFault(L"AppSwitchB", 0x80004005, L"Calls");
    SetFault(L"Revision", L"32.2.0");
    SetFault(L"RunErrorCode", DWORD(2));
    // The cast picks the DWORD overload; a bare 0 would also convert to a null text pointer and
    // make the call ambiguous.
    SetFault(L"RunSuccess", DWORD(0));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(E_FAIL, app->AppSwitchB(VARIANT_TRUE));
    EXPECT_EQ(S_OK, app->AppSwitchA(VARIANT_TRUE));
    BSTR revision = nullptr;
    ASSERT_EQ(S_OK, app->AppRevisionNumber(&revision));
    EXPECT_STREQ(L"32.2.0", revision);
    SysFreeString(revision);
    long error = 0;
    bool success = true;
    ASSERT_EQ(S_OK, Run("Sub main()\r\nEnd Sub\r\n", &error, &success));
    EXPECT_EQ(2, error);
    EXPECT_FALSE(success);

    // The test interface changes them while the application runs.
    IKrdxTestingPtr testing(app);
    ASSERT_EQ(S_OK, testing->SetRunResult(0, VARIANT_TRUE));
    ASSERT_EQ(S_OK, testing->FailCall(_bstr_t(L"AppSwitchB"), S_OK));
    EXPECT_EQ(S_OK, app->AppSwitchB(VARIANT_TRUE));
    ASSERT_EQ(S_OK, Run("Sub main()\r\nEnd Sub\r\n", &error, &success));
    EXPECT_EQ(0, error);
    EXPECT_TRUE(success);
}

TEST_F(KrdxMacroTest, AMonikerThatIsNeverRegistered)
{
    SetFault(L"MonikerDelay", 0xFFFFFFFF);
    // Start is not used because it asserts that attaching works, which this fault prevents.
    KrdxProcess never(L"/B");
    IKrdx *none = nullptr;
    EXPECT_EQ(S_FALSE, never.Attach(&none, L"Kadrix_PID_%lu", 1500));
    // A live process shows that attaching failed for want of the moniker and not because the
    // application had ended.
    EXPECT_EQ(STILL_ACTIVE, never.WaitForExit(0));
}

// Answers the window with the title in the application's process by posting Enter to it, from a
// thread of its own while the test waits in its call to the application; true when it was found.
bool AnswerWithEnter(DWORD applicationId, const wchar_t *title)
{
    for (int i = 0; i < 200; ++i) {
        HWND window = FindWindowW(nullptr, title);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // Titles are searched across the whole desktop, so the process id rules out another
        // program's window with the same title.
        if (window != nullptr && owner == applicationId) {
            PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageW(window, WM_KEYUP, VK_RETURN, 0);
            return true;
        }
        Sleep(50);
    }
    return false;
}

TEST_F(KrdxMacroTest, ADialogBlocksTheRunUntilItIsAnswered)
{
    SetFault(L"RunDialog", L"Kadrix Error");
    ASSERT_NO_FATAL_FAILURE(Start());
    bool answered = false;
    // Run does not return while the dialog is open, so the answer has to come from another thread.
    // The join comes before answered is read.
    std::thread answerer([&] { answered = AnswerWithEnter(process->Id(), L"Kadrix Error"); });
    long error = -1;
    bool success = false;
    EXPECT_EQ(S_OK, Run("Sub main()\r\nEnd Sub\r\n", &error, &success));
    answerer.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(success);
    EXPECT_EQ(nullptr, FindWindowW(nullptr, L"Kadrix Error"));
}

// Posts an answer to the titled window of the application once it shows; its owner's title.
std::wstring AnswerWindow(DWORD applicationId, const wchar_t *title, UINT message, WPARAM key)
{
    for (int i = 0; i < 200; ++i) {
        HWND window = FindWindowW(nullptr, title);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (window != nullptr && owner == applicationId) {
            wchar_t ownerTitle[64] = L"";
            // A window without an owner leaves the text empty, which matches the cases with an
            // empty parent; the text returned after the last try matches none.
            GetWindowTextW(GetWindow(window, GW_OWNER), ownerTitle, 64);
            PostMessageW(window, message, key, 0);
            return ownerTitle;
        }
        Sleep(50);
    }
    return L"<not shown>";
}

TEST_F(KrdxMacroTest, BlockingDialogsAreAnsweredByEnterEscapeOrClose)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    IKrdxTestingPtr testing(app);
    const struct {
        const wchar_t *title, *parent;
        UINT message;
        WPARAM key;
        long answer;
    } cases[] = {
        {L"Kadrix", L"", WM_KEYDOWN, VK_RETURN, 1},
        {L"Formwick", L"Kadrix 2025", WM_KEYDOWN, VK_ESCAPE, 2},
        {L"Microsoft Visual Basic [break] - KXMacro1", L"", WM_CLOSE, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.title));
        std::wstring owner;
        // The lambda refers to locals of this iteration, so the thread must be joined before the
        // iteration ends.
        std::thread answerer([&] { owner = AnswerWindow(process->Id(), c.title, c.message, c.key); });
        long answer = 0;
        EXPECT_EQ(S_OK, testing->ShowBlockingDialog(_bstr_t(c.title), _bstr_t(c.parent), &answer));
        answerer.join();
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.parent, owner);
    }
}

TEST_F(KrdxMacroTest, AProcessThatHangsMidRunAnswersNothingUntilItIsEnded)
{
    SetFault(L"RunHangs", DWORD(1));
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::wstring path = folder.Write(L"hang.kxb", "Sub main()\r\nEnd Sub\r\n");
    // Stays S_OK if the thread cannot attach, so the final check fails then too.
    HRESULT hr = S_OK;
    bool returned = false;
    std::thread caller([&] {
        // An interface pointer belongs to the apartment that obtained it, so this thread enters
        // its own and attaches again instead of using app.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IKrdx *own = nullptr;
        if (process->Attach(&own) == S_OK) {
            long error = 0;
            VARIANT_BOOL ok = VARIANT_FALSE;
            hr = own->AppRunMacroEx(_bstr_t(path.c_str()), _bstr_t(L"KXMacro1"), _bstr_t(L"main"), 0, &error, &ok);
            own->Release();
        }
        returned = true;
        CoUninitialize();
    });
    PumpFor(1500);
    EXPECT_FALSE(returned);
    // Ending the process breaks the pending call, which lets the caller thread finish and be
    // joined.
    TerminateProcess(process->Handle(), 255);
    caller.join();
    EXPECT_TRUE(FAILED(hr));
    // Clearing the pointer keeps TearDown from passing on one that has already been released.
    app->Release();
    app = nullptr;
}

TEST_F(KrdxMacroTest, AProcessThatDiesMidRun)
{
    SetFault(L"RunDies", DWORD(1));
    ASSERT_NO_FATAL_FAILURE(Start());
    long error = 0;
    bool success = true;
    // The call breaks off with a failing HRESULT, so neither the error code nor the flag is
    // checked.
    EXPECT_TRUE(FAILED(Run("Sub main()\r\nEnd Sub\r\n", &error, &success)));
    EXPECT_EQ(3u, process->WaitForExit(10000));
    app->Release();
    app = nullptr;
}

TEST_F(KrdxMacroTest, TheWorkingSetGrowsOnRequest)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process->Id());
    ASSERT_NE(nullptr, handle);
    PROCESS_MEMORY_COUNTERS before = {sizeof(before)}, after = {sizeof(after)};
    ASSERT_TRUE(GetProcessMemoryInfo(handle, &before, sizeof(before)));
    IKrdxTestingPtr testing(app);
    ASSERT_EQ(S_OK, testing->GrowWorkingSet(64));
    ASSERT_TRUE(GetProcessMemoryInfo(handle, &after, sizeof(after)));
    // 64 is requested and 60 << 20 = 62,914,560 bytes are demanded; the margin allows for pages
    // Windows trims from the working set meanwhile.
    EXPECT_GE(after.WorkingSetSize, before.WorkingSetSize + (60u << 20));
    CloseHandle(handle);
}

} // namespace
