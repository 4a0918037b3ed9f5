// The task instance's file details page: its layouts, rows and the column widths it keeps.
#include "CFileDetailsPageDlg.h"
#include "FakeVault.h"
#include "SetupPagesFixture.h"
#include "ui_driver.h"
#include "dialog_script.h"
#include <gtest/gtest.h>

using testing::_;
using testing::Invoke;

namespace {

// The key under the current user where the page keeps its column widths, in one value for each
// task type.
const wchar_t kKey[] = L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Harnock";

// Entry builds one file of a list, Instance launches a task and gives it such lists, and Open
// shows the page for it. Headings and Rows read the list control, and StoredWidths reads what a
// closed page left in the registry. The widths outlive a page, so each test starts and ends by
// deleting them.
class FileDetailsPageTest : public SetupPagesTest
{
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        // Widths left by an earlier run would otherwise replace the layout's widths that some
        // tests measure.
        for (const wchar_t *name : {L"Col_Conv", L"Col_Print", L"Col_General"})
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, name);
        mPart = AddFile(L"Parts\\bracket.kdxprt", "part");
        mDrawing = AddFile(L"Drawings\\bracket.kdxdrw", "drawing");
    }

    void TearDown() override
    {
        for (const wchar_t *name : {L"Col_Conv", L"Col_Print", L"Col_General"})
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, name);
        SetupPagesTest::TearDown();
    }

    // Builds one "sel" element. A null file gives the ids 0, and a null conf or extra leaves its
    // element out altogether. The texts go in unescaped, so callers pass none with XML markup
    // characters.
    std::wstring Entry(IZemFile *file, const std::wstring &relative, long version, const wchar_t *conf,
                       const wchar_t *extra)
    {
        long fileId = 0, folderId = 0;
        if (file) {
            file->FileId(&fileId);
            file->FileFolderId(&folderId);
        }
        std::wstring xml = L"<sel><doc_id>" + std::to_wstring(fileId) + L"</doc_id><proj_id>" + std::to_wstring(folderId)
            + L"</proj_id><path>" + mRoot + L"\\" + relative + L"</path><ver>" + std::to_wstring(version) + L"</ver>";
        if (conf) {
            xml += std::wstring(L"<conf>") + conf + L"</conf>";
        }
        if (extra)
            xml += std::wstring(L"<extra>") + extra + L"</extra>";
        return xml + L"</sel>";
    }

    // A launched instance of a task of that type with these lists, ended or not.
    CComPtr<IZemTaskInstance> Instance(long type, const std::wstring &selection, const std::wstring &outputs, bool ended)
    {
        // The type is part of the task's name, so the launch below finds the setup just made for
        // that type.
        CComPtr<IZemTaskSetup> setup = Setup(L"Task " + std::to_wstring(type));
        setup->WriteSetupValue(CComBSTR(L"__type"), CComVariant(type, VT_I4));
        CComPtr<IZemTaskInstance> instance;
        EXPECT_EQ(S_OK, mVault->LaunchTask(CComBSTR((L"Task " + std::to_wstring(type)).c_str()), &instance));
        // The lists are written to the launched instance, not to the setup, and Entry's elements
        // get their "sels" root here.
        instance->WriteInstanceValue(CComBSTR(L"__selection_list"), CComVariant((L"<sels>" + selection + L"</sels>").c_str()));
        // Empty outputs leave the value out, which is not the same as storing an empty list.
        if (!outputs.empty())
            instance->WriteInstanceValue(CComBSTR(L"__output_list"), CComVariant((L"<sels>" + outputs + L"</sels>").c_str()));
        if (ended) {
            EXPECT_EQ(S_OK, instance->ReportInstanceStatus(8, S_OK, CComBSTR(L"done"), CComVariant(), 0));
        }
        return instance;
    }

    // The page is told the type and whether the instance has ended; it is not left to this helper
    // to find out. Callers must therefore pass the same two values as they gave to Instance.
    std::unique_ptr<CFileDetailsPageDlg> Open(IZemTaskInstance *instance, long type, bool ended)
    {
        auto page = std::make_unique<CFileDetailsPageDlg>(CComQIPtr<IZemVault5>(mVault), instance, type, ended);
        EXPECT_TRUE(page->Create(IDD_FILE_DETAILS, Host()));
        return page;
    }

    static std::vector<std::wstring> Headings(DialogScript &d)
    {
        std::vector<std::wstring> headings;
        // The number of columns is asked of the list's header control, as the list view has no
        // message of its own for it.
        HWND header = reinterpret_cast<HWND>(SendMessageW(d.Item(IDC_DETAILS_LIST), LVM_GETHEADER, 0, 0));
        int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = L"";
            LVCOLUMNW column = {LVCF_TEXT};
            column.pszText = text;
            column.cchTextMax = 64;
            SendMessageW(d.Item(IDC_DETAILS_LIST), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
            headings.push_back(text);
        }
        return headings;
    }

    static std::vector<std::vector<std::wstring>> Rows(DialogScript &d)
    {
        std::vector<std::vector<std::wstring>> rows;
        // The layouts differ in their number of columns, so the width of a row follows the
        // headings now shown.
        size_t columns = Headings(d).size();
        for (int row = 0; row < d.ListRowCount(IDC_DETAILS_LIST); ++row) {
            rows.emplace_back();
            for (size_t column = 0; column < columns; ++column)
                rows.back().push_back(d.ListCell(IDC_DETAILS_LIST, row, static_cast<int>(column)));
        }
        return rows;
    }

    std::vector<std::wstring> StoredWidths(const wchar_t *name)
    {
        wchar_t data[256] = {};
        // The size goes in as bytes, 512 for the 256 characters, and must cover the whole value
        // for the read to succeed.
        DWORD size = sizeof data, type = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY, &type, data, &size));
        EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
        std::vector<std::wstring> widths;
        // A REG_MULTI_SZ value is a run of null-terminated strings closed by an empty one, so the
        // walk steps over each string and its null and stops at the first empty string.
        for (const wchar_t *at = data; *at; at += wcslen(at) + 1)
            widths.push_back(at);
        return widths;
    }

    CComPtr<IZemFile> mPart, mDrawing;
};

} // namespace

TEST_F(FileDetailsPageTest, AnInstanceThatHasNotEndedShowsThreeColumnsWhateverItsType)
{
    // Version 0 stands for none, so the part shows its listed version, "1/1"; the drawing shows
    // "3/1". The drawing's configuration and printer have no column before the instance has ended.
    std::wstring selection = Entry(mPart, L"Parts\\bracket.kdxprt", 0, nullptr, nullptr)
        + Entry(mDrawing, L"Drawings\\bracket.kdxdrw", 3, L"Sheet1", L"Printer A");
    for (long type : {1L, 2L, 3L}) {
        auto page = Open(Instance(type, selection, L"", false), type, false);
        DialogScript d(page->GetSafeHwnd());
        EXPECT_EQ((std::vector<std::wstring>{L"File Name", L"Version", L"Found in"}), Headings(d)) << type;
        // Inserted at the top one by one: the list's order reversed.
        EXPECT_EQ((std::vector<std::vector<std::wstring>>{{L"bracket.kdxdrw", L"3/1", mRoot + L"\\Drawings"},
                                                          {L"bracket.kdxprt", L"1/1", mRoot + L"\\Parts"}}),
                  Rows(d)) << type;
    }
}

TEST_F(FileDetailsPageTest, EndedInstancesShowTheirTypesColumns)
{
    // The two lists hold different files, so a row tells which list it came from: type 1 shows the
    // outputs, types 2 and 3 the selection. The extra text is the output file for type 1 and the
    // printer for type 2.
    std::wstring selection = Entry(mDrawing, L"Drawings\\bracket.kdxdrw", 1, L"Sheet1", L"Printer A");
    std::wstring outputs = Entry(mPart, L"Parts\\bracket.kdxprt", 1, L"Default", L"C:\\out\\bracket.pdf");
    const struct {
        long type;
        std::vector<std::wstring> headings;
        std::vector<std::wstring> row;
    } cases[] = {
        {1, {L"Source File", L"Configuration", L"Version", L"Found in", L"Output File"},
         {L"bracket.kdxprt", L"Default", L"1/1", mRoot + L"\\Parts", L"C:\\out\\bracket.pdf"}},
        {2, {L"File Name", L"Configuration", L"Printer", L"Version", L"Found in"},
         {L"bracket.kdxdrw", L"Sheet1", L"Printer A", L"1/1", mRoot + L"\\Drawings"}},
        {3, {L"File Name", L"Version", L"Found in"}, {L"bracket.kdxdrw", L"1/1", mRoot + L"\\Drawings"}},
    };
    for (const auto &c : cases) {
        auto page = Open(Instance(c.type, selection, outputs, true), c.type, true);
        DialogScript d(page->GetSafeHwnd());
        EXPECT_EQ(c.headings, Headings(d)) << c.type;
        EXPECT_EQ(std::vector<std::vector<std::wstring>>{c.row}, Rows(d)) << c.type;
    }
}

TEST_F(FileDetailsPageTest, ColumnWidthsRoundTripThroughTheRegistryPerType)
{
    std::wstring selection = Entry(mPart, L"Parts\\bracket.kdxprt", 1, nullptr, nullptr);
    {
        // The inner block ends the page's life, and it is the closing that stores the widths.
        auto page = Open(Instance(1, selection, selection, true), 1, true);
        HWND list = page->GetDlgItem(IDC_DETAILS_LIST)->GetSafeHwnd();
        // Gives the five columns the widths 40, 51, 62, 73 and 84, all different, so that a mix-up
        // of columns would show.
        for (int column = 0; column < 5; ++column)
            SendMessageW(list, LVM_SETCOLUMNWIDTH, column, 40 + column * 11);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"40", L"51", L"62", L"73", L"84"}), StoredWidths(L"Col_Conv"));

    // A three-column layout of the same type takes the first three.
    auto page = Open(Instance(1, selection, L"", false), 1, false);
    HWND list = page->GetDlgItem(IDC_DETAILS_LIST)->GetSafeHwnd();
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(40 + column * 11, SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
    page.reset();
    // Closing replaces the whole value and does not merge: 73 and 84 of the wider layout are gone.
    EXPECT_EQ((std::vector<std::wstring>{L"40", L"51", L"62"}), StoredWidths(L"Col_Conv"));

    // Fewer strings than columns set only the first; other types keep their own value.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    // The written null and the literal's own terminator together make the double null that ends
    // the value: four characters, one string.
    const wchar_t one[] = L"33\0";
    RegSetValueExW(key, L"Col_General", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(one), sizeof one);
    RegCloseKey(key);
    auto general = Open(Instance(3, selection, L"", false), 3, false);
    HWND generalList = general->GetDlgItem(IDC_DETAILS_LIST)->GetSafeHwnd();
    EXPECT_EQ(33, SendMessageW(generalList, LVM_GETCOLUMNWIDTH, 0, 0));
    // The second column had no stored string and shows the layout's width. It is read while the
    // list still exists, to be compared with what closing stores.
    int layoutWidth = static_cast<int>(SendMessageW(generalList, LVM_GETCOLUMNWIDTH, 1, 0));
    general.reset();
    EXPECT_EQ((std::vector<std::wstring>{L"33", std::to_wstring(layoutWidth), StoredWidths(L"Col_General")[2]}),
              StoredWidths(L"Col_General"));
}

// A width that reads as no number keeps the layout's width, and that is what closing stores.
TEST_F(FileDetailsPageTest, UnreadableStoredWidthsKeepTheLayoutsWidths)
{
    // The explicit lengths keep the embedded nulls, which a plain conversion would stop at. The
    // literals are split because "\025" would be read as one octal character. In the second and
    // third case a good "25" follows the unreadable string and must not move up to the first
    // column.
    const struct { std::wstring stored; } cases[] = {
        {std::wstring(L"\0\0", 2)}, {std::wstring(L"\0" L"25\0\0", 5)}, {std::wstring(L"wide\0" L"25\0\0", 9)}};
    for (const auto &c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        // The registry counts bytes, so the 5 characters of the second case are passed as 10.
        RegSetValueExW(key, L"Col_General", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(c.stored.data()),
                       static_cast<DWORD>(c.stored.size() * sizeof(wchar_t)));
        RegCloseKey(key);
        auto page = Open(Instance(3, L"", L"", false), 3, false);
        HWND list = page->GetDlgItem(IDC_DETAILS_LIST)->GetSafeHwnd();
        CRect window;
        GetWindowRect(list, &window);
        // The first column gets three tenths of the list's width, and the division comes first: a
        // width of 457 gives 45 * 3 = 135, not 137.
        int layoutWidth = window.Width() / 10 * 3;
        // Without this a list of no width would make the checks below compare zero with zero.
        ASSERT_LT(0, layoutWidth);
        EXPECT_EQ(layoutWidth, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)) << c.stored.size();
        page.reset();
        EXPECT_EQ(std::to_wstring(layoutWidth), StoredWidths(L"Col_General")[0]) << c.stored.size();
    }
}

// A vault whose listing raises gives an empty list and no message.
TEST_F(FileDetailsPageTest, AListingThatRaisesGivesAnEmptyList)
{
    // The strict mock fails the test on any call not expected here, so the page may ask this vault
    // for the root path and, once, for a utility, and for nothing else.
    testing::StrictMock<FakeVault> vault;
    // Declared before the page, so it outlives the page that is handed a pointer to it.
    FakeDispatch noListing;
    EXPECT_CALL(vault, QueryRootPath(_)).WillRepeatedly(Invoke([&](BSTR *root) { return mVault->QueryRootPath(root); }));
    EXPECT_CALL(vault, OpenUtility(_, _)).WillOnce(Invoke([&](long, IUnknown **utility) {
        // A COM out pointer carries a reference that the receiver releases, so one is added here
        // for it.
        noListing.AddRef();
        *utility = &noListing;
        return S_OK;
    }));
    std::wstring selection = Entry(mPart, L"Parts\\bracket.kdxprt", 1, nullptr, nullptr);
    UiDriver ui;
    CFileDetailsPageDlg page(&vault, Instance(3, selection, L"", false), 3, false);
    ASSERT_TRUE(page.Create(IDD_FILE_DETAILS, Host()));
    DialogScript d(page.GetSafeHwnd());
    EXPECT_EQ(0, d.ListRowCount(IDC_DETAILS_LIST));
    EXPECT_TRUE(ui.MessageBoxes().empty());
    page.DestroyWindow();
}

// The shell's image list is shared by the process: its two icons are added once, not at every opening.
TEST_F(FileDetailsPageTest, OpeningAgainAddsNoIconsToTheSharedList)
{
    SHFILEINFOW info = {};
    // With these flags the shell returns its own image list, which belongs to the system and must
    // not be destroyed here.
    auto shared = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(nullptr, shared);
    // The first opening may add the icons, so the count is taken only after it. The two later
    // openings must leave that count as it is.
    Open(Instance(2, L"", L"", false), 2, false).reset();
    int count = ImageList_GetImageCount(shared);
    for (int again = 0; again < 2; ++again)
        Open(Instance(2, L"", L"", false), 2, false).reset();
    EXPECT_EQ(count, ImageList_GetImageCount(shared));
}

TEST(FileDetailsWidths, ValueNamesFollowTheTaskType)
{
    // The types 1 to 3 have names of their own; 0 and 4, just outside that range, share "Col_NA".
    const struct { unsigned long mode; const wchar_t *name; } cases[] = {
        {1, L"Col_Conv"}, {2, L"Col_Print"}, {3, L"Col_General"}, {0, L"Col_NA"}, {4, L"Col_NA"}};
    for (const auto &c : cases)
        EXPECT_EQ(CString(c.name), CFileDetailsPageDlg::msWidthsValueName(c.mode)) << c.mode;
}

TEST_F(FileDetailsPageTest, VersionsTakeTheListedOneWhenTheListHasNoneAndADashWhenUnlisted)
{
    auto page = Open(Instance(3, L"", L"", false), 3, false);
    // The text is the entry's version, a slash and the listed one. An entry version of 0 or the
    // largest unsigned value means none and takes the listed one, and a listed version of -1 shows
    // as a dash.
    const struct { unsigned long version; long listed; const wchar_t *text; } cases[] = {
        {3, 5, L"3/5"}, {0, 5, L"5/5"}, {static_cast<unsigned long>(-1), 4, L"4/4"}, {2, -1, L"2/-"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        ZemManager::File file;
        file.path = L"C:\\vault\\Parts\\a.kdxprt";
        file.version = c.version;
        file.listedVersion = c.listed;
        FileDetailsRow row(page.get(), file);
        EXPECT_EQ(CString(c.text), row.msVersionText());
        wchar_t cut[4];
        // The length counts the terminating null, so a buffer of 4 holds three characters of
        // "a.kdxprt".
        row.mvGetText(0, cut, 4);
        EXPECT_STREQ(L"a.k", cut);
    }
}
