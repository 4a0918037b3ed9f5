// vaultclient.exe run as a person runs it, against the servers registered in the prefix.
#include "ClientProcess.h"
#include "VaultFixture.h"
#include "VaultFolder.h"

namespace {

// Runs the client program as a separate process and compares its exit code and printed text with
// what a person at the command line would get. The fixture supplies the folder and the vault name.
// Most tests first have a client process make the demo vault there, because the later commands
// need a vault to open. Client runs share nothing in memory, so what one run leaves for the next
// must have been stored. Two tests also open the same vault inside the test process, to check what
// the program stored and not just what it printed.
class VaultClientProgram : public VaultFolderTest
{
protected:
    VaultClientProgram() : VaultFolderTest(L"ClientDemo_") {}
};

TEST_F(VaultClientProgram, TheDemoVaultIsMadeAndReopenedWithItsState)
{
    ClientRun made = RunVaultClient(L"create-demo " + Quoted(mFolder) + L" " + mName);
    EXPECT_EQ(0u, made.exitCode);
    EXPECT_EQ(L"Demo vault made in " + mFolder + L"\n", made.output);

    std::wstring bracket = mFolder + L"\\Parts\\bracket.kdxprt";
    // The check-out is the mark that tells reopening from remaking: a vault made anew by the
    // second create-demo would have this file checked in again.
    ClientRun checkedOut = RunVaultClient(L"checkout " + Quoted(mFolder) + L" " + Quoted(bracket));
    EXPECT_EQ(0u, checkedOut.exitCode);
    EXPECT_NE(std::wstring::npos, checkedOut.output.find(L"Checked out: " + bracket + L"\n")) << checkedOut.output;

    // No name is passed this time, yet the answer below must quote it, so the name has to come
    // from the vault already in the folder.
    ClientRun again = RunVaultClient(L"create-demo " + Quoted(mFolder));
    EXPECT_EQ(0u, again.exitCode);
    EXPECT_EQ(L"The vault \"" + mName + L"\" is already in " + mFolder + L": reopened as it is\n", again.output);

    CComPtr<IZemVaultEx> vault;
    // The vault is opened here in the test process, after the three client processes, so the loop
    // reads stored state.
    ASSERT_EQ(S_OK, OpenVaultFolder(mFolder, vault));
    const struct { const wchar_t *relative; bool checkedOut; } files[] = {
        {L"Parts\\bracket.kdxprt", true}, {L"Parts\\shaft.kdxprt", false}, {L"Assemblies\\gearbox.kdxasm", false},
        {L"Drawings\\gearbox.kdxdrw", false}, {L"Documents\\notes.txt", false},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.relative);
        CComPtr<IZemFile> file;
        ASSERT_EQ(S_OK, vault->LookUpFileByPath(CComBSTR((mFolder + L"\\" + f.relative).c_str()), nullptr, &file));
        long user = 0, version = 0;
        EXPECT_EQ(S_OK, file->CheckedOutByUser(&user));
        // User id 0 means nobody has the file checked out. Only bracket.kdxprt may show another
        // id, because the checkout command named that file alone.
        EXPECT_EQ(f.checkedOut, user != 0);
        EXPECT_EQ(S_OK, file->CurrentVersion(&version));
        // Version 1 holds for the checked-out file too: a check-out makes no new version, and the
        // second create-demo must not have stored the files again.
        EXPECT_EQ(1, version);
    }
}

TEST_F(VaultClientProgram, ListsTheRegisteredAddInsWithTheHooksInTheOrderRegistered)
{
    ClientRun registered = RunVaultClient(L"register");
    EXPECT_NE(std::wstring::npos, registered.output.find(L"ZemVault.dll: registered\n")) << registered.output;
    EXPECT_NE(std::wstring::npos,
              registered.output.find(L"Harnock.dll: registered; add-in {D22F1795-5A92-4B1E-9FD9-3A9D93D11FEB}\n"))
        << registered.output;
    ASSERT_EQ(0u, RunVaultClient(L"create-demo " + Quoted(mFolder) + L" " + mName).exitCode);

    ClientRun listed = RunVaultClient(L"addins " + Quoted(mFolder));
    EXPECT_EQ(0u, listed.exitCode);
    // The four lines are matched as one string, so nothing may stand between them. The hook list
    // ends in 45 43, which is not ascending, so a listing that sorted the hooks would fail here.
    EXPECT_NE(std::wstring::npos, listed.output.find(
        L"Add-in \"KADRIX Task Add-in\" {D22F1795-5A92-4B1E-9FD9-3A9D93D11FEB}\n"
        L"  company: Kadrix Corporation\n"
        L"  version: 33020135, needs vault 33\n"
        L"  hooks: 40 41 42 44 45 43\n")) << listed.output;
}

// Starts four processes that store the same actions in one vault while the others are running. If
// two of them both found the vault empty and stored, the listing would show doubled commands or
// other ids.
TEST_F(VaultClientProgram, FourDemoStoresAtOnceLeaveTheDemoActionsOnce)
{
    ASSERT_EQ(0u, RunVaultClient(L"create-demo " + Quoted(mFolder) + L" " + mName).exitCode);
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring program(exe);
    // The demo program is expected beside the test program. The +1 keeps the backslash; without a
    // backslash, npos + 1 wraps to 0 and the bare file name is left.
    program = program.substr(0, program.rfind(L'\\') + 1) + L"vuskdemo.exe";
    std::vector<PROCESS_INFORMATION> runs(4);
    for (PROCESS_INFORMATION &run : runs) {
        // CreateProcessW may write into its command line, so each run gets its own writable string
        // instead of a literal or the c_str() of a shared one.
        std::wstring command = Quoted(program) + L" " + Quoted(mFolder);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &run));
    }
    // Waiting starts once the four processes have been launched. Waiting inside the first loop
    // would run them one after another and test nothing about simultaneous stores. The limit is
    // 120000 ms, two minutes for a process.
    for (PROCESS_INFORMATION &run : runs) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.hProcess, 120000));
        // Starting at 1 makes the check fail if the exit code cannot be read. A process still
        // running after the time limit reports STILL_ACTIVE, which is not 0 either.
        DWORD code = 1;
        GetExitCodeProcess(run.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(run.hThread);
        CloseHandle(run.hProcess);
    }
    // The five demo actions, once each, with the ids one store gives them.
    ClientRun addins = RunVaultClient(L"addins " + Quoted(mFolder));
    // Matched as one block: a second copy of a command between these lines, or between command 104
    // and the hooks line, would break it.
    EXPECT_NE(std::wstring::npos,
              addins.output.find(L"  menu command 102: \"List the selected documents\" flags 0x00004000\n"
                                 L"  menu command 105: \"Export the selected drawings\" flags 0x00004000\n"
                                 L"  menu command 103: \"Check every configuration\" flags 0x00004000\n"
                                 L"  menu command 104: \"Cancel the command\" flags 0x00004000\n"
                                 L"  hooks: 10\n"))
        << addins.output;
}

TEST_F(VaultClientProgram, TheDemoStoresItsActionsOnceAndDispatchRunsThemOnTheDemoFiles)
{
    // Listed in the order expected from the program, where 105 comes before 103, so the ids do not
    // ascend.
    const std::wstring menuCommands =
        L"  menu command 100: \"Administrate Actions...\" flags 0x00000200\n"
        L"  menu command 102: \"List the selected documents\" flags 0x00004000\n"
        L"  menu command 105: \"Export the selected drawings\" flags 0x00004000\n"
        L"  menu command 103: \"Check every configuration\" flags 0x00004000\n"
        L"  menu command 104: \"Cancel the command\" flags 0x00004000\n"
        L"  hooks: 10\n";
    // Only the export is expected to ask for a refresh; the other three end at S_OK.
    const std::wstring runs =
        L"Running \"List the selected documents\" (102) of Dispatch\n  Dispatch <- menu command: S_OK\n"
        L"Running \"Export the selected drawings\" (105) of Dispatch\n  Dispatch <- menu command: S_OK, refresh 1\n"
        L"Running \"Check every configuration\" (103) of Dispatch\n  Dispatch <- menu command: S_OK\n"
        L"Running \"Cancel the command\" (104) of Dispatch\n  Dispatch <- menu command: S_OK\n";
    // The second demo finds the actions stored and leaves them as they are.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // There is no create-demo before this, so the first round also shows that the demo command
        // can start from a folder without a vault.
        ClientRun demo = RunVaultClient(L"demo " + Quoted(mFolder));
        EXPECT_EQ(0u, demo.exitCode);
        // The same line is expected in both rounds, although the second one finds the actions in
        // place.
        EXPECT_NE(std::wstring::npos, demo.output.find(
            L"Stored: \"List the selected documents\", \"Check every configuration\", \"Cancel the command\", "
            L"\"Export the selected drawings\", the action on approval\n"))
            << demo.output;
        EXPECT_NE(std::wstring::npos, demo.output.find(menuCommands)) << demo.output;
        EXPECT_NE(std::wstring::npos, demo.output.find(runs)) << demo.output;
        // What the actions did: a copy under a serial number, the card value, the message, the
        // action on approval.
        for (const wchar_t *line : {L"-export\\DRW-0001 bracket.kdxprt\n", L"\\bracket.kdxprt: 1\n",
                                    L"  message to Designer: \"Drawings exported\"", L"(registry): gearbox.kdxdrw\n"})
            EXPECT_NE(std::wstring::npos, demo.output.find(line)) << line;
        // The administration dialog filled in by the client's script, and the action it made.
        for (const wchar_t *line : {L"  Dialog \"MessageBox string\": filled in by the script\n",
                                    L"Running \"Greet the user\" (", L": this action was made in the administration dialog."})
            EXPECT_NE(std::wstring::npos, demo.output.find(line)) << line;
    }
    std::wstring files = Quoted(mFolder + L"\\Parts\\shaft.kdxprt") + L" " + Quoted(mFolder + L"\\Assemblies\\gearbox.kdxasm");
    // Runs one stored command by its id, on a part and an assembly in a single call.
    ClientRun menu = RunVaultClient(L"menu " + Quoted(mFolder) + L" 103 " + files);
    EXPECT_EQ(0u, menu.exitCode);
    // Compared whole, so the command may print nothing besides the add-in's result.
    EXPECT_EQ(L"  Dispatch <- menu command: S_OK\n", menu.output);

    // Under the null graphics driver the approval action's message box is told and closed: the
    // command ends instead of waiting for a person who cannot see it.
    std::wstring drawing = Quoted(mFolder + L"\\Drawings\\gearbox.kdxdrw");
    // The demo's two rounds left the drawing in work: Approve brings it to "Approved".
    ClientRun approve = RunVaultClient(L"state " + Quoted(mFolder) + L" " + drawing + L" Approve");
    EXPECT_EQ(0u, approve.exitCode);
    EXPECT_NE(std::wstring::npos,
              approve.output.find(L"A window \"Dispatch\" would open here (\"gearbox.kdxdrw is approved (Approved).\"), "
                                  L"but this Wine has no display"))
        << approve.output;
}

// On the command line nobody answers the launch page: the client presses its OK.
TEST_F(VaultClientProgram, ATaskLaunchOnTheCommandLinePressesTheLaunchPagesOk)
{
    ASSERT_EQ(0u, RunVaultClient(L"register").exitCode);
    ASSERT_EQ(0u, RunVaultClient(L"create-demo " + Quoted(mFolder) + L" " + mName).exitCode);
    {
        // The inner block releases the vault and the set-up object before the client processes
        // below open the same vault.
        CComPtr<IZemVaultEx> vault;
        CComPtr<IZemTaskSetup> setup;
        ASSERT_EQ(S_OK, OpenVaultFolder(mFolder, vault));
        ASSERT_EQ(S_OK, vault->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_TRUE, &setup));
        ASSERT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(1L, VT_I4)));
    }
    ClientRun setUp = RunVaultClient(L"task setup " + Quoted(mFolder) + L" Convert");
    EXPECT_EQ(0u, setUp.exitCode);
    // The newline is part of the match, so no further page may follow Output File Details.
    EXPECT_NE(std::wstring::npos,
              setUp.output.find(L"Set-up pages: Menu Command, Conversion Settings, File Card, Output File Details\n"))
        << setUp.output;

    // A new task lets the user choose the format at launch.
    ClientRun launched = RunVaultClient(L"task launch " + Quoted(mFolder) + L" Convert " + Quoted(mFolder + L"\\Parts\\bracket.kdxprt"));
    EXPECT_EQ(0u, launched.exitCode);
    // One unbroken block proves the order: the launch hook, then the page, then its button, and
    // only then the launched instance.
    EXPECT_NE(std::wstring::npos, launched.output.find(L"  KADRIX Task Add-in <- task launch: S_OK\n"
                                                       L"Launch page: Conversion Settings\n"
                                                       L"  KADRIX Task Add-in <- task launch button: S_OK\n"
                                                       L"Task \"Convert\" launched: instance {"))
        << launched.output;
    // The page saved the format it offered first into the instance, which the set-up left open (0).
    size_t id = launched.output.find(L"instance {");
    // Without this stop, npos + 9 would wrap to 8 and the lookup below would use text from the
    // start of the output.
    ASSERT_NE(std::wstring::npos, id);
    CComPtr<IZemVaultEx> vault;
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, OpenVaultFolder(mFolder, vault));
    // The brace is the tenth character of "instance {", so id + 9 points at it. A GUID in braces
    // is 38 characters long, which leaves out whatever follows it on the line.
    ASSERT_EQ(S_OK, vault->LookUpTaskInstance(CComBSTR(launched.output.substr(id + 9, 38).c_str()), &instance));
    CComVariant format;
    EXPECT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"FileFormat"), &format));
    // The comparison covers the type as well as the number: a 1 stored as text would not be equal.
    EXPECT_EQ(CComVariant(1L, VT_I4), format);
}

TEST_F(VaultClientProgram, AFolderWithoutAVaultIsRefusedWithTheWayToMakeOne)
{
    // x.txt does not have to exist, because opening the vault fails before the file matters.
    ClientRun run = RunVaultClient(L"checkout " + Quoted(mFolder) + L" x.txt");
    EXPECT_EQ(1u, run.exitCode);
    // Position 0 means the output starts with this text. The match stops at 0x, so the test does
    // not depend on which error code comes back.
    EXPECT_EQ(0u, run.output.find(L"Cannot open the vault in " + mFolder + L": 0x")) << run.output;
    EXPECT_NE(std::wstring::npos, run.output.find(L"Make one with: vaultclient create-demo " + mFolder + L"\n")) << run.output;
}

TEST_F(VaultClientProgram, AnUnknownCommandShowsTheUsage)
{
    ClientRun run = RunVaultClient(L"frobnicate");
    // Exit code 2 marks a wrong command line, apart from the 1 of a command that was understood
    // but could not be carried out.
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_EQ(0u, run.output.find(L"usage: vaultclient <command> ...\n")) << run.output;
}

} // namespace
