// The script page and the advanced scripting dialog: the macro templates, the version and type
// lists, and the three values they keep.
#include "CScriptPageDlg.h"
#include "FakeTaskObject.h"
#include "SetupPagesFixture.h"
#include "dialog_script.h"
#include "ui_driver.h"
#include <gtest/gtest.h>

using testing::_;
using testing::Return;

namespace {

// Gives the expected text straight from the resource, without going through the loader under test.
// Resource data has no closing null, so the length comes from SizeofResource. Each byte becomes
// one wide character with no code page conversion, which is exact for ASCII text.
std::wstring ResourceText(int id)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"Script");
    const char *bytes = static_cast<const char *>(LockResource(LoadResource(nullptr, found)));
    std::string text(bytes, SizeofResource(nullptr, found));
    return std::wstring(text.begin(), text.end());
}

class ScriptPageTest : public SetupPagesTest
{
protected:
    // The base class must run first: it sets up the vault that Setup() opens the task from.
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        mSetup = Setup();
    }

    // Loads the task before creating the window, so the controls start from the loaded values. The
    // checks are EXPECT and not ASSERT because a fatal assertion can't be used in a function that
    // returns a value. The caller owns the page and must keep it alive while it drives the
    // controls.
    std::unique_ptr<CScriptPageDlg> OpenPage()
    {
        auto page = std::make_unique<CScriptPageDlg>(true, 3);
        EXPECT_EQ(S_OK, page->mlLoadFromTask(mSetup));
        EXPECT_TRUE(page->Create(IDD_SCRIPT_PAGE, Host()));
        return page;
    }

    // Brings line ends to a single line feed, since an edit control may hand text back with other
    // line ends than it was given. A CR before an LF is dropped and a lone CR, also at the very
    // end, becomes an LF: "a\r\nb\rc" gives "a\nb\nc".
    static std::wstring Lines(std::wstring text)
    {
        std::wstring lines;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] != L'\r')
                lines += text[i];
            else if (i + 1 >= text.size() || text[i + 1] != L'\n')
                lines += L'\n';
        return lines;
    }

    // The pages load from and save to this one setup, so a value saved in one round of a test is
    // still there in the next.
    CComPtr<IZemTaskSetup> mSetup;
};

} // namespace

TEST(ScriptTemplates, AreTheResourceBytesWithOneLineFeedAppended)
{
    for (int id : {209, 210, 211})
        EXPECT_EQ(ResourceText(id) + L"\n", std::wstring(gsLoadScriptTemplate(id).GetString())) << id;
    EXPECT_EQ(0, std::wstring(gsLoadScriptTemplate(211)).find(L"Option Explicit"));
}

TEST(ScriptTemplates, AMissingTemplateIsReportedAndEmpty)
{
    UiDriver ui;
    // The answer is queued before the call that raises the box, as the call returns only once the
    // box is closed.
    ui.OnMessageBox(IDOK);
    EXPECT_TRUE(gsLoadScriptTemplate(212).IsEmpty());
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Could not find Script resource!", ui.MessageBoxes()[0].text);
}

TEST(KadrixProducts, OnlyReleasesOfTheApplicationGiveAVersionEntry)
{
    // A null entry marks a name that must be refused. The accepted rows show that the application
    // name matches in any case and comes out in capitals, while the refused "sp1" shows that the
    // service pack mark is case-sensitive. Another product word between year and service pack also
    // rules a name out.
    const struct { const wchar_t *name; const wchar_t *entry; long year; } cases[] = {
        {L"KADRIX 2024 SP1.0", L"KADRIX 2024", 2024},
        {L"kadrix 2019 x64 Edition SP5", L"KADRIX 2019", 2019},
        {L"KADRIX 2025 Beta 2", L"KADRIX 2025", 2025},
        {L"KADRIX 2023 Pre-release", L"KADRIX 2023", 2023},
        {L"KADRIX 2021 Alpha", L"KADRIX 2021", 2021},
        {L"KADRIX 2007 SP0", L"KADRIX 2007", 2007},
        {L"KADRIX 2022 Simulation SP1", nullptr, 0},
        {L"KADRIX 2022 sp1", nullptr, 0},
        {L"KADRIXPLUS 2022 SP1", nullptr, 0},
        {L"Other 2022 SP1", nullptr, 0},
    };
    for (const auto &c : cases) {
        CString entry;
        long year = 0;
        EXPECT_EQ(c.entry != nullptr, gbParseKadrixProduct(c.name, entry, year)) << c.name;
        if (c.entry) {
            EXPECT_EQ(CString(c.entry), entry) << c.name;
            EXPECT_EQ(c.year, year) << c.name;
        }
    }
}

TEST_F(ScriptPageTest, ATaskWithoutScriptShowsAndStoresItsTypesTemplate)
{
    // A stored type of 0 means that none is written. That row must come first, because each save
    // below leaves a __type in the setup. It ends with type 3, the second constructor argument in
    // OpenPage, and the General template 211.
    const struct { long storedType; int templateId; const wchar_t *shownType; } cases[] = {
        {0, 211, L"General"}, {1, 209, L"File Conversion"}, {2, 210, L"Printing"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        // The save of the row before left its template here, and it would be loaded in place of
        // this row's own.
        mSetup->RemoveSetupValue(CComBSTR(L"__script"));
        if (c.storedType)
            mSetup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(c.storedType, VT_I4));
        auto page = OpenPage();
        DialogScript d(page->GetSafeHwnd());
        std::wstring expected = ResourceText(c.templateId) + L"\n";
        // The editor's text is compared with line ends evened out; the stored value below must
        // match the template exactly, carriage returns included.
        EXPECT_EQ(Lines(expected), Lines(d.Text(IDC_SCRIPT_EDITOR))) << c.templateId;
        EXPECT_EQ(c.shownType, d.ComboText(IDC_SCRIPT_TYPE, d.ComboSelection(IDC_SCRIPT_TYPE)));
        EXPECT_EQ(L"<Use default>", d.ComboText(IDC_SCRIPT_VERSION, d.ComboSelection(IDC_SCRIPT_VERSION)));
        EXPECT_EQ(S_OK, page->mlSaveToTask(mSetup));
        EXPECT_EQ(CComVariant(expected.c_str()), Value(mSetup, L"__script")) << c.templateId;
        EXPECT_EQ(CComVariant(0L, VT_I4), Value(mSetup, L"__kx_version"));
        EXPECT_EQ(CComVariant(c.storedType ? c.storedType : 3L, VT_I4), Value(mSetup, L"__type"));
    }
}

TEST_F(ScriptPageTest, TheTypeListIsSortedAndAnUnknownStoredTypeIsKept)
{
    mSetup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(7L, VT_I4));
    mSetup->WriteSetupValue(CComBSTR(L"__kx_version"), CComVariant(2019L, VT_I4));
    mSetup->WriteSetupValue(CComBSTR(L"__script"), CComVariant(L"Sub main\r\nEnd Sub\r\n"));
    auto page = OpenPage();
    DialogScript d(page->GetSafeHwnd());
    EXPECT_EQ(L"File Conversion", d.ComboText(IDC_SCRIPT_TYPE, 0));
    EXPECT_EQ(L"General", d.ComboText(IDC_SCRIPT_TYPE, 1));
    EXPECT_EQ(L"Printing", d.ComboText(IDC_SCRIPT_TYPE, 2));
    // Type 7 has no row in the list, so nothing is selected, yet the save below must write 7 back
    // and not a default.
    EXPECT_EQ(CB_ERR, d.ComboSelection(IDC_SCRIPT_TYPE));
    EXPECT_EQ(S_OK, page->mlSaveToTask(mSetup));
    EXPECT_EQ(CComVariant(7L, VT_I4), Value(mSetup, L"__type"));
    // No installed version matches 2019: the default.
    EXPECT_EQ(CComVariant(0L, VT_I4), Value(mSetup, L"__kx_version"));
    EXPECT_EQ(CComVariant(L"Sub main\r\nEnd Sub\r\n"), Value(mSetup, L"__script"));
}

TEST_F(ScriptPageTest, ChangingTheTypeOfAnEditedScriptAsksFirst)
{
    auto page = OpenPage();
    DialogScript d(page->GetSafeHwnd());
    d.SetText(IDC_SCRIPT_EDITOR, L"' mine");
    {
        // Each driver lives in its own block, so its list of message boxes starts empty and the
        // counts cover one selection.
        UiDriver ui;
        ui.OnMessageBox(IDNO);
        d.SelectCombo(IDC_SCRIPT_TYPE, 0);
        ASSERT_EQ(1u, ui.MessageBoxes().size());
        EXPECT_EQ(L"Are you sure you want to discard any changes you have made to the script?", ui.MessageBoxes()[0].text);
    }
    EXPECT_EQ(L"' mine", d.Text(IDC_SCRIPT_EDITOR));
    // After the answer No both the text and the selection are as before: the combo box goes back
    // from File Conversion to General.
    EXPECT_EQ(L"General", d.ComboText(IDC_SCRIPT_TYPE, d.ComboSelection(IDC_SCRIPT_TYPE)));
    {
        UiDriver ui;
        // Answers are used in the order queued: Yes to discarding the edit, then OK to the restart
        // notice.
        ui.OnMessageBox(IDYES);
        ui.OnMessageBox(IDOK);
        d.SelectCombo(IDC_SCRIPT_TYPE, 2);
        ASSERT_EQ(2u, ui.MessageBoxes().size());
        EXPECT_EQ(L"You must restart the task property dialog box in order to see the new user interface.",
                  ui.MessageBoxes()[1].text);
    }
    // Back to the loaded type: the printing template stays.
    d.SelectCombo(IDC_SCRIPT_TYPE, 1);
    EXPECT_EQ(Lines(ResourceText(210) + L"\n"), Lines(d.Text(IDC_SCRIPT_EDITOR)));
}

TEST_F(ScriptPageTest, TheDialogsOkStoresTheChosenTypesTemplateAndResetComesBackWithAnEdit)
{
    mSetup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(2L, VT_I4));
    CScriptPageDlg dialog(false, 2);
    ASSERT_EQ(S_OK, dialog.mlLoadFromTask(mSetup));
    UiDriver ui;
    // The lambda runs while DoModal is open, so it must end with a click that closes the dialog.
    // The box answers are queued further down but still before DoModal.
    ui.OnDialog([&](DialogScript &d) {
        EXPECT_EQ(L"Advanced Scripting Options", d.Caption());
        EXPECT_FALSE(d.IsEnabled(IDC_SCRIPT_RESET));
        d.SetText(IDC_SCRIPT_EDITOR, L"' edited");
        EXPECT_TRUE(d.IsEnabled(IDC_SCRIPT_RESET));
        d.Click(IDC_SCRIPT_RESET);
        EXPECT_FALSE(d.IsEnabled(IDC_SCRIPT_RESET));
        EXPECT_EQ(Lines(ResourceText(210) + L"\n"), Lines(d.Text(IDC_SCRIPT_EDITOR)));
        // Selecting File Conversion after the reset makes OK store template 209 and type 1,
        // although the editor was last seen with the printing template 210.
        d.SelectCombo(IDC_SCRIPT_TYPE, 0);
        d.Click(IDOK);
    });
    ui.OnMessageBox(IDYES);
    ui.OnMessageBox(IDOK);
    ASSERT_EQ(IDOK, dialog.DoModal());
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Reset", ui.MessageBoxes()[0].caption);
    EXPECT_EQ(S_OK, dialog.mlSaveToTask(mSetup));
    EXPECT_EQ(CComVariant((ResourceText(209) + L"\n").c_str()), Value(mSetup, L"__script"));
    EXPECT_EQ(CComVariant(1L, VT_I4), Value(mSetup, L"__type"));
}

// A macro typed after choosing another type in the dialog is discarded at OK only when the user agrees.
TEST_F(ScriptPageTest, TheDialogsOkAsksBeforeReplacingAMacroTypedAfterATypeChange)
{
    // The answer decides over the script alone: No keeps the typed macro, Yes stores template 209.
    // In both rows the new type 1 is saved and the restart notice follows.
    const struct {
        int answer;
        std::wstring stored;
    } cases[] = {{IDNO, L"' mine"}, {IDYES, Lines(ResourceText(209) + L"\n")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        // Written anew for each row, because the save of the row before left type 1. Loading that
        // would make the selection of File Conversion no change of type.
        mSetup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(2L, VT_I4));
        mSetup->RemoveSetupValue(CComBSTR(L"__script"));
        CScriptPageDlg dialog(false, 2);
        ASSERT_EQ(S_OK, dialog.mlLoadFromTask(mSetup));
        UiDriver ui;
        ui.OnDialog([&](DialogScript &d) {
            d.SelectCombo(IDC_SCRIPT_TYPE, 0);
            d.SetText(IDC_SCRIPT_EDITOR, L"' mine");
            d.Click(IDOK);
        });
        ui.OnMessageBox(c.answer);
        ui.OnMessageBox(IDOK);
        ASSERT_EQ(IDOK, dialog.DoModal());
        ASSERT_EQ(2u, ui.MessageBoxes().size()) << c.answer;
        EXPECT_EQ(L"Are you sure you want to discard any changes you have made to the script?", ui.MessageBoxes()[0].text);
        EXPECT_EQ(L"You must restart the task property dialog box in order to see the new user interface.",
                  ui.MessageBoxes()[1].text);
        EXPECT_EQ(S_OK, dialog.mlSaveToTask(mSetup));
        // Held in a variable so that the string outlives the comparison; the type is checked first
        // because bstrVal is valid only for VT_BSTR.
        CComVariant script = Value(mSetup, L"__script");
        ASSERT_EQ(VT_BSTR, script.vt);
        EXPECT_EQ(c.stored, Lines(script.bstrVal)) << c.answer;
        EXPECT_EQ(CComVariant(1L, VT_I4), Value(mSetup, L"__type"));
    }
}

// The window's icon is freed with the dialog.
TEST_F(ScriptPageTest, TheWindowIconGoesWithTheDialog)
{
    // The handle is taken while the dialog is open and tested after the block has destroyed the
    // dialog. GetIconInfo fails on a freed icon.
    HICON icon = nullptr;
    {
        CScriptPageDlg dialog(false, 2);
        ASSERT_EQ(S_OK, dialog.mlLoadFromTask(mSetup));
        UiDriver ui;
        ui.OnDialog([&](DialogScript &d) {
            icon = reinterpret_cast<HICON>(SendMessageW(d.Window(), WM_GETICON, ICON_BIG, 0));
            d.Click(IDCANCEL);
        });
        ASSERT_EQ(IDCANCEL, dialog.DoModal());
    }
    // GetIconInfo fails on a null handle too, so without this skip the test would pass and prove
    // nothing.
    if (!icon)
        GTEST_SKIP() << "the workflow-icon library has no window icon";
    ICONINFO info = {};
    EXPECT_FALSE(GetIconInfo(icon, &info));
}

// A failed script ends the save; the version and the type are both written, the first failure returned.
TEST(ScriptPageSave, AFailedWriteIsReturnedAndOnlyAFailedScriptEndsTheSave)
{
    // In the order in which the page must write them; the sequence below fails the test if the
    // order differs.
    const wchar_t *names[] = {L"__script", L"__kx_version", L"__type"};
    // Results left out of a row are zero, which is S_OK. The last row has two different failures
    // and expects E_ACCESSDENIED, the earlier one, not E_OUTOFMEMORY.
    const struct {
        HRESULT results[3];
        int written;
        HRESULT returned;
    } cases[] = {
        {{E_ACCESSDENIED}, 1, E_ACCESSDENIED},
        {{S_OK, E_ACCESSDENIED, S_OK}, 3, E_ACCESSDENIED},
        {{S_OK, S_OK, E_ACCESSDENIED}, 3, E_ACCESSDENIED},
        {{S_OK, E_ACCESSDENIED, E_OUTOFMEMORY}, 3, E_ACCESSDENIED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        StrictTaskObject task(FakeTaskObject::e_answersSetup);
        testing::InSequence order;
        // Only the first c.written names are expected. In the first row that is __script alone, so
        // a further write after its failure fails the test.
        for (int i = 0; i < c.written; ++i)
            EXPECT_CALL(task, WriteSetupValue(BstrIs(names[i]), _)).WillOnce(Return(c.results[i]));
        // The page is saved without having been loaded or given a window.
        CScriptPageDlg page(false, 3);
        EXPECT_EQ(c.returned, page.mlSaveToTask(&task));
    }
}
