/*
 * Drives a virtual list control with real window messages and checks what reaches its rows. The
 * fixture puts a three-column list into a host window; its rows write every event into a shared
 * log as one line of text, which the tests compare with the lines they expect. Sorting,
 * hit-testing, hidden rows, hover timing and ownership of the rows are covered this way. The last
 * part compares the sort keys with the locale's own comparison, pair by pair and then through a
 * whole sort.
 */
#include "CommonWinFixture.h"

#include <VListCtrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Global because rows write to them even from their destructors, when the list may already be
// going away.
std::vector<std::wstring> g_calls;
std::vector<std::wstring> g_destroyed;

// One log entry: the row's first text, the kind of event and four numbers. A left button press
// with no other key on display row 0, column 1 of row a reads a:mouse:1:1:0:1.
std::wstring call(const std::wstring &row, const wchar_t *what, long a, long b, long c, long d)
{
    return row + L":" + what + L":" + std::to_wstring(a) + L":" + std::to_wstring(b) + L":" + std::to_wstring(c) +
           L":" + std::to_wstring(d);
}

// A row of three texts that records every event it hears and answers with `consume`.
class Row : public VListCtrlItem
{
public:
    Row(const wchar_t *a, const wchar_t *b, const wchar_t *c, bool visible = true) : m_texts{a, b, c}
    {
        mbVisible = visible;
    }
    // Notes both that the row died and in which order.
    ~Row() override { g_destroyed.push_back(m_texts[0]); }

    void mvGetText(int column, wchar_t *buffer, int size) override
    {
        // A column outside 0 to 2 gives an empty text. lstrcpynW cuts a long text and still
        // terminates it within the size.
        lstrcpynW(buffer, column >= 0 && column < 3 ? m_texts[column].c_str() : L"", size);
    }
    bool mbOnMouseEvent(int event, CPoint point, UINT flags, int row, int column, VListCtrl *) override
    {
        g_calls.push_back(call(m_texts[0], L"mouse", event, flags, row, column));
        // Kept beside the log, as the entry has no room for the point.
        lastPoint = point;
        return consume;
    }
    void mvOnDeleteKey() override { g_calls.push_back(call(m_texts[0], L"delete", 0, 0, 0, 0)); }
    void mvOnVScroll(VListCtrl *, UINT code) override { g_calls.push_back(call(m_texts[0], L"vscroll", code, 0, 0, 0)); }
    void mvOnMouseWheel(VListCtrl *, UINT flags, short delta) override
    {
        g_calls.push_back(call(m_texts[0], L"wheel", flags, delta, 0, 0));
    }
    // Logs the cell and the flags argument, which the tests expect to be 0; the rectangle and the
    // point are not recorded.
    bool mbOnHover(int row, int column, const RECT &, UINT zero, CPoint, VListCtrl *) override
    {
        g_calls.push_back(call(m_texts[0], L"hover", row, column, zero, 0));
        return false;
    }

    // The answer to a mouse event, telling the list whether the row has dealt with it.
    bool consume = true;
    CPoint lastPoint;

private:
    std::wstring m_texts[3];
};

class VListCtrlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared at the start because the previous test's rows are destroyed after its body and
        // add to the log then.
        g_calls.clear();
        g_destroyed.clear();
        // The control is 400 wide and its columns take 300, which leaves an empty strip on the
        // right for clicks that miss every column.
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 400, 300), &host, 100));
        for (int c = 0; c < 3; ++c)
            list.InsertColumn(c, L"Column", LVCFMT_LEFT, 100);
    }

    void add(Row *row)
    {
        // The array is filled directly here, so the row's reference has to be taken by hand.
        row->AddRef();
        list.maItems.Add(row);
        // The count covers hidden rows too, since it is the size of the array.
        list.SetItemCountEx(static_cast<int>(list.maItems.GetSize()), LVSICF_NOINVALIDATEALL);
    }
    // Sorted by column 0 the rows read abc, by column 1 or 2 cba. The starting order bac is
    // neither, so a sort that did nothing is noticed.
    void addThree()
    {
        add(new Row(L"b", L"2", L"y"));
        add(new Row(L"a", L"3", L"z"));
        add(new Row(L"c", L"1", L"x"));
    }

    // Reads the first texts in the array's order, which is the order a sort changes. The buffer of
    // 8 suits the one-letter names.
    std::wstring order()
    {
        std::wstring texts;
        for (INT_PTR i = 0; i < list.maItems.GetSize(); ++i) {
            wchar_t text[8];
            list.maItems[i]->mvGetText(0, text, 8);
            texts += text;
        }
        return texts;
    }

    // The middle of a cell, in client coordinates.
    CPoint cell(int row, int column)
    {
        // Every column is 100 wide, so the middle of column 2 lies 250 from the row's left edge.
        RECT bounds = {};
        list.GetItemRect(row, &bounds, LVIR_BOUNDS);
        return CPoint(bounds.left + 100 * column + 50, (bounds.top + bounds.bottom) / 2);
    }

    void clickHeader(int column)
    {
        // The press and release go to the header window itself, so the list hears of the click
        // through the header's notification, as it does from a user.
        HWND header = list.GetHeaderCtrl()->GetSafeHwnd();
        RECT item = {};
        Header_GetItemRect(header, column, &item);
        LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageW(header, WM_LBUTTONUP, 0, point);
    }

    void send(UINT message, WPARAM wParam, CPoint point)
    {
        list.SendMessage(message, wParam, MAKELPARAM(point.x, point.y));
    }

    // Declared before the list, so the child control is destroyed ahead of its parent window.
    HostWnd host;
    VListCtrl list;
};

} // namespace

TEST_F(VListCtrlTest, HeaderClicksSortAndReverse)
{
    addThree();
    list.mlSortKey = 0; // a new control's key would be 1: start from none to see the first click
    // The key is the column plus one, negative for descending. Column 2 gives 3, a second click on
    // it -3, and a click on column 0 starts again at 1.
    const struct
    {
        int column;
        long key;
        const wchar_t *order;
    } clicks[] = {
        {2, 3, L"cba"},  // ascending by column 2 (x y z)
        {2, -3, L"abc"}, // the same column again: descending
        {0, 1, L"abc"},  // another column: ascending by it
        {0, -1, L"cba"},
        {1, 2, L"cba"}, // 1 2 3
    };
    for (const auto &c : clicks) {
        clickHeader(c.column);
        EXPECT_EQ(c.key, list.mlSortKey) << c.column;
        EXPECT_EQ(c.order, order()) << c.column;
    }
    // A new control sorts by column 0 first: clicking it then reverses.
    VListCtrl fresh;
    // These are the constructor's values; no window has been created for this control.
    EXPECT_EQ(1, fresh.mlSortKey);
    EXPECT_EQ(0, fresh.mlEventMask);
}

TEST_F(VListCtrlTest, SortWithoutKeyKeepsTheStoredOne)
{
    addThree();
    list.mlSortKey = 0;
    // A key of 0 means sort by the stored key, and here that is 0 as well.
    list.mvSort(0);
    EXPECT_EQ(L"bac", order()); // nothing happens
    list.mlSortKey = -2;
    list.mvSort(0);
    EXPECT_EQ(-2, list.mlSortKey);
    EXPECT_EQ(L"abc", order()); // descending by column 1: 3 2 1
}

TEST_F(VListCtrlTest, RowsAnswerTheListsRequestsForText)
{
    addThree();
    EXPECT_EQ(3, list.GetItemCount());
    const struct
    {
        int row, column;
        const wchar_t *text;
    } cells[] = {{0, 0, L"b"}, {1, 1, L"3"}, {2, 2, L"x"}};
    // The control stores no texts, so each answer has to come from the row by way of the list's
    // text request.
    for (const auto &c : cells)
        EXPECT_STREQ(c.text, list.GetItemText(c.row, c.column)) << c.row << "," << c.column;
}

TEST_F(VListCtrlTest, DisplayRowsCountOnlyVisibleItems)
{
    add(new Row(L"hidden", L"", L"", false));
    add(new Row(L"a", L"", L"", true));
    add(new Row(L"b", L"", L"", true));
    list.mlEventMask = VListCtrl::e_maskLButtonDown;
    // Display row 0 is the second item in the array, as the first is hidden.
    send(WM_LBUTTONDOWN, MK_LBUTTON, cell(0, 1));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(call(L"a", L"mouse", 1, MK_LBUTTON, 0, 1), g_calls[0]);
    EXPECT_STREQ(L"b", list.GetItemText(1, 0));

    // Counts visible rows, so 1 finds b, and 2 is past the end although the array has three items.
    // The item comes back with a reference for the caller, hence the Release.
    VListCtrlItem *found = list.moFindItem(1);
    ASSERT_NE(nullptr, found);
    found->Release();
    EXPECT_EQ(nullptr, list.moFindItem(2));
    EXPECT_EQ(nullptr, list.moFindItem(-1));
}

TEST_F(VListCtrlTest, MouseEventsReachTheRowUnderThePointerAsTheMaskSays)
{
    addThree();
    // The mask chooses which events are passed on to rows; each kind of event has its own bit.
    list.mlEventMask = VListCtrl::e_maskLButtonDown | VListCtrl::e_maskLButtonUp | VListCtrl::e_maskRButtonDown |
                       VListCtrl::e_maskRButtonUp | VListCtrl::e_maskLButtonDblClk;
    send(WM_LBUTTONDOWN, MK_LBUTTON, cell(1, 2));
    send(WM_LBUTTONUP, 0, cell(1, 2));
    send(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, cell(2, 0));
    send(WM_RBUTTONUP, MK_CONTROL, cell(2, 0));
    // The row hears of a double click without key flags, Shift or not.
    send(WM_LBUTTONDBLCLK, MK_LBUTTON | MK_SHIFT, cell(0, 1));
    const std::vector<std::wstring> expected = {
        call(L"a", L"mouse", 1, MK_LBUTTON, 1, 2),           call(L"a", L"mouse", 2, 0, 1, 2),
        call(L"c", L"mouse", 4, MK_RBUTTON | MK_CONTROL, 2, 0), call(L"c", L"mouse", 8, MK_CONTROL, 2, 0),
        call(L"b", L"mouse", 32, 0, 0, 1),
    };
    // Comparing the whole log also shows that no event arrived twice or out of order.
    EXPECT_EQ(expected, g_calls);

    // Without its bit the event reaches no row.
    g_calls.clear();
    list.mlEventMask = 0;
    // Has to be queued before the press: a list view's own handler waits in a message loop for the
    // release, and the synchronous send would not return.
    list.PostMessage(WM_LBUTTONUP, 0, 0); // ends the list's own click tracking
    send(WM_LBUTTONDOWN, MK_LBUTTON, cell(1, 2));
    gvPumpMessages(50);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(VListCtrlTest, ClicksOutsideTheRowsReachNoItem)
{
    addThree();
    list.mlEventMask = VListCtrl::e_maskRButtonDown | VListCtrl::e_maskLButtonDown;
    list.PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(50, 280));
    // Emptied so that a right-click notice found later comes from this click.
    host.notifications.clear();
    send(WM_RBUTTONDOWN, MK_RBUTTON, CPoint(50, 280)); // empty space below the rows
    // The list's own handling ran: it told its parent of the right click.
    EXPECT_NE(host.notifications.end(),
              std::find(host.notifications.begin(), host.notifications.end(), UINT(NM_RCLICK)));
    // Right of the last column: the list beeps and no row hears of it.
    CPoint right = cell(1, 0);
    // The columns end at 300, so 350 is inside the control and level with row 1 but in no column.
    right.x = 350;
    list.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(right.x, right.y));
    send(WM_LBUTTONDOWN, MK_LBUTTON, right);
    gvPumpMessages(50);
    EXPECT_TRUE(g_calls.empty());
    int row = -1, column = -1;
    // The height alone would match row 1; the test wants a miss because no column lies there.
    EXPECT_FALSE(list.mbHitTest(right, row, column));
    EXPECT_TRUE(list.mbHitTest(cell(2, 1), row, column));
    EXPECT_EQ(2, row);
    EXPECT_EQ(1, column);
}

TEST_F(VListCtrlTest, ContextMenuReachesTheRowByMouseOrKeyboard)
{
    addThree();
    list.mlEventMask = VListCtrl::e_maskContextMenu;
    // The keyboard's menu with no row selected reaches no row.
    list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(-1, -1));
    EXPECT_TRUE(g_calls.empty());
    // With a selected row it reaches that row at column 0 with the point as received.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // Coordinates of -1, -1 are how Windows marks a context menu asked for from the keyboard.
    list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(-1, -1));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(call(L"c", L"mouse", 16, 0, 2, 0), g_calls[0]);
    // The cast holds because the fixture's add puts nothing but Row objects into the array.
    EXPECT_EQ(CPoint(-1, -1), static_cast<Row *>(list.maItems[2])->lastPoint);

    // From the mouse: the screen point is hit-tested in client coordinates and passed as received.
    CPoint screen = cell(0, 1);
    // WM_CONTEXTMENU carries screen coordinates, unlike the button messages, which use client
    // coordinates.
    list.ClientToScreen(&screen);
    list.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(screen.x, screen.y));
    ASSERT_EQ(2u, g_calls.size());
    EXPECT_EQ(call(L"b", L"mouse", 16, 0, 0, 1), g_calls[1]);
    EXPECT_EQ(screen, static_cast<Row *>(list.maItems[0])->lastPoint);
}

TEST_F(VListCtrlTest, CtrlASelectsEveryRow)
{
    addThree();
    list.SendMessage(WM_CHAR, 1, 1); // without Ctrl held: no selection
    EXPECT_EQ(0u, list.GetSelectedCount());
    // The character message says nothing about Ctrl, so the key is pressed in the system's input
    // state. It is let go before the check, so a failed check cannot leave it down for later
    // tests.
    keybd_event(VK_CONTROL, 0, 0, 0);
    list.SendMessage(WM_CHAR, 1, 1);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(3u, list.GetSelectedCount());
}

TEST_F(VListCtrlTest, SpaceAndDeleteReachTheFirstSelectedRow)
{
    addThree();
    list.mlEventMask = VListCtrl::e_maskSpaceKey;
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SendMessage(WM_CHAR, L' ', 1);
    list.SendMessage(WM_KEYDOWN, VK_DELETE, 1);
    list.SendMessage(WM_KEYDOWN, VK_DELETE, 2); // a repeated key is not a new delete
    // The space key arrives as event 2, the number a left button release has, at column 0 of the
    // selected row.
    const std::vector<std::wstring> expected = {call(L"a", L"mouse", 2, 0, 1, 0), call(L"a", L"delete", 0, 0, 0, 0)};
    EXPECT_EQ(expected, g_calls);
    RECT icon = {};
    list.GetItemRect(1, &icon, LVIR_ICON);
    // A key press has no pointer position, so the row gets a point one pixel inside its icon's
    // corner.
    EXPECT_EQ(CPoint(icon.left + 1, icon.top + 1), static_cast<Row *>(list.maItems[1])->lastPoint);
}

TEST_F(VListCtrlTest, ScrollNoticesGoToTheFirstRowAndAnEmptyListOnlyScrolls)
{
    // The empty list comes first, when there is no first row to tell.
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_TRUE(g_calls.empty());
    addThree();
    // The delta travels in the high word: -120 is stored as 0xFF88 and must come back as a signed
    // number.
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -WHEEL_DELTA), 0);
    list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    // The notices go to b, the first item, although no row is selected.
    const std::vector<std::wstring> expected = {call(L"b", L"wheel", MK_SHIFT, -WHEEL_DELTA, 0, 0),
                                                call(L"b", L"vscroll", SB_LINEDOWN, 0, 0, 0)};
    EXPECT_EQ(expected, g_calls);
}

TEST_F(VListCtrlTest, RestingOverACellGivesOneHover)
{
    addThree();
    CPoint point = cell(1, 2), screen = point;
    list.ClientToScreen(&screen);
    // The real cursor is moved as well, so that it agrees with the point in the message.
    SetCursorPos(screen.x, screen.y);
    send(WM_MOUSEMOVE, 0, point);
    gvPumpMessages(150);
    send(WM_MOUSEMOVE, 0, point); // moving again starts the wait anew
    gvPumpMessages(200);
    // Since the first move 350 has passed, but since the second only 200. Without a restart, a
    // wait between those two would already have given a hover.
    EXPECT_TRUE(g_calls.empty());
    gvPumpMessages(700);
    const std::vector<std::wstring> expected = {call(L"a", L"hover", 1, 2, 0, 0)};
    // One entry also shows that the hover does not repeat while the pointer rests.
    EXPECT_EQ(expected, g_calls);
}

TEST_F(VListCtrlTest, InsertedItemsAreClampedAndReleasedWithTheControl)
{
    {
        // This control has no window: inserting works on the array alone.
        VListCtrl owned;
        Row *first = new Row(L"first", L"", L""), *last = new Row(L"last", L"", L""), *mid = new Row(L"mid", L"", L"");
        // An index below 0 becomes 0, and one past the end becomes the end, so 99 with one item
        // present gives 1. Inserting at 1 then pushes the last row to 2.
        EXPECT_EQ(0, owned.mlInsertItem(first, -5));
        EXPECT_EQ(1, owned.mlInsertItem(last, 99));
        EXPECT_EQ(1, owned.mlInsertItem(mid, 1));
        ASSERT_EQ(3, owned.maItems.GetSize());
        EXPECT_EQ(mid, owned.maItems[1]);
        EXPECT_EQ(last, owned.maItems[2]);
    }
    // The test releases nothing itself, so the rows die only if the control held their sole
    // references. They go in array order.
    EXPECT_EQ((std::vector<std::wstring>{L"first", L"mid", L"last"}), g_destroyed);
    EXPECT_EQ(0, list.SendMessage(VLM_REFRESH));
}

TEST_F(VListCtrlTest, FileIconMessageAppendsTheFilesSmallIcon)
{
    // Without a small image list there is nothing to append to.
    EXPECT_EQ(0, list.SendMessage(VLM_GETFILEICON, 0, reinterpret_cast<LPARAM>(L"a.cwlist")));
    ClassesKey ext(L".cwlist", L"CommonWin.List"), icon(L"CommonWin.List\\DefaultIcon", BLUE_ICON_FILE);
    CImageList small;
    ASSERT_TRUE(small.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
    HICON red = ghSolidIcon(RGB(255, 0, 0));
    small.Add(red);
    DestroyIcon(red);
    list.SetImageList(&small, LVSIL_SMALL);
    // The answer is the number of images in the list, here just the red one.
    EXPECT_EQ(1, list.SendMessage(VLM_GETFILEICON, 0, 0)); // a null name: the count alone
    // The count grows to 2, so the new image has index 1. The type is taken from the extension in
    // the full path.
    EXPECT_EQ(2, list.SendMessage(VLM_GETFILEICON, 0, reinterpret_cast<LPARAM>(L"C:\\Vault\\Parts\\a.cwlist")));
    EXPECT_EQ(RGB(0, 0, 255), gcImageColour(small.GetSafeHandle(), 1));
    // The image list is local and dies before the fixture's control, so it is detached first.
    list.SetImageList(nullptr, LVSIL_SMALL);
}

namespace {

// A row that leaves its own characters behind its text's terminator, as one that fills a fixed
// buffer may.
class PaddedRow : public VListCtrlItem
{
public:
    PaddedRow(const wchar_t *text, wchar_t padding) : m_text(text), m_padding(padding) {}
    void mvGetText(int, wchar_t *buffer, int size) override
    {
        // Fills the buffer before the text is copied over its start. With size 6 and padding z, ab
        // becomes a, b, terminator, z, z, and the last place stays untouched.
        for (int i = 0; i < size - 1; ++i)
            buffer[i] = m_padding;
        lstrcpynW(buffer, m_text, size);
    }

private:
    const wchar_t *m_text;
    wchar_t m_padding;
};

} // namespace

// Texts compare without regard to case, and only up to their terminators.
TEST(VListCtrlItem, DefaultComparisonTakesTheSortColumnsTexts)
{
    // B against a tells the two rules apart: by character code B comes first, without regard to
    // case it comes second.
    const struct
    {
        const wchar_t *first, *second;
        int key;
        int sign;
    } cases[] = {
        {L"same", L"SAME", 1, 0}, {L"abc", L"abd", 1, -1}, {L"abc", L"abd", -1, 1},
        {L"ab", L"abc", 1, -1},   {L"B", L"a", 2, 1},
    };
    for (const auto &c : cases) {
        // The paddings differ, so a comparison running past the terminators would find same and
        // SAME unequal.
        RefPtr<PaddedRow> first(new PaddedRow(c.first, L'z')), second(new PaddedRow(c.second, L'a'));
        int result = first->miCompare(second, c.key);
        // The size of the result is not fixed, so it is reduced to its sign.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.first << " " << c.second << " " << c.key;
    }
}

namespace {

// Names that sort apart only by a locale's rules: case, accents, digits, hyphens and apostrophes
// (which weigh less than letters), spaces, empty texts and texts equal without regard to case.
const wchar_t *const kTrickyNames[] = {
    L"",         L"a",          L"A",           L"ab",        L"aB",        L"abc",       L"ab-c",     L"abc-",
    L"a-bc",     L"-abc",       L"ab'c",        L"'abc",      L"abc'",      L"co-op",     L"coop",     L"co op",
    L"Coop",     L"\u00e9",     L"e",           L"E",         L"\u00c9",    L"f",         L"r\u00e9sum\u00e9",
    L"resume",   L"Resume",     L"R\u00e9sum\u00e9", L"file1", L"file10",   L"file2",     L"File02",   L"file 1",
    L"file_1",   L"file.1",     L"a1",          L"a01",       L"1",         L"01",        L"10",       L"9",
    L"x-",       L"x--",        L"x'",          L"-",         L"--",        L"'",         L"\u00df",   L"ss",
    L"\u00e6",   L"ae",         L"\u00c5",      L"\u00f1",    L"n",         L"\u00f6",    L"oe",       L"z",
    L"Bracket-00001-A.kdxprt",  L"bracket-00001-a.kdxprt",    L"Bracket00001A.kdxprt",   L" a",       L"a ",
};

// Answers its name for every column and exposes it, so the tests can compare the raw names too.
class NameRow : public VListCtrlItem
{
public:
    explicit NameRow(const wchar_t *name) : m_name(name) {}
    void mvGetText(int, wchar_t *buffer, int size) override { lstrcpynW(buffer, m_name, size); }
    const wchar_t *m_name;
};

// The order the rows' default comparison stands for: the thread locale's, case ignored.
int localeOrder(const wchar_t *a, const wchar_t *b)
{
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    LCIDToLocaleName(GetThreadLocale(), locale, LOCALE_NAME_MAX_LENGTH, 0);
    // CompareStringEx returns 1, 2 or 3 for less, equal and greater; taking away CSTR_EQUAL, which
    // is 2, gives -1, 0 or 1.
    return CompareStringEx(locale, NORM_IGNORECASE, a, -1, b, -1, nullptr, nullptr, 0) - CSTR_EQUAL;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

// The sort's keys order every pair of names as comparing the texts does, in both directions.
TEST(VListCtrlItem, SortKeysOrderAsTheComparison)
{
    // These hold the references; the plain pointers beside them are borrowed and serve as the
    // array the keys are built from.
    std::vector<RefPtr<NameRow>> rows;
    std::vector<VListCtrlItem *> items;
    for (const wchar_t *name : kTrickyNames) {
        rows.emplace_back(new NameRow(name));
        items.push_back(rows.back());
    }
    // Builds keys for column 0, which goes with the sort keys 1 and -1 below. The object has to
    // stay in scope while the rows are compared.
    VListCtrlSortKeys keys(items.data(), items.size(), 0);
    for (auto &first : rows)
        for (auto &second : rows) {
            // Without key bytes on both rows, the comparisons below would not be testing the keys.
            ASSERT_TRUE(first->mSortKey.bytes && second->mSortKey.bytes);
            int expected = sign(localeOrder(first->m_name, second->m_name));
            EXPECT_EQ(expected, sign(first->miCompare(second, 1))) << first->m_name << " | " << second->m_name;
            // The rows are the same with the direction reversed, so the sign must flip, and equal
            // names must stay equal.
            EXPECT_EQ(-expected, sign(first->miCompare(second, -1))) << first->m_name << " | " << second->m_name;
        }
}

TEST_F(VListCtrlTest, SortOrdersTrickyNamesAsTheComparisonAndForgetsItsKeys)
{
    // Adds the names in shuffled order: i of 59, 58 and 57 takes names 53, 46 and 39. As 7 shares
    // no factor with the table's 60 entries, each is added once; a table whose length is a
    // multiple of 7 would repeat some and miss others.
    for (int i = static_cast<int>(std::size(kTrickyNames)) - 1; i >= 0; --i)
        add(new Row(kTrickyNames[(i * 7) % std::size(kTrickyNames)], L"", L""));
    for (long key : {1L, -1L}) {
        list.mvSort(key);
        for (INT_PTR i = 0; i + 1 < list.maItems.GetSize(); ++i) {
            wchar_t first[64], second[64];
            list.maItems[i]->mvGetText(0, first, 64);
            list.maItems[i + 1]->mvGetText(0, second, 64);
            // Neighbours may be equal, hence not greater than 0. Multiplying by the key turns the
            // sign round for the descending pass.
            EXPECT_LE(sign(localeOrder(first, second)) * key, 0) << first << " | " << second << " key " << key;
        }
        // The keys belong to one sort. A row that kept its key could later be compared by a text
        // it no longer has.
        for (INT_PTR i = 0; i < list.maItems.GetSize(); ++i)
            EXPECT_EQ(nullptr, list.maItems[i]->mSortKey.bytes);
    }
}
