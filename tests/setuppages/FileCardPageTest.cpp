// The file card page: the "FileCardData" table it loads and saves, its lists and its rows.
#include "CFileCardPageDlg.h"
#include "SetupPagesFixture.h"
#include "dialog_script.h"
#include "ui_driver.h"
#include <gtest/gtest.h>

namespace {

// Each test works on one task setup, mSetup. Open can first store a text in it and then loads a
// page from it, Saved saves the page back and reads the same value again, and Rows and ComboTexts
// read the live controls. A test can so compare the stored text with what the user sees.
class FileCardPageTest : public SetupPagesTest
{
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        mSetup = Setup();
    }

    // The page as the set-up hook makes it: created, then loaded.
    std::unique_ptr<CFileCardPageDlg> Open(const wchar_t *stored = nullptr)
    {
        // Null leaves the task without the value, for which the load answers S_FALSE; any text,
        // once stored, makes it answer S_OK.
        if (stored) {
            EXPECT_EQ(S_OK, mSetup->WriteSetupValue(CComBSTR(L"FileCardData"), CComVariant(stored)));
        }
        auto page = std::make_unique<CFileCardPageDlg>(CComQIPtr<IZemVault5>(mVault), nullptr);
        EXPECT_TRUE(page->Create(IDD_FILE_CARD, Host()));
        EXPECT_EQ(stored ? S_OK : S_FALSE, page->mlLoadFromTask(mSetup));
        return page;
    }

    // Expects the save to succeed, so a test of a refused save calls mlSaveToTask itself. A value
    // that is no string comes back as the empty text.
    std::wstring Saved(CFileCardPageDlg &page)
    {
        EXPECT_EQ(S_OK, page.mlSaveToTask(mSetup));
        CComVariant value = Value(mSetup, L"FileCardData");
        return value.vt == VT_BSTR ? value.bstrVal : L"";
    }

    static std::vector<std::wstring> ComboTexts(DialogScript &d, int id)
    {
        std::vector<std::wstring> texts;
        int count = static_cast<int>(SendMessageW(d.Item(id), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[128] = L"";
            // The fields are mask, index, buffer and buffer length in characters. The combo is a
            // ComboBoxEx, so its texts are asked for with CBEM_GETITEMW.
            COMBOBOXEXITEMW item = {CBEIF_TEXT, i, text, 128};
            SendMessageW(d.Item(id), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }

    // Each pair holds the source cell first and the destination variable second, while a stored
    // line names the destination first.
    static std::vector<std::pair<std::wstring, std::wstring>> Rows(DialogScript &d)
    {
        std::vector<std::pair<std::wstring, std::wstring>> rows;
        for (int row = 0; row < d.ListRowCount(IDC_CARD_LIST); ++row)
            rows.emplace_back(d.ListCell(IDC_CARD_LIST, row, 0), d.ListCell(IDC_CARD_LIST, row, 1));
        return rows;
    }

    CComPtr<IZemTaskSetup> mSetup;
};

// The order is that of the source list, but a position is not always the number stored: "Source
// Configuration" stands at 2 and is saved as 3, while "Source Version Number" at 5 and "Free Text"
// at 8 keep their position as number.
const std::vector<std::wstring> kKindTexts = {
    L"Source File Name",       L"Source File Path",      L"Source Configuration",
    L"Source Revision Number", L"Source Latest Revision Number", L"Source Version Number",
    L"Source Workflow State",  L"Conversion Date and Time", L"Free Text"};

} // namespace

TEST_F(FileCardPageTest, RowsMadeByTheUserSaveAsOneLineEach)
{
    // The names must be in the vault before Open, since the page takes its lists from them.
    Variables({L"Title", L"Number", L"PartNo"});
    auto page = Open();
    DialogScript d(page->GetSafeHwnd());
    EXPECT_FALSE(d.IsEnabled(IDC_CARD_REMOVE));
    EXPECT_FALSE(d.IsEnabled(IDC_CARD_FREE_TEXT));

    // The destination list is ordered by name: Number, PartNo, Title.
    d.Click(IDC_CARD_ADD);
    // Lets messages posted by the click be handled before the new row's selection and fields are
    // checked.
    PumpMessages();
    EXPECT_EQ(0, d.ListSelection(IDC_CARD_LIST));
    EXPECT_TRUE(d.IsEnabled(IDC_CARD_REMOVE));
    EXPECT_TRUE(d.IsEnabled(IDC_CARD_FREE_TEXT));
    d.SelectCombo(IDC_CARD_DESTINATION, 2);
    d.SetText(IDC_CARD_FREE_TEXT, L"Released");

    d.Click(IDC_CARD_ADD);
    PumpMessages();
    // The new row is now the selected one, so the field shows its empty text and not the
    // "Released" of the row before.
    EXPECT_EQ(L"", d.Text(IDC_CARD_FREE_TEXT));
    d.SelectCombo(IDC_CARD_SOURCE, 9 + 1); // PartNo, after the nine kinds and Number
    EXPECT_FALSE(d.IsEnabled(IDC_CARD_FREE_TEXT));

    d.Click(IDC_CARD_ADD);
    PumpMessages();
    d.SelectCombo(IDC_CARD_SOURCE, 2);

    // The second and third rows never had a destination chosen, so they keep the one a new row
    // starts with, the first in the list: Number.
    EXPECT_EQ((std::vector<std::pair<std::wstring, std::wstring>>{
                  {L"Released", L"Title"}, {L"PartNo", L"Number"}, {L"Source Configuration", L"Number"}}),
              Rows(d));
    // A line is destination, kind and text. Kind 8 carries the free text, 100 the name of a source
    // variable, and 3 needs nothing after its separator.
    EXPECT_EQ(L"Title;8;Released\nNumber;100;PartNo\nNumber;3;\n", Saved(*page));

    d.SelectListRow(IDC_CARD_LIST, 1);
    d.Click(IDC_CARD_REMOVE);
    EXPECT_EQ(L"Title;8;Released\nNumber;3;\n", Saved(*page));
}

TEST_F(FileCardPageTest, LoadKeepsTextsWithSeparatorsAndDropsLinesOfVariablesTheVaultLacks)
{
    Variables({L"Title", L"Number", L"PartNo"});
    // Only the first two separators split a line, so "Rel;eased" stays whole. "Gone" is no
    // destination the vault knows, "Missing" is no source it knows, and the blank line holds
    // nothing: these three give no row.
    auto page = Open(L"Title;8;Rel;eased\nGone;8;x\n\nNumber;100;PartNo\nTitle;100;Missing\nNumber;3;ignored\nTitle;42;\n");
    DialogScript d(page->GetSafeHwnd());
    EXPECT_EQ((std::vector<std::pair<std::wstring, std::wstring>>{{L"Rel;eased", L"Title"},
                                                                  {L"PartNo", L"Number"},
                                                                  {L"Source Configuration", L"Number"},
                                                                  {L"", L"Title"}}),
              Rows(d));
    // The save writes what the rows hold, not the old text: "ignored" goes because kind 3 has no
    // text, while the unknown kind 42 is kept with its empty source.
    EXPECT_EQ(L"Title;8;Rel;eased\nNumber;100;PartNo\nNumber;3;\nTitle;42;\n", Saved(*page));
}

TEST_F(FileCardPageTest, ListsShowTheKindsThenTheVariablesButNeverTheApplicationsOwn)
{
    // The four names beginning with "_kx_" come in different letter case, and none may reach
    // either list. Number and Title are left, in name order.
    Variables({L"Title", L"_kx_last_saved_with_", L"_KX_DETAILING_MODE_", L"_KX_Last_Open_Time_", L"_KX_LDR_Mode_", L"Number"});
    auto page = Open();
    DialogScript d(page->GetSafeHwnd());
    EXPECT_EQ((std::vector<std::wstring>{L"Number", L"Title"}), ComboTexts(d, IDC_CARD_DESTINATION));
    std::vector<std::wstring> sources = kKindTexts;
    sources.insert(sources.end(), {L"Number", L"Title"});
    EXPECT_EQ(sources, ComboTexts(d, IDC_CARD_SOURCE));
    // CB_ERR means no selection: with no row selected, neither list shows a choice.
    EXPECT_EQ(CB_ERR, d.ComboSelection(IDC_CARD_SOURCE));
    EXPECT_EQ(CB_ERR, d.ComboSelection(IDC_CARD_DESTINATION));
    wchar_t heading[64] = L"";
    LVCOLUMNW column = {LVCF_TEXT};
    column.pszText = heading;
    column.cchTextMax = 64;
    for (const auto &[index, text] : {std::pair{0, L"Source"}, std::pair{1, L"Destination Variable"}}) {
        SendMessageW(d.Item(IDC_CARD_LIST), LVM_GETCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
        EXPECT_STREQ(text, heading);
    }
}

TEST_F(FileCardPageTest, SelectingARowShowsItAndChoosingFreeTextEmptiesItsSource)
{
    Variables({L"Title", L"Number"});
    auto page = Open(L"Title;8;Released\nNumber;5;\n");
    DialogScript d(page->GetSafeHwnd());
    d.SelectListRow(IDC_CARD_LIST, 0);
    EXPECT_EQ(L"Released", d.Text(IDC_CARD_FREE_TEXT));
    // Kind 8 is the last of the nine kinds, at position 8; Title is at 1 because Number sorts
    // before it.
    EXPECT_EQ(8, d.ComboSelection(IDC_CARD_SOURCE));
    EXPECT_EQ(1, d.ComboSelection(IDC_CARD_DESTINATION));

    d.SelectListRow(IDC_CARD_LIST, 1);
    EXPECT_EQ(L"", d.Text(IDC_CARD_FREE_TEXT));
    EXPECT_FALSE(d.IsEnabled(IDC_CARD_FREE_TEXT));
    EXPECT_EQ(5, d.ComboSelection(IDC_CARD_SOURCE)); // "Source Version Number"
    // Turning a row into free text must not leave "Source Version Number" as its text, so the cell
    // becomes empty and the field opens for typing.
    d.SelectCombo(IDC_CARD_SOURCE, 8);
    EXPECT_EQ(L"", d.ListCell(IDC_CARD_LIST, 1, 0));
    EXPECT_TRUE(d.IsEnabled(IDC_CARD_FREE_TEXT));
    d.SetText(IDC_CARD_FREE_TEXT, L"A;B");
    EXPECT_EQ(L"Title;8;Released\nNumber;8;A;B\n", Saved(*page));
}

TEST_F(FileCardPageTest, SavingGivesTheTaskAnEntryOnlyForVariablesItHasNone)
{
    Variables({L"Title", L"Number", L"PartNo"});
    // This entry exists before the save, which must not overwrite it.
    ASSERT_EQ(S_OK, mSetup->WriteSetupVariable(mVariableIds[L"Number"], CComVariant(L"kept")));
    auto page = Open(L"Number;100;PartNo\n");
    page->mlSaveToTask(mSetup);
    // Number is a destination but already has an entry, PartNo is only a source and still gets an
    // empty one, and Title is in no row and gets none.
    const struct { const wchar_t *name; HRESULT hr; const wchar_t *value; } cases[] = {
        {L"Number", S_OK, L"kept"}, {L"PartNo", S_OK, L""}, {L"Title", S_FALSE, nullptr}};
    for (const auto &c : cases) {
        CComVariant entry;
        EXPECT_EQ(c.hr, mSetup->ReadSetupVariable(mVariableIds[c.name], &entry)) << c.name;
        if (c.value) {
            EXPECT_EQ(CComVariant(c.value), entry) << c.name;
        }
    }
}

TEST_F(FileCardPageTest, WithoutCardVariablesNoRowCanBeAdded)
{
    auto page = Open();
    DialogScript d(page->GetSafeHwnd());
    // A row needs a destination, and without variables there is none to give it.
    EXPECT_FALSE(d.IsEnabled(IDC_CARD_ADD));
    EXPECT_EQ(L"", Saved(*page));
}

// A line has no escaping: a destination whose name holds ";" would be read back as another name
// and dropped. OK refuses it with a message and that row selected; nothing is written.
TEST_F(FileCardPageTest, ADestinationWhoseNameHoldsASemicolonIsRefusedWithNothingWritten)
{
    Variables({L"Part;No", L"Title"});
    auto page = Open(L"Title;8;kept\n");
    DialogScript d(page->GetSafeHwnd());
    // "Part;No" sorts before Title, so the new row starts with it as its destination.
    d.Click(IDC_CARD_ADD);
    PumpMessages();
    EXPECT_EQ(L"Part;No", d.ListCell(IDC_CARD_LIST, 1, 1));
    d.SetText(IDC_CARD_FREE_TEXT, L"lost");
    // Selects the good row on purpose, so that finding row 1 selected later proves that the
    // refused save moved the selection.
    d.SelectListRow(IDC_CARD_LIST, 0);

    // The answer is prepared before the save, because the message box holds up the call until it
    // is closed.
    UiDriver ui;
    ui.OnMessageBox(IDOK);
    EXPECT_EQ(S_FALSE, page->mlSaveToTask(mSetup));
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"The destination variable \"Part;No\" cannot be stored: its name holds a \";\". Please choose another "
              L"destination variable.",
              ui.MessageBoxes()[0].text);
    EXPECT_EQ(1, d.ListSelection(IDC_CARD_LIST));
    HWND focus = GetFocus();
    // A ComboBoxEx contains child windows, and the focus may be in one of them.
    EXPECT_TRUE(focus == d.Item(IDC_CARD_DESTINATION) || IsChild(d.Item(IDC_CARD_DESTINATION), focus));
    EXPECT_EQ(CComVariant(L"Title;8;kept\n"), Value(mSetup, L"FileCardData"));
    CComVariant entry;
    EXPECT_EQ(S_FALSE, mSetup->ReadSetupVariable(mVariableIds[L"Part;No"], &entry));

    // The refused row is still selected, so this choice changes it, and the same page can then be
    // saved.
    d.SelectCombo(IDC_CARD_DESTINATION, 1); // Title
    EXPECT_EQ(L"Title;8;kept\nTitle;8;lost\n", Saved(*page));
    EXPECT_TRUE(ui.AllAnswered());
}
