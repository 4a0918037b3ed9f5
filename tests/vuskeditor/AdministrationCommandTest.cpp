// The administration command (100) of dispatch.dll as the vault client sends it: the dialog opens
// on freshly loaded actions, OK saves them, Cancel makes the next command load them again.
#include <climits>

#include "ActionStore.h"
#include "EditorFixture.h"
#include "editor.h"

namespace
{
const CLSID gClsidVuskAddIn = {0xC52D573B, 0x057B, 0x4CB3, {0xA3, 0x57, 0x4F, 0xE5, 0x31, 0x25, 0x18, 0x26}};

std::wstring folderOfExe()
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    return path.substr(0, path.rfind(L'\\') + 1);
}

// The editor script of every command type: what an administrator types before OK.
void fillEditor(int type, DialogScript &e)
{
    switch (type) {
    case 1: e.SetText(IDC_PROMPT, L"Name?"); break;
    case 2: e.SetText(IDC_LABEL_NAME, L"Top"); break;
    case 3: e.SetText(IDC_PROMPT, L"Hello %Who%"); break;
    case 6: e.SetText(IDC_CHOICES, L"a\r\nb"); break;
    case 7: e.SetText(IDC_YES_VALUE, L"y"); break;
    case 8: e.SetText(IDC_JUMP_LABEL, L"Top"); break;
    case 9: e.SetText(IDC_REGISTRY_KEY, L"HKCU\\Software\\Demo"); break;
    case 10: e.SetText(IDC_WAIT_PATH, L"C:\\flag.txt"); break;
    case 11: e.SetText(IDC_DELETE_PATH, L"C:\\old.txt"); break;
    case 12: e.SetText(IDC_SHELL_FILE, L"notepad.exe"); break;
    case 13: e.SetText(IDC_GENERATE_TEMPLATE, L"t.txt"); break;
    case 14: e.SetText(IDC_FOLDER_PATH, L"C:\\New"); break;
    case 15: e.SetText(IDC_OLD_FOLDER, L"C:\\A"); break;
    case 16: e.SetText(IDC_OLD_FILE, L"C:\\a.txt"); break;
    case 17: e.SetText(IDC_LOCK_PATH, L"%PathToSelectedFile%"); break;
    case 18: e.SetText(IDC_UNLOCK_COMMENT, L"by action"); break;
    case 19: e.SetText(IDC_COPY_SOURCE, L"C:\\s.txt"); break;
    case 23: e.SetText(IDC_GET_PATH, L"C:\\g.txt"); break;
    case 24: {
        HWND list = e.Item(IDC_RECIPIENTS);
        int index = static_cast<int>(SendMessageW(list, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(L"User:Ann")));
        SendMessageW(list, LB_SETSEL, TRUE, index);
        SendMessageW(e.Window(), WM_COMMAND, MAKEWPARAM(IDC_RECIPIENTS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        e.SetText(IDC_SUBJECT, L"Done");
        break;
    }
    case 25: e.SetText(IDC_CARD_VALUE, L"%NameOfSelectedFile%"); break;
    }
    e.Click(IDOK);
}
} // namespace

class AdministrationCommandTest : public EditorTest
{
protected:
    static void SetUpTestSuite()
    {
        VaultTest::SetUpTestSuite();
        std::wstring bin = folderOfExe();
        std::wstring client = bin.substr(0, bin.rfind(L'\\', bin.size() - 2) + 1) + L"client\\";
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Kadrix\\Applications\\Malvetta Enterprise", L"Location",
                        REG_SZ, client.c_str(), DWORD((client.size() + 1) * sizeof(wchar_t)));
        smModule = LoadLibraryW((bin + L"dispatch.dll").c_str());
        ASSERT_NE(nullptr, smModule);
    }

    void SetUp() override
    {
        EditorTest::SetUp();
        auto getClassObject = reinterpret_cast<HRESULT(WINAPI *)(REFCLSID, REFIID, void **)>(
            GetProcAddress(smModule, "DllGetClassObject"));
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClassObject(gClsidVuskAddIn, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IZemAddIn5, reinterpret_cast<void **>(&addIn)));
    }

    void TearDown() override
    {
        addIn.Release();
        EditorTest::TearDown();
    }

    // Sends a menu command; its refresh field.
    long Command(long id, UiDriver::Script script = nullptr)
    {
        if (script)
            ui.OnDialog(std::move(script));
        ZemCmd cmd = {};
        cmd.mlCmdKind = 1;
        cmd.mlCommandID = id;
        cmd.mpoVault = mVault;
        SAFEARRAY *items = nullptr;
        EXPECT_EQ(S_OK, addIn->HandleVaultCommand(&cmd, &items));
        return cmd.mlRefreshFlags;
    }

    std::wstring Stored()
    {
        CComPtr<IZemDictionary> dictionary;
        if (mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_FALSE, &dictionary) != S_OK)
            return L"(none)";
        CComBSTR text;
        VARIANT_BOOL found = VARIANT_FALSE;
        dictionary->ReadText(0, &text, &found);
        return text ? std::wstring(text) : L"";
    }

    // A first administration that adds the action "Cancelled", run from menu command 102 with an
    // OK box, and is cancelled.
    void CancelAFirstAdministration()
    {
        EXPECT_EQ(0, Command(100, [&](DialogScript &d) {
            AddMenuAction(d, L"Cancelled");
            d.Click(IDCANCEL);
        }));
    }

    // Adds an action of the name, run from a menu command of that text, with an OK box.
    void AddMenuAction(DialogScript &d, const wchar_t *name)
    {
        ui.OnDialog([this, name](DialogScript &a) {
            a.SetText(IDC_ACTION_NAME, name);
            a.Check(IDC_TRIGGER_MENU);
            a.SetText(IDC_MENU_TEXT, name);
            AddCommand(a, 3);
            a.Click(IDOK);
        });
        d.Click(IDC_ADD);
    }

    // Adds a command of the type through the command choice and its editor.
    void AddCommand(DialogScript &d, int type)
    {
        std::unique_ptr<Cmd> sample = NewCmd(type, nullptr);
        std::wstring name = W(sample->moGetName());
        ui.OnDialog([name](DialogScript &c) {
            HWND combo = c.Item(IDC_COMMAND_TYPES);
            c.SelectCombo(IDC_COMMAND_TYPES, static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, -1,
                                                                              reinterpret_cast<LPARAM>(name.c_str()))));
            c.Click(IDOK);
        });
        bool editor = type != 4 && type != 5 && type != 20 && type != 21 && type != 22;
        if (editor)
            ui.OnDialog([type](DialogScript &e) { fillEditor(type, e); });
        d.Click(IDC_ADD);
    }

    static HMODULE smModule;
    CComPtr<IZemAddIn5> addIn;
};
HMODULE AdministrationCommandTest::smModule;

// Made with a command of every type, saved, exported, deleted and imported again: what is stored
// at the end is byte for byte what was stored first, but for the new id.
TEST_F(AdministrationCommandTest, AnActionSurvivesSaveExportDeleteAndImport)
{
    long id = 0;
    ASSERT_EQ(S_OK, mAdmin->CreateUser(CComBSTR(L"Ann"), &id));
    ASSERT_EQ(S_OK, mAdmin->CreateVariable(CComBSTR(L"Title"), 1, 0, &id));
    EXPECT_EQ(6, Command(100, [&](DialogScript &d) {
        ui.OnDialog([&](DialogScript &a) {
            a.SetText(IDC_ACTION_NAME, L"Everything");
            a.SetText(IDC_DESCRIPTION, L"one of each");
            a.Check(IDC_TRIGGER_MENU);
            a.SetText(IDC_MENU_TEXT, L"Tools\\Everything");
            for (int type = 1; type <= 25; type++)
                AddCommand(a, type);
            EXPECT_EQ(25, a.ListRowCount(IDC_COMMANDS));
            a.Click(IDOK);
        });
        d.Click(IDC_ADD);
        d.Click(IDOK);
    }));
    std::wstring first = Stored();
    Bytes stream = FromHex(first);
    ASSERT_GT(stream.size(), 8u);
    std::unique_ptr<Action> saved = LoadAction(Bytes(stream.begin() + 8, stream.end()), 3302);
    EXPECT_EQ(102, saved->miGetId());
    EXPECT_EQ(25, static_cast<int>(saved->mCommands.GetCount()));

    std::wstring file = mRoot + L"\\..\\" + mName + L"-everything.acn";
    DeleteFileW(file.c_str());
    EXPECT_EQ(6, Command(100, [&](DialogScript &d) {
        EXPECT_EQ(L"Everything", d.ListCell(IDC_ACTIONS, 0, 0));
        d.ClickListRows(IDC_ACTIONS, {0});
        ui.OnFileDialog(file);
        d.Click(IDC_ACTION_SAVE);
        d.Click(IDC_REMOVE);
        d.Click(IDOK);
    }));
    EXPECT_EQ(Hex(I32(-3302) + I32(0)), Stored());
    EXPECT_EQ(6, Command(100, [&](DialogScript &d) {
        EXPECT_EQ(0, d.ListRowCount(IDC_ACTIONS));
        ui.OnFileDialog(file);
        d.Click(IDC_ACTION_LOAD);
        d.Click(IDOK);
    }));
    // The id 102 was given once: the imported action gets the next one.
    saved->mvSetId(103);
    EXPECT_EQ(Hex(I32(-3302) + I32(1) + StoreAction(*saved)), Stored());
}

// After Cancel the next command loads the actions again; after OK it uses those it saved.
TEST_F(AdministrationCommandTest, OnlyACancelledAdministrationMakesTheNextCommandReload)
{
    // The first save makes the store; from then on loads succeed.
    EXPECT_EQ(6, Command(100, [](DialogScript &d) { d.Click(IDOK); }));
    for (int button : {IDCANCEL, IDOK}) {
        EXPECT_EQ(button == IDOK ? 6 : 0, Command(100, [button](DialogScript &d) { d.Click(button); }));
        ASSERT_EQ(S_OK, mTesting->ClearCallLog());
        Command(555);
        SAFEARRAY *calls = nullptr;
        ASSERT_EQ(S_OK, mTesting->ReadCallLog(&calls));
        std::wstring log;
        LONG upper = -1;
        SafeArrayGetUBound(calls, 1, &upper);
        for (LONG i = 0; i <= upper; i++) {
            BSTR call = nullptr;
            SafeArrayGetElement(calls, &i, &call);
            log += std::wstring(call) + L";";
            SysFreeString(call);
        }
        SafeArrayDestroy(calls);
        EXPECT_EQ(button == IDCANCEL, log.find(L"OpenDictionary") != std::wstring::npos) << testing::PrintToString(log);
    }
}

TEST_F(AdministrationCommandTest, AStoreThatCannotBeReadIsNotAdministered)
{
    Command(100, [](DialogScript &d) { d.Click(IDOK); });
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"ReadText"), E_ACCESSDENIED, 100));
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(0, Command(100));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error accessing database.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
    mTesting->FailOperation(CComBSTR(L"ReadText"), 0, 0);
}

// A second administration command while the dialog is open opens no second dialog, also from
// another add-in object of the process.
TEST_F(AdministrationCommandTest, ASecondCommandOpensNoSecondDialog)
{
    EXPECT_EQ(0, Command(100, [&](DialogScript &d) {
        CComPtr<IZemAddIn5> same = addIn;
        ZemCmd cmd = {};
        cmd.mlCmdKind = 1;
        cmd.mlCommandID = 100;
        cmd.mpoVault = mVault;
        SAFEARRAY *items = nullptr;
        EXPECT_EQ(S_OK, same->HandleVaultCommand(&cmd, &items));
        auto getClassObject = reinterpret_cast<HRESULT(WINAPI *)(REFCLSID, REFIID, void **)>(
            GetProcAddress(smModule, "DllGetClassObject"));
        CComPtr<IClassFactory> factory;
        CComPtr<IZemAddIn5> other;
        ASSERT_EQ(S_OK, getClassObject(gClsidVuskAddIn, IID_IClassFactory, reinterpret_cast<void **>(&factory)));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IZemAddIn5, reinterpret_cast<void **>(&other)));
        EXPECT_EQ(S_OK, other->HandleVaultCommand(&cmd, &items));
        EXPECT_EQ(0, cmd.mlRefreshFlags);
        EXPECT_TRUE(d.IsOpen());
        d.Click(IDCANCEL);
    }));
}

TEST_F(AdministrationCommandTest, AFailedSaveSaysSoAndStillAsksForARefresh)
{
    Command(100, [](DialogScript &d) { d.Click(IDOK); });
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"WriteText"), E_ACCESSDENIED, 100));
    EXPECT_EQ(6, Command(100, [&](DialogScript &d) {
        ui.OnMessageBox(IDOK);
        d.Click(IDOK);
    }));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error accessing database.", ui.MessageBoxes()[0].text);
    mTesting->FailOperation(CComBSTR(L"WriteText"), 0, 0);
}

// Another client takes the last id there is while the dialog adds an action: the save, which would
// have to give that action a new id, is refused with the text that Add shows when no id is left.
TEST_F(AdministrationCommandTest, ASaveRefusedForWantOfAnIdSaysSo)
{
    Command(100, [](DialogScript &d) { d.Click(IDOK); });
    {
        CComPtr<IZemDictionary> dictionary;
        ASSERT_EQ(S_OK, mVault->OpenDictionary(CComBSTR(L"VuskAddInDict"), VARIANT_TRUE, &dictionary));
        ASSERT_EQ(S_OK, dictionary->WriteText(3, CComBSTR(std::to_wstring(INT_MAX - 1).c_str())));
    }
    EXPECT_EQ(6, Command(100, [&](DialogScript &d) {
        ActionStore other;
        ASSERT_TRUE(other.mbLoadActions(Login()));
        auto *taken = new Action;
        taken->mvSetId(INT_MAX);
        taken->mvSetName(L"Other");
        taken->mbModified = true;
        other.mActions.AddTail(taken);
        ASSERT_TRUE(other.mbSaveActions(Login()));
        AddMenuAction(d, L"Mine");
        ui.OnMessageBox(IDOK);
        d.Click(IDOK);
    }));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Every action id up to 2147483647 has been given: no action can be added.", ui.MessageBoxes()[0].text);
    EXPECT_EQ(L"Dispatch", ui.MessageBoxes()[0].caption);
}

// Cancel in a vault that holds no actions yet: the cancelled action does not run from its menu
// command, is not listed again, and is not stored by the next OK; the next action gets its id.
TEST_F(AdministrationCommandTest, NothingOfACancelledFirstAdministrationStays)
{
    CancelAFirstAdministration();
    EXPECT_EQ(0, Command(102));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(6, Command(100, [&](DialogScript &d) {
        EXPECT_EQ(0, d.ListRowCount(IDC_ACTIONS));
        ui.OnDialog([](DialogScript &a) {
            a.SetText(IDC_ACTION_NAME, L"Kept");
            a.Click(IDOK);
        });
        d.Click(IDC_ADD);
        d.Click(IDOK);
    }));
    Bytes stream = FromHex(Stored());
    ASSERT_GT(stream.size(), 8u);
    EXPECT_EQ(I32(-3302) + I32(1), Bytes(stream.begin(), stream.begin() + 8));
    std::unique_ptr<Action> stored = LoadAction(Bytes(stream.begin() + 8, stream.end()), 3302);
    EXPECT_EQ(L"Kept", W(stored->moGetName()));
    EXPECT_EQ(102, stored->miGetId());
}

// The same when the vault cannot be read after the Cancel: the list this client still holds is
// not the stored one, so nothing of the cancelled edit may run from it.
TEST_F(AdministrationCommandTest, ACancelledFirstAdministrationDoesNotRunWhenTheReloadFails)
{
    CancelAFirstAdministration();
    ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"OpenDictionary"), E_ACCESSDENIED, 100));
    EXPECT_EQ(0, Command(102));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(0, Command(100));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Error accessing database.", ui.MessageBoxes()[0].text);
    mTesting->FailOperation(CComBSTR(L"OpenDictionary"), 0, 0);
    EXPECT_EQ(L"(none)", Stored());
}
