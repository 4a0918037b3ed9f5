// The client's core against a fresh stand-in vault and a strict fake add-in.
#include "DemoTasks.h"
#include "FakeAddIn.h"
#include "VaultClient.h"
#include "VaultFixture.h"
#include <functional>
#include <memory>

namespace {

// Drives the client's classes inside the test process, against a real vault object and a fake
// add-in that records the commands it gets. A test sets the fake's hooks and menu commands first,
// because the add-in registers them while Client() loads it; what it cancels or fails can be
// changed later. It then runs an operation and compares three things: the returned result, the
// recorded commands with their items, and the lines the client wrote to mLines. The tests from
// task set-up on follow a task from set-up through launch to run and details. The last test needs
// no vault and checks the script templates.
class VaultClientTest : public VaultTest
{
protected:
    // A client with the fake as its only add-in; its lines go to mLines.
    std::unique_ptr<VaultClient> Client()
    {
        CComPtr<IDispatch> vault;
        EXPECT_EQ(S_OK, mVault->QueryInterface(&vault));
        // The output callback keeps a pointer to the fixture, so a client must not be used after
        // its test has ended.
        return std::make_unique<VaultClient>(mVault, LoadAddIns(vault, {CLSID_FakeAddIn}),
                                             ClientOutput([this](const std::wstring &line) { mLines.push_back(line); }));
    }

    long IdOf(IZemFile *file)
    {
        long id = 0;
        EXPECT_EQ(S_OK, file->FileId(&id));
        return id;
    }
    long IdOf(IZemFolder *folder)
    {
        long id = 0;
        EXPECT_EQ(S_OK, folder->FolderId(&id));
        return id;
    }
    bool CheckedOut(IZemFile *file)
    {
        long user = 0;
        EXPECT_EQ(S_OK, file->CheckedOutByUser(&user));
        return user != 0;
    }
    // Reduces the records to their kinds, so one comparison checks order, number and kind of the
    // hooks that fired.
    static std::vector<long> KindsOf(const std::vector<ReceivedCommand> &received)
    {
        std::vector<long> kinds;
        for (const ReceivedCommand &c : received)
            kinds.push_back(c.kind);
        return kinds;
    }

    // Collects the lines of every client a test makes, oldest first. The tests therefore look at
    // back() for the latest message and clear the list when older lines could satisfy a check.
    std::vector<std::wstring> mLines;
};

TEST_F(VaultClientTest, DescribesTheAddInAndKeepsWhatItRegisteredInOrder)
{
    FakeAddInServer server;
    // Neither list is in ascending order, so a loader that sorted the ids would be noticed.
    server.AddIn().mMenuCommands = {7, 3};
    server.AddIn().mHooks = {4, 3, 43};
    auto client = Client();
    ASSERT_EQ(1u, client->AddIns().size());
    // Refers into the client's own list, so the client has to live as long as addIn is used.
    const LoadedAddIn &addIn = client->AddIns().front();
    EXPECT_EQ(S_OK, addIn.loadResult);
    EXPECT_TRUE(IsEqualCLSID(CLSID_FakeAddIn, addIn.classId));
    EXPECT_EQ(L"Fake add-in", addIn.name);
    EXPECT_EQ(L"Tests", addIn.company);
    EXPECT_EQ(L"Records what it gets", addIn.description);
    EXPECT_EQ(7, addIn.version);
    EXPECT_EQ(33, addIn.requiredMajor);
    ASSERT_EQ(2u, addIn.menuCommands.size());
    EXPECT_EQ(7, addIn.menuCommands[0].id);
    EXPECT_EQ(3, addIn.menuCommands[1].id);
    EXPECT_EQ(L"Fake command", addIn.menuCommands[0].menuText);
    EXPECT_EQ(0x4000, addIn.menuCommands[0].flags);
    std::vector<long> hooks;
    for (const RegisteredHook &hook : addIn.hooks)
        hooks.push_back(hook.kind);
    EXPECT_EQ((std::vector<long>{4, 3, 43}), hooks);
    // Loading and describing an add-in must not reach it as a command: it has nothing on record
    // before the first operation.
    EXPECT_TRUE(server.AddIn().mReceived.empty());
}

TEST_F(VaultClientTest, AnAddInThatCannotBeCreatedIsKeptWithItsResult)
{
    // A class id that is not registered, so creating the object fails with REGDB_E_CLASSNOTREG.
    const CLSID unknown = {0x1D0C6E55, 0x6B7C, 0x4F61, {0x8E, 0x2A, 0x55, 0x11, 0x0C, 0x3E, 0x91, 0x07}};
    CComPtr<IDispatch> vault;
    ASSERT_EQ(S_OK, mVault->QueryInterface(&vault));
    std::vector<LoadedAddIn> addIns = LoadAddIns(vault, {unknown});
    // The failed add-in still takes its place in the list, with the reason in loadResult and a
    // null pointer. Code that walks the list has to check for that before calling an add-in.
    ASSERT_EQ(1u, addIns.size());
    EXPECT_EQ(REGDB_E_CLASSNOTREG, addIns[0].loadResult);
    EXPECT_FALSE(addIns[0].addIn);
}

// Each operation fires its before-hook, and its after-hook only when it was carried out; a cancel
// in the before-hook leaves the file as it was, a cancel in the after-hook changes nothing.
struct HookCase
{
    const char *name;
    // Kind of the hook fired first. The test also picks the operation by it: 3 checks out, 5
    // checks in, 7 undoes a check-out.
    long before;
    long after;
    // State of the file before the operation. A completed operation flips it and a cancelled one
    // leaves it, so the expected end state follows from this field and the result.
    bool startCheckedOut;
    std::vector<long> cancelKinds;
    // Also tells whether the after-hook is due: S_OK means the operation was carried out and both
    // hooks fired.
    HRESULT expected;
};

TEST_F(VaultClientTest, FileOperationsFireTheirHooksAndHonourCancel)
{
    // For example, "check-in cancelled" starts checked out and cancels kind 5: the result is
    // E_ABORT, the record is {5}, and the file is still checked out. "check-out, cancel after"
    // cancels kind 4 instead: the result is S_OK, the record is {3, 4}, and the file is checked
    // out.
    const HookCase cases[] = {
        {"check-out", 3, 4, false, {}, S_OK},
        {"check-out cancelled", 3, 4, false, {3}, E_ABORT},
        {"check-out, cancel after", 3, 4, false, {4}, S_OK},
        {"check-in", 5, 6, true, {}, S_OK},
        {"check-in cancelled", 5, 6, true, {5}, E_ABORT},
        {"undo check-out", 7, 8, true, {}, S_OK},
        {"undo check-out cancelled", 7, 8, true, {7}, E_ABORT},
    };
    int number = 0;
    for (const HookCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case starts with an empty record, so received[0] below is this
        // case's before-hook.
        FakeAddInServer server;
        server.AddIn().mHooks = {c.before, c.after};
        server.AddIn().mCancelKinds = c.cancelKinds;
        // Each case works on its own file, part1, part2 and so on, because some cases leave their
        // file checked out.
        std::wstring relative = L"Parts\\part" + std::to_wstring(++number) + L".kdxprt";
        // The last argument is true for the cases that must begin with the file checked in.
        CComPtr<IZemFile> file = AddFile(relative, "part", !c.startCheckedOut);
        ASSERT_TRUE(file);
        CComPtr<IZemFolder> folder = Folder(L"Parts");
        std::wstring path = mRoot + L"\\" + relative;
        auto client = Client();
        HRESULT hr = c.before == 3 ? client->CheckOut({path})
                   : c.before == 5 ? client->CheckIn({path}, L"from the test")
                                   : client->UndoCheckOut({path});
        EXPECT_EQ(c.expected, hr);
        bool done = c.expected == S_OK;
        EXPECT_EQ(done ? !c.startCheckedOut : c.startCheckedOut, CheckedOut(file));
        const auto &received = server.AddIn().mReceived;
        std::vector<long> expectedKinds{c.before};
        if (done)
            expectedKinds.push_back(c.after);
        EXPECT_EQ(expectedKinds, KindsOf(received));
        ASSERT_FALSE(received.empty());
        // A hook has no command id; only a menu command carries one.
        EXPECT_EQ(0, received[0].commandId);
        EXPECT_EQ(IdOf(folder), received[0].folderId);
        EXPECT_TRUE(received[0].hasVault);
        ASSERT_EQ(1u, received[0].items.size());
        // The folder id stands twice in a hook item for a file. The task items further down have 0
        // in the third place instead.
        EXPECT_EQ((ReceivedItem{IdOf(file), IdOf(folder), IdOf(folder), path, L"", 1, 1}), received[0].items[0]);
    }
}

TEST_F(VaultClientTest, StateChangeCarriesTheTargetStateAndIsCancelledBeforeIt)
{
    FakeAddInServer server;
    long workflow = 0, work = 0, approved = 0, approve = 0;
    // The workflow has to exist before the file is added, so that the new file starts in Work,
    // which the check after the cancelled change relies on.
    ASSERT_EQ(S_OK, mAdmin->CreateWorkflow(CComBSTR(L"Release"), &workflow));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(L"Work"), &work));
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowState(workflow, CComBSTR(L"Approved"), &approved));
    // The one transition leads from Work to Approved and none leads back, which makes a second
    // Approve impossible at the end of the test.
    ASSERT_EQ(S_OK, mAdmin->AddWorkflowTransition(workflow, CComBSTR(L"Approve"), work, approved, &approve));
    CComPtr<IZemFile> file = AddFile(L"Drawings\\a.kdxdrw", "drawing");
    ASSERT_TRUE(file);
    std::wstring path = mRoot + L"\\Drawings\\a.kdxdrw";
    long state = 0;
    {
        server.AddIn().mHooks = {9, 10};
        server.AddIn().mCancelKinds = {9};
        // This client lives for one statement. The add-in is loaded anew for the next call, with
        // the hooks set above.
        EXPECT_EQ(E_ABORT, Client()->ChangeState(path, L"Approve"));
        ASSERT_EQ(S_OK, file->CurrentStateId(&state));
        EXPECT_EQ(work, state);
    }
    server.AddIn().mCancelKinds.clear();
    // The record outlives the client, so the cancelled attempt's 9 has to be removed before the
    // full {9, 10} is compared.
    server.AddIn().mReceived.clear();
    EXPECT_EQ(S_OK, Client()->ChangeState(path, L"Approve"));
    ASSERT_EQ(S_OK, file->CurrentStateId(&state));
    EXPECT_EQ(approved, state);
    const auto &received = server.AddIn().mReceived;
    EXPECT_EQ((std::vector<long>{9, 10}), KindsOf(received));
    for (const ReceivedCommand &command : received) {
        ASSERT_EQ(1u, command.items.size());
        // For a state change the version field holds the id of the target state, in the
        // before-hook as well as in the after-hook.
        EXPECT_EQ(approved, command.items[0].version);
        EXPECT_EQ(path, command.items[0].path);
    }
    // The file is in Approved by now. The name of the transition exists in the workflow, but it
    // does not start from this state, so the change is refused with a message.
    EXPECT_EQ(E_ZEM_INVALID_WORKFLOW_TRANSITION_ID, Client()->ChangeState(path, L"Approve"));
    EXPECT_EQ(L"No transition \"Approve\" leaves the state of " + path, mLines.back());
}

TEST_F(VaultClientTest, MenuCommandGoesToTheAddInThatRegisteredItWithFileAndFolderItems)
{
    FakeAddInServer server;
    server.AddIn().mMenuCommands = {7};
    CComPtr<IZemFile> file = AddFile(L"Parts\\bolt.kdxprt", "bolt");
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    CComPtr<IZemFolder> documents = Folder(L"Documents");
    std::wstring filePath = mRoot + L"\\Parts\\bolt.kdxprt", folderPath = mRoot + L"\\Documents";
    auto client = Client();
    // A file and a folder go in together, from different places, to show how each kind of item is
    // filled in.
    EXPECT_EQ(S_OK, client->RunMenuCommand(7, {filePath, folderPath}));
    const auto &received = server.AddIn().mReceived;
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(VaultCmd_Menu, received[0].kind);
    EXPECT_EQ(7, received[0].commandId);
    // The command as a whole names Parts, the folder of the first path, although the second path
    // is another folder.
    EXPECT_EQ(IdOf(parts), received[0].folderId);
    ASSERT_EQ(2u, received[0].items.size());
    EXPECT_EQ((ReceivedItem{IdOf(file), IdOf(parts), IdOf(parts), filePath, L"", 1, 1}), received[0].items[0]);
    // A folder item has 0 where a file item has the file id, and carries the folder's own id in
    // second place.
    EXPECT_EQ((ReceivedItem{0, IdOf(documents), 0, folderPath, L"", 2, 0}), received[0].items[1]);

    EXPECT_EQ(E_INVALIDARG, client->RunMenuCommand(8, {filePath}));
    EXPECT_EQ(L"No add-in registered menu command 8", mLines.back());
    // received refers to the live record, so the unchanged count proves that command 8 never
    // reached the add-in.
    EXPECT_EQ(1u, received.size());
}

TEST_F(VaultClientTest, PathsOutsideTheVaultStopTheOperationBeforeAnyHook)
{
    FakeAddInServer server;
    server.AddIn().mHooks = {3, 4};
    // The valid file comes first in the call below. A client that fired hooks path by path would
    // already have sent kind 3 for it before meeting the bad path.
    AddFile(L"Parts\\in.kdxprt", "in");
    std::wstring outside = WriteLocal(L"..\\" + mName + L"_outside.txt", "outside");
    auto client = Client();
    EXPECT_EQ(E_INVALIDARG, client->CheckOut({mRoot + L"\\Parts\\in.kdxprt", outside}));
    // The message shows the path as VaultFolderPath writes it, not the text that was passed in.
    EXPECT_EQ(L"Not in the vault: " + VaultFolderPath(outside), mLines.back());
    EXPECT_TRUE(server.AddIn().mReceived.empty());
    DeleteFileW(outside.c_str());
}

} // namespace

namespace {

// An add into a folder fires the add hooks only: an add-in that registered both ways hears it once.
TEST_F(VaultClientTest, AddFiresItsHooksWithTheFolderFirstAndTheNewFileAfter)
{
    FakeAddInServer server;
    // Both pairs are registered on purpose: 11 and 12 for an add into a folder, 19 and 20 for an
    // add by path. If the client fired both for one add, the lists compared below would be longer.
    server.AddIn().mHooks = {11, 12, 19, 20};
    server.AddIn().mCancelKinds = {11};
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    std::wstring local = WriteLocal(L"..\\" + mName + L"_new.kdxprt", "new part");
    std::wstring added = mRoot + L"\\Parts\\" + mName + L"_new.kdxprt";
    EXPECT_EQ(E_ABORT, Client()->AddFile(local, mRoot + L"\\Parts"));
    CComPtr<IZemFile> file;
    // A path with no file gives S_FALSE, not an error, so a test for success alone would not
    // notice that the file is absent. The pointer stays empty and can receive the file later.
    EXPECT_EQ(S_FALSE, mVault->LookUpFileByPath(CComBSTR(added.c_str()), nullptr, &file));
    EXPECT_EQ((std::vector<long>{11}), KindsOf(server.AddIn().mReceived));

    server.AddIn().mCancelKinds.clear();
    server.AddIn().mReceived.clear();
    EXPECT_EQ(S_OK, Client()->AddFile(local, mRoot + L"\\Parts"));
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(added.c_str()), nullptr, &file));
    const auto &received = server.AddIn().mReceived;
    ASSERT_EQ((std::vector<long>{11, 12}), KindsOf(received));
    // Before the add there is no file yet, so the item has the folder id first and 0 for the file.
    // The path already names the place the file is going to.
    EXPECT_EQ((ReceivedItem{IdOf(parts), 0, 0, added, L"", 1, 0}), received[0].items.at(0));
    // The after-hook repeats the item with the new file's id filled in.
    EXPECT_EQ((ReceivedItem{IdOf(parts), IdOf(file), 0, added, L"", 1, 0}), received[1].items.at(0));
    // The message is the last line but one, because one more line is written after it.
    EXPECT_EQ(L"Added: " + added, mLines[mLines.size() - 2]);
    DeleteFileW(local.c_str());
}

} // namespace

namespace {

// An add by path fires the by-path hooks only, and the file takes the name of its new path.
TEST_F(VaultClientTest, AddByPathHooksCarryTheLocalFileAndTheNewPath)
{
    FakeAddInServer server;
    server.AddIn().mHooks = {11, 12, 19, 20};
    server.AddIn().mCancelKinds = {19};
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    std::wstring local = WriteLocal(L"..\\" + mName + L"_path.kdxprt", "new part");
    std::wstring added = mRoot + L"\\Parts\\" + mName + L"_renamed.kdxprt";
    wchar_t full[MAX_PATH];
    // The local path was built with ..\, while the hooks carry the full path, so the expected
    // value has to be resolved first.
    GetFullPathNameW(local.c_str(), MAX_PATH, full, nullptr);
    EXPECT_EQ(E_ABORT, Client()->AddFileByPath(local, added));
    EXPECT_EQ((std::vector<long>{19}), KindsOf(server.AddIn().mReceived));

    server.AddIn().mCancelKinds.clear();
    server.AddIn().mReceived.clear();
    EXPECT_EQ(S_OK, Client()->AddFileByPath(local, added));
    CComPtr<IZemFile> file;
    // Found under the _renamed name, although the local file is called _path: the target path
    // decides the name in the vault.
    EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(added.c_str()), nullptr, &file));
    const auto &received = server.AddIn().mReceived;
    ASSERT_EQ((std::vector<long>{19, 20}), KindsOf(received));
    // The add-in finds the file by the path; the entry names only the folder.
    EXPECT_EQ((ReceivedItem{IdOf(parts), 0, 0, full, added, 1, 0}), received[0].items.at(0));
    // Unlike kind 12, the after-hook here gets no file id; its item equals that of the
    // before-hook.
    EXPECT_EQ((ReceivedItem{IdOf(parts), 0, 0, full, added, 1, 0}), received[1].items.at(0));
    DeleteFileW(local.c_str());
}

TEST_F(VaultClientTest, TaskEventsGoToTheTaskAddInWithTheSetupObjectOrTheInstance)
{
    FakeAddInServer server;
    server.AddIn().mHooks = {40, 41, 42, 44, 45, 43};
    CComPtr<IZemFile> file = AddFile(L"Parts\\gear.kdxprt", "gear");
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    std::wstring path = mRoot + L"\\Parts\\gear.kdxprt";
    auto client = Client();
    std::wstring instanceId;
    // Launching does not create a task by itself. One that was never set up is refused before the
    // add-in hears of it, which the record checked below confirms.
    EXPECT_EQ(E_INVALIDARG, client->LaunchTask(L"Convert", {path}, instanceId));
    EXPECT_EQ(L"No task \"Convert\": set it up first", mLines.back());

    // An unknown instance id is said, not followed into a null instance.
    EXPECT_EQ(E_INVALIDARG, client->RunTask(L"{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(L"No task instance {00000000-0000-0000-0000-000000000000}", mLines.back());
    EXPECT_EQ(E_INVALIDARG, client->ShowTaskDetails(L"nothing"));
    EXPECT_EQ(L"No task instance nothing", mLines.back());

    // Sends two commands: 40 to let the add-in build its pages, then 41 with the button OK.
    ASSERT_EQ(S_OK, client->SetUpTask(L"Convert"));
    CComPtr<IZemTaskSetup> setup;
    ASSERT_EQ(S_OK, mVault->OpenTaskSetup(CComBSTR(L"Convert"), VARIANT_FALSE, &setup));
    CComBSTR classId;
    ASSERT_EQ(S_OK, setup->ReadAddInClassId(&classId));
    // The set-up stores the class id of the add-in as text, which ties the task to that add-in.
    EXPECT_EQ(TextOfGuid(CLSID_FakeAddIn), std::wstring(classId));

    // The fake hands back no page here, so the launch consists of kind 44 alone and no button
    // follows.
    ASSERT_EQ(S_OK, client->LaunchTask(L"Convert", {path}, instanceId));
    EXPECT_FALSE(instanceId.empty());
    // A launch page handed back becomes a tab of the launch window; the person's button goes to 45.
    server.AddIn().mLaunchPageCaption = L"Choices";
    std::wstring pagedId;
    // The callback stands in for the person: it gets the open window, may fill in its pages, and
    // returns the name of the button to press.
    ASSERT_EQ(S_OK, client->LaunchTask(L"Convert", {path}, pagedId, [&](TaskPagesWindow &window) {
        EXPECT_EQ(std::vector<std::wstring>{L"Choices"}, window.Captions());
        EXPECT_EQ(L"Choices", window.Shown());
        // The page the add-in made must be a child of the client's window, or it would not show as
        // a tab there.
        EXPECT_EQ(window.Window(), GetParent(server.AddIn().mLaunchPage));
        SetDlgItemTextW(window.Page(L"Choices"), CFakeAddIn::kLaunchPageEdit, L"chosen");
        return std::wstring(L"OK");
    }));
    EXPECT_NE(instanceId, pagedId);
    EXPECT_EQ(L"Task \"Convert\" launched: instance " + pagedId, mLines.back());
    EXPECT_EQ(S_OK, client->RunTask(instanceId));
    EXPECT_EQ(S_OK, client->ShowTaskDetails(instanceId));

    const auto &received = server.AddIn().mReceived;
    // 40 and 41 come from the set-up, the first 44 from the launch without a page, 44 and 45 from
    // the launch with one, 43 from the run and 42 from the details. The order in which the hooks
    // were registered plays no part.
    ASSERT_EQ((std::vector<long>{40, 41, 44, 44, 45, 43, 42}), KindsOf(received));
    // One row per recorded command. Set-up commands carry the set-up object and the rest the task
    // instance. Items come with the launch and its button; the run has none here, because this
    // launch stored no selection list.
    const struct { const wchar_t *button, *parent; bool setup, instance; size_t items; } expected[] = {
        {L"", L"Task Setup - Convert", true, false, 0}, {L"OK", L"Task Setup - Convert", true, false, 0},
        {L"", L"Launch - Convert", false, true, 1}, {L"", L"Launch - Convert", false, true, 1},
        {L"OK", L"Launch - Convert", false, true, 1}, {L"", L"Vault client", false, true, 0},
        {L"", L"Task Instance Details", false, true, 0},
    };
    // The assertion on the kinds has fixed the count at seven, so i stays within the table.
    for (size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].button, received[i].buttonText);
        EXPECT_EQ(expected[i].parent, received[i].parentTitle);
        EXPECT_EQ(expected[i].setup, received[i].extraIsSetup);
        EXPECT_EQ(expected[i].instance, received[i].extraIsInstance);
        EXPECT_EQ(expected[i].items, received[i].items.size());
    }
    EXPECT_EQ((ReceivedItem{IdOf(file), IdOf(parts), 0, path, L"", 1, 1}), received[2].items.at(0));
}

// A launch names a folder by its own id with no parent, as the selection dialog does; a menu
// command's folder item keeps its own form.
TEST_F(VaultClientTest, ALaunchCarriesAFolderByItsOwnIdWithNoParent)
{
    FakeAddInServer server;
    // Without kind 45, the launch command stays the last one on record, which back() below depends
    // on.
    server.AddIn().mHooks = {40, 41, 44};
    CComPtr<IZemFile> file = AddFile(L"Parts\\gear.kdxprt", "gear");
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    std::wstring folderPath = mRoot + L"\\Parts", path = folderPath + L"\\gear.kdxprt";
    auto client = Client();
    ASSERT_EQ(S_OK, client->SetUpTask(L"Convert"));
    std::wstring id;
    // The folder is passed together with a file inside it: both must arrive, in the order given,
    // and the folder is not expanded into its files.
    ASSERT_EQ(S_OK, client->LaunchTask(L"Convert", {folderPath, path}, id));
    const ReceivedCommand &launch = server.AddIn().mReceived.back();
    EXPECT_EQ(VaultCmd_TaskLaunch, launch.kind);
    ASSERT_EQ(2u, launch.items.size());
    // The folder's own id is in first place here, whereas the menu command's item has 0 there and
    // the id second. An add-in has to tell the two forms apart by the kind of command.
    EXPECT_EQ((ReceivedItem{IdOf(parts), 0, 0, folderPath, L"", 2, 0}), launch.items[0]);
    EXPECT_EQ((ReceivedItem{IdOf(file), IdOf(parts), 0, path, L"", 1, 1}), launch.items[1]);
}

TEST_F(VaultClientTest, AFailedSetUpButtonOrLaunchHookIsSaidAndReturned)
{
    FakeAddInServer server;
    server.AddIn().mHooks = {40, 41, 44, 45};
    AddFile(L"Parts\\gear.kdxprt", "gear");
    auto client = Client();
    // Failing is different from cancelling: the add-in's own error comes back to the caller, where
    // a cancel gives E_ABORT.
    server.AddIn().mFailKinds = {41};
    EXPECT_EQ(E_FAIL, client->SetUpTask(L"Convert"));
    EXPECT_EQ(L"The set-up of \"Convert\" was not saved: " + ClientOutput::Result(E_FAIL), mLines.back());
    server.AddIn().mFailKinds = {44};
    std::wstring id;
    // The failed set-up leaves a task that can be opened, for this launch gets as far as hook 44
    // instead of ending with "No task".
    EXPECT_EQ(E_FAIL, client->LaunchTask(L"Convert", {mRoot + L"\\Parts\\gear.kdxprt"}, id));
    // The id is filled in even though the launch failed, so the caller can still find the instance
    // that was marked.
    EXPECT_EQ(L"The launch of \"Convert\" was dropped: the launch hook failed (instance " + id + L" marked as cancelled)",
              mLines.back());
}

TEST_F(VaultClientTest, ADroppedLaunchMarksItsInstanceAsCancelled)
{
    FakeAddInServer server;
    server.AddIn().mHooks = {40, 41, 44, 45};
    AddFile(L"Parts\\gear.kdxprt", "gear");
    std::wstring path = mRoot + L"\\Parts\\gear.kdxprt";
    auto client = Client();
    ASSERT_EQ(S_OK, client->SetUpTask(L"Convert"));
    const struct
    {
        // An empty caption means that the fake offers no launch page, and then no button is
        // pressed.
        const wchar_t *caption, *button;
        bool cancelAt44, cancelAt45;
        // The reason is used twice: inside the message to the user and, unchanged, as the status
        // text stored in the instance.
        const wchar_t *why;
    } cases[] = {
        {L"", L"", true, false, L"cancelled by Fake add-in"},
        {L"Choices", L"Cancel", false, false, L"its launch page was left with \"Cancel\""},
        {L"Choices", L"OK", false, true, L"its launch page was refused by Fake add-in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        server.AddIn().mLaunchPageCaption = c.caption;
        // The fake is shared by the three cases, so a cancel left from the case before would drop
        // this launch for the wrong reason.
        server.AddIn().mCancelKinds.clear();
        if (c.cancelAt44)
            server.AddIn().mCancelKinds.push_back(44);
        if (c.cancelAt45)
            server.AddIn().mCancelKinds.push_back(45);
        // The record keeps growing from case to case, so the number of new commands is taken as a
        // difference.
        size_t before = server.AddIn().mReceived.size();
        std::wstring id;
        EXPECT_EQ(E_ABORT, client->LaunchTask(L"Convert", {path}, id, [&](TaskPagesWindow &) { return std::wstring(c.button); }));
        EXPECT_EQ(L"The launch of \"Convert\" was dropped: " + std::wstring(c.why) + L" (instance " + id + L" marked as cancelled)",
                  mLines.back());
        // Without a page only 44 is sent. With one, 45 follows even for Cancel: the add-in is told
        // of the button, and the launch is dropped although the add-in itself did not cancel.
        EXPECT_EQ(*c.caption ? 2u : 1u, server.AddIn().mReceived.size() - before);
        // The last command has an empty button in the first case, where it is 44, and the pressed
        // button in the other two, where it is 45.
        EXPECT_EQ(c.button, server.AddIn().mReceived.back().buttonText);
        CComPtr<IZemTaskInstance> instance;
        ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(id.c_str()), &instance));
        long status = 0, result = 0;
        CComBSTR text;
        EXPECT_EQ(S_OK, instance->ReadInstanceStatus(&status));
        EXPECT_EQ(S_OK, instance->ReadStatusText(&result, &text));
        // The instance is kept and not deleted. Its status, result and text let someone who looks
        // it up later see that the launch was dropped and why.
        EXPECT_EQ(ZemTask_CancelRequested, status);
        EXPECT_EQ(E_ABORT, result);
        EXPECT_STREQ(c.why, text);
    }
}

} // namespace

namespace {

TEST_F(VaultClientTest, APreparedTaskRunsOnTheFilesOfItsSelectionList)
{
    FakeAddInServer server;
    // Only the run hook is registered, so preparing the task must work without the set-up and
    // launch commands.
    server.AddIn().mHooks = {43};
    // The ampersand in the name is there for the selection list, which is XML and needs it
    // escaped.
    CComPtr<IZemFile> file = AddFile(L"Parts\\a&b.kdxprt", "part");
    CComPtr<IZemFolder> parts = Folder(L"Parts");
    std::wstring path = mRoot + L"\\Parts\\a&b.kdxprt";
    auto client = Client();
    std::wstring instanceId;
    ASSERT_EQ(S_OK, client->PrepareTask(L"Macro", {{L"__type", CComVariant(3L)}}, {path}, instanceId));

    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LookUpTaskInstance(CComBSTR(instanceId.c_str()), &instance));
    CComVariant type, list;
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__type"), &type));
    EXPECT_EQ(3, type.lVal);
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &list));
    // Holds the middle of the list, from the file id to the folder id. With ids 5 and 3 it reads
    // 5</doc_id><proj_id>3, and the next line adds the tags around it.
    std::wstring ids = std::to_wstring(IdOf(file)) + L"</doc_id><proj_id>" + std::to_wstring(IdOf(parts));
    EXPECT_EQ(L"<sels><sel><doc_id>" + ids + L"</proj_id><path>" + mRoot + L"\\Parts\\a&amp;b.kdxprt</path><ver>1</ver></sel></sels>",
              std::wstring(list.bstrVal));

    EXPECT_EQ(S_OK, client->RunTask(instanceId));
    const auto &received = server.AddIn().mReceived;
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(43, received[0].kind);
    ASSERT_EQ(1u, received[0].items.size());
    // The items are rebuilt from the stored list, so the path must come back with a plain & and
    // not with &amp;.
    EXPECT_EQ((ReceivedItem{IdOf(file), IdOf(parts), 0, path, L"", 1, 1}), received[0].items[0]);
}

// A vault call that fails stops the command with its reason said, whichever command it stops.
TEST_F(VaultClientTest, AFailedVaultCallIsSaidWithItsReason)
{
    FakeAddInServer server;
    server.AddIn().mHooks = {40, 41, 43, 44, 45};
    AddFile(L"Parts\\gear.kdxprt", "gear");
    const std::wstring gear = mRoot + L"\\Parts\\gear.kdxprt";
    const std::wstring local = WriteLocal(L"local\\notes.txt", "notes");
    auto client = Client();
    // Set up before a failure is armed, because the launch cases need an existing task to get as
    // far as the call that fails.
    ASSERT_EQ(S_OK, client->SetUpTask(L"Convert"));
    std::wstring id;
    // A row has the vault call to fail, the command that makes it, and the start of the expected
    // message. The command is wrapped in a function so that it runs after the failure is armed,
    // not while the table is built. OpenTaskSetup stands twice because set-up and launch both go
    // through it.
    const struct { const wchar_t *call; std::function<HRESULT()> command; std::wstring said; } cases[] = {
        {L"CurrentStateId", [&] { return client->ChangeState(gear, L"Approve"); }, L"Cannot read the workflow of " + gear},
        {L"FolderId", [&] { return client->AddFile(local, mRoot + L"\\Parts"); }, L"Cannot look up " + mRoot + L"\\Parts"},
        {L"OpenTaskSetup", [&] { return client->SetUpTask(L"Convert"); }, L"Cannot open the task \"Convert\""},
        {L"OpenTaskSetup", [&] { return client->LaunchTask(L"Convert", {gear}, id); }, L"Cannot open the task \"Convert\""},
        {L"LaunchTask", [&] { return client->LaunchTask(L"Convert", {gear}, id); }, L"Cannot launch the task \"Convert\""},
        {L"LookUpTaskInstance", [&] { return client->RunTask(L"{instance}"); }, L"Cannot open the task instance {instance}"},
        {L"WriteSetupValue", [&] { return client->PrepareTask(L"Convert", {{L"__type", CComVariant(3L)}}, {gear}, id); },
         L"Cannot store the value \"__type\" of the task \"Convert\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        // Arms a single failure of the named call. The client must not try again and carry on,
        // since the vault's own error is expected back.
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(c.call), E_ZEM_IO_ERROR, 1));
        mLines.clear();
        EXPECT_EQ(E_ZEM_IO_ERROR, c.command());
        ASSERT_FALSE(mLines.empty());
        // rfind with position 0 tests whether the line starts with the text. The part after the
        // opening bracket is the wording of the error and is left open.
        EXPECT_EQ(0u, mLines.back().rfind(c.said + L": " + Hex(E_ZEM_IO_ERROR) + L" (", 0)) << mLines.back();
        // Takes the failure back, so that one a command did not use up cannot hit the next case.
        mTesting->FailOperation(CComBSTR(c.call), S_OK, 0);
    }
}

} // namespace

TEST(DemoTasks, TemplatesAreLoadedAsTheScriptPageLoadsThem)
{
    // The whole text is compared, line ends included: the lines end in \r\n and one lone \n closes
    // the template. An editor that evens out line ends would break this.
    EXPECT_EQ(L"Option Explicit\r\n\r\nDim kxApp As Object\r\n\r\n\r\nSub main()\r\n\r\nSet kxApp = Application.Krdx\r\n\r\n"
              L"End Sub\r\n\r\n\n",
              TaskTemplate(211));
    EXPECT_EQ(0u, TaskTemplate(209).find(L"' KADRIX 2025 - Default Convert Task Script\r\n"));
    // A number without a template gives an empty string, which a caller has to check for before
    // using the text as a script.
    EXPECT_TRUE(TaskTemplate(212).empty());
}
