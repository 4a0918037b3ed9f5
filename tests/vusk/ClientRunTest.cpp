// One stored action with a command of every type, run by the vault client on a file of the stand-in
// vault; the files, versions, values, messages and registry values it changed are read back.
#include <gtest/gtest.h>

#include "AddInHost.h"
#include "ClientModule.h"
#include "StreamBytes.h"
#include "VaultClient.h"
#include "VaultFixture.h"
#include "ui_driver.h"

// The client's ATL module holds the registration objects it hands to the add-in; naming it links it.
extern CVaultClientModule _AtlModule;

namespace
{
// The class id under which the add-in is registered; LoadAddIns creates it from this id.
const CLSID gClsidVuskAddIn = {0xC52D573B, 0x057B, 0x4CB3, {0xA3, 0x57, 0x4F, 0xE5, 0x31, 0x25, 0x18, 0x26}};
const wchar_t kKey[] = L"Software\\VuskTests\\ClientRun";

// Returns the folder of the test program with its trailing backslash, so file names can be
// appended directly.
std::wstring programFolder()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.rfind(L'\\') + 1);
}

// Registers the real dispatch.dll once for the suite and lets VaultClient load it, so that stored
// actions are run the way a client runs them. Each test stores its actions before it loads the
// add-in.
class ClientRunTest : public VaultTest
{
protected:
    static void SetUpTestSuite()
    {
        VaultTest::SetUpTestSuite();
        EXPECT_EQ(0, _AtlModule.GetLockCount());
        CComPtr<ITypeLib> library;
        ASSERT_EQ(S_OK, LoadTypeLibEx(ZEMVAULT_TLB, REGKIND_REGISTER, &library));
        std::wstring bin = programFolder();
        std::wstring client = bin.substr(0, bin.rfind(L'\\', bin.size() - 2) + 1) + L"client\\";
        // The client's folder is recorded before dispatch.dll is loaded and registered. The size
        // counts the terminating null, in bytes.
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Kadrix\\Applications\\Malvetta Enterprise", L"Location",
                        REG_SZ, client.c_str(), DWORD((client.size() + 1) * sizeof(wchar_t)));
        HMODULE module = LoadLibraryW((bin + L"dispatch.dll").c_str());
        ASSERT_NE(nullptr, module);
        // The entry point is called directly, without a registration tool, so a failure comes back
        // as an HRESULT that the test can check.
        auto registerServer = reinterpret_cast<HRESULT(WINAPI *)()>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_EQ(S_OK, registerServer());
    }
    // The registry key and the _out folder lie outside the vault, so they are removed here.
    // Otherwise values of one test could satisfy the checks of the next.
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VuskTests");
        RemoveTree(mRoot + L"_out");
        VaultTest::TearDown();
    }
    void StoreActions(const Bytes &record)
    {
        // The stream starts with the negated version, -3302, and the number of actions, here 1,
        // followed by the records.
        Bytes stream = I32(-3302) + I32(1) + record;
        CComPtr<IZemDictionary> dictionary;
        ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
        // The dictionary stores text, so the bytes are written as hex.
        ASSERT_EQ(S_OK, dictionary->WriteText(0, CComBSTR(Hex(stream).c_str())));
    }
    std::wstring Inbox(const wchar_t *user)
    {
        CComPtr<IZemUserManager> users;
        CComPtr<IZemUser> found;
        mVault->QueryInterface(&users);
        users->FindUser(CComVariant(user), &found);
        CComBSTR from, subject, message;
        if (!found || found->ReadMessage(0, &from, &subject, &message) != S_OK)
            return L"<none>";
        return std::wstring(subject) + L"|" + std::wstring(message);
    }
    std::wstring RegistryText(const wchar_t *name)
    {
        wchar_t text[256] = L"";
        DWORD size = sizeof text;
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
            return L"<none>";
        return text;
    }
};
} // namespace

TEST_F(ClientRunTest, EveryCommandTypeRunsOnTheVault)
{
    long id = 0, ann = 0, team = 0;
    // The card command comes after the check-in, when a.txt is no longer held, so Note has to
    // accept changes without a check-out.
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Note"), CardVar_Text, CardVarFlag_UpdateWithoutCheckOut, &id));
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Ann"), &ann));
    ASSERT_EQ(S_OK, mAdmin->CreateGroup(CComBSTR(L"Team"), &team));
    ASSERT_EQ(S_OK, mAdmin->AddGroupMember(team, ann));
    // Prefix S-, three digits and a start at 1 make the first serial number S-001, the name looked
    // for below.
    ASSERT_EQ(S_OK, mAdmin->CreateSerialNumber(CComBSTR(L"Gen"), CComBSTR(L"S-"), 3, 1));
    AddFile(L"Proj\\a.txt", "a");
    const std::wstring out = mRoot + L"_out";
    CreateDirectoryW(out.c_str(), nullptr);
    CreateDirectoryW((out + L"\\old").c_str(), nullptr);
    // The path climbs out of the vault's root into the _out folder beside it, so the template is
    // an ordinary file. Its %X% is replaced when a command generates text from it.
    std::wstring templ = WriteLocal(L"..\\" + mName + L"_out\\template.txt", "answer=%X%\r\n");
    WriteLocal(L"..\\" + mName + L"_out\\gone.txt", "x");
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    const std::wstring file = L"%PathToSelectedFile%";
    const std::wstring key = L"HKEY_CURRENT_USER\\" + std::wstring(kKey) + L"\\";

    ActionRec rec;
    rec.flags = 1;
    rec.id = 102;
    rec.name = L"Everything";
    rec.menu = L"Everything";
    // These variables start empty and are filled by the edit box, the combo box and the yes/no
    // question before later commands use them.
    rec.variables = Count({VarRec(L"X", 116, L"", L""), VarRec(L"Choice", 116, L"", L""), VarRec(L"Sure", 116, L"", L"")});
    // The order matters, since later commands use the results of earlier ones. The edit box fills
    // X before the registry, template and card commands read it. The append has to fall between
    // check-out and check-in, and the copy follows the check-in so that it has the new text. The
    // copy draws serial number S-001 and the move reuses it, so both mean the same file. The jump
    // passes over the box "never shown" to the label Skip.
    rec.commands = Count({
        CmdRec(4, L""),                                                                        // for all documents
        CmdRec(1, L"", Str(L"Answer for %NameOfSelectedFile%") + Str(L"X")),                   // edit box
        CmdRec(6, L"", Str(L"Pick") + Str(L"Choice") + I32(2) + Str(L"one") + Str(L"two")),    // combo box
        CmdRec(7, L"", Str(L"Sure?") + Str(L"Sure") + Str(L"yes") + Str(L"no")),              // yes/no
        CmdRec(3, L"", Str(L"Working on %NameOfSelectedFile%")),                               // OK box
        CmdRec(8, L"", I32(0) + Str(L"Skip") + Str(L"") + Str(L"") + I32(0)),                 // jump
        CmdRec(3, L"", Str(L"never shown")),
        CmdRec(2, L"Skip"),                                                                    // label
        CmdRec(9, L"", Str(key + L"Answer") + Str(L"%X%") + I32(0)),                           // registry
        CmdRec(10, L"", Str(file) + I32(0)),                                                   // wait
        CmdRec(17, L"", Str(file)),                                                            // check out
        CmdRec(13, L"", Str(file) + Str(templ) + Str(L"") + I32(0) + I32(1)),                  // append to it
        CmdRec(18, L"", Str(file) + Str(L"by %X%") + I32(0)),                                  // check in
        CmdRec(23, L"", Str(file) + I32(1)),                                                   // get
        CmdRec(19, L"", Str(file) + Str(out + L"\\%SerialNumber(Gen)%.txt")),                  // copy
        CmdRec(16, L"", Str(out + L"\\%ReuseSerialNumber(Gen)%.txt") + Str(out + L"\\moved.txt")), // move file
        CmdRec(11, L"", Str(out + L"\\gone.txt") + I32(0)),                                    // delete
        CmdRec(15, L"", Str(out + L"\\old") + Str(out + L"\\new")),                            // move folder
        CmdRec(14, L"", Str(mRoot + L"\\Proj\\Sub")),                                         // create folder
        CmdRec(13, L"", Str(mRoot + L"\\Proj\\param.txt") + Str(templ) + Str(L"") + I32(0) + I32(0)), // generate
        CmdRec(25, L"", I32(0) + Str(L"") + Str(L"") + Str(L"%X%") + Str(L"Note") + I32(1) + I32(0)), // card
        CmdRec(24, L"", Str(L"Done") + Str(L"%X%") + I32(0) + I32(1) + Str(L"Team")),          // send message
        CmdRec(12, L"", Str(L"open") + Str(cmd) + Str(L"/c echo %Choice%> \"" + out + L"\\shell.txt\"") + I32(1) +
                            I32(1)),                                                           // shell
        CmdRec(20, L""), CmdRec(21, L""),                                                      // configurations
        CmdRec(22, L"FALSE"),                                                                  // cancel
        CmdRec(5, L""),                                                                        // end
    });
    StoreActions(rec.Encode());

    CComPtr<IDispatch> vault;
    mVault->QueryInterface(&vault);
    std::vector<std::wstring> lines;
    // The add-in is loaded only now, after the action has been stored. The client's output lines
    // are collected for the refresh check at the end.
    VaultClient client(mVault, LoadAddIns(vault, {gClsidVuskAddIn}),
                       ClientOutput([&](const std::wstring &line) { lines.push_back(line); }));
    ASSERT_EQ(1u, client.AddIns().size());
    // The menu command is known by the id stored in the record, 102.
    ASSERT_TRUE(client.AddIns()[0].HasMenuCommand(102));

    UiDriver ui;
    // Scripts are used in the order in which the dialogs open, so they follow the command list:
    // first the edit box, then the combo box.
    ui.OnDialog([](DialogScript &d) {
        // The prompt was stored with %NameOfSelectedFile%, so this also shows that placeholders in
        // it are replaced.
        EXPECT_EQ(L"Answer for a.txt", d.Text(238));
        d.SetText(273, L"typed");
        d.Click(IDOK);
    });
    ui.OnDialog([](DialogScript &d) {
        // The index counts from 0, so 1 picks "two", which the shell command later writes to
        // shell.txt.
        d.SelectCombo(308, 1);
        d.Click(IDOK);
    });
    // The yes/no question comes before the OK box, so IDYES has to be queued first.
    ui.OnMessageBox(IDYES);
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(S_OK, client.RunMenuCommand(102, {mRoot + L"\\Proj\\a.txt"}));
    EXPECT_TRUE(ui.AllAnswered());
    // Exactly two boxes prove that the jump skipped the third one.
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Sure?", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Working on a.txt", ui.MessageBoxes()[1].text);

    EXPECT_EQ(L"typed", RegistryText(L"Answer"));
    CComPtr<IZemFile> a;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Proj\\a.txt").c_str()), nullptr, &a));
    long version = 0, holder = -1;
    a->CurrentVersion(&version);
    a->CheckedOutByUser(&holder);
    // One check-out and one check-in raise the version from 1 to 2 and leave the file held by
    // nobody.
    EXPECT_EQ(2, version);
    EXPECT_EQ(0, holder);
    // The template is added directly after the old content "a", with no separator, and the typed
    // text has taken the place of %X%.
    EXPECT_EQ("aanswer=typed\r\n", ReadLocal(mRoot + L"\\Proj\\a.txt"));
    // The copy was made as S-001.txt and then moved. Had the second placeholder drawn a new
    // number, the move would not have found the file, and this one would still be here.
    EXPECT_EQ("<missing>", ReadLocal(out + L"\\S-001.txt"));
    EXPECT_EQ("aanswer=typed\r\n", ReadLocal(out + L"\\moved.txt"));
    EXPECT_EQ("<missing>", ReadLocal(out + L"\\gone.txt"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((out + L"\\new").c_str()));
    CComPtr<IZemFolder> sub;
    EXPECT_EQ(S_OK, mVault->LookUpFolderByPath(CComBSTR((mRoot + L"\\Proj\\Sub").c_str()), &sub));
    CComPtr<IZemFile> param;
    EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + L"\\Proj\\param.txt").c_str()), nullptr, &param));
    EXPECT_EQ("answer=typed\r\n", ReadLocal(mRoot + L"\\Proj\\param.txt"));
    // Ann gets the message as a member of Team. The text arrives with %X% as it stands.
    EXPECT_EQ(L"Done|%X%", Inbox(L"Ann"));
    // The command line has no space before the redirection, so echo writes just the chosen word
    // and a line end.
    EXPECT_EQ("two\r\n", ReadLocal(out + L"\\shell.txt"));

    CComPtr<IDispatch> object;
    CComPtr<IZemCardReader2> reader;
    ASSERT_EQ(S_OK, a->OpenCardReader(nullptr, &object));
    ASSERT_EQ(S_OK, object->QueryInterface(&reader));
    CComVariant note;
    VARIANT_BOOL found = VARIANT_FALSE;
    reader->ReadCardValueText(CComBSTR(L"Note"), CComBSTR(L"@"), 0, &note, &found);
    // The type is asserted first because bstrVal is meaningful only for a string.
    ASSERT_EQ(VT_BSTR, note.vt);
    EXPECT_STREQ(L"typed", note.bstrVal);
    // The commands changed the vault's view: the client is asked to refresh.
    EXPECT_NE(std::wstring::npos, lines.back().find(L"refresh 1")) << lines.back();
}

// Actions on the vault's other events, fired by the vault client: each writes the name of the file
// it ran on under its own registry value; a before-check-out action that cancels stops the
// check-out of the files its condition names.
TEST_F(ClientRunTest, CheckOutCheckInUndoAndAddEventsRunTheirActionsAndACancelStopsTheVault)
{
    const std::wstring key = L"HKEY_CURRENT_USER\\" + std::wstring(kKey) + L"\\";
    // The value's name also serves as the action's name, and each action has a registry value of
    // its own, so the test can tell which of them ran and on which file.
    auto writer = [&](int id, const wchar_t *value, int flags) {
        ActionRec rec;
        rec.flags = flags;
        rec.id = id;
        rec.name = value;
        rec.commands = Count({CmdRec(9, L"", Str(key + value) + Str(L"%NameOfSelectedFile%") + I32(0))});
        return rec;
    };
    ActionRec afterCheckOut = writer(102, L"CheckedOut", 4), afterCheckIn = writer(103, L"CheckedIn", 4),
              beforeUndo = writer(104, L"Undone", 4), afterAdd = writer(105, L"Added", 8);
    // The kind selects the check-out event: 1 for check-out, 2 for check-in and 3 for undo.
    afterCheckOut.checkOutKind = 1;
    afterCheckIn.checkOutKind = 2;
    beforeUndo.checkOutKind = 3;
    // 0 makes the action run before the event instead of after it. The undo is the only one of the
    // four writers that does.
    beforeUndo.checkOutAfter = 0;
    ActionRec cancel;
    cancel.flags = 4;
    cancel.id = 106;
    cancel.name = L"Keep locked";
    cancel.checkOutKind = 1;
    cancel.checkOutAfter = 0;
    // The condition matches locked.txt but not a.txt, so the check-outs of a.txt above and below
    // pass this action without being cancelled.
    cancel.checkOutPath = L"%locked.txt";
    cancel.commands = Count({CmdRec(22, L"TRUE")});
    // The count must match the five records that follow it.
    Bytes stream = I32(-3302) + I32(5) + afterCheckOut.Encode() + afterCheckIn.Encode() + beforeUndo.Encode() +
                   afterAdd.Encode() + cancel.Encode();
    CComPtr<IZemDictionary> dictionary;
    ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
    ASSERT_EQ(S_OK, dictionary->WriteText(0, CComBSTR(Hex(stream).c_str())));
    // Both files are added by the fixture before the add-in is loaded, so the after-add action
    // does not see them.
    AddFile(L"Proj\\a.txt", "a");
    AddFile(L"Proj\\locked.txt", "b");
    std::wstring local = WriteLocal(L"..\\" + mName + L"_new.txt", "n");

    CComPtr<IDispatch> vault;
    mVault->QueryInterface(&vault);
    VaultClient client(mVault, LoadAddIns(vault, {gClsidVuskAddIn}), ClientOutput([](const std::wstring &) {}));
    UiDriver ui;
    const std::wstring a = mRoot + L"\\Proj\\a.txt", locked = mRoot + L"\\Proj\\locked.txt";
    EXPECT_EQ(S_OK, client.CheckOut({a}));
    EXPECT_EQ(L"a.txt", RegistryText(L"CheckedOut"));
    EXPECT_EQ(S_OK, client.CheckIn({a}, L"c"));
    EXPECT_EQ(L"a.txt", RegistryText(L"CheckedIn"));
    // The check-in released the file, so it is checked out again to give the undo something to
    // undo.
    EXPECT_EQ(S_OK, client.CheckOut({a}));
    EXPECT_EQ(S_OK, client.UndoCheckOut({a}));
    EXPECT_EQ(L"a.txt", RegistryText(L"Undone"));
    EXPECT_EQ(S_OK, client.AddFile(local, mRoot + L"\\Proj"));
    EXPECT_EQ(mName + L"_new.txt", RegistryText(L"Added"));

    // The value still holds a.txt from the earlier check-outs. Once it is deleted, finding it
    // again would mean that the after-check-out action ran in spite of the cancel.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"CheckedOut");
    // The cancel command makes the whole check-out fail with E_ABORT. The file must stay free, and
    // the after-action must not run.
    EXPECT_EQ(E_ABORT, client.CheckOut({locked}));
    CComPtr<IZemFile> file;
    long holder = -1;
    ASSERT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR(locked.c_str()), nullptr, &file));
    file->CheckedOutByUser(&holder);
    EXPECT_EQ(0, holder);
    EXPECT_EQ(L"<none>", RegistryText(L"CheckedOut"));
    // No answers are queued here, because none of the five actions may show a box, the cancelled
    // one included.
    EXPECT_TRUE(ui.MessageBoxes().empty());
}

// An action after add runs once per added file, whichever way the client adds: into a folder or by
// the new file's path.
TEST_F(ClientRunTest, AnAfterAddActionRunsOncePerAdd)
{
    ActionRec afterAdd;
    afterAdd.flags = 8;
    afterAdd.id = 102;
    afterAdd.name = L"Added";
    afterAdd.commands = Count({CmdRec(3, L"", Str(L"Added %NameOfSelectedFile%"))});
    StoreActions(afterAdd.Encode());
    Folder(L"Proj");
    // The source file is written beside the vault's root, so it does not count as a file of the
    // vault before it is added.
    std::wstring local = WriteLocal(L"..\\" + mName + L"_new.txt", "n");
    CComPtr<IDispatch> vault;
    mVault->QueryInterface(&vault);
    VaultClient client(mVault, LoadAddIns(vault, {gClsidVuskAddIn}), ClientOutput([](const std::wstring &) {}));
    UiDriver ui;
    // One answer is queued for each add. An action that ran twice for one file would show a box
    // too many.
    ui.OnMessageBox(IDOK);
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(S_OK, client.AddFile(local, mRoot + L"\\Proj"));
    // The target name differs from the local one, so the expected text shows that the placeholder
    // gives the name in the vault.
    EXPECT_EQ(S_OK, client.AddFileByPath(local, mRoot + L"\\Proj\\second.txt"));
    // Comparing the complete list of texts checks the number of runs, their order and the file
    // names together.
    EXPECT_EQ((std::vector<std::wstring>{L"Added " + mName + L"_new.txt", L"Added second.txt"}), [&] {
        std::vector<std::wstring> texts;
        for (const auto &box : ui.MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }());
    EXPECT_TRUE(ui.AllAnswered());
    DeleteFileW(local.c_str());
}
