// Hook 43 end to end: the task add-in runs convert, print and custom macro tasks against the
// stand-in vault and the stand-in CAD application, as the task host runs them.
#include "TaskRunFixture.h"
#include "RunJournalTesting.h"
#include <KeptCopy.h>
#include <RunJournal.h>
#include <RunJournalTasks.h>
#include <TaskStatus.h>
#include <VaultErrorTexts.h>
#include <ZemErrorCodes.h>
#include <algorithm>
#include <atomic>
#include <comdef.h>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <thread>
#include <tlhelp32.h>
#include <winspool.h>

namespace
{
std::wstring firstPrinter()
{
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count) || !count)
        return std::wstring();
    return reinterpret_cast<PRINTER_INFO_4W *>(buffer.data())->pPrinterName;
}

// KRDX.EXE processes that this test process started and that still run, read from the prefix's
// process list, not from the driver.
std::set<DWORD> runningApplications()
{
    std::set<DWORD> running;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"KRDX.EXE") == 0 && entry.th32ParentProcessID == GetCurrentProcessId())
            running.insert(entry.th32ProcessID);
    CloseHandle(snapshot);
    return running;
}

// A custom macro task that saves each file as STEP beside it, again and again: every save counts
// towards the application's age, the vault gets the file once.
std::vector<std::pair<const wchar_t *, _variant_t>> stepMacroValues(int saves)
{
    std::wstring macro = scriptTemplate(211);
    macro.insert(macro.find(L"End Sub"),
                 L"Dim request\r\nDim doc\r\nDim errors\r\nDim warnings\r\nDim i\r\n"
                 L"Set request = kxApp.GetOpenDocRequest(\"<Filepath>\")\r\n"
                 L"Set doc = kxApp.OpenDoc7(request)\r\n"
                 L"For i = 1 To " + std::to_wstring(saves) + L"\r\n"
                 L"doc.SaveAs \"<Path>\\\" & Replace(doc.GetTitle(), \".kdxprt\", \"\") & \".step\", 0, errors, warnings\r\n"
                 L"Next\r\n"
                 L"kxApp.QuitDoc doc.GetPathName\r\n");
    return {{L"__type", 3L}, {L"__script", macro.c_str()}, {L"__kx_version", 0L}, {L"ReplaceOutput", _variant_t(false)}};
}

// A PDF convert into the task's own folder Out\<task>, that replaces the outputs there or not.
std::vector<std::pair<const wchar_t *, _variant_t>> folderConvertValues(const wchar_t *task, bool replaceOutput)
{
    auto values = convertValues(5, (std::wstring(L"<VaultPath>\\Out\\") + task + L"\\<Filename>").c_str());
    for (auto &value : values)
        if (wcscmp(value.first, L"ReplaceOutput") == 0)
            value.second = _variant_t(replaceOutput);
    return values;
}
} // namespace

TEST_F(TaskRunTest, AConvertTaskAddsEveryOutputWithItsNameAndReportsSuccess)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(instance, allFiles()));
    // One file per configuration, all sheets in one file named "All"; the card value's colon
    // is dropped.
    for (const wchar_t *output : {L"Out\\a-Default-A1.pdf", L"Out\\a-Light-A1.pdf", L"Out\\b-Default-B2.pdf",
                                  L"Out\\c-All-C3.pdf"})
        expectInVaultAndCheckedIn(output);
    // The drawing's "All" file holds both its sheets.
    EXPECT_NE(std::string::npos, ReadLocal(mRoot + L"\\Out\\c-All-C3.pdf").find("/Count 2"));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectProgress(instance, 4, 4);
    expectNoCadProcessLeft();
    CComVariant outputs;
    EXPECT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__output_list"), &outputs));
    EXPECT_NE(nullptr, wcsstr(outputs.bstrVal, L"c-All-C3.pdf"));
}

TEST_F(TaskRunTest, OutputsOfOnePatternAreNumberedWhenItNamesNoConfiguration)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"DXF", convertValues(8, L"<VaultPath>\\Out\\<Filename>"));
    EXPECT_EQ(S_OK, run(instance, allFiles()));
    for (const wchar_t *output : {L"Out\\a_0.dxf", L"Out\\a_1.dxf", L"Out\\b_0.dxf", L"Out\\c.dxf"})
        expectInVaultAndCheckedIn(output);
    expectStatus(instance, e_statusFinished, S_OK, L"");
}

TEST_F(TaskRunTest, APrintTaskPrintsEveryFileWithoutAnAddingStep)
{
    std::wstring printer = firstPrinter();
    ASSERT_FALSE(printer.empty()) << "the prefix has no printer";
    CComPtr<IZemTaskInstance> instance = prepare(L"Print", {{L"__type", 2L},
                                                            {L"__script", scriptTemplate(210).c_str()},
                                                            {L"__kx_version", 0L},
                                                            {L"ErrorLogPath", L"Logs"},
                                                            {L"__printer_prname", printer.c_str()},
                                                            {L"__printer_copycount", L"1"},
                                                            {L"__printer_defpapsize", 10L},
                                                            {L"ReplaceOutput", _variant_t(false)}});
    EXPECT_EQ(S_OK, run(instance, allFiles()));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectProgress(instance, 3, 3);
    expectNoCadProcessLeft();
    CComVariant selection;
    EXPECT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &selection));
    EXPECT_NE(nullptr, wcsstr(selection.bstrVal, (L"<extra>" + printer + L"</extra>").c_str()));
}

TEST_F(TaskRunTest, ACustomMacroTaskAddsWhatItsMacroSaves)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"Macro", stepMacroValues(1));
    EXPECT_EQ(S_OK, run(instance, {mFiles[0], mFiles[1]}));
    expectInVaultAndCheckedIn(L"Parts\\a.step");
    expectInVaultAndCheckedIn(L"Parts\\b.step");
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectProgress(instance, 3, 3);
    expectNoCadProcessLeft();
}

TEST_F(TaskRunTest, AnOldApplicationIsRestartedBetweenFilesButNotAfterTheLast)
{
    // 100 saves of one file make the application 100 old: due for a restart after either file.
    CComPtr<IZemTaskInstance> instance = prepare(L"Macro", stepMacroValues(KXManager::kMaxInstanceAge));
    EXPECT_EQ(S_OK, run(instance, {mFiles[0], mFiles[1]}));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectInVaultAndCheckedIn(L"Parts\\a.step");
    expectInVaultAndCheckedIn(L"Parts\\b.step");
    // The second application ran the second file and was stopped with no check after it.
    EXPECT_EQ(2u, mProcesses.size());
    EXPECT_EQ(1 + KXManager::kMaxInstanceAge, mAddIn->moKXManager().mlInstanceAge());
    expectNoCadProcessLeft();
}

TEST_F(TaskRunTest, ACancelSeenBeforeAFileStopsTheRunAndReportsNothing)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    CComBSTR id;
    instance->ReadInstanceId(&id);
    // The first macro run fails, so the application is restarted within the first file; the
    // cancel arrives while the restart waits for the old application's end (the only wait with
    // an application attached), and the new application has no fault.
    mFaults.mvFailCall(L"AppRunMacroEx", E_ACCESSDENIED);
    bool cancelled = false;
    mSleeper.onWait = [&] {
        mvNoteProcess();
        if (cancelled || !mAddIn->moKXManager().mpGetApp())
            return;
        cancelled = true;
        mFaults.mvClear();
        mTesting->SetInstanceStatus(id, e_statusCancelRequested);
    };
    EXPECT_EQ(1, run(instance, allFiles()));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(-1, mCommand.mhCancel);
    long status = 0;
    instance->ReadInstanceStatus(&status);
    EXPECT_EQ(e_statusCancelRequested, status);
    EXPECT_EQ(2u, mProcesses.size());
    expectNoCadProcessLeft();
    // The first file's outputs are still added; the second file was never run.
    expectInVaultAndCheckedIn(L"Out\\a-Default-A1.pdf");
    expectInVaultAndCheckedIn(L"Out\\a-Light-A1.pdf");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((mRoot + L"\\Out\\b-Default-B2.pdf").c_str()));
}

TEST_F(TaskRunTest, ARunWithoutFilesReportsNoFileSelectedAndStartsNothing)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(1, run(instance, {}));
    EXPECT_EQ(-1, mCommand.mhCancel);
    expectStatus(instance, e_statusFailed, 1, L"No file selected.");
    EXPECT_TRUE(mProcesses.empty());
}

// Each hostile value stands once, where it would run code if it were inserted as it stands, in a
// macro of its own: a regression runs that code, and the failure names the value.
TEST_F(TaskRunTest, TaskInstanceVariablesReachACustomMacroAsDataNeverAsCode)
{
    const std::wstring pwned = mRoot + L"\\pwned.txt";
    const std::wstring create = L"CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + pwned + L"\")";
    struct Case
    {
        std::wstring value;
        bool insideLiteral;
        bool byNumber;
    } cases[] = {
        {L"ok\" : " + create + L" : note = \"", true, false},
        {L"1 : " + create, false, true},
        {L"x\"\n" + create + L"\n'", true, true},
        {L"\" & " + create + L" & \"", true, false},
        {L"<Filepath> [ErrorLogPath] {Note0} \u00e9\u20ac", true, true},
        {L"", false, false},
    };
    CComPtr<IZemTaskInstance> instance = prepare(L"Macro", stepMacroValues(0));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case &c = cases[i];
        std::wstring name = L"Note" + std::to_wstring(i);
        long id = 0;
        ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(name.c_str()), 1, 0, &id));
        ASSERT_EQ(S_OK, instance->WriteInstanceVariable(_variant_t(name.c_str()), _variant_t(c.value.c_str())));
        std::wstring token = c.byNumber ? L"{#" + std::to_wstring(id) + L"}" : L"{" + name + L"}";
        std::wstring text = writingMacro(c.insideLiteral ? L"\"" + token + L"\"" : token);
        ASSERT_EQ(S_OK, instance->WriteInstanceValue(CComBSTR(L"__script"), _variant_t(text.c_str())));

        EXPECT_EQ(S_OK, run(instance, {mFiles[1]})) << c.value;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(pwned.c_str())) << c.value;
        EXPECT_EQ(c.value, written());
        DeleteFileW(pwned.c_str());
    }
}

// A task value holding an opening bracket, twice in a custom macro: neither copy is read as a
// token that would cut the macro up to the next closing bracket.
TEST_F(TaskRunTest, TaskValuesWithAnOpeningBracketReachACustomMacroWhole)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"Macro", stepMacroValues(0));
    ASSERT_EQ(S_OK, instance->WriteInstanceValue(CComBSTR(L"T1"), _variant_t(L"a[b")));
    std::wstring text = writingMacro(L"\"[T1]\"\r\nf.Write [T1]\r\nf.Write \"|kept\" : f.Write \"]\"");
    ASSERT_EQ(S_OK, instance->WriteInstanceValue(CComBSTR(L"__script"), _variant_t(text.c_str())));
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    EXPECT_EQ(L"a[ba[b|kept]", written());
}

TEST_F(TaskRunTest, ACardValueCannotMoveAnOutputOutOfItsFolder)
{
    CComPtr<IZemFile> file = addCadFile(L"Parts\\d.kdxprt", kPartB, {L"Default"}, L"..\\..\\..\\Evil");
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5, L"<VaultPath>\\Out\\%Number%\\<Filename>"));
    EXPECT_EQ(S_OK, run(instance, {file}));
    expectInVaultAndCheckedIn(L"Out\\Evil\\d_0.pdf");
    // Where the value's own separators would have led: two folders above the vault root.
    std::wstring above = mRoot.substr(0, mRoot.rfind(L'\\'));
    above = above.substr(0, above.rfind(L'\\'));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((above + L"\\Evil").c_str()));
    expectStatus(instance, e_statusFinished, S_OK, L"");
}

TEST_F(TaskRunTest, APrintTaskWithoutALogFolderStillChecksInWhatItsMacroLoggedAndFails)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"Print", {{L"__type", 2L},
                                                            {L"__script", scriptTemplate(210).c_str()},
                                                            {L"__kx_version", 0L},
                                                            {L"__printer_prname", L"No such printer"},
                                                            {L"__printer_copycount", L"1"},
                                                            {L"__printer_defpapsize", 10L},
                                                            {L"ReplaceOutput", _variant_t(false)}});
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    expectStatus(instance, e_statusFailed, S_OK,
                 L"Task finished with errors. Please see the log-file for more details.");
    CComBSTR id;
    instance->ReadInstanceId(&id);
    std::wstring log = std::wstring(id.m_str) + L".log";
    expectInVaultAndCheckedIn(log);
    EXPECT_NE(std::string::npos, ReadLocal(mRoot + L"\\" + log).find("No such printer"));
}

// The vault's path calls take paths of fewer than 260 characters: an output with a longer one is
// written by the application but cannot be added, and the run says so in its log and status.
TEST_F(TaskRunTest, AnOutputPathTooLongForTheVaultIsLoggedAndFailsTheRun)
{
    // The output "<folder>\b_0.dxf" below the root, 265 characters in all.
    std::wstring folder(265 - mRoot.size() - 9, L'x');
    CComPtr<IZemTaskInstance> instance =
        prepare(L"Long", convertValues(8, (L"<VaultPath>\\" + folder + L"\\<Filename>").c_str()));
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    expectStatus(instance, e_statusFailed, S_OK,
                 L"Task finished with errors. Please see the log-file for more details.");
    CComBSTR id;
    instance->ReadInstanceId(&id);
    std::ifstream log(std::wstring(mRoot + L"\\Logs\\" + id.m_str + L".log").c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    std::string path(folder.begin(), folder.end());
    EXPECT_NE(std::string::npos, bytes.find("too long")) << bytes;
    // The copy the application wrote goes, as other outputs the vault did not take.
    std::string output = std::string(mRoot.begin(), mRoot.end()) + "\\" + path + "\\b_0.dxf";
    EXPECT_NE(std::string::npos, bytes.find("Removed '" + output + "': it could not be added to the vault.")) << bytes;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((L"\\\\?\\" + mRoot + L"\\" + folder + L"\\b_0.dxf").c_str()));
}

// Without an output path pattern the outputs would go to the host's working folder.
TEST_F(TaskRunTest, AConvertTaskWithoutAnOutputPathIsRefusedWithAStatusText)
{
    for (const wchar_t *pattern : {L"", L"  "}) {
        CComPtr<IZemTaskInstance> instance = prepare(L"NoPath", convertValues(5, pattern));
        EXPECT_EQ(E_INVALIDARG, run(instance, {mFiles[1]}));
        expectStatus(instance, e_statusFailed, E_INVALIDARG, L"The task has no output path.");
    }
    EXPECT_TRUE(mProcesses.empty());
}

// A second run of an instance while the first one runs is refused before it touches anything;
// the first run adds and checks in all its outputs.
TEST_F(TaskRunTest, ASecondRunOfARunningInstanceIsRefused)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    CComObject<CHarnock> *second = nullptr;
    ASSERT_EQ(S_OK, CComObject<CHarnock>::CreateInstance(&second));
    CComPtr<IUnknown> secondHolder = second->GetUnknown();
    HRESULT secondResult = S_OK;
    bool tried = false;
    mSleeper.onWait = [&] {
        mvNoteProcess();
        if (tried)
            return;
        tried = true;
        secondResult = run(instance, {mFiles[0]}, second);
    };
    EXPECT_EQ(S_OK, run(instance, allFiles()));
    EXPECT_TRUE(tried);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BUSY), secondResult);
    for (const wchar_t *output : {L"Out\\a-Default-A1.pdf", L"Out\\a-Light-A1.pdf", L"Out\\b-Default-B2.pdf",
                                  L"Out\\c-All-C3.pdf"})
        expectInVaultAndCheckedIn(output);
    expectStatus(instance, e_statusFinished, S_OK, L"");
    // Once the first run is over, the instance may run again.
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}, second));
}

// A full disk: the vault can take no new file. The run ends with a failure status, and no output
// it could not add stays behind.
TEST_F(TaskRunTest, AFullDiskFailsTheRunAndLeavesNoOrphanOutputs)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_DISK_FULL, 100));
    EXPECT_TRUE(FAILED(run(instance, allFiles())));
    long status = 0;
    instance->ReadInstanceStatus(&status);
    EXPECT_EQ(e_statusFailed, status);
    for (const wchar_t *output : {L"Out\\a-Default-A1.pdf", L"Out\\a-Light-A1.pdf", L"Out\\b-Default-B2.pdf",
                                  L"Out\\c-All-C3.pdf"})
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((mRoot + L"\\" + output).c_str())) << output;
    SAFEARRAY *checkedOut = nullptr;
    ASSERT_EQ(S_OK, mVault->QueryCheckedOutFiles(&checkedOut));
    LONG upper = -1;
    if (checkedOut)
        SafeArrayGetUBound(checkedOut, 1, &upper);
    EXPECT_EQ(-1, upper);
    SafeArrayDestroy(checkedOut);
    expectNoCadProcessLeft();
    mTesting->FailOperation(CComBSTR(L"CommitAdd"), S_OK, 0);
}

TEST_F(TaskRunTest, EveryEarlyEndLeavesNoApplicationRunning)
{
    struct Case
    {
        const wchar_t *task;
        long format;
        const wchar_t *leftOut;
        const wchar_t *mapFile;
        const wchar_t *failingCall;
        HRESULT result;
    } cases[] = {
        // The map file is no vault file.
        {L"Map", 8, nullptr, L"<VaultPath>\\Maps\\missing.ini", nullptr, 0},
        // No 3D PDF theme is stored for parts.
        {L"Theme", 1, nullptr, nullptr, nullptr, E_UNEXPECTED},
        {L"Format", 5, L"FileFormat", nullptr, nullptr, E_UNEXPECTED},
        // The start fails after the attach, and so does the restart's.
        {L"LateStart", 5, nullptr, nullptr, L"AppSetToggle", E_ACCESSDENIED},
        {L"Exception", 5, nullptr, nullptr, L"AppVersionTexts", E_ACCESSDENIED},
    };
    for (const Case &c : cases)
    {
        mFaults.mvClear();
        if (c.failingCall)
            mFaults.mvFailCall(c.failingCall, E_ACCESSDENIED);
        auto values = convertValues(c.format);
        if (c.leftOut)
            values.erase(std::remove_if(values.begin(), values.end(),
                                        [&](const auto &value) { return wcscmp(value.first, c.leftOut) == 0; }),
                         values.end());
        if (c.mapFile)
            values.push_back({L"MapFilePath", c.mapFile});
        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        HRESULT hr = run(instance, {mFiles[0]});
        EXPECT_TRUE(FAILED(hr)) << c.task;
        if (c.result) {
            EXPECT_EQ(c.result, hr) << c.task;
        }
        EXPECT_TRUE(runningApplications().empty()) << c.task;
        EXPECT_EQ(0u, mAddIn->moKXManager().mlProcessId()) << c.task;
    }
}

// A failed macro keeps its own text when the output pass fails too, with no log folder.
TEST_F(TaskRunTest, TheStatusTextBelongsToTheReportedFailure)
{
    // A macro task stores no log folder.
    CComPtr<IZemTaskInstance> instance = prepare(L"Macro", stepMacroValues(1));
    mFaults.mvSetValue(L"RunSuccess", 0);
    mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_PERMISSION_DENIED, 1);
    EXPECT_EQ(E_FAIL, run(instance, {mFiles[0]}));
    expectStatus(instance, e_statusFailed, E_FAIL, L"Failed to run KADRIX macro.");
}

// A failing output pass with no log folder fails the run with its own code and text, also when
// the vault cannot describe the code.
TEST_F(TaskRunTest, AFailedOutputPassWithoutALogFolderFailsTheRun)
{
    for (bool described : {true, false})
    {
        CComPtr<IZemTaskInstance> instance = prepare(described ? L"Described" : L"Undescribed", stepMacroValues(1));
        mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_PERMISSION_DENIED, 1);
        if (!described)
            mTesting->FailOperation(CComBSTR(L"DescribeErrorCode"), E_FAIL, 1000);
        EXPECT_EQ(E_ZEM_PERMISSION_DENIED, run(instance, {mFiles[0]}));
        mTesting->FailOperation(CComBSTR(L"DescribeErrorCode"), S_OK, 0);
        // The vault's description, else the add-in's own text of the code.
        CComBSTR name, description;
        ASSERT_EQ(S_OK, mVault->DescribeErrorCode(E_ZEM_PERMISSION_DENIED, &name, &description));
        _bstr_t own = goGetErrorMessage(E_ZEM_PERMISSION_DENIED);
        ASSERT_TRUE(own.length());
        expectStatus(instance, e_statusFailed, E_ZEM_PERMISSION_DENIED,
                     described ? static_cast<const wchar_t *>(description) : static_cast<const wchar_t *>(own));
    }
}

// The application dies in the middle of the first file's macro; the run restarts it (the new one
// has no fault) and ends well. Run in a process of its own by the test below, whose end is the
// host's COM shutdown.
TEST_F(TaskRunTest, DISABLED_AnApplicationKilledMidRun)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    mFaults.mvSetValue(L"RunDies", 1);
    // The only waits with an application attached are those for its end.
    mSleeper.onWait = [this] {
        mvNoteProcess();
        if (mAddIn->moKXManager().mpGetApp())
            mFaults.mvClear();
    };
    EXPECT_EQ(S_OK, run(instance, allFiles()));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    EXPECT_EQ(2u, mProcesses.size());
    expectNoCadProcessLeft();
}

TEST(TaskRunHostTest, TheHostShutsDownCleanlyAfterItsApplicationWasKilledMidRun)
{
    // Freed memory is overwritten in the host, so that a call into a freed sink cannot go unseen.
    EXPECT_EQ(0u, glRunTestInOwnProcess(L"TaskRunTest.DISABLED_AnApplicationKilledMidRun", L"warn+heap"))
        << "the host's run and its COM shutdown";
}

// The host is killed while its application starts. Run in a process of its own by the test below;
// the process's exit code is the application's process id.
TEST_F(TaskRunTest, DISABLED_AHostKilledWhileItsApplicationStarts)
{
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    mSleeper.onWait = [this] {
        if (DWORD application = mAddIn->moKXManager().mlProcessId())
            TerminateProcess(GetCurrentProcess(), application);
    };
    run(instance, allFiles());
    ADD_FAILURE() << "the host was not killed";
}

namespace
{
// Keys of the run journal that runs which ended left: this process's runs and ended hosts' runs.
std::vector<std::wstring> endedRunKeys()
{
    std::vector<std::wstring> left;
    for (const std::wstring &name : subkeysOf(RunJournal::kRoot))
    {
        DWORD id = wcstoul(name.c_str(), nullptr, 16);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        bool alive = process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (process)
            CloseHandle(process);
        // A name longer than a process's own is a run's within its process.
        if (!alive || (id == GetCurrentProcessId() && name.size() > 25))
            left.push_back(name);
    }
    return left;
}
} // namespace

// The application of a killed host ends with it. The next run, in another host, finds nothing of
// it left to end; neither run leaves anything in the journal but the killed run's task, which
// waits for a run on its own vault.
TEST_F(TaskRunTest, TheApplicationOfAKilledHostEndsWithIt)
{
    DWORD left = glRunTestInOwnProcess(L"TaskRunTest.DISABLED_AHostKilledWhileItsApplicationStarts");
    ASSERT_NE(0u, left) << "the killed host's application";
    if (HANDLE application = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, left)) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(application, 5000)) << "the killed host's application";
        TerminateProcess(application, 0);
        CloseHandle(application);
    }
    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    // The killed run's task and its outputs (its log so far) stay noted for a run on its own vault
    // (the killed test's), and nothing else of it.
    for (const std::wstring &run : endedRunKeys()) {
        std::wstring key = std::wstring(RunJournal::kRoot) + L"\\" + run;
        EXPECT_NE(GetCurrentProcessId(), wcstoul(run.c_str(), nullptr, 16)) << "a run of this host";
        std::vector<std::wstring> notes = subkeysOf(key);
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ((std::vector<std::wstring>{L"Outputs", L"Task"}), notes);
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    }
}

// A host killed mid-run left an output it added still checked out, one the vault never took on
// disk and its instance running. The next run, of another instance, puts that right before it
// writes anything, tells each step in its own log, and still ends well.
TEST_F(TaskRunTest, TheNextRunPutsRightWhatAKilledHostLeft)
{
    CComPtr<IZemTaskInstance> killed = prepare(L"Killed", convertValues(5));
    CComBSTR killedId, root;
    ASSERT_EQ(S_OK, killed->ReadInstanceId(&killedId));
    ASSERT_EQ(S_OK, killed->ReportInstanceStatus(e_statusRunning, S_OK, nullptr, CComVariant(), 0));
    ASSERT_EQ(S_OK, mVault->QueryRootPath(&root));
    CComPtr<IZemFile> added = AddFile(L"Out\\killed-added.pdf", "added", false);
    long addedId = 0;
    added->FileId(&addedId);
    std::wstring stray = WriteLocal(L"Out\\killed-stray.pdf", "stray"), addedPath = mRoot + L"\\Out\\killed-added.pdf";
    RunJournal::gvNoteTask(root, killedId);
    RunJournal::gvNoteLocalCopy(addedPath.c_str(), true);
    RunJournal::gvNoteOutput(addedPath.c_str(), RunJournal::kOutputAdding | RunJournal::kOutputAdded, addedId);
    RunJournal::gvNoteOutput(stray.c_str(), 0);
    RunJournal::gvNoteLocalCopy(stray.c_str(), true);
    abandonCurrentRun();

    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectStatus(killed, e_statusFailed, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED), L"The task host ended during the run.");
    expectInVaultAndCheckedIn(L"Out\\killed-added.pdf");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(stray.c_str()));
    expectInVaultAndCheckedIn(L"Out\\b-Default-B2.pdf");
    CComBSTR id;
    instance->ReadInstanceId(&id);
    std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
    auto narrow = [](const std::wstring &text) { return std::string(text.begin(), text.end()); };
    std::string killedName = narrow(killedId.m_str);
    EXPECT_EQ("A task host ended during the run of task instance " + killedName + ": what the run left is put right.\r\n"
              "Removed '" + narrow(stray) + "': the ended run wrote it and the vault does not know it.\r\n"
              "Checked in '" + narrow(addedPath) + "', which the ended run had left checked out.\r\n"
              "Task instance " + killedName + " was ended as failed: its task host ended during the run.\r\n",
              log);
    EXPECT_FALSE(runNoted(deadRun()));
}

// Deleting a file the vault does not know at a new output's path is the task's own work: a run
// whose log holds only that line finishes, and its log, which names the file, is in the vault.
TEST_F(TaskRunTest, ARunThatOnlyDeletedAnUnknownFileAtItsOutputFinishes)
{
    std::wstring stale = WriteLocal(L"Out\\Stale\\b_0.pdf", "a file the vault does not know");
    CComPtr<IZemTaskInstance> instance = prepare(L"Stale", folderConvertValues(L"Stale", false));
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectInVaultAndCheckedIn(L"Out\\Stale\\b_0.pdf");
    CComBSTR id;
    instance->ReadInstanceId(&id);
    std::wstring log = L"Logs\\" + std::wstring(id.m_str) + L".log";
    expectInVaultAndCheckedIn(log);
    EXPECT_EQ("Deleted '" + std::string(stale.begin(), stale.end())
                  + "', which the vault does not know, before the output was written there.\r\n",
              ReadLocal(mRoot + L"\\" + log));
}

// Lines of its log the run did not write (a macro's, whose failures reach the run only there) fail
// it, however they came: added after its own, or written over them by a macro that opened the log
// anew, to the very size of the run's own lines.
TEST_F(TaskRunTest, ALogLineTheRunDidNotWriteFailsItWhateverTheLogsSize)
{
    const struct
    {
        const char *name;
        std::function<std::string(const std::string &own)> macroLeaves; // from the run's own lines
    } cases[] = {
        {"a line after the run's", [](const std::string &own) { return own + "Export failed.\r\n"; }},
        {"the run's lines written over", [](const std::string &own) {
             std::string line = "Export failed.";
             return line + std::string(own.size() - line.size() - 2, '.') + "\r\n";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring folder = std::wstring(L"Over") + (c.name[0] == 'a' ? L"A" : L"B");
        std::wstring relative = L"Out\\" + folder + L"\\b_0.pdf", output = mRoot + L"\\" + relative;
        const char stray[] = "a file the vault does not know";
        WriteLocal(relative, stray);
        CComPtr<IZemTaskInstance> instance = prepare(folder.c_str(), folderConvertValues(folder.c_str(), false));
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::wstring log = mRoot + L"\\Logs\\" + id.m_str + L".log";
        // Once the macro has run.
        EXPECT_TRUE(runActingOnceWritten(instance, output, stray, [&] {
            std::string leaves = c.macroLeaves(ReadLocal(log));
            HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD done = 0;
            WriteFile(file, leaves.data(), static_cast<DWORD>(leaves.size()), &done, nullptr);
            CloseHandle(file);
        }));
        expectStatus(instance, e_statusFailed, S_OK, L"Task finished with errors. Please see the log-file for more details.");
        expectInVaultAndCheckedIn(relative);
        EXPECT_NE(std::string::npos, ReadLocal(log).find("Export failed.")) << ReadLocal(log);
    }
}

// A run whose output the vault did not take as its own fails, whatever else its log holds, and its
// log names the output with where its file is: here another run's file takes the path in the vault
// after the application wrote the output, with a file the vault did not know deleted there first
// (a plain line of the log) or with nothing else to log.
TEST_F(TaskRunTest, ARunWhoseOutputIsNotInTheVaultAsItsOwnFails)
{
    for (bool strayFirst : {true, false}) {
        SCOPED_TRACE(strayFirst ? "a stray file deleted first" : "nothing else logged");
        std::wstring folder = strayFirst ? L"Stray" : L"Plain", relative = L"Out\\" + folder + L"\\b_0.pdf";
        std::wstring output = mRoot + L"\\" + relative;
        const char stray[] = "a file the vault does not know";
        if (strayFirst)
            WriteLocal(relative, stray);
        CComPtr<IZemTaskInstance> instance = prepare(folder.c_str(), folderConvertValues(folder.c_str(), false));
        EXPECT_TRUE(runActingOnceWritten(instance, output, stray, [&] { AddFile(relative, "another run's"); }));
        expectStatus(instance, e_statusFailed, S_OK, L"Task finished with errors. Please see the log-file for more details.");
        expectInVaultAndCheckedIn(relative);
        EXPECT_EQ("another run's", ReadLocal(output));
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::wstring line = L"'" + output + L"' was not added to the vault: the vault holds another file at its path by "
                            L"now, and the file the run wrote is no longer there.";
        std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
        EXPECT_NE(std::string::npos, log.find(std::string(line.begin(), line.end()))) << log;
    }
}

// A host killed at a step of its run of the instance the test names, on file b of the test's vault:
// "recovery" while it ends the application of an earlier killed host (its first step), "stop"
// while it stops its application after the files. Run in a process of its own by the tests below;
// the process's exit code is the killed host's application's process id, 0 when it had none.
TEST_F(TaskRunTest, DISABLED_AHostKilledAtAStep)
{
    adoptVault(environmentText(kKilledVault));
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(environmentText(kKilledInstance).c_str()), &instance));
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Parts\\b.kdxprt").c_str()), nullptr, &file));
    if (environmentText(kKillAt) == L"recovery") {
        PROCESS_INFORMATION application = startIdleProcess();
        alignas(RunJournal::ProcessNote) unsigned char earlier[sizeof(RunJournal::ProcessNote)];
        (new (earlier) RunJournal::ProcessNote)->mvNote(application.hProcess, application.dwProcessId);
        abandonCurrentRun();
        RunJournal::gvSetProcessWait([](HANDLE, DWORD) -> bool {
            TerminateProcess(GetCurrentProcess(), 0);
            return false;
        });
    } else {
        // The only waits with an application attached are those for its end.
        mSleeper.onWait = [this] {
            if (mAddIn->moKXManager().mpGetApp())
                TerminateProcess(GetCurrentProcess(), mAddIn->moKXManager().mlProcessId());
        };
    }
    run(instance, {file});
    ADD_FAILURE() << "the host was not killed";
}

// A host killed at its run's first step, before it got anywhere, leaves its instance to the next
// run on the vault, which ends it as failed.
TEST_F(TaskRunTest, AnInstanceWhoseHostWasKilledAtItsFirstStepIsEndedByTheNextRun)
{
    CComPtr<IZemTaskInstance> killed = prepare(L"Killed", convertValues(5));
    runKilledHost(L"recovery", killed);
    expectStatus(killed, ZemTask_Waiting, S_OK, L"");

    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(instance, {mFiles[0]}));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectStatus(killed, e_statusFailed, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED), L"The task host ended during the run.");
    EXPECT_TRUE(endedRunKeys().empty());
}

// A real host, killed while it stops its application after writing its output, had put right an
// earlier killed host's run first, which only its log tells. The next run on the vault ends the
// killed host's application, removes the output the vault never took, adds that log to the vault
// and ends the instance as failed, all from what the killed host noted itself.
TEST_F(TaskRunTest, TheNextRunPutsRightWhatARealHostKilledMidRunLeft)
{
    CComPtr<IZemTaskInstance> earlier = prepare(L"Earlier", convertValues(5)), killed = prepare(L"Killed", convertValues(5));
    CComBSTR earlierId, killedId, root;
    ASSERT_EQ(S_OK, earlier->ReadInstanceId(&earlierId));
    ASSERT_EQ(S_OK, killed->ReadInstanceId(&killedId));
    ASSERT_EQ(S_OK, mVault->QueryRootPath(&root));
    RunJournal::gvNoteTask(root, earlierId);
    abandonCurrentRun();
    DWORD left = runKilledHost(L"stop", killed);
    ASSERT_NE(0u, left) << "the killed host's application";
    HANDLE application = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, left);
    std::wstring output = mRoot + L"\\Out\\b-Default-B2.pdf", killedLog = mRoot + L"\\Logs\\" + killedId.m_str + L".log";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(killedLog.c_str()));

    CComPtr<IZemTaskInstance> instance = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(instance, {mFiles[0]}));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectStatus(killed, e_statusFailed, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED), L"The task host ended during the run.");
    expectStatus(earlier, e_statusFailed, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED), L"The task host ended during the run.");
    if (application) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(application, 0));
        TerminateProcess(application, 0);
        CloseHandle(application);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(output.c_str()));
    expectInVaultAndCheckedIn(std::wstring(L"Logs\\") + killedId.m_str + L".log");
    auto narrow = [](const std::wstring &text) { return std::string(text.begin(), text.end()); };
    EXPECT_EQ(0u, ReadLocal(killedLog).find("A task host ended during the run of task instance " + narrow(earlierId.m_str)))
        << ReadLocal(killedLog);
    CComBSTR id;
    instance->ReadInstanceId(&id);
    std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
    const std::string lines[] = {
        "Removed '" + narrow(output) + "': the ended run wrote it and the vault does not know it.\r\n",
        "Added '" + narrow(killedLog) + "', the ended run's log, to the vault.\r\n"};
    for (const std::string &line : lines)
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    EXPECT_TRUE(endedRunKeys().empty());
}

// With ReplaceOutput, a program (a viewer, a scanner, a sync tool) opens the new output with no
// sharing as soon as the application has written it, and holds it until the run has ended: the
// vault cannot add it and the run cannot move it, so the former version waits. Once the program
// lets go, the next run sets the file aside whole, puts the former version back and ends well.
TEST_F(TaskRunTest, ANewOutputHeldUntilTheRunEndsIsSetAsideByTheNextRun)
{
    auto values = convertValues(5, L"<VaultPath>\\Out\\Held\\<Filename>");
    for (auto &value : values)
        if (wcscmp(value.first, L"ReplaceOutput") == 0)
            value.second = _variant_t(true);
    const std::wstring relative = L"Out\\Held\\b_0.pdf", output = mRoot + L"\\" + relative;
    const std::string former = "the former version, whole";
    AddFile(relative, former);
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(output.c_str(), GetFileExInfoStandard, &before));
    std::atomic<bool> ended{false};
    HANDLE held = INVALID_HANDLE_VALUE;
    // The application writes with no sharing: the program's open succeeds once the write is over.
    std::thread program([&] {
        for (WIN32_FILE_ATTRIBUTE_DATA now{}; !ended; Sleep(1))
            if (GetFileAttributesExW(output.c_str(), GetFileExInfoStandard, &now)
                && CompareFileTime(&now.ftLastWriteTime, &before.ftLastWriteTime) != 0
                && (held = CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
                       != INVALID_HANDLE_VALUE)
                return;
    });
    CComPtr<IZemTaskInstance> instance = prepare(L"Held", values);
    EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
    ended = true;
    program.join();
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << "the program never held the new output";
    long status = 0;
    instance->ReadInstanceStatus(&status);
    EXPECT_EQ(e_statusFailed, status);
    CloseHandle(held);

    CComPtr<IZemTaskInstance> next = prepare(L"Next", convertValues(5, L"<VaultPath>\\Out\\Next\\<Filename>"));
    EXPECT_EQ(S_OK, run(next, {mFiles[1]}));
    expectStatus(next, e_statusFinished, S_OK, L"");
    expectInVaultAndCheckedIn(relative);
    std::vector<std::wstring> aside = setAsideBeside(output);
    // The run may have read the file before the program held it: it is then the run's, and goes in.
    if (aside.empty()) {
        EXPECT_EQ(0u, ReadLocal(output).find("%PDF")) << ReadLocal(output);
    } else {
        ASSERT_EQ(1u, aside.size());
        EXPECT_EQ(former, ReadLocal(output));
        EXPECT_EQ(0u, ReadLocal(aside[0]).find("%PDF")) << ReadLocal(aside[0]);
        CComBSTR id;
        next->ReadInstanceId(&id);
        std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
        std::wstring line = L"'" + output + L"' was set aside as '" + aside[0]
                            + L"': nothing shows that it is the file the ended run wrote.\r\n";
        EXPECT_NE(std::string::npos, log.find(std::string(line.begin(), line.end()))) << log;
    }
    for (const std::wstring &kept : keptCopies())
        EXPECT_NE(former, ReadLocal(kept)) << "a kept copy is left";
    EXPECT_TRUE(endedRunKeys().empty());
}

// A recovery the vault refuses makes the run that tried it finish with errors, and stays noted:
// the run after it puts right what the killed host left, and ends well.
TEST_F(TaskRunTest, ARecoveryTheVaultRefusesFinishesTheRunWithErrors)
{
    CComPtr<IZemTaskInstance> killed = prepare(L"Killed", convertValues(5));
    CComBSTR killedId, root;
    ASSERT_EQ(S_OK, killed->ReadInstanceId(&killedId));
    ASSERT_EQ(S_OK, mVault->QueryRootPath(&root));
    CComPtr<IZemFile> added = AddFile(L"Out\\killed-added.pdf", "added", false);
    long addedId = 0;
    added->FileId(&addedId);
    std::wstring addedPath = mRoot + L"\\Out\\killed-added.pdf";
    RunJournal::gvNoteTask(root, killedId);
    RunJournal::gvNoteLocalCopy(addedPath.c_str(), true);
    RunJournal::gvNoteOutput(addedPath.c_str(), RunJournal::kOutputAdding | RunJournal::kOutputAdded, addedId);
    abandonCurrentRun();

    // The recovery's check-in is the run's first.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitCheckIn"), E_ZEM_IO_ERROR, 1));
    CComPtr<IZemTaskInstance> refused = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(refused, {mFiles[1]}));
    expectStatus(refused, e_statusFailed, S_OK, L"Task finished with errors. Please see the log-file for more details.");
    VARIANT_BOOL checkedOut = VARIANT_FALSE;
    added->IsCheckedOut(&checkedOut);
    EXPECT_EQ(VARIANT_TRUE, checkedOut);
    EXPECT_TRUE(runNoted(deadRun()));

    CComPtr<IZemTaskInstance> next = prepare(L"PDF", convertValues(5));
    EXPECT_EQ(S_OK, run(next, {mFiles[1]}));
    expectStatus(next, e_statusFinished, S_OK, L"");
    expectInVaultAndCheckedIn(L"Out\\killed-added.pdf");
    EXPECT_FALSE(runNoted(deadRun()));
}

// The preparation of each file of a convert task: a configured file the user may not read, or a
// map file that cannot be had, ends the run with its status (seen while the application is being
// stopped), a log line for a refusal, and the application stopped.
TEST_F(TaskRunTest, AConvertTasksPreparationRefusesConfiguredFilesItCannotHave)
{
    CComPtr<IZemFile> theme = AddFile(L"Themes\\part.theme", "theme");
    long folderId = 0, user = 0;
    theme->FileFolderId(&folderId);
    ASSERT_EQ(S_OK, mVault->QueryLoggedInUserId(&user));
    ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(folderId, user, ZemPerm_Read));
    const std::wstring denied = mRoot + L"\\Themes\\part.theme";
    struct Case
    {
        const wchar_t *task;
        long format;
        const wchar_t *value;
        const wchar_t *configured;
        std::wstring logged;
        HRESULT result;
        const wchar_t *status;
    } cases[] = {
        {L"Theme", 1, L"Part3DPDFThemePath", L"<VaultPath>\\Themes\\part.theme", denied, E_ZEM_PERMISSION_DENIED,
         L"No Permission to access 3dPDF Theme Path"},
        {L"LocalMap", 8, L"MapFilePath", L"C:\\nowhere\\map.ini", L"C:\\nowhere\\map.ini", E_ZEM_PERMISSION_DENIED,
         L"No Permission to access map file"},
        {L"VaultMap", 9, L"MapFilePath", L"<VaultPath>\\Themes\\part.theme", denied, E_ZEM_PERMISSION_DENIED,
         L"No Permission to access map file"},
        {L"MissingMap", 8, L"MapFilePath", L"<VaultPath>\\Maps\\missing.ini", L"", 0, L"Can't get map file "},
    };
    for (const Case &c : cases)
    {
        auto values = convertValues(c.format);
        values.push_back({c.value, c.configured});
        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        std::vector<std::wstring> seen;
        mSleeper.onWait = [&] {
            mvNoteProcess();
            long hr = 0;
            CComBSTR text;
            if (mAddIn->moKXManager().mpGetApp() && SUCCEEDED(instance->ReadStatusText(&hr, &text)) && text)
                seen.push_back(text.m_str);
        };
        HRESULT hr = run(instance, {mFiles[0]});
        mSleeper.onWait = nullptr;
        EXPECT_TRUE(FAILED(hr)) << c.task;
        if (c.result) {
            EXPECT_EQ(c.result, hr) << c.task;
        }
        EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), c.status)) << c.task;
        EXPECT_TRUE(runningApplications().empty()) << c.task;
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::string log;
        std::wstring logPath = mRoot + L"\\Logs\\" + id.m_str + L".log";
        if (GetFileAttributesW(logPath.c_str()) != INVALID_FILE_ATTRIBUTES)
            log = ReadLocal(logPath);
        if (c.logged.empty())
            continue;
        std::wstring line = std::wstring(c.status) + L" '" + c.logged + L"' ";
        EXPECT_NE(std::string::npos, log.find(std::string(line.begin(), line.end()))) << c.task << "\n" << log;
    }
}

// A sheet-metal part exported as DXF: the document sink records one file per flat pattern, named
// after it, and nothing under the path the export announced.
TEST_F(TaskRunTest, ASheetMetalExportRecordsOneFilePerFlatPattern)
{
    CComPtr<IZemFile> sheet = addCadFile(
        L"Parts\\sheet.kdxprt", "KRDX document 1\ntype part\nconfiguration \"Default\"\nflatpattern \"Flat1\"\nflatpattern \"Flat2\"\n",
        {L"Default"}, L"S:4");
    // The pattern names no configuration: the one output of the part is numbered.
    auto values = convertValues(8, L"<VaultPath>\\Out\\<Filename>");
    values.push_back({L"SheetMetalExportAs", 1L});
    CComPtr<IZemTaskInstance> instance = prepare(L"Sheet", values);
    EXPECT_EQ(S_OK, run(instance, {sheet}));
    expectStatus(instance, e_statusFinished, S_OK, L"");
    expectInVaultAndCheckedIn(L"Out\\Flat1 - sheet_0.dxf");
    expectInVaultAndCheckedIn(L"Out\\Flat2 - sheet_0.dxf");
    CComPtr<IZemFile> announced;
    EXPECT_NE(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Out\\sheet_0.dxf").c_str()), nullptr, &announced));
    expectNoCadProcessLeft();
}

// A file whose preparation fails after an earlier file was converted: the earlier file's output is
// added and checked in as on a normal end, the log is checked in, and the status names the failure.
TEST_F(TaskRunTest, AFailedPreparationAfterTheFirstFileAddsWhatWasMade)
{
    struct Case
    {
        const wchar_t *task;
        const wchar_t *mapFile;
        std::wstring logged;
        HRESULT result;
        const wchar_t *status;
    } cases[] = {
        {L"VaultMap", L"<VaultPath>\\Maps\\missing.ini", mRoot + L"\\Maps\\missing.ini", E_ZEM_FILE_NOT_FOUND,
         L"Can't get map file "},
        {L"LocalMap", L"C:\\nowhere\\map.ini", L"C:\\nowhere\\map.ini", E_ZEM_PERMISSION_DENIED,
         L"No Permission to access map file"},
    };
    for (const Case &c : cases)
    {
        auto values = convertValues(8, (std::wstring(L"<VaultPath>\\Out\\") + c.task + L"\\<Filename>").c_str());
        values.push_back({L"MapFilePath", c.mapFile});
        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        EXPECT_EQ(c.result, run(instance, {mFiles[2], mFiles[0]})) << c.task;
        expectStatus(instance, e_statusFailed, c.result, c.status);
        expectInVaultAndCheckedIn(std::wstring(L"Out\\") + c.task + L"\\c.dxf");
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::wstring log = L"Logs\\" + std::wstring(id.m_str) + L".log";
        expectInVaultAndCheckedIn(log);
        // One blank between the text and the path, also after a text that ends in one.
        std::wstring text = c.status;
        text.erase(text.find_last_not_of(L' ') + 1);
        std::wstring line = text + L" '" + c.logged + L"' ";
        std::string bytes = ReadLocal(mRoot + L"\\" + log);
        EXPECT_NE(std::string::npos, bytes.find(std::string(line.begin(), line.end()))) << c.task << "\n" << bytes;
        EXPECT_TRUE(runningApplications().empty()) << c.task;
    }
}

// Every failed run ends with a text that says what failed, and shows no progress it never made.
TEST_F(TaskRunTest, EveryFailedRunSaysWhatFailed)
{
    struct Case
    {
        const wchar_t *task;
        const wchar_t *failingCall;
        const wchar_t *faultValue;
        const wchar_t *mapFile;
        long unknownId;
        HRESULT result;
        const wchar_t *status;
    } cases[] = {
        {L"Toggle", L"AppSetToggle", nullptr, nullptr, 0, E_ACCESSDENIED,
         L"KADRIX started but could not be prepared for the task."},
        {L"NoFrame", nullptr, L"NoFrame", nullptr, 0, E_NOINTERFACE,
         L"KADRIX started but could not be prepared for the task."},
        {L"Version", L"AppVersionTexts", nullptr, nullptr, 0, E_ACCESSDENIED, L"Failed to get the KADRIX version."},
        {L"VaultMap", nullptr, nullptr, L"<VaultPath>\\Maps\\missing.ini", 0, E_ZEM_FILE_NOT_FOUND,
         L"Can't get map file "},
        {L"LocalMap", nullptr, nullptr, L"C:\\nowhere\\map.ini", 0, E_ZEM_PERMISSION_DENIED,
         L"No Permission to access map file"},
        {L"UnknownId", nullptr, nullptr, nullptr, 99999, 0, L"Failed to get the selected files."},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        mFaults.mvClear();
        if (c.failingCall)
            mFaults.mvFailCall(c.failingCall, E_ACCESSDENIED);
        if (c.faultValue)
            mFaults.mvSetValue(c.faultValue, 1);
        auto values = convertValues(8);
        if (c.mapFile)
            values.push_back({L"MapFilePath", c.mapFile});
        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        // A file the vault does not know fails the run only when nothing else is selected.
        std::vector<Item> items = {itemOf(mFiles[0])};
        if (c.unknownId)
            items = {{mRoot + L"\\Parts\\gone.kdxprt", c.unknownId, items[0].folderId}};
        HRESULT hr = runItems(instance, items);
        EXPECT_TRUE(FAILED(hr));
        if (c.result) {
            EXPECT_EQ(c.result, hr);
        }
        expectStatus(instance, e_statusFailed, hr, c.status);
        expectProgress(instance, 0, 0);
        EXPECT_TRUE(runningApplications().empty());
    }
    mFaults.mvClear();
}

// A log that cannot be written would lose every failure of the run: the run fails before it
// starts the application, and says why.
TEST_F(TaskRunTest, ALogThatCannotBeWrittenFailsTheRun)
{
    WriteLocal(L"Blocked", "a file where the log folder would be");
    struct Case
    {
        const wchar_t *task;
        const wchar_t *logFolder;
        bool logIsAFolder;
        bool heldOpen; // the log is a vault file that another program holds open
    } cases[] = {{L"FolderIsAFile", L"Blocked", false, false},
                 {L"LogIsAFolder", L"Logs", true, false},
                 {L"LogHeldOpen", L"Logs", false, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        auto values = convertValues(5);
        for (auto &value : values)
            if (wcscmp(value.first, L"ErrorLogPath") == 0)
                value.second = c.logFolder;
        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::wstring log = mRoot + L"\\" + c.logFolder + L"\\" + id.m_str + L".log";
        if (c.logIsAFolder)
        {
            CreateDirectoryW((mRoot + L"\\" + c.logFolder).c_str(), nullptr);
            ASSERT_TRUE(CreateDirectoryW(log.c_str(), nullptr));
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.heldOpen)
        {
            AddFile(std::wstring(c.logFolder) + L"\\" + id.m_str + L".log", "an earlier run's log\r\n");
            held = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, held);
        }
        HRESULT hr = run(instance, {mFiles[0], mFiles[1]});
        EXPECT_TRUE(FAILED(hr));
        expectStatus(instance, e_statusFailed, hr, (L"The log file '" + log + L"' could not be written.").c_str());
        EXPECT_TRUE(mProcesses.empty());
        if (c.heldOpen)
        {
            CloseHandle(held);
            // The run took the log only to write it: it leaves it as it found it.
            expectInVaultAndCheckedIn(std::wstring(c.logFolder) + L"\\" + id.m_str + L".log");
            EXPECT_EQ("an earlier run's log\r\n", ReadLocal(log));
        }
    }
}

// A selection entry whose path no vault file or folder can have: the other files are converted,
// the entry is named in the log, and the run ends as failed.
TEST_F(TaskRunTest, ASelectionEntryWithAPathTooLongForTheVaultFailsTheRun)
{
    Item other = itemOf(mFiles[1]);
    struct Case
    {
        const wchar_t *task;
        Item entry;
    } cases[] = {
        {L"NamedFile", {mRoot + L"\\Parts\\" + std::wstring(20000, L'x') + L".kdxprt", other.fileId, other.folderId}},
        {L"NoExtension", {mRoot + L"\\Parts\\" + std::wstring(20000, L'y'), 0, other.folderId}},
        {L"Folder", {mRoot + L"\\" + std::wstring(20000, L'z'), 0, other.folderId, 2}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        CComPtr<IZemTaskInstance> instance =
            prepare(c.task, convertValues(5, (std::wstring(L"<VaultPath>\\Out\\") + c.task + L"\\<Filename>").c_str()));
        EXPECT_EQ(S_OK, runItems(instance, {itemOf(mFiles[0]), c.entry}));
        expectStatus(instance, e_statusFailed, S_OK,
                     L"Task finished with errors. Please see the log-file for more details.");
        expectInVaultAndCheckedIn(std::wstring(L"Out\\") + c.task + L"\\a_0.pdf");
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::wstring line = L"The path '" + c.entry.path + L"' is too long for the vault and was skipped.";
        EXPECT_NE(std::string::npos, ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log").find(std::string(line.begin(), line.end())));
    }
}

// A selected file renamed or removed in the vault after the launch: the other file is converted,
// the missing one is named in the log, and the run ends as failed.
TEST_F(TaskRunTest, AFileMissingFromTheVaultFailsOnlyItself)
{
    for (bool removed : {false, true})
    {
        SCOPED_TRACE(removed ? "removed" : "renamed");
        const wchar_t *task = removed ? L"Removed" : L"Renamed";
        CComPtr<IZemFile> shaft = addCadFile(std::wstring(L"Parts\\") + task + L"\\shaft.kdxprt", kPartB, {L"Default"},
                                             L"S:1");
        CComPtr<IZemFile> bracket = addCadFile(std::wstring(L"Parts\\") + task + L"\\bracket.kdxprt", kPartB,
                                               {L"Default"}, L"B:1");
        CComPtr<IZemTaskInstance> instance =
            prepare(task, convertValues(5, (std::wstring(L"<VaultPath>\\Out\\") + task + L"\\<Filename>").c_str()));
        std::vector<Item> items = {itemOf(shaft), itemOf(bracket)};
        if (removed)
        {
            long folderId = 0, fileId = 0;
            shaft->FileFolderId(&folderId);
            shaft->FileId(&fileId);
            CComPtr<IZemFolder> folder;
            CComPtr<IZemFile> file;
            ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(items[0].path.c_str()), &folder, &file));
            ASSERT_EQ(S_OK, folder->RemoveFileFromFolder(0, fileId, TRUE));
        }
        else
        {
            ASSERT_EQ(S_OK, shaft->RenameFile(0, CComBSTR(L"shaft2.kdxprt"), 0));
        }
        EXPECT_EQ(S_OK, runItems(instance, items));
        expectStatus(instance, e_statusFailed, S_OK,
                     L"Task finished with errors. Please see the log-file for more details.");
        expectInVaultAndCheckedIn(std::wstring(L"Out\\") + task + L"\\bracket_0.pdf");
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
                  GetFileAttributesW((mRoot + L"\\Out\\" + task + L"\\shaft_0.pdf").c_str()));
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::wstring line = L"The file '" + items[0].path + L"' was not found in the vault and was skipped.";
        std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
        EXPECT_NE(std::string::npos, log.find(std::string(line.begin(), line.end()))) << log;
        expectInVaultAndCheckedIn(std::wstring(L"Logs\\") + id.m_str + L".log");
    }
}

// An output of an earlier run that another user checked out and edits: the run leaves their copy
// as it is, says so in its log and its status, and fails. One the run's own user holds is written.
TEST_F(TaskRunTest, AnOutputAnotherUserHoldsIsNeverWritten)
{
    long designer = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Designer"), &designer));
    CComPtr<IZemVaultEx> other = Login();
    CComPtr<IZemVaultTesting> otherTesting;
    ASSERT_EQ(S_OK, other->QueryInterface(&otherTesting));
    ASSERT_EQ(S_OK, otherTesting->SetLoggedInUser(CComBSTR(L"Designer")));
    struct Case
    {
        const wchar_t *task;
        bool replaceOutput;
        bool ownUser; // the run's own user holds the output
    } cases[] = {{L"Keep", false, false}, {L"Replace", true, false}, {L"Own", false, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        auto values = folderConvertValues(c.task, c.replaceOutput);
        EXPECT_EQ(S_OK, run(prepare(c.task, values), {mFiles[1]}));
        const std::wstring relative = std::wstring(L"Out\\") + c.task + L"\\b_0.pdf";
        const std::wstring output = mRoot + L"\\" + relative;
        expectInVaultAndCheckedIn(relative);

        CComPtr<IZemFile> held;
        ASSERT_EQ(S_OK, (c.ownUser ? static_cast<IZemVault5 *>(mVault) : other.p)
                            ->LookUpFileByPath(CComBSTR(output.c_str()), nullptr, &held));
        ASSERT_EQ(S_OK, held->CheckOutFile(0, 0, 0));
        WriteLocal(relative, "edited by its holder");

        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
        long holder = 0;
        CComPtr<IZemFile> seen;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(output.c_str()), nullptr, &seen));
        seen->CheckedOutByUser(&holder);
        if (c.ownUser)
        {
            expectStatus(instance, e_statusFinished, S_OK, L"");
            expectInVaultAndCheckedIn(relative);
            EXPECT_NE(std::string::npos, ReadLocal(output).find("%PDF")) << ReadLocal(output);
            continue;
        }
        const std::wstring line = L"The output '" + output + L"' is checked out by Designer and was skipped.";
        expectStatus(instance, e_statusFailed, S_OK, line.c_str());
        EXPECT_EQ("edited by its holder", ReadLocal(output));
        EXPECT_EQ(designer, holder);
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
        EXPECT_NE(std::string::npos, log.find(std::string(line.begin(), line.end()))) << log;
        EXPECT_EQ(std::string::npos, log.find("NOT_LOCKED_BY_YOU")) << log;
    }
}

// An output whose replace or check-out cannot be prepared (no copy of the vault's version can be
// kept, the vault refuses to take it out or to check it out) fails the run, with the refusal and
// the path in the log; the vault's file stays checked in, and its local copy is still the vault's
// version, whatever the application was asked to write over it.
TEST_F(TaskRunTest, AnOutputWhoseReplaceCannotBePreparedFailsTheRunAndKeepsTheVaultsVersion)
{
    const std::wstring keptFolder = KeptCopy::msFolderPath().GetString(), aside = keptFolder + L".aside";
    long user = 0;
    ASSERT_EQ(S_OK, mVault->QueryLoggedInUserId(&user));
    struct Case
    {
        const wchar_t *task;
        bool replaceOutput;
        long denied; // on the output's folder
        bool keptFolderIsAFile;
        const wchar_t *text;
        const wchar_t *error;
    } cases[] = {
        {L"KeptFolderIsAFile", true, 0, true,
         L"The output '%s' was not replaced and was skipped: no copy of its version in the vault could be kept in '%s'.",
         L"0x80070003"},
        {L"DeleteDenied", true, ZemPerm_Delete, false,
         L"The output '%s' could not be taken out of the vault to be replaced and was skipped.", L"E_ZEM_PERMISSION_DENIED"},
        {L"CheckOutDenied", false, ZemPerm_CheckOut, false, L"The output '%s' could not be checked out and was skipped.",
         L"E_ZEM_PERMISSION_DENIED"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        auto values = folderConvertValues(c.task, c.replaceOutput);
        EXPECT_EQ(S_OK, run(prepare(c.task, values), {mFiles[1]}));
        const std::wstring folder = std::wstring(L"Out\\") + c.task, output = mRoot + L"\\" + folder + L"\\b_0.pdf";
        expectInVaultAndCheckedIn(folder + L"\\b_0.pdf");
        // A version told apart from what the next run's application writes.
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(output.c_str()), nullptr, &file));
        ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        WriteLocal(folder + L"\\b_0.pdf", "the vault's version");
        ASSERT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"told apart"), 0, 0));
        if (c.denied) {
            ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(FolderIdOf(folder), user, c.denied));
        }
        if (c.keptFolderIsAFile)
        {
            MoveFileW(keptFolder.c_str(), aside.c_str());
            CloseHandle(CreateFileW(keptFolder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        }

        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        EXPECT_EQ(S_OK, run(instance, {mFiles[1]}));
        if (c.keptFolderIsAFile)
        {
            DeleteFileW(keptFolder.c_str());
            MoveFileW(aside.c_str(), keptFolder.c_str());
        }
        if (c.denied) {
            ASSERT_EQ(S_OK, mAdmin->DenyFolderPermission(FolderIdOf(folder), user, 0));
        }
        expectStatus(instance, e_statusFailed, S_OK, L"Task finished with errors. Please see the log-file for more details.");
        expectInVaultAndCheckedIn(folder + L"\\b_0.pdf");
        EXPECT_EQ("the vault's version", ReadLocal(output));
        CString line;
        line.Format(c.text, output.c_str(), keptFolder.c_str());
        CComBSTR id;
        instance->ReadInstanceId(&id);
        const std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
        const std::wstring entry = L"An error occured: " + std::wstring(line.GetString()) + L"\r\n\t" + c.error + L"\r\n";
        EXPECT_NE(std::string::npos, log.find(std::string(entry.begin(), entry.end()))) << log;
        EXPECT_TRUE(runningApplications().empty());
    }
}

// A full disk that also refuses the final report: the instance is still ended as failed, with a
// text that says why, as soon as the vault takes a report without attachments, else by the next
// run on the vault; the log says so either way.
TEST_F(TaskRunTest, AFinalReportTheVaultRefusesStillEndsTheInstance)
{
    CComBSTR name, description;
    ASSERT_EQ(S_OK, mVault->DescribeErrorCode(E_ZEM_DISK_FULL, &name, &description));
    const std::wstring lead = L"The result of the run could not be reported to the vault.";
    struct Case
    {
        const wchar_t *task;
        long refusals;
        long status;
    } cases[] = {{L"RefusedOnce", 1, e_statusFailed}, {L"RefusedAlways", 2, e_statusRunning}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        CComPtr<IZemTaskInstance> instance = prepare(c.task, convertValues(5));
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CommitAdd"), E_ZEM_DISK_FULL, 100));
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"ReportInstanceStatus"), E_ZEM_DISK_FULL, c.refusals));
        EXPECT_EQ(E_ZEM_DISK_FULL, run(instance, {mFiles[1]}));
        mTesting->FailOperation(CComBSTR(L"CommitAdd"), S_OK, 0);
        mTesting->FailOperation(CComBSTR(L"ReportInstanceStatus"), S_OK, 0);
        if (c.status == e_statusFailed)
        {
            expectStatus(instance, e_statusFailed, E_ZEM_DISK_FULL, (lead + L" " + description.m_str).c_str());
        }
        else
        {
            long status = 0;
            instance->ReadInstanceStatus(&status);
            EXPECT_EQ(e_statusRunning, status);
            // The next run on the vault ends it with what the vault refused.
            CComPtr<IZemTaskInstance> next = prepare(L"Next", convertValues(5));
            EXPECT_EQ(S_OK, run(next, {mFiles[0]}));
            expectStatus(next, e_statusFinished, S_OK, L"");
            expectStatus(instance, e_statusFailed, E_ZEM_DISK_FULL, (lead + L" " + description.m_str).c_str());
            EXPECT_TRUE(endedRunKeys().empty());
        }
        CComBSTR id;
        instance->ReadInstanceId(&id);
        std::string log = ReadLocal(mRoot + L"\\Logs\\" + id.m_str + L".log");
        std::string line = "An error occured: " + std::string(lead.begin(), lead.end()) + "\r\n";
        EXPECT_NE(std::string::npos, log.find(line)) << log;
        EXPECT_TRUE(runningApplications().empty());
    }
}

// The application names an output by the path it was asked to save, forward slashes and all: an
// administrator's pattern may be typed with them, and a revision or a card value may hold them,
// each a folder of the output's path. Every such output is added and checked in, also where it
// replaces the vault's former version.
TEST_F(TaskRunTest, AnOutputNamedWithForwardSlashesIsAddedAndCheckedIn)
{
    CComPtr<IZemFile> file = addCadFile(L"Parts\\d.kdxprt", kPartB, {L"Default"}, L"X/Y");
    ASSERT_EQ(S_OK, file->SetRevision(_variant_t(1L), CComBSTR(L"R/2")));
    std::wstring macro = scriptTemplate(211);
    macro.insert(macro.find(L"End Sub"), L"Dim request\r\nDim doc\r\nDim errors\r\nDim warnings\r\n"
                                         L"Set request = kxApp.GetOpenDocRequest(\"<Filepath>\")\r\n"
                                         L"Set doc = kxApp.OpenDoc7(request)\r\n"
                                         L"doc.SaveAs \"[OutputPath]\", 0, errors, warnings\r\n"
                                         L"kxApp.QuitDoc doc.GetPathName\r\n");
    struct Case
    {
        const wchar_t *task;
        bool convert;
        const wchar_t *pattern;
        bool replace;
        const wchar_t *output;
    } cases[] = {
        {L"Macro", false, L"<VaultPath>/Out/<Revision>.step", false, L"Out\\R\\2.step"},
        {L"MacroReplacing", false, L"<VaultPath>\\Out2/<Revision>.step", true, L"Out2\\R\\2.step"},
        {L"Convert", true, L"<VaultPath>/Out3/%Number%/<Revision>/<Filename>", false, L"Out3\\X\\Y\\R\\2\\d_0.pdf"},
        {L"ConvertReplacing", true, L"<VaultPath>/Out4//<Revision>/<Filename>", true, L"Out4\\R\\2\\d_0.pdf"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.task);
        std::vector<std::pair<const wchar_t *, _variant_t>> values =
            c.convert ? convertValues(5, c.pattern)
                      : std::vector<std::pair<const wchar_t *, _variant_t>>{
                            {L"__type", 3L}, {L"__script", macro.c_str()}, {L"__kx_version", 0L},
                            {L"OutputPath", c.pattern}, {L"ErrorLogPath", L"Logs"}};
        values.push_back({L"ReplaceOutput", _variant_t(c.replace)});
        if (c.replace)
            AddFile(c.output, "the vault's former version", true);
        CComPtr<IZemTaskInstance> instance = prepare(c.task, values);
        EXPECT_EQ(S_OK, run(instance, {file}));
        expectStatus(instance, e_statusFinished, S_OK, L"");
        expectInVaultAndCheckedIn(c.output);
        EXPECT_NE("the vault's former version", ReadLocal(mRoot + L"\\" + c.output));
    }
}
