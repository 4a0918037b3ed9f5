// The administration dialog: the list, ids and marks of Add, Edit and Remove, OK and Cancel.
#include "AdminFixture.h"
#include "editor.h"

// Runs the administration dialog under scripts and checks two results: the rows shown while it is
// open, and the action list it leaves behind, read back through Listed with its changed and
// removed marks. A test fills the shared list with Add before Run, because the dialog works
// directly on that list. Scripts for nested dialogs and message boxes are queued before the click
// that opens them, since that click does not return until they are closed.
class AdministrateActionsTest : public AdminTest
{
};

TEST_F(AdministrateActionsTest, AnEmptyListOffersOnlyWhatNeedsNoSelection)
{
    // The clipboard belongs to the whole desktop. It is emptied so that the disabled Paste button
    // below does not depend on what was copied earlier.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(IDCANCEL, Run([](DialogScript &d) {
        EXPECT_EQ(L"Administrate actions", d.Caption());
        EXPECT_EQ(0, d.ListRowCount(IDC_ACTIONS));
        for (int id : {IDC_ADD, IDC_ACTION_LOAD, IDOK, IDCANCEL, IDC_HELP_BUTTON})
            EXPECT_TRUE(d.IsEnabled(id)) << id;
        for (int id : {IDC_ACTION_EDIT, IDC_REMOVE, IDC_ACTION_SAVE, IDC_ACTION_COPY, IDC_ACTION_PASTE})
            EXPECT_FALSE(d.IsEnabled(id)) << id;
        EXPECT_TRUE(d.IsVisible(IDC_SIZE_GRIP));
        d.Click(IDCANCEL);
    }));
}

TEST_F(AdministrateActionsTest, AddsTakeTheNextIdsAndACancelledAddUsesOneToo)
{
    // Run passes 110 as the last id given, so the dialog counts up before use: First gets 111,
    // Dropped uses up 112 and Second gets 113. The 105 of the existing action plays no part.
    Add(Record(L"A", 105));
    EXPECT_EQ(IDOK, Run([&](DialogScript &d) {
        NextActionNamed(L"First");
        d.Click(IDC_ADD);
        NextActionNamed(L"Dropped", false);
        d.Click(IDC_ADD);
        NextActionNamed(L"Second");
        d.Click(IDC_ADD);
        EXPECT_EQ(L"A;First;Second;", Rows(d));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"A:105;First:111*;Second:113*;", Listed());
    EXPECT_EQ(113, lastNextId);
}

// With a row selected the new action goes right after it, in the list and in the stored order,
// also when rows were removed before.
TEST_F(AdministrateActionsTest, AddGoesBehindTheSelectedAction)
{
    for (const wchar_t *name : {L"A", L"B", L"C", L"D", L"E"})
        Add(Record(name, 102));
    EXPECT_EQ(IDOK, Run([&](DialogScript &d) {
        d.ClickListRows(IDC_ACTIONS, {0});
        d.Click(IDC_REMOVE);
        // Row 2 of B, C, D, E is D, but A is still stored with its removed mark, so D has index 3
        // there. Using the row number as a stored index would put New behind C.
        d.ClickListRows(IDC_ACTIONS, {2});
        NextActionNamed(L"New");
        d.Click(IDC_ADD);
        EXPECT_EQ(L"B;C;D;New;E;", Rows(d));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"B:102;C:102;D:102;New:111*;E:102;", Listed());
}

TEST_F(AdministrateActionsTest, RemovedActionsGoAtOkAndSurviveCancelMarked)
{
    for (const wchar_t *name : {L"A", L"B", L"C", L"D", L"E"})
        Add(Record(name, 102));
    // Cancel comes first because it keeps all five actions; OK deletes the marked ones for good.
    for (int result : {IDCANCEL, IDOK}) {
        EXPECT_EQ(result, Run([&](DialogScript &d) {
            // The rows are not adjacent, so the removal has to cope with row numbers that shift:
            // once A is gone, B is row 0 and E is row 3.
            d.ClickListRows(IDC_ACTIONS, {0, 1, 4});
            d.Click(IDC_REMOVE);
            EXPECT_EQ(L"C;D;", Rows(d));
            d.Click(result);
        }));
        if (result == IDCANCEL) {
            EXPECT_EQ(L"A:102-;B:102-;C:102;D:102;E:102-;", Listed());
            // Clears the marks that Cancel left, so that the second pass starts with the same five
            // actions.
            for (POSITION pos = actions.GetHeadPosition(); pos;)
                actions.GetNext(pos)->mvSetRemoved(0);
        }
    }
    EXPECT_EQ(L"C:102;D:102;", Listed());
}

// Edit takes the lowest selected row; after Cancel the row is rewritten from the action (which an
// OK refused for the missing menu text left as it was) and the mark stays as it was.
TEST_F(AdministrateActionsTest, EditRefreshesTheRowAndMarksOnlyAfterOk)
{
    Add(Record(L"A", 102, L"a"));
    Add(Record(L"B", 103, L"b"));
    EXPECT_EQ(IDOK, Run([&](DialogScript &d) {
        ui.OnDialog([&](DialogScript &e) {
            EXPECT_EQ(L"A", e.Text(IDC_ACTION_NAME));
            e.SetText(IDC_ACTION_NAME, L"Renamed");
            e.Check(IDC_TRIGGER_MENU);
            // Answers the message box of the refused OK. The action dialog stays open after it,
            // which is why a Cancel click must follow.
            ui.OnMessageBox(IDOK);
            e.Click(IDOK);
            e.Click(IDCANCEL);
        });
        d.ClickListRows(IDC_ACTIONS, {0, 1});
        d.Click(IDC_ACTION_EDIT);
        EXPECT_EQ(L"A;B;", Rows(d));
        NextActionNamed(L"Again");
        d.DoubleClickListRow(IDC_ACTIONS, 1);
        EXPECT_EQ(L"A;Again;", Rows(d));
        EXPECT_EQ(L"b", d.ListCell(IDC_ACTIONS, 1, 1));
        d.Click(IDOK);
    }));
    EXPECT_EQ(L"A:102;Again:103*;", Listed());
}

TEST_F(AdministrateActionsTest, OnlyAMouseClickUpdatesTheButtons)
{
    Add(Record(L"A", 102));
    Add(Record(L"B", 103));
    Run([](DialogScript &d) {
        // Selects without a mouse click, so the buttons keep their state from the empty selection.
        d.SelectListRow(IDC_ACTIONS, 1);
        EXPECT_FALSE(d.IsEnabled(IDC_ACTION_EDIT));
        d.ClickListRows(IDC_ACTIONS, {1});
        for (int id : {IDC_ACTION_SAVE, IDC_ACTION_COPY, IDC_ACTION_EDIT, IDC_REMOVE})
            EXPECT_TRUE(d.IsEnabled(id)) << id;
        d.SelectListRow(IDC_ACTIONS, 0);
        // Removing a row does not update the buttons either: Edit stays enabled until the next
        // click in the list.
        d.Click(IDC_REMOVE);
        EXPECT_TRUE(d.IsEnabled(IDC_ACTION_EDIT));
        d.ClickListRows(IDC_ACTIONS, {});
        EXPECT_FALSE(d.IsEnabled(IDC_ACTION_EDIT));
        d.Click(IDCANCEL);
    });
}

// A size kept from an earlier opening is restored; the least size stays the template's.
TEST_F(AdministrateActionsTest, AKeptSizeIsRestoredAndTheTemplatesSizeStaysTheLeast)
{
    SIZE opening = {};
    Run([&](DialogScript &d) {
        RECT rc;
        GetWindowRect(d.Window(), &rc);
        opening = {rc.right - rc.left, rc.bottom - rc.top};
        d.Click(IDCANCEL);
    });
    std::wstring key = std::wstring(gszLayoutsKey) + L"\\CAdministrateActionsDlg";
    // Larger than the measured size in both directions, so a restored size cannot be confused with
    // the template's: 400 by 300 would become 460 by 340.
    DWORD width = opening.cx + 60, height = opening.cy + 40;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Width", REG_DWORD, &width, sizeof width));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Height", REG_DWORD, &height, sizeof height));
    Run([&](DialogScript &d) {
        RECT rc;
        GetWindowRect(d.Window(), &rc);
        EXPECT_EQ(static_cast<LONG>(width), rc.right - rc.left);
        EXPECT_EQ(static_cast<LONG>(height), rc.bottom - rc.top);
        MINMAXINFO info = {};
        // Asks the window for its limits directly; the zeroed structure shows whether they were
        // filled in.
        SendMessageW(d.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(opening.cx, info.ptMinTrackSize.x);
        EXPECT_EQ(opening.cy, info.ptMinTrackSize.y);
        d.Click(IDCANCEL);
    });
}

TEST_F(AdministrateActionsTest, TheWindowCannotShrinkBelowItsOpeningSize)
{
    Run([](DialogScript &d) {
        RECT rc;
        GetWindowRect(d.Window(), &rc);
        MINMAXINFO info = {};
        SendMessageW(d.Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(rc.right - rc.left, info.ptMinTrackSize.x);
        EXPECT_EQ(rc.bottom - rc.top, info.ptMinTrackSize.y);
        d.Click(IDCANCEL);
    });
}
