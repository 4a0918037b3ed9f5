// The set-up, launch and details hooks of the add-in object against the stand-in vault: the pages
// it publishes, what OK saves, the launch's dialogs and lists, and the details page's caption.
#include <CFileDetailsPageDlg.h>
#include <CHarnock.h>
#include <ConversionSettingsResource.h>
#include <OutputFileDetailsResource.h>
#include "FakeTaskObject.h"
#include "HookCommand.h"
#include <PagesResource.h>
#include <print_resource.h>
#include "SetupPagesFixture.h"
#include "dialog_script.h"
#include "ui_driver.h"
#include <VaultRecords.h>
#include <gtest/gtest.h>
#include <algorithm>

using testing::_;
using testing::Invoke;
using testing::Return;

namespace {

// Owns one add-in object per test and sends it hooks as the vault would. The helpers read back
// what a hook left in the set-up object, so the tests compare plain strings instead of records and
// window handles.
class TaskHooksTest : public SetupPagesTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the hooks need its vault and host window, and TearDown undoes the
        // two in the opposite order.
        SetupPagesTest::SetUp();
        // The creator class answers the requested interface with a reference already counted,
        // which mAddIn takes over, so no AddRef follows.
        ASSERT_EQ(S_OK, CComObject<CHarnock>::_CreatorClass::CreateInstance(nullptr, IID_IZemAddIn5,
                                                                             reinterpret_cast<void **>(&mAddIn)));
    }

    void TearDown() override
    {
        // Items took a lock off each array for the hook's sake. It is put back here so that each
        // wrapper is destroyed with the lock count it started with.
        for (auto &items : mItems)
            SafeArrayLock(items->mpGetArray());
        mItems.clear();
        // The add-in goes while the vault and the host window that its pages hang on still exist.
        mAddIn.Release();
        SetupPagesTest::TearDown();
    }

    // Sends one command with the host window as parent and returns the hook's result. A caller
    // that passes out sees the record as the hook left it and then owns mbsButtonText; without out
    // the string is freed here.
    HRESULT Hook(long kind, IUnknown *extra, const wchar_t *button = nullptr, SAFEARRAY **items = nullptr,
                 ZemCmd *out = nullptr)
    {
        ZemCmd command;
        HRESULT hr = glSendHook(mAddIn, mVault, Host()->GetSafeHwnd(), kind, extra, button, items, command);
        if (out)
            *out = command;
        else
            SysFreeString(command.mbsButtonText);
        return hr;
    }

    // The published pages' captions, each page a child of the host.
    std::vector<std::wstring> PublishedCaptions(IZemTaskSetup *setup, std::vector<HWND> *windows = nullptr)
    {
        // Besides collecting captions, this checks that each page is a child of the host and
        // carries an add-in object. The windows go out in the same order as the captions, so one
        // index serves both lists.
        SafeArr<SetupPageRecord> pages;
        EXPECT_EQ(S_OK, setup->ReadPublishedPages(SafeArrOut<SetupPageRecord>(pages)));
        std::vector<std::wstring> captions;
        for (long i = 0; pages.mpGetData() && i < pages.mlGetCount(); ++i) {
            captions.push_back(pages[i].mbsCaption);
            // The record keeps the window handle as a long. Windows handles have 32 significant
            // bits, so widening through LONG_PTR gives the same handle back in a 64-bit program.
            HWND page = reinterpret_cast<HWND>(static_cast<LONG_PTR>(pages[i].mlPageWnd));
            EXPECT_EQ(Host()->GetSafeHwnd(), GetParent(page));
            EXPECT_NE(nullptr, pages[i].mpoAddIn);
            if (windows)
                windows->push_back(page);
        }
        return captions;
    }

    // Turns each stored menu command into one line of id, menu text and status text, such as "3
    // Run my macro | Runs it", so that a whole list can be compared at once.
    std::vector<std::wstring> MenuCommands(IZemTaskSetup *setup)
    {
        SafeArr<TaskMenuCommandRecord> commands;
        EXPECT_EQ(S_OK, setup->ReadMenuCommands(SafeArrOut<TaskMenuCommandRecord>(commands)));
        std::vector<std::wstring> texts;
        for (long i = 0; commands.mpGetData() && i < commands.mlGetCount(); ++i) {
            EXPECT_EQ(0x4001, commands[i].mlFlags);
            texts.push_back(std::to_wstring(commands[i].mlCmdID) + L" " + commands[i].mbsMenuText + L" | "
                            + commands[i].mbsStatusText);
        }
        return texts;
    }

    // Makes a set-up object with the given type stored. Type 0 writes no __type at all, which
    // stands for a task whose type was not saved yet.
    CComPtr<IZemTaskSetup> TypedSetup(const std::wstring &name, long type)
    {
        CComPtr<IZemTaskSetup> setup = Setup(name);
        if (type) {
            EXPECT_EQ(S_OK, setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(type, VT_I4)));
        }
        return setup;
    }

    // The launch's items: each file of the vault by its path below the root.
    SAFEARRAY *Items(const std::vector<std::wstring> &paths)
    {
        // The wrapper stays in mItems until TearDown, so the raw array returned below remains
        // valid for the whole test.
        mItems.push_back(std::make_unique<SafeArr<ZemCmdEntry>>(static_cast<long>(paths.size())));
        SafeArr<ZemCmdEntry> &items = *mItems.back();
        for (long i = 0; i < static_cast<long>(paths.size()); ++i) {
            // The file is really added to the vault, so the ids in the record belong to an
            // existing file and folder.
            CComPtr<IZemFile> file = AddFile(paths[i], "model");
            file->FileId(&items[i].mlObjectID);
            file->FileFolderId(&items[i].mlFolderID);
            items[i].mlKind = 1;
            items[i].mlVersion = 1;
            items[i].mbsPath = SysAllocString((mRoot + L"\\" + paths[i]).c_str());
        }
        SAFEARRAY *array = items.mpGetArray();
        // A locked safe array can be neither resized nor destroyed, so the hook gets it unlocked.
        // TearDown locks it again.
        SafeArrayUnlock(array);
        return array;
    }

    // A set-up object that stores nothing, records the names written to it and fails the write
    // of one name.
    static void RecordWrites(StrictTaskObject &task, std::vector<std::wstring> &written, const wchar_t *failing = L"")
    {
        // S_FALSE is the answer for a value that is not stored.
        EXPECT_CALL(task, ReadSetupValue(_, _)).WillRepeatedly(Return(S_FALSE));
        // The name is recorded before the result is chosen, so a failing write shows up in the
        // list too. The list is captured by reference and must outlive the calls on the task
        // object.
        EXPECT_CALL(task, WriteSetupValue(_, _)).WillRepeatedly(Invoke([&written, failing](BSTR name, VARIANT) {
            written.push_back(name);
            return written.back() == failing ? E_ACCESSDENIED : S_OK;
        }));
    }

    CComPtr<IZemAddIn5> mAddIn;
    std::vector<std::unique_ptr<SafeArr<ZemCmdEntry>>> mItems; // unlocked while the hooks have them
};

} // namespace

// A task without a stored type gets the same two pages as type 3. Print and convert tasks have
// their own sets, and the menu command page leads in each.
TEST_F(TaskHooksTest, EachTaskTypePublishesItsPagesMenuCommandFirst)
{
    const struct { long type; std::vector<std::wstring> captions; } cases[] = {
        {0, {L"Menu Command", L"Script"}},
        {3, {L"Menu Command", L"Script"}},
        {2, {L"Menu Command", L"Printer", L"Paper Size, Scale and Orientation", L"Margins", L"Files"}},
        {1, {L"Menu Command", L"Conversion Settings", L"File Card", L"Output File Details"}},
    };
    for (const auto &c : cases) {
        // Each row makes a task of its own, "Task 0" to "Task 3", while one add-in object serves
        // them all in turn.
        CComPtr<IZemTaskSetup> setup = TypedSetup(L"Task " + std::to_wstring(c.type), c.type);
        ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
        EXPECT_EQ(c.captions, PublishedCaptions(setup)) << c.type;
    }
}

// Works through three buttons on one open set-up: Cancel after typing, OK with the menu shown,
// then OK with it hidden. The page windows stay in use throughout, so each step starts from what
// the one before left in the controls.
TEST_F(TaskHooksTest, OkSavesThePagesAndTheMenuCommandAnyOtherButtonNothing)
{
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Macro", 0);
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
    std::vector<HWND> windows;
    // Called for the window handles; the captions are checked in another test.
    PublishedCaptions(setup, &windows);
    ASSERT_EQ(2u, windows.size());
    DialogScript menu(windows[0]);
    menu.Check(IDC_MENU_DISPLAY);
    menu.SetText(IDC_MENU_MENU_TEXT, L"Run my macro");
    menu.SetText(IDC_MENU_STATUS_TEXT, L"Runs it");
    DialogScript script(windows[1]);
    script.SetText(IDC_SCRIPT_EDITOR, L"Sub main\r\nEnd Sub");

    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"Cancel"));
    CComVariant value;
    // S_FALSE shows that Cancel left the script unstored although the editor already held text.
    EXPECT_EQ(S_FALSE, setup->ReadSetupValue(CComBSTR(L"__script"), &value));

    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK"));
    EXPECT_EQ(CComVariant(L"Sub main\r\nEnd Sub"), Value(setup, L"__script"));
    // The set-up started without a type, so the 3 read here was written by OK.
    EXPECT_EQ(CComVariant(3L, VT_I4), Value(setup, L"__type"));
    // The text starts with the command id, 3, followed by the menu and status texts typed above.
    EXPECT_EQ((std::vector<std::wstring>{L"3 Run my macro | Runs it"}), MenuCommands(setup));

    // The show setting off removes the menu command.
    menu.Check(IDC_MENU_DISPLAY, false);
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK"));
    EXPECT_EQ(std::vector<std::wstring>{}, MenuCommands(setup));
}

// A menu text of blanks counts as missing when the menu command is to be shown. The refusal is
// reported through the command record, while the hook itself still answers S_OK.
TEST_F(TaskHooksTest, ARefusedMenuCommandPageKeepsTheDialogOpenOnIt)
{
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Macro", 3);
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
    std::vector<HWND> windows;
    PublishedCaptions(setup, &windows);
    DialogScript menu(windows[0]);
    menu.Check(IDC_MENU_DISPLAY);
    menu.SetText(IDC_MENU_MENU_TEXT, L"  ");
    UiDriver ui;
    // The answer must be in place before the hook runs, since the message box is modal and would
    // otherwise hold up the test.
    ui.OnMessageBox(IDOK);
    ZemCmd command{};
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK", nullptr, &command));
    // A cancel value of -1 keeps the dialog open, and the button text comes back changed from "OK"
    // to the caption of the page to show.
    EXPECT_EQ(-1, command.mhCancel);
    EXPECT_STREQ(L"Menu Command", command.mbsButtonText);
    SysFreeString(command.mbsButtonText);
    CComVariant value;
    // The script page had nothing wrong with it, yet it was not saved either: a refusal on one
    // page holds back the others.
    EXPECT_EQ(S_FALSE, setup->ReadSetupValue(CComBSTR(L"__script"), &value));
}

// A page that refuses a value keeps the set-up open on it with nothing stored, the menu command
// included, so that the set-up's Cancel leaves the task as the last OK stored it.
TEST_F(TaskHooksTest, ARefusedPageStoresNothingNotEvenTheMenuCommand)
{
    // The file card's Add button fills the new row with "Part;No" as its destination, as the
    // expected message shows. That name holds the separator the page refuses.
    Variables({L"Part;No", L"Title"});
    // Each row names a task type, a way to make its third page refuse, and the caption and message
    // that must result.
    const struct {
        const wchar_t *task;
        long type;
        void (*refuse)(HWND page);
        const wchar_t *caption, *message;
    } cases[] = {
        {L"Print", 2, [](HWND page) { DialogScript(page).SetText(IDC_SCALE, L"much"); },
         L"Paper Size, Scale and Orientation", L"Please enter an integer."},
        {L"Convert", 1, [](HWND page) { DialogScript(page).Click(IDC_CARD_ADD); }, L"File Card",
         L"The destination variable \"Part;No\" cannot be stored: its name holds a \";\". Please choose another "
         L"destination variable."},
    };
    // Each refusal runs with the menu command kept and with it switched off, because both a
    // changed and a removed command would show that something was stored too early.
    for (const auto &c : cases)
        for (bool display : {true, false}) {
            SCOPED_TRACE(testing::Message() << "row " << &c - cases << (display ? ", new menu text" : ", no menu"));
            // The flag becomes part of the name, as in "Print1" and "Print0", so each of the four
            // combinations gets a task of its own.
            CComPtr<IZemTaskSetup> setup = TypedSetup(c.task + std::to_wstring(display), c.type);
            ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
            std::vector<HWND> windows;
            PublishedCaptions(setup, &windows);
            // Index 2 is the page that the row's refuse function works on; this stops the test
            // early if the page order changes.
            ASSERT_EQ(c.caption, PublishedCaptions(setup).at(2));
            DialogScript menu(windows[0]);
            menu.Check(IDC_MENU_DISPLAY);
            menu.SetText(IDC_MENU_MENU_TEXT, L"Stored");
            menu.SetText(IDC_MENU_STATUS_TEXT, L"As stored");
            // A first OK that succeeds stores the state to compare with. Without it, an untouched
            // task and a task that lost its values would look the same.
            ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK"));
            const std::vector<std::wstring> stored = MenuCommands(setup);
            // FileCardData is compared for the convert row alone; the print row keeps an empty
            // variant here.
            const CComVariant storedCard = c.type == 1 ? Value(setup, L"FileCardData") : CComVariant();

            // From here on the pages hold values that differ from the stored ones. If the menu
            // command were saved before the later pages are checked, "Typed meanwhile" would
            // appear in it, or the command would be gone.
            menu.Check(IDC_MENU_DISPLAY, display);
            menu.SetText(IDC_MENU_MENU_TEXT, L"Typed meanwhile");
            c.refuse(windows[2]);
            UiDriver ui;
            ui.OnMessageBox(IDOK);
            ZemCmd command{};
            EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK", nullptr, &command));
            EXPECT_EQ(-1, command.mhCancel);
            EXPECT_STREQ(c.caption, command.mbsButtonText);
            SysFreeString(command.mbsButtonText);
            ASSERT_EQ(1u, ui.MessageBoxes().size());
            EXPECT_EQ(c.message, ui.MessageBoxes()[0].text);
            EXPECT_EQ(stored, MenuCommands(setup));
            // The first OK stored true. In the rows with the menu switched off, a false here would
            // mean that the refused OK had written the setting.
            EXPECT_EQ(CComVariant(true), Value(setup, L"__menucmd_display"));
            if (c.type == 1) {
                EXPECT_EQ(storedCard, Value(setup, L"FileCardData"));
            }
        }
}

// The two refusals differ: a missing set-up object answers E_POINTER, a missing parent window
// E_INVALIDARG.
TEST_F(TaskHooksTest, SetUpHooksRefuseAMissingSetupObjectOrParent)
{
    EXPECT_EQ(E_POINTER, Hook(VaultCmd_TaskSetup, nullptr));
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Macro", 3);
    // The record is filled by hand because Hook puts the host window in as parent. Here
    // mlParentWnd stays 0 and everything else is valid, so the parent alone causes the refusal.
    ZemCmd command{};
    command.mlCmdKind = VaultCmd_TaskSetup;
    command.mpoVault = mVault;
    command.mpoExtra = setup;
    SAFEARRAY *items = nullptr;
    EXPECT_EQ(E_INVALIDARG, mAddIn->HandleVaultCommand(&command, &items));
}

// The caption depends on type and state together: convert and print tasks get their own wording
// once ended, while a running task, or an ended one of type 3, shows "Selected Files".
TEST_F(TaskHooksTest, DetailsAreTitledByTheInstancesTypeAndEnd)
{
    const struct { long type; bool ended; const wchar_t *caption; } cases[] = {
        {1, false, L"Selected Files"}, {1, true, L"Converted Files"}, {2, true, L"Printed Files"},
        {3, true, L"Selected Files"}, {2, false, L"Selected Files"}};
    for (const auto &c : cases) {
        std::wstring name = L"Task " + std::to_wstring(c.type) + (c.ended ? L" ended" : L"");
        // The returned object is not needed; the call creates the task under this name so that
        // LaunchTask can find it.
        TypedSetup(name, c.type);
        CComPtr<IZemTaskInstance> instance;
        ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(name.c_str()), &instance));
        if (c.ended)
            instance->ReportInstanceStatus(8, S_OK, CComBSTR(L"done"), CComVariant(), 0);
        ZemCmd command{};
        ASSERT_EQ(S_OK, Hook(VaultCmd_TaskDetails, instance, nullptr, nullptr, &command));
        EXPECT_STREQ(c.caption, command.mbsButtonText) << name;
        // The hook answers through the fields it was called with: mlParentWnd now holds the page
        // instead of the host, and mpoExtra the add-in instead of the instance.
        HWND page = reinterpret_cast<HWND>(static_cast<LONG_PTR>(command.mlParentWnd));
        EXPECT_EQ(Host()->GetSafeHwnd(), GetParent(page));
        // FromHandlePermanent finds just the object that is already attached to the window and
        // makes no temporary wrapper, so the class check below sees the real page object.
        CWnd *pageObject = CWnd::FromHandlePermanent(page);
        ASSERT_NE(nullptr, pageObject) << name;
        EXPECT_TRUE(pageObject->IsKindOf(RUNTIME_CLASS(CFileDetailsPageDlg))) << name;
        EXPECT_NE(nullptr, GetDlgItem(page, IDC_DETAILS_LIST));
        CComQIPtr<IZemAddIn5> addIn(command.mpoExtra);
        EXPECT_EQ(mAddIn, addIn);
        SysFreeString(command.mbsButtonText);
    }
}

// The launch gets a null item array, which makes the hook open the selection dialog. Cancelling it
// sets the cancel value and leaves the instance without a selection list.
TEST_F(TaskHooksTest, ALaunchWithoutItemsAsksForThemAndItsCancelDropsTheLaunch)
{
    TypedSetup(L"Macro", 3);
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Macro"), &instance));
    UiDriver ui;
    // The script is registered ahead of the hook, because the hook does not return until the
    // dialog is closed.
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Select Files and Folders for Macro", d.Caption());
        d.Click(IDCANCEL);
    });
    ZemCmd command{};
    SAFEARRAY *items = nullptr;
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskLaunch, instance, nullptr, &items, &command));
    EXPECT_EQ(-1, command.mhCancel);
    CComVariant list;
    EXPECT_EQ(S_FALSE, instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &list));
}

// OK in the selection dialog hands the chosen files to the launch as if they had been selected.
TEST_F(TaskHooksTest, ALaunchWithoutItemsGoesOnWithWhatTheUserChose)
{
    // The file has to be in the vault before the dialog runs, since the chosen path must lead back
    // to this file id.
    CComPtr<IZemFile> part = AddFile(L"Parts\\a.kdxprt", "a");
    long fileId = 0;
    part->FileId(&fileId);
    TypedSetup(L"Macro", 3);
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Macro"), &instance));
    std::wstring path = mRoot + L"\\Parts\\a.kdxprt";
    // A one-element string array holds the answer to the file browser. SafeArrayPutElement copies
    // the string, so the temporary CComBSTR may end with its statement.
    SAFEARRAY *answers = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG first = 0;
    SafeArrayPutElement(answers, &first, CComBSTR(path.c_str()).m_str);
    ASSERT_EQ(S_OK, mTesting->SetBrowseAnswers(CComBSTR(L""), answers));
    SafeArrayDestroy(answers);
    UiDriver ui;
    // Add Files takes the prepared browse answer in place of a user's choice, and OK then closes
    // the dialog with that file in its list.
    ui.OnDialog([](DialogScript &d) {
        d.Click(IDC_SEL_ADD_FILES);
        d.Click(IDOK);
    });
    ZemCmd command{};
    SAFEARRAY *items = nullptr;
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskLaunch, instance, nullptr, &items, &command));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(0, command.mhCancel);
    // The array went in as null, so a non-null one was made by the hook from the user's choice.
    ASSERT_NE(nullptr, items);
    SafeArr<ZemCmdEntry> chosen(items); // the command's owner frees the array
    ASSERT_EQ(1, chosen.mlGetCount());
    EXPECT_EQ(fileId, chosen[0].mlObjectID);
    EXPECT_EQ(1, chosen[0].mlKind);
    EXPECT_EQ(path, chosen[0].mbsPath);
    CComVariant list;
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &list));
    // The same choice is stored in the instance as well, so the array and the stored list must
    // name the same file.
    EXPECT_NE(std::wstring::npos,
              std::wstring(list.bstrVal).find(L"<doc_id>" + std::to_wstring(fileId) + L"</doc_id>"));
}

// With items given, no dialog is scripted: the hook goes straight to writing the list.
TEST_F(TaskHooksTest, ALaunchOnSelectedFilesWritesTheirSelectionList)
{
    CComPtr<IZemFile> part = AddFile(L"Parts\\a.kdxprt", "a");
    long fileId = 0, folderId = 0;
    part->FileId(&fileId);
    part->FileFolderId(&folderId);
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Macro", 3);
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Macro"), &instance));
    SafeArr<ZemCmdEntry> items(1);
    items[0].mlObjectID = fileId;
    items[0].mlFolderID = folderId;
    items[0].mlKind = 1;
    items[0].mlVersion = 1;
    items[0].mbsPath = SysAllocString((mRoot + L"\\Parts\\a.kdxprt").c_str());
    SAFEARRAY *array = items.mpGetArray();
    // The array is unlocked for the hook and locked again right after it, so the wrapper finds the
    // lock count it expects when it is destroyed.
    SafeArrayUnlock(array);
    ZemCmd command{};
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskLaunch, instance, nullptr, &array, &command));
    SafeArrayLock(array);
    EXPECT_EQ(0, command.mhCancel);
    // The list is XML with one sel element per file; proj_id carries the folder's id.
    std::wstring expected = L"<sels><sel><doc_id>" + std::to_wstring(fileId) + L"</doc_id><proj_id>"
        + std::to_wstring(folderId) + L"</proj_id><path>" + mRoot + L"\\Parts\\a.kdxprt</path><ver>1</ver></sel></sels>";
    CComVariant list;
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &list));
    std::wstring text;
    // Line breaks and tabs are dropped before comparing, so the test fixes the content of the list
    // but not its layout. Spaces are kept, since a path may contain them.
    for (const wchar_t *at = list.bstrVal; *at; ++at)
        if (*at != L'\r' && *at != L'\n' && *at != L'\t')
            text += *at;
    EXPECT_EQ(expected, text);
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskLaunchButton, instance, L"OK"));
}

// First saves into the real set-up object, then into a mock with one failing write. The add-in
// keeps the pages from the set-up hook, so a later OK can save them into another task object.
TEST_F(TaskHooksTest, ConvertOkSavesEveryPageAndAFailureGoesBackWithoutTheMenuCommand)
{
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Convert", 1);
    // Stored ahead of the set-up hook so that the page loads it; reading 9 back after OK shows
    // that the value made the round trip through the page.
    setup->WriteSetupValue(CComBSTR(L"FileFormat"), CComVariant(9L, VT_I4));
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK"));
    EXPECT_EQ(CComVariant(9L, VT_I4), Value(setup, L"FileFormat"));
    EXPECT_EQ(CComVariant(6L, VT_I4), Value(setup, L"SourceRefs"));
    EXPECT_EQ(CComVariant(L""), Value(setup, L"FileCardData"));

    StrictTaskObject failing(FakeTaskObject::e_answersSetup);
    std::vector<std::wstring> written;
    RecordWrites(failing, written, L"FileFormat");
    // The menu commands are stored last and only when the writes succeeded, so a failed save must
    // not reach this call.
    EXPECT_CALL(failing, StoreMenuCommands(_)).Times(0);
    EXPECT_EQ(E_ACCESSDENIED, Hook(VaultCmd_TaskSetupButton, failing.mpUnknown(), L"OK"));
    // The order of the names shows that the failure did not stop the save: the menu setting comes
    // first, and the file card and output values are still written after FileFormat failed.
    EXPECT_EQ(L"__menucmd_display", written.front());
    EXPECT_NE(written.end(), std::find(written.begin(), written.end(), L"FileCardData"));
    EXPECT_EQ(L"UsedVariables", written.back());
}

// Every page is saved whichever write fails; the output file details page comes last.
TEST_F(TaskHooksTest, ConvertOkSavesTheOutputFileDetailsLastWhateverFailedBefore)
{
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Convert", 1);
    setup->WriteSetupValue(CComBSTR(L"FileFormat"), CComVariant(9L, VT_I4));
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
    std::vector<HWND> windows;
    ASSERT_EQ(4u, PublishedCaptions(setup, &windows).size());
    // The examples take the extension of the format on the conversion settings page.
    EXPECT_EQ(L"Example: " + mRoot + L"\\Part_kdxprt_Default.dwg", DialogScript(windows[3]).Text(IDC_OUT_PRIMARY_EXAMPLE));
    // Each row names the write that fails, one from each of the three convert pages after the row
    // that fails none.
    const wchar_t *const cases[] = {L"", L"FileFormat", L"FileCardData", L"OutputPath"};
    for (const wchar_t *failing : cases) {
        SCOPED_TRACE(failing);
        StrictTaskObject task(FakeTaskObject::e_answersSetup);
        std::vector<std::wstring> written;
        RecordWrites(task, written, failing);
        // A row with a failing name expects no menu commands and E_ACCESSDENIED; the row without
        // one expects a single store and S_OK.
        EXPECT_CALL(task, StoreMenuCommands(_)).Times(*failing ? 0 : 1).WillRepeatedly(Return(S_OK));
        EXPECT_EQ(*failing ? E_ACCESSDENIED : S_OK, Hook(VaultCmd_TaskSetupButton, task.mpUnknown(), L"OK"));
        // ErrorLogPath is the first value of the output file details page, so its position marks
        // where that page's writes begin.
        auto first = std::find(written.begin(), written.end(), L"ErrorLogPath");
        EXPECT_NE(written.end(), first);
        // Seven names from ErrorLogPath to UsedVariables make up the page's full save. The count
        // is left out for OutputPath, whose failure falls within this page itself.
        if (std::wstring(failing) != L"OutputPath") {
            EXPECT_EQ(L"UsedVariables", written.back());
            EXPECT_EQ(7, written.end() - first);
        }
    }
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, setup, L"OK"));
    EXPECT_EQ(CComVariant(L"<Path>\\<Filename>_<Extension>_<Configuration>"), Value(setup, L"OutputPath"));
    EXPECT_EQ(CComVariant(L"\\Logs\\Convert"), Value(setup, L"ErrorLogPath"));
    EXPECT_EQ(CComVariant(L""), Value(setup, L"UsedVariables"));
}

// A launch or a details view of another task between a set-up and its OK leaves the set-up's
// pages and type alone: OK saves the print pages it showed.
TEST_F(TaskHooksTest, AConvertLaunchOrDetailsBetweenAPrintSetUpAndItsOkLeaveItsPagesAlone)
{
    // One add-in object holds the print set-up open while it also handles a launch and a details
    // view of a convert task. If those shared its pages or type, the OK at the end would save the
    // wrong set.
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Print", 2);
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
    std::vector<HWND> windows;
    PublishedCaptions(setup, &windows);
    ASSERT_EQ(5u, windows.size());
    TypedSetup(L"Convert", 1);
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &instance));
    SAFEARRAY *items = Items({L"Parts\\a.kdxprt"});
    ZemCmd command{};
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskLaunch, instance, nullptr, &items, &command));
    // The record is filled anew by the next hook, so the string is freed before its pointer is
    // overwritten.
    SysFreeString(command.mbsButtonText);
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskDetails, instance, nullptr, nullptr, &command));
    SysFreeString(command.mbsButtonText);
    // A live window shows that neither hook destroyed the set-up's pages.
    for (HWND page : windows)
        EXPECT_TRUE(IsWindow(page));

    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    std::vector<std::wstring> written;
    RecordWrites(task, written);
    // The mock takes the array over and destroys it, as the receiver of the menu commands.
    EXPECT_CALL(task, StoreMenuCommands(_)).WillOnce(Invoke([](SAFEARRAY *array) {
        SafeArrayDestroy(array);
        return S_OK;
    }));
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskSetupButton, task.mpUnknown(), L"OK"));
    // A print value among the writes and no FileFormat prove that OK used the print pages and not
    // those of the convert launch.
    EXPECT_NE(written.end(), std::find(written.begin(), written.end(), L"__printer_prname"));
    EXPECT_EQ(written.end(), std::find(written.begin(), written.end(), L"FileFormat"));
}

// Every print page is saved; the first failure goes back to the vault.
TEST_F(TaskHooksTest, PrintOkSavesEveryPageAndAnswersTheFirstFailure)
{
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Print", 2);
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskSetup, setup));
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    std::vector<std::wstring> written;
    RecordWrites(task, written, L"__printer_prname");
    EXPECT_CALL(task, StoreMenuCommands(_)).Times(0);
    EXPECT_EQ(E_ACCESSDENIED, Hook(VaultCmd_TaskSetupButton, task.mpUnknown(), L"OK"));
    // This print value is written although the printer name was refused, so the save went on past
    // the failure it reports.
    EXPECT_NE(written.end(), std::find(written.begin(), written.end(), L"__printer_showprintdlg"));
}

// Launches one convert task twice: with parts and a drawing, where a settings page is offered, and
// with a drawing alone, where the command comes back without a page.
TEST_F(TaskHooksTest, AConvertLaunchOffersTheSettingsPageOnlyWhenThereIsAChoice)
{
    CComPtr<IZemTaskSetup> setup = TypedSetup(L"Convert", 1);
    setup->WriteSetupValue(CComBSTR(L"FileFormat"), CComVariant(1L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"PromptOutput"), CComVariant(false));
    setup->WriteSetupValue(CComBSTR(L"SourceRefs"), CComVariant(2L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"AsmThemeAndViewsChecks"), CComVariant(13L, VT_I4));
    setup->WriteSetupValue(CComBSTR(L"PartThemeAndViewsChecks"), CComVariant(13L, VT_I4));
    CComPtr<IZemTaskInstance> instance;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &instance));
    // The second part has its extension in capitals, so the list must keep the file's own
    // spelling.
    SAFEARRAY *items = Items({L"Parts\\a.kdxprt", L"Parts\\b.KDXPRT", L"Drawings\\a.kdxdrw"});
    ZemCmd command{};
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskLaunch, instance, nullptr, &items, &command));
    EXPECT_EQ(0, command.mhCancel);
    EXPECT_STREQ(L"Conversion Settings", command.mbsButtonText);
    SysFreeString(command.mbsButtonText);
    CComQIPtr<IZemAddIn5> addIn(command.mpoExtra);
    EXPECT_EQ(mAddIn, addIn);
    // Parts and a drawing, no assembly: the page offers the part pane alone.
    HWND page = reinterpret_cast<HWND>(static_cast<LONG_PTR>(command.mlParentWnd));
    EXPECT_EQ(Host()->GetSafeHwnd(), GetParent(page));
    HWND tabs = GetDlgItem(page, IDC_CONV_PDF_TABS);
    ASSERT_EQ(1, TabCtrl_GetItemCount(tabs));
    wchar_t text[32] = L"";
    TCITEMW tab = {};
    tab.mask = TCIF_TEXT;
    // The control copies the caption into this buffer, so cchTextMax has to match its 32
    // characters.
    tab.pszText = text;
    tab.cchTextMax = 32;
    TabCtrl_GetItem(tabs, 0, &tab);
    EXPECT_STREQ(L"Part", text);
    CComVariant list;
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"__selection_list"), &list));
    EXPECT_NE(nullptr, wcsstr(list.bstrVal, L"b.KDXPRT"));

    // The launch page's OK saves it into the instance.
    DialogScript(page).ChooseRadio(IDC_CONV_AS_BUILT);
    EXPECT_EQ(S_OK, Hook(VaultCmd_TaskLaunchButton, instance, L"OK"));
    CComVariant saved;
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"SourceRefs"), &saved));
    EXPECT_EQ(CComVariant(1L, VT_I4), saved);
    // FileFormat was not touched on the page and still arrives in the instance with the set-up's
    // value, 1.
    ASSERT_EQ(S_OK, instance->ReadInstanceValue(CComBSTR(L"FileFormat"), &saved));
    EXPECT_EQ(CComVariant(1L, VT_I4), saved);

    // Drawings alone leave nothing to choose: no page, the selection list still written.
    CComPtr<IZemTaskInstance> second;
    ASSERT_EQ(S_OK, mVault->LaunchTask(CComBSTR(L"Convert"), &second));
    SAFEARRAY *drawings = Items({L"Drawings\\b.kdxdrw"});
    ZemCmd plain{};
    ASSERT_EQ(S_OK, Hook(VaultCmd_TaskLaunch, second, nullptr, &drawings, &plain));
    // With no page to offer, the hook leaves the record as it was sent: no button text, the host
    // as parent and the instance as extra object.
    EXPECT_EQ(nullptr, plain.mbsButtonText);
    EXPECT_EQ(static_cast<long>(reinterpret_cast<LONG_PTR>(Host()->GetSafeHwnd())), plain.mlParentWnd);
    EXPECT_EQ(static_cast<IUnknown *>(second.p), plain.mpoExtra);
    ASSERT_EQ(S_OK, second->ReadInstanceValue(CComBSTR(L"__selection_list"), &list));
    EXPECT_NE(nullptr, wcsstr(list.bstrVal, L"b.kdxdrw"));
}
