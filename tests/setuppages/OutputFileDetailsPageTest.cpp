// The output file details page: its defaults, the values it loads and writes, the card variables
// its patterns use, the examples, the log folder browser and the advanced scripting dialog.
#include "CConversionSettingsPageDlg.h"
#include "COutputFileDetailsPageDlg.h"
#include <ConversionSettingsResource.h>
#include "CScriptPageDlg.h"
#include "FakeTaskObject.h"
#include "TaskPages.h"
#include "SetupPagesFixture.h"
#include "VaultErrorTexts.h"
#include "dialog_script.h"
#include "ui_driver.h"
#include <gtest/gtest.h>

using testing::_;
using testing::InSequence;
using testing::Return;

namespace {

// In the example shown for this pattern the tokens become the vault root, "Part", "kdxprt" and
// "Default".
const wchar_t kDefaultPattern[] = L"<Path>\\<Filename>_<Extension>_<Configuration>";
// The order in which the page writes its values. The load reads the first six in the same order;
// "UsedVariables" is worked out at each save and is not read back.
const wchar_t *const kValueOrder[] = {L"ErrorLogPath", L"OutputPath", L"OutputPath2", L"RefToSource",
                                      L"ReplaceOutput", L"PromptOutput", L"UsedVariables"};

// The same type and the same bits: VARIANT_TRUE is -1, not any non-zero value.
MATCHER_P(VariantIs, expected, "")
{
    // VarCmp takes pointers to variants that are not const, so both sides are copied first.
    CComVariant actual(arg), wanted(expected);
    // The types are compared on their own because VarCmp can also find values of different types
    // equal.
    return V_VT(&actual) == V_VT(&wanted) && VarCmp(&actual, &wanted, 0, 0) == VARCMP_EQ;
}

// Open creates a page on the current mSetup and loads it, Store puts values into that setup
// before, and Saved saves the page and reads one value back. A test that needs a fresh task
// assigns mSetup anew before it calls Open.
class OutputFileDetailsPageTest : public SetupPagesTest
{
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        mSetup = Setup();
    }

    // The page as the set-up hook makes it: created, then loaded.
    std::unique_ptr<COutputFileDetailsPageDlg> Open(HRESULT loaded = S_FALSE)
    {
        auto page = std::make_unique<COutputFileDetailsPageDlg>(CComQIPtr<IZemVault5>(mVault), mSetup, 1, nullptr);
        EXPECT_TRUE(page->Create(IDD_OUTPUT_FILE_DETAILS, Host()));
        // The load answers with the result of its last read, that of "PromptOutput": S_FALSE while
        // the task has no such value, S_OK once it is stored, whatever the other values are.
        EXPECT_EQ(loaded, page->mlLoadFromTask(mSetup));
        return page;
    }

    void Store(const wchar_t *name, const CComVariant &value)
    {
        ASSERT_EQ(S_OK, mSetup->WriteSetupValue(CComBSTR(name), value)) << name;
    }

    std::wstring Saved(COutputFileDetailsPageDlg &page, const wchar_t *name)
    {
        EXPECT_EQ(S_OK, page.mlSaveToTask(mSetup));
        CComVariant value = Value(mSetup, name);
        EXPECT_EQ(VT_BSTR, value.vt) << name;
        return value.vt == VT_BSTR ? value.bstrVal : L"";
    }

    CComPtr<IZemTaskSetup> mSetup;
};

} // namespace

TEST_F(OutputFileDetailsPageTest, ANewTaskShowsTheDefaultsAndWritesThemInOrder)
{
    auto page = Open();
    DialogScript d(page->m_hWnd);
    EXPECT_EQ(kDefaultPattern, d.Text(IDC_OUT_PRIMARY));
    EXPECT_EQ(L"", d.Text(IDC_OUT_SECONDARY));
    // No extension follows the name, because this page was opened without a conversion settings
    // page to take a format from.
    EXPECT_EQ(L"Example: " + mRoot + L"\\Part_kdxprt_Default", d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    EXPECT_EQ(L"Example: ", d.Text(IDC_OUT_SECONDARY_EXAMPLE));
    EXPECT_FALSE(d.IsChecked(IDC_OUT_REF_TO_SOURCE));
    EXPECT_TRUE(d.IsChecked(IDC_OUT_REPLACE));
    EXPECT_FALSE(d.IsChecked(IDC_OUT_NEW_VERSION));
    EXPECT_TRUE(d.IsChecked(IDC_OUT_PROMPT));
    EXPECT_EQ(L"\\Logs\\Convert to PDF", d.Text(IDC_OUT_LOG_FOLDER));
    EXPECT_EQ(L"Replace exisiting files", d.Text(IDC_OUT_REPLACE));

    // The strict fake fails on calls that are not expected, so the save must make exactly the
    // seven writes below.
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    // Runs parallel to kValueOrder: log folder, both patterns, the three flags and the used
    // variables.
    const CComVariant written[] = {CComVariant(L"\\Logs\\Convert to PDF"), CComVariant(kDefaultPattern), CComVariant(L""),
                                   CComVariant(false), CComVariant(true), CComVariant(true), CComVariant(L"")};
    {
        // Expectations made while this object lives must be met in the order in which they are
        // made.
        InSequence order;
        for (size_t i = 0; i < std::size(kValueOrder); ++i)
            EXPECT_CALL(task, WriteSetupValue(BstrIs(kValueOrder[i]), VariantIs(written[i]))).WillOnce(Return(S_OK));
    }
    EXPECT_EQ(S_OK, page->mlSaveToTask(&task));
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&written[4]));
}

TEST_F(OutputFileDetailsPageTest, StoredValuesAreShown)
{
    // Each case stores one value and checks one control. "ReplaceOutput" drives two controls in
    // opposite ways, and the flags may also be stored as a number or as a text that converts, such
    // as "1".
    const struct {
        const wchar_t *name;
        CComVariant value;
        int id;
        bool checked;
    } cases[] = {
        {L"ReplaceOutput", CComVariant(false), IDC_OUT_NEW_VERSION, true},
        {L"ReplaceOutput", CComVariant(false), IDC_OUT_REPLACE, false},
        {L"ReplaceOutput", CComVariant(true), IDC_OUT_REPLACE, true},
        {L"PromptOutput", CComVariant(false), IDC_OUT_PROMPT, false},
        {L"PromptOutput", CComVariant(0L, VT_I4), IDC_OUT_PROMPT, false},
        {L"RefToSource", CComVariant(false), IDC_OUT_REF_TO_SOURCE, false},
        {L"RefToSource", CComVariant(true), IDC_OUT_REF_TO_SOURCE, true},
        {L"RefToSource", CComVariant(L"1"), IDC_OUT_REF_TO_SOURCE, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new task for each case, "Stored 0" to "Stored 7", so that no value of an earlier case
        // is still there.
        mSetup = Setup(L"Stored " + std::to_wstring(&c - cases));
        Store(c.name, c.value);
        auto page = Open(c.name == std::wstring(L"PromptOutput") ? S_OK : S_FALSE);
        EXPECT_EQ(c.checked, DialogScript(page->m_hWnd).IsChecked(c.id)) << c.id;
    }
    mSetup = Setup(L"Texts");
    Store(L"ErrorLogPath", CComVariant(L"\\Errors\\"));
    Store(L"OutputPath", CComVariant(L"<VaultPath>\\PDF\\<Filename>"));
    Store(L"OutputPath2", CComVariant(L"<Path>\\<Filename>"));
    auto page = Open();
    DialogScript d(page->m_hWnd);
    EXPECT_EQ(L"\\Errors\\", d.Text(IDC_OUT_LOG_FOLDER));
    EXPECT_EQ(L"<VaultPath>\\PDF\\<Filename>", d.Text(IDC_OUT_PRIMARY));
    EXPECT_EQ(L"<Path>\\<Filename>", d.Text(IDC_OUT_SECONDARY));
    EXPECT_EQ(L"Example: " + mRoot + L"\\PDF\\Part", d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    EXPECT_EQ(L"Example: " + mRoot + L"\\Part", d.Text(IDC_OUT_SECONDARY_EXAMPLE));
}

// The first failing read ends the load with its code; the choices keep their defaults.
TEST_F(OutputFileDetailsPageTest, ALoadStopsAtTheFirstFailingRead)
{
    // Stops before "UsedVariables", which the load does not read.
    for (size_t failing = 0; failing < 6; ++failing) {
        SCOPED_TRACE(kValueOrder[failing]);
        StrictTaskObject task(FakeTaskObject::e_answersSetup);
        {
            InSequence order;
            // Nothing stored up to "ReplaceOutput", which is stored false.
            for (size_t i = 0; i < failing; ++i)
                if (i == 4)
                    EXPECT_CALL(task, ReadSetupValue(BstrIs(kValueOrder[i]), _)).WillOnce(AnswerValue(false));
                else
                    EXPECT_CALL(task, ReadSetupValue(BstrIs(kValueOrder[i]), _)).WillOnce(Return(S_FALSE));
            // This is the last expected read, so a load that went on after the failure would make
            // a call the strict fake rejects.
            EXPECT_CALL(task, ReadSetupValue(BstrIs(kValueOrder[failing]), _)).WillOnce(Return(E_ACCESSDENIED));
        }
        // Built here and not with Open, because the load must read from the fake task.
        COutputFileDetailsPageDlg page(CComQIPtr<IZemVault5>(mVault), mSetup, 1, nullptr);
        ASSERT_TRUE(page.Create(IDD_OUTPUT_FILE_DETAILS, Host()));
        EXPECT_EQ(E_ACCESSDENIED, page.mlLoadFromTask(&task));
        DialogScript d(page.m_hWnd);
        EXPECT_TRUE(d.IsChecked(IDC_OUT_PROMPT));
        // "ReplaceOutput" is at index 4. Up to failing = 4 its read fails or is not reached, and
        // the default stays. With failing = 5 its stored false has been read, so the choice has
        // moved to the new version. The prompt is read last and so keeps its default every time.
        EXPECT_EQ(failing < 5, d.IsChecked(IDC_OUT_REPLACE));
        EXPECT_EQ(failing == 5, d.IsChecked(IDC_OUT_NEW_VERSION));
        page.DestroyWindow();
    }
}

TEST_F(OutputFileDetailsPageTest, AValueThatDoesNotConvertEndsTheLoadWithItsCode)
{
    // A text that is no boolean gives DISP_E_TYPEMISMATCH, which the load passes on as its own
    // result.
    Store(L"RefToSource", CComVariant(L"perhaps"));
    // "PromptOutput" is read after "RefToSource", so the box that is still checked below shows
    // that the load never got to this false.
    Store(L"PromptOutput", CComVariant(false));
    auto page = Open(DISP_E_TYPEMISMATCH);
    DialogScript d(page->m_hWnd);
    EXPECT_FALSE(d.IsChecked(IDC_OUT_REF_TO_SOURCE));
    EXPECT_TRUE(d.IsChecked(IDC_OUT_PROMPT));
}

TEST_F(OutputFileDetailsPageTest, ASaveStopsAtTheFirstFailingWrite)
{
    auto page = Open();
    // One page serves all the rounds: a failed save leaves it able to start again from the first
    // value.
    for (size_t failing = 0; failing < std::size(kValueOrder); ++failing) {
        SCOPED_TRACE(kValueOrder[failing]);
        StrictTaskObject task(FakeTaskObject::e_answersSetup);
        InSequence order;
        // Writes before the failing one succeed, and none is expected after it.
        for (size_t i = 0; i <= failing; ++i)
            EXPECT_CALL(task, WriteSetupValue(BstrIs(kValueOrder[i]), _))
                .WillOnce(Return(i == failing ? E_ACCESSDENIED : S_OK));
        EXPECT_EQ(E_ACCESSDENIED, page->mlSaveToTask(&task));
    }
    EXPECT_EQ(E_POINTER, page->mlSaveToTask(nullptr));
}

TEST_F(OutputFileDetailsPageTest, UsedVariablesFollowTheVaultsOrderAndThePatternsOfEachSave)
{
    // The names come in the vault's order, not in that of the patterns, and Project is stored once
    // though both patterns use it. "%customer%" does not match Customer, as letter case counts,
    // and tokens in angle brackets are no variables.
    const struct {
        std::vector<std::wstring> vault;
        const wchar_t *primary;
        const wchar_t *secondary;
        const wchar_t *used;
    } cases[] = {
        {{L"Project", L"Customer"}, L"<Path>\\%Project%", L"%Customer%\\%Project%", L"Project,Customer"},
        {{L"Customer", L"Project"}, L"<Path>\\%Project%", L"%Customer%\\%Project%", L"Customer,Project"},
        {{L"Customer", L"Project"}, L"<Path>\\Project_%customer%", L"", L""},
        {{L"Customer", L"Project"}, kDefaultPattern, L"", L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.used);
        // The order of the variables belongs to the vault, so each case needs a new one. The
        // framework's own set-up and tear-down pair up with the first and the last of these calls.
        TearDown();
        SetUp();
        Variables(c.vault);
        auto page = Open();
        DialogScript d(page->m_hWnd);
        d.SetText(IDC_OUT_PRIMARY, c.primary);
        d.SetText(IDC_OUT_SECONDARY, c.secondary);
        EXPECT_EQ(c.used, Saved(*page, L"UsedVariables"));
    }
}

// A name taken out of both patterns is no longer stored by the next save of the same page.
TEST_F(OutputFileDetailsPageTest, ANameTakenOutOfThePatternsIsDroppedAtTheNextSave)
{
    Variables({L"Customer", L"Project"});
    auto page = Open();
    DialogScript d(page->m_hWnd);
    d.SetText(IDC_OUT_PRIMARY, L"<Path>\\%Project%");
    d.SetText(IDC_OUT_SECONDARY, L"%Customer%\\%Project%");
    EXPECT_EQ(L"Customer,Project", Saved(*page, L"UsedVariables"));
    // The list is built afresh from the patterns at each save, so Project, now in neither of them,
    // must go.
    d.SetText(IDC_OUT_PRIMARY, L"<Path>");
    d.SetText(IDC_OUT_SECONDARY, L"%Customer%");
    EXPECT_EQ(L"Customer", Saved(*page, L"UsedVariables"));
    EXPECT_EQ(L"%Customer%", Saved(*page, L"OutputPath2"));
}

TEST_F(OutputFileDetailsPageTest, TheVaultRootTypedAtTheStartBecomesTheToken)
{
    auto page = Open();
    DialogScript d(page->m_hWnd);
    // Only the field's text changes to the token; the example turns it back into the real root.
    d.SetText(IDC_OUT_PRIMARY, mRoot + L"\\PDF\\<Filename>");
    // Dropping the first two characters takes off the drive, so this is the root's path on drive
    // D, which does not match the root and stays as typed.
    d.SetText(IDC_OUT_SECONDARY, L"D:" + mRoot.substr(2) + L"\\Copy");
    EXPECT_EQ(L"<VaultPath>\\PDF\\<Filename>", d.Text(IDC_OUT_PRIMARY));
    EXPECT_EQ(L"D:" + mRoot.substr(2) + L"\\Copy", d.Text(IDC_OUT_SECONDARY));
    EXPECT_EQ(L"Example: " + mRoot + L"\\PDF\\Part", d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    EXPECT_EQ(L"<VaultPath>\\PDF\\<Filename>", Saved(*page, L"OutputPath"));
}

TEST_F(OutputFileDetailsPageTest, BrowsePutsTheChosenFoldersLocalPathIntoTheLogFolder)
{
    Folder(L"Logs\\Convert");
    auto page = Open();
    DialogScript d(page->m_hWnd);
    // Changed before browsing to show that a chosen folder goes into its own field without loading
    // the other controls again.
    d.Check(IDC_OUT_PROMPT, false);
    ASSERT_EQ(S_OK, mTesting->SetBrowseAnswers(CComBSTR((mRoot + L"\\Logs\\Convert").c_str()), nullptr));
    d.Click(IDC_OUT_BROWSE_LOG_FOLDER);
    EXPECT_EQ(mRoot + L"\\Logs\\Convert", d.Text(IDC_OUT_LOG_FOLDER));
    EXPECT_FALSE(d.IsChecked(IDC_OUT_PROMPT));

    d.SetText(IDC_OUT_LOG_FOLDER, L"\\Kept\\");
    // With no folder chosen the field keeps what was typed.
    ASSERT_EQ(S_OK, mTesting->SetBrowseAnswers(CComBSTR(L""), nullptr));
    d.Click(IDC_OUT_BROWSE_LOG_FOLDER);
    EXPECT_EQ(L"\\Kept\\", d.Text(IDC_OUT_LOG_FOLDER));
    EXPECT_EQ(L"\\Kept\\", Saved(*page, L"ErrorLogPath"));
}

TEST_F(OutputFileDetailsPageTest, AFailingBrowserOrFolderIsShownAndTheFieldKept)
{
    Folder(L"Logs");
    auto page = Open();
    DialogScript d(page->m_hWnd);
    ASSERT_EQ(S_OK, mTesting->SetBrowseAnswers(CComBSTR((mRoot + L"\\Logs").c_str()), nullptr));
    // Browsing takes two steps, the choice of a folder and the reading of its local path. Either
    // may fail, and both failures must end alike: one message with the error's text and the old
    // folder still in the field.
    for (const wchar_t *operation : {L"BrowseForFolder", L"FolderLocalPath"}) {
        SCOPED_TRACE(operation);
        ASSERT_EQ(S_OK, mTesting->FailOperation(CComBSTR(operation), E_ACCESSDENIED, 1));
        UiDriver ui;
        ui.OnMessageBox(IDOK);
        d.Click(IDC_OUT_BROWSE_LOG_FOLDER);
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        EXPECT_EQ(static_cast<const wchar_t *>(goGetErrorMessage(E_ACCESSDENIED)), ui.MessageBoxes()[0].text);
        EXPECT_EQ(L"\\Logs\\Convert to PDF", d.Text(IDC_OUT_LOG_FOLDER));
    }
}

// The script values are written when the dialog's OK is pressed, before the page is saved.
TEST_F(OutputFileDetailsPageTest, AdvancedScriptingWritesTheScriptValuesOnOk)
{
    Store(L"__type", CComVariant(1L, VT_I4));
    auto page = Open();
    UiDriver ui;
    // The handler is queued before the click, because the click does not return until the modal
    // dialog is closed. This first round cancels, and no script may be stored by it.
    ui.OnDialog([](DialogScript &d) { d.Click(IDCANCEL); });
    DialogScript(page->m_hWnd).Click(IDC_OUT_ADVANCED_SCRIPTING);
    CComVariant script;
    EXPECT_EQ(S_FALSE, mSetup->ReadSetupValue(CComBSTR(L"__script"), &script));
    // The second round types a script and presses OK. The type shown, "File Conversion", belongs
    // to the 1 stored in "__type", which is still 1 afterwards.
    ui.OnDialog([](DialogScript &d) {
        EXPECT_EQ(L"Advanced Scripting Options", d.Caption());
        EXPECT_EQ(L"File Conversion", d.ComboText(IDC_SCRIPT_TYPE, d.ComboSelection(IDC_SCRIPT_TYPE)));
        d.SetText(IDC_SCRIPT_EDITOR, L"' converted by hand");
        d.Click(IDOK);
    });
    DialogScript(page->m_hWnd).Click(IDC_OUT_ADVANCED_SCRIPTING);
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(CComVariant(L"' converted by hand"), Value(mSetup, L"__script"));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(mSetup, L"__type"));
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mSetup, L"__kx_version"));
}

TEST_F(OutputFileDetailsPageTest, WithoutAVaultThePageOpensAndTellsWhy)
{
    UiDriver ui;
    // The message comes up while the page is being created, so its answer must be ready before
    // Create.
    ui.OnMessageBox(IDOK);
    COutputFileDetailsPageDlg page(nullptr, mSetup, 1, nullptr);
    ASSERT_TRUE(page.Create(IDD_OUTPUT_FILE_DETAILS, Host()));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    std::wstring why = static_cast<const wchar_t *>(goGetErrorMessage(E_POINTER));
    EXPECT_EQ(why, ui.MessageBoxes()[0].text);
    DialogScript d(page.m_hWnd);
    // The error's text takes the place of the example, which cannot be made without the vault's
    // root; the pattern still gets its default.
    EXPECT_EQ(why, d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    EXPECT_EQ(kDefaultPattern, d.Text(IDC_OUT_PRIMARY));
    page.DestroyWindow();
}

// The examples take the extension of the format chosen on the conversion settings page when the
// page is shown again.
TEST_F(OutputFileDetailsPageTest, ShowingThePageAfterAnotherFormatWasChosenUpdatesBothExamples)
{
    Store(L"FileFormat", CComVariant(9L, VT_I4));
    Store(L"OutputPath2", CComVariant(L"<Path>\\<Filename>"));
    CComQIPtr<IZemVault5> vault(mVault);
    // Declared before the page that is given its address, so it is destroyed after that page.
    CConversionSettingsPageDlg settings(vault, mSetup, CConversionSettingsPageDlg::e_setupMode, nullptr);
    ASSERT_TRUE(settings.Create(CConversionSettingsPageDlg::IDD, Host()));
    // The settings are loaded first, so the stored format 9 is already chosen when the other page
    // makes its first examples, which end in ".dwg".
    settings.mlLoadFromTask(mSetup, 0);
    COutputFileDetailsPageDlg page(vault, mSetup, 1, &settings);
    ASSERT_TRUE(page.Create(IDD_OUTPUT_FILE_DETAILS, Host()));
    EXPECT_EQ(S_FALSE, page.mlLoadFromTask(mSetup));
    DialogScript d(page.m_hWnd);
    const std::wstring primary = L"Example: " + mRoot + L"\\Part_kdxprt_Default", secondary = L"Example: " + mRoot + L"\\Part";
    EXPECT_EQ(primary + L".dwg", d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    EXPECT_EQ(secondary + L".dwg", d.Text(IDC_OUT_SECONDARY_EXAMPLE));

    DialogScript(settings.m_hWnd).SelectCombo(IDC_CONV_FORMAT, 19);
    // Choosing a format does not reach the other page by itself: the example still ends in ".dwg"
    // until that page is shown.
    EXPECT_EQ(primary + L".dwg", d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(primary + L".stl", d.Text(IDC_OUT_PRIMARY_EXAMPLE));
    EXPECT_EQ(secondary + L".stl", d.Text(IDC_OUT_SECONDARY_EXAMPLE));
    page.DestroyWindow();
    settings.DestroyWindow();
}

// A flag stored as a number counts by its whole value: 65536 is true and is saved as true again.
TEST_F(OutputFileDetailsPageTest, AFlagStoredAsANumberCountsByItsWholeValue)
{
    // 65536 is 0x10000, whose low 16 bits are all zero. Cutting it down to a 16-bit VARIANT_BOOL
    // would make it false, so the number must be tested whole.
    Store(L"RefToSource", CComVariant(65536L, VT_I4));
    Store(L"PromptOutput", CComVariant(static_cast<short>(0)));
    auto page = Open(S_OK);
    DialogScript d(page->m_hWnd);
    EXPECT_TRUE(d.IsChecked(IDC_OUT_REF_TO_SOURCE));
    EXPECT_FALSE(d.IsChecked(IDC_OUT_PROMPT));
    ASSERT_EQ(S_OK, page->mlSaveToTask(mSetup));
    // The save writes a real boolean, not the number that was loaded.
    EXPECT_EQ(CComVariant(true), Value(mSetup, L"RefToSource"));
}

namespace {

// Whether the lender's window was still there when the borrower's window went.
HWND gLender = nullptr;
// The hook procedure is a plain function that gets no data of the test's own, so the two windows
// and the result are passed through globals.
HWND gBorrower = nullptr;
bool gLenderAliveAtBorrowersEnd = false;

// A WH_CALLWNDPROC hook sees a sent message before the window's own procedure does. When
// WM_DESTROY is on its way to the borrower, this notes whether the lender's window still exists.
LRESULT CALLBACK WatchBorrower(int code, WPARAM wParam, LPARAM lParam)
{
    auto *sent = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && sent->hwnd == gBorrower && sent->message == WM_DESTROY)
        gLenderAliveAtBorrowersEnd = IsWindow(gLender) != FALSE;
    // Passes the message on, so that other hooks in the chain still see it.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

// The output file details page borrows the conversion settings page: the borrower goes first.
TEST_F(OutputFileDetailsPageTest, FreeingThePagesFreesTheBorrowerBeforeWhatItBorrows)
{
    CComQIPtr<IZemVault5> vault(mVault);
    TaskPages pages;
    pages.pConversionSettings =
        std::make_unique<CConversionSettingsPageDlg>(vault, mSetup, CConversionSettingsPageDlg::e_setupMode, nullptr);
    // Both pages need real windows, since the order is observed through the messages their windows
    // receive.
    ASSERT_TRUE(pages.pConversionSettings->Create(CConversionSettingsPageDlg::IDD, Host()));
    pages.pOutputFileDetails =
        std::make_unique<COutputFileDetailsPageDlg>(vault, mSetup, 1, pages.pConversionSettings.get(), nullptr);
    ASSERT_TRUE(pages.pOutputFileDetails->Create(IDD_OUTPUT_FILE_DETAILS, Host()));
    gLender = pages.pConversionSettings->GetSafeHwnd();
    gBorrower = pages.pOutputFileDetails->GetSafeHwnd();
    // Starts as false, so the test also fails if the borrower's WM_DESTROY is never seen.
    gLenderAliveAtBorrowersEnd = false;
    // The hook is limited to this thread, and its procedure is in this process, so no module
    // handle is needed.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &WatchBorrower, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    pages.mvFreeSetupPages();
    // Taken out before the checks, so that the hook does not stay behind for later tests.
    UnhookWindowsHookEx(hook);
    EXPECT_FALSE(IsWindow(gBorrower));
    EXPECT_TRUE(gLenderAliveAtBorrowersEnd);
}
