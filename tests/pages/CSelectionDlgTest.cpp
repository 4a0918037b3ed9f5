// The selection dialog against the stand-in vault: its browse dialogs answer what the test sets.
#include "FakeVault.h"
#include "VaultFixture.h"
#include "ui_driver.h"
#include <CSelectionDlg.h>
#include <SafeArr.h>
#include <VaultRecords.h>
#include <ZemErrorCodes.h>
#include <VaultErrorTexts.h>

namespace
{
class SelectionDlgTest : public VaultTest
{
protected:
    // Sets what the vault's browse dialogs return. SafeArrayPutElement copies each string, so the
    // temporary BSTR may go at once; the array stays the test's own and is destroyed after the
    // call.
    void browseAnswers(const std::wstring &folder, const std::vector<std::wstring> &files)
    {
        SAFEARRAY *paths = SafeArrayCreateVector(VT_BSTR, 0, ULONG(files.size()));
        for (LONG i = 0; i < LONG(files.size()); ++i)
            SafeArrayPutElement(paths, &i, CComBSTR(files[i].c_str()).m_str);
        EXPECT_EQ(S_OK, mTesting->SetBrowseAnswers(CComBSTR(folder.c_str()), paths));
        SafeArrayDestroy(paths);
    }

    std::vector<std::wstring> rows(DialogScript &d)
    {
        std::vector<std::wstring> texts;
        for (int row = 0; row < d.ListRowCount(IDC_SEL_LIST); ++row)
            texts.push_back(d.ListCell(IDC_SEL_LIST, row, 0));
        return texts;
    }

    // Adds rows to the selection: state and mask carry only LVIS_SELECTED, so each message changes
    // that one bit of one row and leaves the rows selected before.
    static void selectRows(DialogScript &d, std::initializer_list<int> rows)
    {
        for (int row : rows)
        {
            LVITEMW item = {};
            item.stateMask = item.state = LVIS_SELECTED;
            SendMessageW(d.Item(IDC_SEL_LIST), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        }
    }

    // The path is appended to mRoot as it is and needs its leading backslash, unlike the folder
    // names the tests pass to folderId.
    long fileId(const std::wstring &relative)
    {
        CComPtr<IZemFolder> folder;
        CComPtr<IZemFile> file;
        EXPECT_EQ(S_OK, mVault->LookUpFileByPath(CComBSTR((mRoot + relative).c_str()), &folder, &file));
        long id = 0;
        file->FileId(&id);
        return id;
    }

    long folderId(const std::wstring &relative)
    {
        long id = 0;
        Folder(relative)->FolderId(&id);
        return id;
    }
};
} // namespace

TEST(SelectionFilter, ListsEveryKindWithItsPatternsAndEndsInTwoBars)
{
    CString filter = gsSelectionFileFilter();
    // Finding the text at position 0 pins the start of the filter, not merely its presence.
    EXPECT_EQ(0, filter.Find(L"Kadrix Files (*.kdxasm;*.kdxprt;*.kdxdrw)|*.kdxasm; *.kdxprt; *.kdxdrw|"
                             L"Part (*.prt;*.kdxprt)|*.prt; *.kdxprt|"));
    EXPECT_NE(-1, filter.Find(L"|ProE Part (*.prt;*.prt;*.xpr)|*.prt; *.prt; *.xpr|"));
    EXPECT_NE(-1, filter.Find(L"|STEP AP203/214/242 (*.step;*.stp)|*.step; *.stp|"));
    CString tail = L"|Rhino (*.3dm)|*.3dm|All files (*.*)|*.*||";
    // The tail must be found exactly its own length before the end, so nothing follows it. The two
    // closing bars end the filter list for the file dialog.
    EXPECT_EQ(filter.GetLength() - tail.GetLength(), filter.Find(tail));
}

TEST_F(SelectionDlgTest, CaptionNamesTheTaskOrKeepsTheTemplates)
{
    const struct
    {
        const wchar_t *taskName;
        const wchar_t *caption;
    } cases[] = {
        {L"", L"Select Files and Folders for Task"},
        {L"Convert to PDF", L"Select Files and Folders for Convert to PDF"},
    };
    for (const auto &c : cases)
    {
        UiDriver ui;
        CSelectionDlg dlg(mVault, c.taskName, nullptr);
        std::wstring caption;
        ui.OnDialog([&](DialogScript &d) {
            caption = d.Caption();
            // No row is selected yet, so there is nothing to remove.
            EXPECT_FALSE(d.IsEnabled(IDC_SEL_REMOVE));
            d.Click(IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        EXPECT_EQ(c.caption, caption);
    }
}

// Files and folders reach the vault once each, ordered by their path below the root, whatever the
// order they were added in; paths the vault does not know are skipped.
TEST_F(SelectionDlgTest, BuildsOneRecordPerItemInKeyOrder)
{
    AddFile(L"B\\frame.kdxasm", "frame");
    AddFile(L"A\\bracket.kdxprt", "bracket");
    UiDriver ui;
    CSelectionDlg dlg(mVault, L"Convert", nullptr);
    std::vector<std::wstring> shown;
    ui.OnDialog([&](DialogScript &d) {
        // Four paths give two rows: none.kdxprt is not in the vault and frame.kdxasm comes twice.
        // Choosing folder A twice below gives one more row.
        browseAnswers(L"", {mRoot + L"\\B\\frame.kdxasm", mRoot + L"\\A\\bracket.kdxprt", mRoot + L"\\A\\none.kdxprt",
                            mRoot + L"\\B\\frame.kdxasm"});
        d.Click(IDC_SEL_ADD_FILES);
        browseAnswers(mRoot + L"\\A", {});
        d.Click(IDC_SEL_ADD_FOLDER);
        d.Click(IDC_SEL_ADD_FOLDER);
        shown = rows(d);
        d.Click(IDOK);
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(ui.MessageBoxes().empty());
    // The list keeps the order of adding, while the records below are sorted by path.
    EXPECT_EQ((std::vector<std::wstring>{L"\\B\\frame.kdxasm", L"\\A\\bracket.kdxprt", L"\\A"}), shown);

    SAFEARRAY *items = SafeArrayCreateVector(VT_I4, 0, 2); // what the command held is replaced
    EXPECT_EQ(0, dlg.mlGetSelection(&items));
    SafeArr<SelectionItemRecord> records(items);
    ASSERT_EQ(3, records.mlGetCount());
    // The record size in bytes is pinned, so a new field or another packing is noticed here.
    EXPECT_EQ(60u, SafeArrayGetElemsize(records.mpGetArray()));
    // By path, \A comes before \A\bracket.kdxprt and that before \B\frame.kdxasm. A folder has
    // kind 2 with folder id and version 0; a file has kind 1, the id of its folder and version 1.
    const struct
    {
        long objectId, folderId;
        std::wstring path;
        long kind, version;
    } expected[] = {
        {folderId(L"A"), 0, mRoot + L"\\A", 2, 0},
        {fileId(L"\\A\\bracket.kdxprt"), folderId(L"A"), mRoot + L"\\A\\bracket.kdxprt", 1, 1},
        {fileId(L"\\B\\frame.kdxasm"), folderId(L"B"), mRoot + L"\\B\\frame.kdxasm", 1, 1},
    };
    for (long i = 0; i < 3; ++i)
    {
        const SelectionItemRecord &r = records[i];
        EXPECT_EQ(expected[i].objectId, r.mlObjectID) << i;
        EXPECT_EQ(expected[i].folderId, r.mlFolderID) << i;
        EXPECT_EQ(expected[i].path, r.mbsPath) << i;
        EXPECT_EQ(nullptr, r.mbsPath2) << i;
        EXPECT_EQ(expected[i].kind, r.mlKind) << i;
        EXPECT_EQ(expected[i].version, r.mlVersion) << i;
        // The fields are joined with OR, so a single non-zero one makes the result non-zero.
        EXPECT_EQ(0, r.mlExtraID | r.mlReserved1 | r.mlFlags | r.mlReserved2 | r.mlReserved3 | r.mlReserved4 |
                         r.mlReserved5)
            << i;
    }
}

TEST_F(SelectionDlgTest, RemovesTheSelectedRowsAndTheirEntries)
{
    for (const wchar_t *name : {L"P\\a.kdxprt", L"P\\b.kdxprt", L"P\\c.kdxprt", L"P\\d.kdxprt"})
        AddFile(name, "part");
    UiDriver ui;
    CSelectionDlg dlg(mVault, L"", nullptr);
    ui.OnDialog([&](DialogScript &d) {
        browseAnswers(L"", {mRoot + L"\\P\\a.kdxprt", mRoot + L"\\P\\b.kdxprt", mRoot + L"\\P\\c.kdxprt",
                            mRoot + L"\\P\\d.kdxprt"});
        d.Click(IDC_SEL_ADD_FILES);
        // Rows 0 and 2 are a and c. They are not adjacent, so removing one can shift the other; b
        // and d must be what remains.
        selectRows(d, {0, 2});
        EXPECT_TRUE(d.IsEnabled(IDC_SEL_REMOVE));
        d.Click(IDC_SEL_REMOVE);
        EXPECT_EQ((std::vector<std::wstring>{L"\\P\\b.kdxprt", L"\\P\\d.kdxprt"}), rows(d));
        // The selected rows are gone, and the button goes back to disabled with them.
        EXPECT_FALSE(d.IsEnabled(IDC_SEL_REMOVE));
        // The Delete key in the list removes the selected row too.
        d.SelectListRow(IDC_SEL_LIST, 1);
        // After the first removal row 1 is d, so b is left.
        SendMessageW(d.Item(IDC_SEL_LIST), WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ((std::vector<std::wstring>{L"\\P\\b.kdxprt"}), rows(d));
        d.Click(IDOK);
    });
    ASSERT_EQ(IDOK, dlg.DoModal());
    SAFEARRAY *items = nullptr;
    // Shows that the removed rows also left the dialog's data: the selection holds b alone.
    dlg.mlGetSelection(&items);
    SafeArr<SelectionItemRecord> records(items);
    ASSERT_EQ(1, records.mlGetCount());
    EXPECT_EQ(mRoot + L"\\P\\b.kdxprt", records[0].mbsPath);
}

TEST_F(SelectionDlgTest, OkWithNothingChosenAsksAndStaysOpen)
{
    UiDriver ui;
    CSelectionDlg dlg(mVault, L"", nullptr);
    ui.OnDialog([&](DialogScript &d) {
        // Cancelled browses add nothing and say nothing.
        d.Click(IDC_SEL_ADD_FILES);
        d.Click(IDC_SEL_ADD_FOLDER);
        // The answer is queued after the two cancelled browses, so a message box from either of
        // them would be unexpected.
        ui.OnMessageBox(IDOK);
        d.Click(IDOK);
        EXPECT_TRUE(d.IsOpen());
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(L"Please select at least one folder or file.", ui.MessageBoxes()[0].text);
}

TEST_F(SelectionDlgTest, AVaultFailureIsShownAndKeepsWhatWasAdded)
{
    AddFile(L"P\\a.kdxprt", "part");
    AddFile(L"P\\b.kdxprt", "part");
    UiDriver ui;
    CSelectionDlg dlg(mVault, L"", nullptr);
    std::vector<std::wstring> shown;
    ui.OnDialog([&](DialogScript &d) {
        browseAnswers(L"", {mRoot + L"\\P\\a.kdxprt"});
        d.Click(IDC_SEL_ADD_FILES);
        // A valid file and folder are on offer, so the failure set before each click is what keeps
        // them out.
        browseAnswers(mRoot + L"\\P", {mRoot + L"\\P\\b.kdxprt"});
        EXPECT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"LookUpFileByPath"), E_ZEM_PERMISSION_DENIED, 1));
        ui.OnMessageBox(IDOK);
        d.Click(IDC_SEL_ADD_FILES);
        EXPECT_EQ(S_OK, mTesting->FailOperation(CComBSTR(L"BrowseForFolder"), E_ZEM_PERMISSION_DENIED, 1));
        ui.OnMessageBox(IDOK);
        d.Click(IDC_SEL_ADD_FOLDER);
        shown = rows(d);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((std::vector<std::wstring>{L"\\P\\a.kdxprt"}), shown);
    // One box comes from the file lookup and one from the folder browse, each with the text of the
    // same error code.
    ASSERT_EQ(2u, ui.MessageBoxes().size());
    for (const MessageBoxSeen &box : ui.MessageBoxes())
        EXPECT_EQ(std::wstring(goGetErrorMessage(E_ZEM_PERMISSION_DENIED)), box.text);
}

// A lookup that answers success without a file is a vault failure: shown, nothing added.
TEST_F(SelectionDlgTest, ALookupWithoutAFileIsShownAndAddsNothing)
{
    AddFile(L"P\\a.kdxprt", "part");
    // A strict mock fails the test on any call without an expectation, so the dialog may use just
    // the three methods below. Two of them pass the call on to mVault, and the lookup is replaced.
    testing::StrictMock<FakeVault> vault;
    EXPECT_CALL(vault, QueryRootPath(testing::_)).WillRepeatedly(testing::Invoke([&](BSTR *root) {
        return mVault->QueryRootPath(root);
    }));
    EXPECT_CALL(vault, BrowseForFiles(testing::_, testing::_, testing::_, testing::_, testing::_, testing::_,
                                      testing::_, testing::_))
        .WillOnce(testing::Invoke([&](long window, long options, BSTR filter, BSTR a, BSTR b, BSTR c, BSTR title,
                                      IZemStringList **paths) {
            return mVault->BrowseForFiles(window, options, filter, a, b, c, title, paths);
        }));
    // S_OK with null pointers is the case under test: the return code alone does not show that a
    // file was found.
    EXPECT_CALL(vault, LookUpFileByPath(testing::_, testing::_, testing::_))
        .WillOnce(testing::Invoke([](BSTR, IZemFolder **folder, IZemFile **file) {
            *folder = nullptr;
            *file = nullptr;
            return S_OK;
        }));
    UiDriver ui;
    std::vector<std::wstring> shown;
    {
        // The inner block destroys the dialog while the mock it was given still exists.
        CSelectionDlg dlg(&vault, L"", nullptr);
        ui.OnDialog([&](DialogScript &d) {
            browseAnswers(L"", {mRoot + L"\\P\\a.kdxprt"});
            ui.OnMessageBox(IDOK);
            d.Click(IDC_SEL_ADD_FILES);
            shown = rows(d);
            d.Click(IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
    }
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    // The lookup returned S_OK, so the dialog has to supply an error of its own, E_POINTER.
    EXPECT_EQ(std::wstring(goGetErrorMessage(E_POINTER)), ui.MessageBoxes()[0].text);
}
