// The parameter file command: counter positions, template expansion, append, and the vault steps
// around an output in a vault folder.
#include <gtest/gtest.h>

#include <thread>

#include "CmdGenerateFile.h"
#include "Variable.h"
#include "VaultCommandFixture.h"
#include "ZemErrorCodes.h"
#include "res/RunDialogs.h"
#include "ui_driver.h"

namespace
{
void WriteBytes(const std::wstring &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

class GenerateFileTest : public VaultCommandTest
{
protected:
    void SetUp() override
    {
        VaultCommandTest::SetUp();
        mLocal = mRoot + L"_out";
        CreateDirectoryW(mLocal.c_str(), nullptr);
        mTemplate = mLocal + L"\\template.txt";
        WriteBytes(mTemplate, "vault=%NameOfCurrentVault%\r\nfile=%NameOfSelectedFile%\r\n");
        mExpected = "vault=" + std::string(mName.begin(), mName.end()) + "\r\nfile=N/A\r\n";
    }
    void TearDown() override
    {
        RemoveTree(mLocal);
        VaultCommandTest::TearDown();
    }
    std::wstring mLocal, mTemplate;
    std::string mExpected;
};
} // namespace

TEST(GenerateFileCounter, GoesIntoTheFileNameOnly)
{
    const struct
    {
        const wchar_t *path, *expected;
    } cases[] = {
        {L"C:\\dir\\out.txt", L"C:\\dir\\out0.txt"},
        {L"C:\\dir\\name", L"C:\\dir\\0name"},
        {L"C:\\d.x\\name", L"C:\\d.x\\0name"},
        {L"name", L"0name"},
        {L"a.b.c", L"a.b0.c"},
        {L"C:\\dir\\.cfg", L"C:\\dir\\0.cfg"},
    };
    for (const auto &c : cases) {
        ActionData run;
        CString path = c.path;
        CmdGenerateFile::mvInsertCounter(path, run);
        EXPECT_STREQ(c.expected, path.GetString()) << c.path;
        EXPECT_EQ(1, run.miRunCounter);
    }
}

TEST_F(GenerateFileTest, CountersOfOneRunAndTheAssignedVariable)
{
    f.mvAddVariable(L"Out", 116, L"");
    UiDriver ui;
    std::wstring out = mLocal + L"\\name.ext";
    Run({GenerateRec(out, mTemplate, L"Out", true, false), GenerateRec(out, mTemplate, L"Out", true, false)});
    EXPECT_EQ(mExpected, ReadLocal(mLocal + L"\\name0.ext"));
    EXPECT_EQ(mExpected, ReadLocal(mLocal + L"\\name1.ext"));
    EXPECT_STREQ((mLocal + L"\\name1.ext").c_str(), f.mAction.mVariables.GetHead()->moGetValue().GetString());
    EXPECT_TRUE(f.mAction.mbRefreshNeeded);
    // A new run counts from 0 again.
    ActionData fresh;
    EXPECT_EQ(0, fresh.miRunCounter);
}

TEST_F(GenerateFileTest, AppendKeepsTheContentAndReplaceDoesNot)
{
    std::wstring out = mLocal + L"\\out.txt";
    WriteBytes(out, "old\r\n");
    UiDriver ui;
    Run({GenerateRec(out, mTemplate, L"", false, true)});
    EXPECT_EQ("old\r\n" + mExpected, ReadLocal(out));
    Run({GenerateRec(out, mTemplate, L"", false, false)});
    EXPECT_EQ(mExpected, ReadLocal(out));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(GenerateFileTest, AMissingTemplateSaysSoAndWritesNothing)
{
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(mLocal + L"\\out.txt", mLocal + L"\\none.txt", L"", false, false)});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error generating parameter file.\n\n"));
    EXPECT_GT(ui.MessageBoxes()[0].text.size(), wcslen(L"Error generating parameter file.\n\n"));
    EXPECT_FALSE(Exists(mLocal + L"\\out.txt"));
}

TEST_F(GenerateFileTest, ANewOutputInAVaultFolderIsAddedAndCheckedIn)
{
    Folder(L"Params");
    UiDriver ui;
    Run({GenerateRec(Path(L"Params\\p.txt"), mTemplate, L"", false, false)});
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
    long holder = -1;
    file->CheckedOutByUser(&holder);
    EXPECT_EQ(0, holder);
    EXPECT_EQ(mExpected, ReadLocal(Path(L"Params\\p.txt")));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// A new output that the vault refuses to add fails the command with its text, so that the action's
// next commands do not take it for a vault file; the lines written stay on disk. Outside the
// vault's folders nothing is added and the command succeeds.
TEST_F(GenerateFileTest, ARefusedAddFailsTheCommand)
{
    Folder(L"Params");
    const std::wstring out = Path(L"Params\\new.txt");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"AddLocalFile"), E_ZEM_IO_ERROR, 1));
    f.mvAdd(GenerateRec(out, mTemplate, L"", false, false));
    EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error generating parameter file.\n\n Failed to add the file '" + out +
                                                 L"' to vault.\n\n"))
        << testing::PrintToString(ui.MessageBoxes()[0].text);
    CComPtr<IZemFile> file;
    EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(out.c_str()), nullptr, &file));
    EXPECT_EQ(mExpected, ReadLocal(out));

    f.mvAdd(GenerateRec(mLocal + L"\\local.txt", mTemplate, L"", false, false));
    EXPECT_TRUE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
    EXPECT_EQ(mExpected, ReadLocal(mLocal + L"\\local.txt"));
    EXPECT_EQ(1u, ui.MessageBoxes().size());
}

TEST_F(GenerateFileTest, AnOutputInTheVaultIsCheckedOutAndInAgain)
{
    AddFile(L"Params\\p.txt", "old");
    UiDriver ui;
    Run({GenerateRec(Path(L"Params\\p.txt"), mTemplate, L"", false, false)});
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
    long holder = -1, version = 0;
    file->CheckedOutByUser(&holder);
    file->CurrentVersion(&version);
    EXPECT_EQ(0, holder);
    EXPECT_EQ(2, version);
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(GenerateFileTest, AnOutputCheckedOutOnAnotherComputerStopsTheCommand)
{
    AddFile(L"Params\\p.txt", "old");
    CComPtr<IZemVaultEx> there = Login();
    CComPtr<IZemVaultTesting> testing;
    there->QueryInterface(&testing);
    ASSERT_EQ(S_OK, testing->SetComputerName(CComBSTR(L"ELSEWHERE")));
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, there->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));

    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(Path(L"Params\\p.txt"), mTemplate, L"", false, false)});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error generating parameter file.\n\n The file '" + Path(L"Params\\p.txt") +
                  L"' is checked out by someone else or in a different folder.",
              ui.MessageBoxes()[0].text);
    EXPECT_EQ("old", ReadLocal(Path(L"Params\\p.txt")));
}

// A template kept in the vault is brought up to date before it is read, unless the user has it
// checked out here: then the local copy is the one being worked on.
TEST_F(GenerateFileTest, ATemplateInTheVaultIsReadAtItsLatestVersion)
{
    const std::string vaultText = "from the vault %NameOfCurrentVault%\r\n";
    AddFile(L"Templates\\t.txt", vaultText);
    const std::wstring templ = Path(L"Templates\\t.txt"), out = mLocal + L"\\p.txt";
    SetFileAttributesW(templ.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteBytes(templ, "stale\r\n");
    UiDriver ui;
    Run({GenerateRec(out, templ, L"", false, false)});
    const std::string vault(mName.begin(), mName.end());
    EXPECT_EQ("from the vault " + vault + "\r\n", ReadLocal(out));

    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(templ.c_str()), nullptr, &file));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    WriteBytes(templ, "mine %NameOfCurrentVault%\r\n");
    Run({GenerateRec(out, templ, L"", false, false)});
    EXPECT_EQ("mine " + vault + "\r\n", ReadLocal(out));
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

namespace
{
struct CheckOut
{
    long holder = -1, version = 0;
};

CheckOut CheckOutOf(IZemVaultEx *vault, const std::wstring &path)
{
    CheckOut state;
    CComPtr<IZemFile> file;
    if (vault->LookUpFileByPath(CComBSTR(path.c_str()), nullptr, &file) == S_OK) {
        file->CheckedOutByUser(&state.holder);
        file->CurrentVersion(&state.version);
    }
    return state;
}

// The names in a folder, so that a file left beside the output shows.
std::vector<std::wstring> Listing(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &data))
        if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
            names.push_back(data.cFileName);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    return names;
}
} // namespace

// A refused or failed write leaves the old output whole, no file beside it, and undoes the
// command's own check-out.
TEST_F(GenerateFileTest, AValueNeverAddsALine)
{
    AddFile(L"Params\\p.txt", "old");
    const std::wstring out = Path(L"Params\\p.txt");
    const std::wstring templ = WriteLocal(L"Templates\\t.txt", "user=%V%\r\nadmin=0\r\n");
    f.mvAddVariable(L"V", 116, L"");
    const wchar_t *values[] = {L"1\r\nadmin=1", L"1\nadmin=1", L"1\radmin=1", L"1\n"};
    for (const wchar_t *value : values) {
        f.mAction.mVariables.GetHead()->mvSetValue(value);
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        Run({GenerateRec(out, templ, L"", false, false)});
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << value;
        EXPECT_EQ(L"Error generating parameter file.\n\nLine 1 of the template '" + templ +
                      L"' holds a line break once its variables are replaced; a value cannot add a line to the "
                      L"file '" + out + L"'.",
                  ui.MessageBoxes()[0].text)
            << value;
        EXPECT_EQ("old", ReadLocal(out)) << value;
        const CheckOut state = CheckOutOf(mVault, out);
        EXPECT_EQ(0, state.holder) << value;
        EXPECT_EQ(1, state.version) << value;
        EXPECT_EQ(std::vector<std::wstring>{L"p.txt"}, Listing(Path(L"Params"))) << value;
    }
}

// Text is written in the run-time's code page, as before; a character it cannot hold is told as
// such, in a vault output and in a local one that is appended to.
TEST_F(GenerateFileTest, CharactersOutsideTheCodePageAreToldAndChangeNothing)
{
    AddFile(L"Params\\p.txt", "old");
    const std::wstring templ = WriteLocal(L"Templates\\t.txt", "a=1\r\nv=%V%\r\n");
    f.mvAddVariable(L"V", 116, L"caf\u00e9");
    {
        UiDriver ui;
        Run({GenerateRec(mLocal + L"\\ok.txt", templ, L"", false, false)});
        EXPECT_TRUE(ui.MessageBoxes().empty());
    }
    EXPECT_EQ("a=1\r\nv=caf\xE9\r\n", ReadLocal(mLocal + L"\\ok.txt"));

    const std::wstring local = mLocal + L"\\local.txt";
    WriteBytes(local, "old");
    const struct
    {
        std::wstring output;
        bool append;
        std::wstring folder;
    } cases[] = {{Path(L"Params\\p.txt"), false, Path(L"Params")}, {local, true, mLocal}};
    f.mAction.mVariables.GetHead()->mvSetValue(L"\u03a9 \u65e5\u672c \u20ac");
    for (const auto &c : cases) {
        const std::vector<std::wstring> before = Listing(c.folder);
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        Run({GenerateRec(c.output, templ, L"", false, c.append)});
        ASSERT_EQ(1u, ui.MessageBoxes().size()) << c.output;
        EXPECT_EQ(L"Error generating parameter file.\n\nLine 2 of the template '" + templ +
                      L"' holds characters that the code page of the file '" + c.output +
                      L"' cannot hold:\n\nv=\u03a9 \u65e5\u672c \u20ac",
                  ui.MessageBoxes()[0].text)
            << c.output;
        EXPECT_EQ("old", ReadLocal(c.output)) << c.output;
        EXPECT_EQ(before, Listing(c.folder)) << c.output;
    }
    EXPECT_EQ(0, CheckOutOf(mVault, Path(L"Params\\p.txt")).holder);
}

// A command that fails before it wrote the output does not leave it checked out: a template that
// cannot be read.
TEST_F(GenerateFileTest, AFailedCommandUndoesItsOwnCheckOut)
{
    AddFile(L"Params\\p.txt", "old");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(Path(L"Params\\p.txt"), mLocal + L"\\none.txt", L"", false, false)});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error generating parameter file.\n\n"));
    EXPECT_EQ(0, CheckOutOf(mVault, Path(L"Params\\p.txt")).holder);
    EXPECT_EQ("old", ReadLocal(Path(L"Params\\p.txt")));
}

// A check-in that fails after a check-out or an add fails the command with its text, and leaves
// the output checked out here with the lines written: undoing the check-out would put the vault's
// version back over them. A later check-in takes them into the vault.
TEST_F(GenerateFileTest, AFailedCheckInKeepsTheLinesAndFailsTheCommand)
{
    AddFile(L"Params\\p.txt", "old");
    Folder(L"Params");
    long me = -1;
    {
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(L"Params\\p.txt").c_str()), nullptr, &file));
        ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
        file->CheckedOutByUser(&me);
        ASSERT_EQ(S_OK, file->UndoCheckOut(0, 0));
    }
    for (const wchar_t *output : {L"Params\\p.txt", L"Params\\new.txt"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(output)));
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"CheckInFile"), E_ZEM_IO_ERROR, 1));
        f.mvAdd(GenerateRec(Path(output), mTemplate, L"", false, false));
        EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error generating parameter file.\n\n Failed to check in the file '" +
                                                     Path(output) + L"'.\n\n"));
        EXPECT_EQ(me, CheckOutOf(mVault, Path(output)).holder);
        EXPECT_EQ(mExpected, ReadLocal(Path(output)));
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(Path(output).c_str()), nullptr, &file));
        EXPECT_EQ(S_OK, file->CheckInFile(0, CComBSTR(L"later"), 0, 0));
        EXPECT_EQ(mExpected, ReadLocal(Path(output)));
    }
}

TEST_F(GenerateFileTest, AReadOnlyOutputIsLeftAlone)
{
    const std::wstring out = mLocal + L"\\ro.txt";
    WriteBytes(out, "old");
    SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY);
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(out, mTemplate, L"", false, false)});
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error generating parameter file.\n\nAccess to " + out + L" was denied.", ui.MessageBoxes()[0].text);
    EXPECT_EQ("old", ReadLocal(out));
    SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Two clients of one user on one computer generate into one vault file. The first has checked it
// out and checks it in while the second, which finds it checked out here, is writing: the check-in
// reads the output whole, as the second never holds it open. The template is a pipe, so that the
// check-in comes once the second client has read a line and is writing.
TEST_F(GenerateFileTest, ACheckInWhileAnotherClientWritesTheOutputSucceeds)
{
    AddFile(L"Params\\p.txt", "old");
    const std::wstring out = Path(L"Params\\p.txt");
    CComPtr<IZemFile> file;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(out.c_str()), nullptr, &file));
    ASSERT_EQ(S_OK, file->CheckOutFile(0, 0, 0));
    const std::wstring templ = L"\\\\.\\pipe\\GenerateTemplate" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeW(templ.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                   nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    HRESULT checkedIn = E_UNEXPECTED;
    std::thread first([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            CComPtr<IZemVaultEx> vault;
            CComPtr<IZemFile> mine;
            DWORD n = 0;
            // Flushed once the second client has read the line, with its output open.
            bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (connected && WriteFile(pipe, "a=1\r\n", 5, &n, nullptr) &&
                FlushFileBuffers(pipe) &&
                SUCCEEDED(vault.CoCreateInstance(CLSID_ZemVault, nullptr, CLSCTX_INPROC_SERVER)) &&
                vault->LoginAuto(CComBSTR(mName.c_str()), 0) == S_OK &&
                vault->LookUpFileByPath(CComBSTR(out.c_str()), nullptr, &mine) == S_OK)
                checkedIn = mine->CheckInFile(0, CComBSTR(L"first"), 0, 0);
            WriteFile(pipe, "b=2\r\n", 5, &n, nullptr);
            CloseHandle(pipe);
        }
        CoUninitialize();
    });
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    Run({GenerateRec(out, templ, L"", false, false)});
    first.join();
    EXPECT_EQ(S_OK, checkedIn);
    const CheckOut state = CheckOutOf(mVault, out);
    EXPECT_EQ(0, state.holder);
    EXPECT_EQ(1, state.version);
    // The second client finds the output checked in when it would replace it, and leaves it.
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error generating parameter file.\n\nAccess to " + out + L" was denied.", ui.MessageBoxes()[0].text);
    EXPECT_EQ("old", ReadLocal(out));
    EXPECT_EQ(std::vector<std::wstring>{L"p.txt"}, Listing(Path(L"Params")));
}

TEST(GenerateFileLock, IsNamedByTheOutputsFullPath)
{
    EXPECT_STREQ(L"Local\\QuenraDispatchOutput:C:/DIR/SUB/OUT.TXT",
                 CmdGenerateFile::moOutputLockName(L"c:\\Dir\\Sub/x\\..\\out.txt").GetString());
    // A path too long for a name is named by its hash.
    CString name = CmdGenerateFile::moOutputLockName(L"C:\\" + CString(L'a', 240) + L".txt");
    EXPECT_EQ(0, name.Find(L"Local\\QuenraDispatchOutput#"));
    EXPECT_EQ(static_cast<int>(wcslen(L"Local\\QuenraDispatchOutput#")) + 16, name.GetLength());
    EXPECT_NE(name, CmdGenerateFile::moOutputLockName(L"C:\\" + CString(L'a', 240) + L".txu"));
}

// One output is one lock, however it is spelled (another drive letter, a short name, another case)
// and whether it is there yet or not; another output is another lock.
TEST_F(GenerateFileTest, OneOutputTakesOneLockWhateverItsSpelling)
{
    const std::wstring out = mLocal + L"\\Shared output.txt";
    const CString name = CmdGenerateFile::moOutputLockName(out.c_str());
    auto sameLock = [&](const std::wstring &spelling) {
        EXPECT_EQ(name, CmdGenerateFile::moOutputLockName(spelling.c_str())) << testing::PrintToString(spelling);
    };
    sameLock(ThroughDriveZ(out));
    sameLock(mLocal + L"\\SHARED OUTPUT.TXT");
    WriteBytes(out, "x");
    sameLock(out);
    sameLock(ThroughDriveZ(out));
    wchar_t shortPath[MAX_PATH];
    ASSERT_NE(0u, GetShortPathNameW(out.c_str(), shortPath, MAX_PATH));
    ASSERT_NE(out, shortPath);
    sameLock(shortPath);
    EXPECT_NE(name, CmdGenerateFile::moOutputLockName((mLocal + L"\\other.txt").c_str()));
    EXPECT_NE(name, CmdGenerateFile::moOutputLockName((mRoot + L"\\Shared output.txt").c_str()));
}

// Two clients appending to one output at once take turns: while another client holds the output,
// from its copy to its move, the command waits in a box that names the output, and then appends to
// what the other wrote. The other client is a thread here; the lock is the same across processes.
TEST_F(GenerateFileTest, TwoClientsAppendingToOneOutputKeepEveryLine)
{
    const std::wstring out = mLocal + L"\\shared.txt", theirs = out + L".theirs";
    WriteBytes(out, "old\r\n");
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), go = CreateEventW(nullptr, TRUE, FALSE, nullptr),
           released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const CString name = CmdGenerateFile::moOutputLockName(out.c_str());
    std::thread other([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
        WaitForSingleObject(mutex, INFINITE);
        CopyFileW(out.c_str(), theirs.c_str(), FALSE);
        SetEvent(held);
        WaitForSingleObject(go, INFINITE);
        HANDLE file = CreateFileW(theirs.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD n = 0;
        WriteFile(file, "theirs\r\n", 8, &n, nullptr);
        CloseHandle(file);
        MoveFileExW(theirs.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        SetEvent(released);
    });
    WaitForSingleObject(held, INFINITE);
    UiDriver ui;
    std::wstring message;
    ui.OnDialog([&](DialogScript &d) {
        message = d.Text(IDC_RUN_WAIT_MESSAGE);
        SetEvent(go);
        WaitForSingleObject(released, INFINITE);
    });
    f.mvAdd(GenerateRec(out, mTemplate, L"", false, true));
    bool done = f.mAction.mCommands.GetTail()->mbExecute(f.mRun);
    SetEvent(go);
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(L"Waiting for " + out + L" to be written by another client", message);
    EXPECT_EQ("old\r\ntheirs\r\n" + mExpected, ReadLocal(out));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_TRUE(ui.MessageBoxes().empty());
    for (HANDLE h : {held, go, released})
        CloseHandle(h);
}

namespace
{
// The lock name of an output as a process started now gives it.
std::wstring LockNameInAnotherProcess(const std::wstring &output, const std::wstring &answer)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"vusk_lockname.exe";
    std::wstring commandLine = L"vusk_lockname \"" + output + L"\" \"" + answer + L"\"";
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return L"<not started>";
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::wstring name;
    HANDLE file = CreateFileW(answer.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    wchar_t buffer[MAX_PATH];
    DWORD read = 0;
    if (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr))
        name.assign(buffer, read / sizeof(wchar_t));
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    DeleteFileW(answer.c_str());
    return name;
}
} // namespace

// A drive letter mapped over the output's folder while actions run leaves the output one lock: a
// client started after the mapping names it as one started before did, by the new letter and by
// the paths that reached it before.
TEST_F(GenerateFileTest, ADriveMappedOverTheOutputsFolderKeepsOneLock)
{
    const std::wstring out = mLocal + L"\\out.txt", answer = mRoot + L"\\lockname.txt";
    WriteBytes(out, "x");
    const std::wstring name = CmdGenerateFile::moOutputLockName(out.c_str()).GetString();
    MappedDrive drive(mLocal);
    ASSERT_FALSE(drive.Letter().empty());
    for (const std::wstring &spelling : {drive.Letter() + L"\\out.txt", out, ThroughDriveZ(out)})
        EXPECT_EQ(name, LockNameInAnotherProcess(spelling, answer)) << testing::PrintToString(spelling);
}

// A vault that cannot say whether the output is one of its files: the lines are written, the box
// tells why the vault was left out, and the command fails, so that the action does not go on as if
// the vault had the file.
TEST_F(GenerateFileTest, AFailedLookUpOfTheOutputFailsTheCommand)
{
    Folder(L"Params");
    const std::wstring out = Path(L"Params\\new.txt");
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    // The template's look-up, then the output's.
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"LookUpFileByPath"), E_ZEM_IO_ERROR, 2));
    f.mvAdd(GenerateRec(out, mTemplate, L"", false, false));
    EXPECT_FALSE(f.mAction.mCommands.GetTail()->mbExecute(f.mRun));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(0u, ui.MessageBoxes()[0].text.find(L"Error generating parameter file.\n\n Failed to access the file '" +
                                                 out + L"'.\n\n"))
        << testing::PrintToString(ui.MessageBoxes()[0].text);
    EXPECT_EQ(mExpected, ReadLocal(out));
}
