/*
 * Checks StrWnd on real dialogs: anchoring, stored sizes, localised texts, groups, label sizing,
 * tooltips and help. TestDialog builds a dialog from a template and passes WM_SIZE on to StrWnd,
 * but leaves mbInitStrWnd to the test. The usual course is to initialise, register anchors or
 * groups, note positions, change something and compare rectangles. The fixture clears the stored
 * sizes and writes the string file before each test, since registry and texts would otherwise
 * carry over.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <string>
#include "ClientLibraries.h"
#include "DialogTemplate.h"
#include "Lexmund.h"

using namespace makerlibs_test;

namespace {

enum
{
    // Each number is a sum of sides: 1 left, 2 top, 4 right, 8 bottom. A control keeps its
    // distance to the named sides, so opposite ones together stretch it: 13 = 1 + 4 + 8 widens
    // with the dialog and moves down with its lower edge.
    IDC_LIST = 101,     // 15: all four sides
    IDC_CORNER = 102,   // 12: right and bottom
    IDC_BOTTOMLEFT = 103, // 9: left and bottom
    IDC_TOPRIGHT = 104, // 6: top and right
    IDC_FOOT = 105,     // 13: left, right and bottom
    IDC_HEAD = 106,     // 7: left, top and right
    IDC_ROW1 = 107,     // group 3, 50: a row that shares the width
    IDC_ROW2 = 108,
    IDC_ROW3 = 109,
    IDC_STAY = 110,     // not anchored
    // 58 is 50 plus the 8 for the bottom, hence the growth in height.
    IDC_TALL1 = 111,    // group 4, 58: the row also grows in height
    IDC_TALL2 = 112,
    IDC_LABEL = 113,
};

// Names both the registry key of the stored size and the table in the string file, so the literals
// in SetUp and in the size test must change with it.
const wchar_t kLayoutKey[] = L"MakerLibsTestDlg";

// The dialog: a StrWnd as second base, as the add-ins' dialogs have it.
struct TestDialog : StrWnd
{
    HWND hWnd = nullptr;
    // Counts the Help commands that get as far as the dialog's own procedure.
    int nHelpCommands = 0;

    static INT_PTR CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG) {
            SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
            return TRUE;
        }
        auto self = reinterpret_cast<TestDialog *>(GetWindowLongPtrW(hWnd, DWLP_USER));
        // WM_SIZE may come before the object is stored or StrWnd is initialised; both are checked
        // because the layout has nothing to work on until then.
        if (msg == WM_SIZE && self && self->mbIsStrWndInitialized())
            self->mvUpdateFixedCtrls(LOWORD(lParam), HIWORD(lParam));
        if (msg == WM_COMMAND && LOWORD(wParam) == 57671 && self)
            ++self->nHelpCommands;
        return FALSE;
    }

    // Leaves StrWnd uninitialised, so a test can choose the arguments or look at the state before.
    // The dialog is hidden, as the style lacks WS_VISIBLE.
    TestDialog()
    {
        DialogTemplate t(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 300, 200, L"Template caption");
        // Without LBS_NOINTEGRALHEIGHT the list snaps its height to whole rows of the font.
        t.mvAdd(L"LISTBOX", IDC_LIST, L"", WS_BORDER | LBS_NOINTEGRALHEIGHT, 10, 10, 200, 100);
        t.mvAdd(L"BUTTON", IDC_CORNER, L"OK", BS_PUSHBUTTON, 240, 170, 50, 14);
        t.mvAdd(L"BUTTON", IDC_BOTTOMLEFT, L"Help", BS_PUSHBUTTON, 10, 170, 50, 14);
        t.mvAdd(L"BUTTON", IDC_TOPRIGHT, L"Up", BS_PUSHBUTTON, 240, 10, 50, 14);
        t.mvAdd(L"EDIT", IDC_FOOT, L"", WS_BORDER, 10, 150, 200, 12);
        t.mvAdd(L"STATIC", IDC_HEAD, L"Template head", 0, 220, 30, 70, 10);
        t.mvAdd(L"EDIT", IDC_ROW1, L"", WS_BORDER, 10, 115, 60, 12);
        t.mvAdd(L"EDIT", IDC_ROW2, L"", WS_BORDER, 80, 115, 60, 12);
        t.mvAdd(L"EDIT", IDC_ROW3, L"", WS_BORDER, 150, 115, 60, 12);
        t.mvAdd(L"STATIC", IDC_STAY, L"Stays", 0, 220, 50, 40, 10);
        t.mvAdd(L"EDIT", IDC_TALL1, L"", WS_BORDER, 220, 70, 30, 40);
        t.mvAdd(L"EDIT", IDC_TALL2, L"", WS_BORDER, 255, 70, 30, 40);
        t.mvAdd(L"STATIC", IDC_LABEL,
                L"Enter names of configurations to update (or leave blank to update all configurations):", 0, 10,
                132, 100, 8);
        t.mvAdd(L"BUTTON", 57671, L"Help", BS_PUSHBUTTON, 70, 170, 50, 14);
        // Proc already runs during this call and stores the pointer, while the hWnd member is
        // filled only when the call returns.
        hWnd = t.mhCreate(nullptr, Proc, reinterpret_cast<LPARAM>(this));
    }

    // The window goes while the object is still whole, because Proc may be called during the
    // destruction and uses it.
    ~TestDialog() override { DestroyWindow(hWnd); }

    RECT rect(int id) { return moGetCtrlPos(id); }

    SIZE clientSize()
    {
        RECT rc;
        GetClientRect(hWnd, &rc);
        return SIZE{rc.right, rc.bottom};
    }

    // The frame keeps its thickness, so the client area changes by the same amount. SetWindowPos
    // delivers WM_SIZE before it returns, so the controls are in place on the next line.
    void resizeBy(int dx, int dy)
    {
        RECT rc;
        GetWindowRect(hWnd, &rc);
        SetWindowPos(hWnd, nullptr, 0, 0, rc.right - rc.left + dx, rc.bottom - rc.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    std::wstring text(int id)
    {
        wchar_t buffer[256] = {};
        GetDlgItemTextW(hWnd, id, buffer, 256);
        return buffer;
    }
};

class StrWndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A size left by an earlier test or run would change the starting point. The result is
        // ignored because the key may not exist.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Lexmund\\Layouts");
        std::wstring folder = gsMakeTempFolder(L"StrWndLanFiles");
        // Entry 0 is the dialog's caption and the others go by control id: 106 is IDC_HEAD.
        gvWriteFile(folder + L"GB\\Harnock.txt", "[MakerLibsTestDlg]\n0=Localised caption\n106=Localised head\n");
        gvInitStrDll(L"KADRIX", L"KADRIX VORN", L"GB", folder.c_str(), nullptr);
    }
};

// Equal offsets on opposite edges move a rectangle, different ones stretch it: (120, 60, 120, 60)
// moves it, (0, 0, 120, 60) makes it larger.
RECT shifted(RECT rc, int l, int t, int r, int b)
{
    return RECT{rc.left + l, rc.top + t, rc.right + r, rc.bottom + b};
}

// The id is printed with a failure, since the callers loop over many controls.
void expectRect(const RECT &expected, const RECT &actual, int id)
{
    EXPECT_EQ(expected.left, actual.left) << id;
    EXPECT_EQ(expected.top, actual.top) << id;
    EXPECT_EQ(expected.right, actual.right) << id;
    EXPECT_EQ(expected.bottom, actual.bottom) << id;
}

TEST_F(StrWndTest, ResizeMovesAndStretchesControlsAsTheirFlagsSay)
{
    TestDialog dlg;
    ASSERT_TRUE(dlg.hWnd);
    ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 1, L"", L"", L""));
    EXPECT_EQ(gsClientFolder() + L"Lexmund.dll", gsLoadedModulePath(L"Lexmund.dll"));
    struct Anchor
    {
        int id;
        int flags;
    } anchors[] = {{IDC_LIST, 15}, {IDC_CORNER, 12}, {IDC_BOTTOMLEFT, 9}, {IDC_TOPRIGHT, 6}, {IDC_FOOT, 13},
                   {IDC_HEAD, 7}};
    // Registered at the template's size, which is the size the later shifts are measured from.
    for (const Anchor &a : anchors)
        dlg.mvFixCtrl(a.id, a.flags);
    for (int id : {IDC_ROW1, IDC_ROW2, IDC_ROW3})
        dlg.mvAddControl(3, id);
    // Members can be added by window handle as well as by id.
    dlg.mvAddControl(4, GetDlgItem(dlg.hWnd, IDC_TALL1));
    dlg.mvAddControl(4, GetDlgItem(dlg.hWnd, IDC_TALL2));
    // The first argument is a group number here, not a control id; the members were added before.
    dlg.mvFixCtrl(3, 50);
    dlg.mvFixCtrl(4, 58);

    const int ids[] = {IDC_LIST, IDC_CORNER, IDC_BOTTOMLEFT, IDC_TOPRIGHT, IDC_FOOT, IDC_HEAD,
                       IDC_ROW1, IDC_ROW2, IDC_ROW3, IDC_STAY, IDC_TALL1, IDC_TALL2};
    RECT before[13];
    for (int i = 0; i < 12; ++i)
        before[i] = dlg.rect(ids[i]);
    // The old client size is needed for the scaling, so it is read before the resize.
    SIZE old = dlg.clientSize();
    dlg.resizeBy(120, 60);
    SIZE now = dlg.clientSize();
    int dx = now.cx - old.cx, dy = now.cy - old.cy;
    ASSERT_EQ(120, dx);
    ASSERT_EQ(60, dy);

    // A row's left and right edges grow in proportion to the client width: if that goes from 600
    // to 720, an edge at 20 lands on 24 and one at 140 on 168. The top stays, and only a tall row
    // takes the extra height at its bottom.
    auto scaled = [&](RECT rc, bool tall) {
        return RECT{MulDiv(rc.left, now.cx, old.cx), rc.top, MulDiv(rc.right, now.cx, old.cx), rc.bottom + (tall ? dy : 0)};
    };
    // In the order of ids, so entry i belongs to control i; a control added to one must be added
    // to the other.
    RECT expected[] = {
        shifted(before[0], 0, 0, dx, dy),   shifted(before[1], dx, dy, dx, dy), shifted(before[2], 0, dy, 0, dy),
        shifted(before[3], dx, 0, dx, 0),   shifted(before[4], 0, dy, dx, dy), shifted(before[5], 0, 0, dx, 0),
        scaled(before[6], false),           scaled(before[7], false),          scaled(before[8], false),
        before[9],                          scaled(before[10], true),          scaled(before[11], true),
    };
    for (int i = 0; i < 12; ++i)
        expectRect(expected[i], dlg.rect(ids[i]), ids[i]);

    // Back to the first size: every control is where the template put it.
    dlg.resizeBy(-120, -60);
    // The match must be exact, which would show up any rounding carried from one resize into the
    // next.
    for (int i = 0; i < 12; ++i)
        expectRect(before[i], dlg.rect(ids[i]), ids[i]);
}

TEST_F(StrWndTest, ControlMovedThroughStrWndKeepsItsNewPlaceOnResize)
{
    TestDialog dlg;
    ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 0, L"", L"", L""));
    dlg.mvFixCtrl(IDC_CORNER, 12);
    RECT rc = dlg.rect(IDC_CORNER);
    OffsetRect(&rc, -30, -20);
    // The new place becomes the one that anchoring starts from. After moving by (-30, -20) and
    // growing by (40, 10) the button is at (+10, -10) from its template position; without this it
    // would jump back on the resize.
    dlg.mvSetCtrlPos(IDC_CORNER, rc, TRUE);
    expectRect(rc, dlg.rect(IDC_CORNER), IDC_CORNER);
    dlg.resizeBy(40, 10);
    expectRect(shifted(rc, 40, 10, 40, 10), dlg.rect(IDC_CORNER), IDC_CORNER);

    dlg.mvAddControl(7, IDC_CORNER);
    // Moved by 5 while the dialog is 40 wider; when it shrinks again the 40 is taken back and the
    // 5 remains.
    dlg.mvMoveGroup(7, 5, 0);
    dlg.resizeBy(-40, -10);
    expectRect(shifted(rc, 5, 0, 5, 0), dlg.rect(IDC_CORNER), IDC_CORNER);
}

TEST_F(StrWndTest, SizeIsStoredUnderTheLayoutKeyAndRestoredNextTime)
{
    RECT stored;
    {
        // The first dialog is gone before the second one opens, so the size can come only from the
        // registry.
        TestDialog dlg;
        ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 1, L"", L"", L""));
        dlg.mvFixCtrl(IDC_CORNER, 12);
        dlg.mvFlushWindowSize(FALSE); // nothing stored yet: the template's size stays
        dlg.resizeBy(77, 33);
        // TRUE stores the current size, FALSE applies the stored one.
        dlg.mvFlushWindowSize(TRUE);
        GetWindowRect(dlg.hWnd, &stored);
    }
    // RegGetValueW takes the buffer's size in bytes, and the type flag makes it fail on anything
    // but a DWORD.
    DWORD width = 0, cb = sizeof(width);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER,
                                          L"Software\\Kadrix\\Applications\\Malvetta Enterprise\\Lexmund\\Layouts\\"
                                          L"MakerLibsTestDlg",
                                          L"Width", RRF_RT_REG_DWORD, nullptr, &width, &cb));
    EXPECT_EQ(static_cast<DWORD>(stored.right - stored.left), width);

    TestDialog next;
    RECT fresh;
    GetWindowRect(next.hWnd, &fresh);
    // If the new dialog already had the stored size, the checks after the restore would prove
    // nothing.
    ASSERT_NE(stored.right - stored.left, fresh.right - fresh.left);
    ASSERT_TRUE(next.mbInitStrWnd(next.hWnd, kLayoutKey, 1, L"", L"", L""));
    // Anchored before the restore, so the button has to follow the resize that it causes, by the
    // same 77 and 33.
    next.mvFixCtrl(IDC_CORNER, 12);
    RECT corner = next.rect(IDC_CORNER);
    next.mvFlushWindowSize(FALSE);
    RECT restored;
    GetWindowRect(next.hWnd, &restored);
    EXPECT_EQ(stored.right - stored.left, restored.right - restored.left);
    EXPECT_EQ(stored.bottom - stored.top, restored.bottom - restored.top);
    expectRect(shifted(corner, 77, 33, 77, 33), next.rect(IDC_CORNER), IDC_CORNER);
}

TEST_F(StrWndTest, LocalisesTextsFromTheTableOfTheLayoutKeyWhenAsked)
{
    // mbInitStrWnd is not told a string file here, so the default one has to be in place when it
    // runs. It is popped before the checks, which shows that the texts were set during the call.
    gvPushDefaultFile(L"Harnock");
    TestDialog plain, localised;
    // The two dialogs differ only in the third argument: 0 leaves the template's texts, 1 replaces
    // them.
    ASSERT_TRUE(plain.mbInitStrWnd(plain.hWnd, kLayoutKey, 0, L"", L"", L""));
    ASSERT_TRUE(localised.mbInitStrWnd(localised.hWnd, kLayoutKey, 1, L"", L"", L""));
    gvPopDefaultFile();

    wchar_t caption[64] = {};
    GetWindowTextW(localised.hWnd, caption, 64);
    EXPECT_STREQ(L"Localised caption", caption);
    EXPECT_EQ(L"Localised head", localised.text(IDC_HEAD));
    // The table has no entry 102, so this button keeps its text even in the localised dialog.
    EXPECT_EQ(L"OK", localised.text(IDC_CORNER));
    GetWindowTextW(plain.hWnd, caption, 64);
    EXPECT_STREQ(L"Template caption", caption);
    EXPECT_EQ(L"Template head", plain.text(IDC_HEAD));
}

TEST_F(StrWndTest, InitialiseAndDeinitialise)
{
    TestDialog dlg;
    EXPECT_FALSE(dlg.mbIsStrWndInitialized());
    // A null window is refused and leaves the object as it was, so the proper call afterwards
    // still succeeds.
    EXPECT_FALSE(dlg.mbInitStrWnd(static_cast<HWND>(nullptr), kLayoutKey, 1, L"", L"", L""));
    EXPECT_FALSE(dlg.mbIsStrWndInitialized());
    EXPECT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 1, L"", L"", L""));
    EXPECT_TRUE(dlg.mbIsStrWndInitialized());
    EXPECT_TRUE(dlg.mbEnableCtrl(IDC_CORNER, FALSE));
    // No control has the id 999, and the result says so.
    EXPECT_FALSE(dlg.mbEnableCtrl(999, FALSE));
    dlg.mvDeInitialize();
    EXPECT_FALSE(dlg.mbIsStrWndInitialized());
    // The button still exists; the call fails because StrWnd no longer has a window to look in.
    EXPECT_FALSE(dlg.mbShowCtrl(IDC_CORNER, FALSE));
}

TEST_F(StrWndTest, GroupsShowEnableAndMoveTogether)
{
    TestDialog dlg;
    ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 0, L"", L"", L""));
    for (int id : {IDC_ROW1, IDC_ROW2, IDC_ROW3})
        dlg.mvAddControl(2, id);
    dlg.mvAddControl(5, IDC_ROW2); // a control may be in several groups
    RECT row2 = dlg.rect(IDC_ROW2);

    // IsWindowVisible is also false for a control whose parent is hidden, so without this the hide
    // checks would pass for the wrong reason. SW_SHOWNA shows the dialog without activating it.
    ShowWindow(dlg.hWnd, SW_SHOWNA);
    dlg.mvShowGroup(2, SW_HIDE);
    for (int id : {IDC_ROW1, IDC_ROW2, IDC_ROW3})
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg.hWnd, id))) << id;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg.hWnd, IDC_STAY)));
    // Showing group 5 brings back just the member it shares with group 2; the rest of the row
    // stays hidden.
    dlg.mvShowGroup(5, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg.hWnd, IDC_ROW2)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg.hWnd, IDC_ROW1)));

    dlg.mvEnableGroup(2, FALSE);
    for (int id : {IDC_ROW1, IDC_ROW2, IDC_ROW3})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg.hWnd, id))) << id;
    dlg.mvEnableGroup(2, TRUE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg.hWnd, IDC_ROW3)));

    dlg.mvMoveGroup(2, 7, -9);
    // Shifted once, although the control is also in group 5.
    expectRect(shifted(row2, 7, -9, 7, -9), dlg.rect(IDC_ROW2), IDC_ROW2);
    dlg.mvMoveGroup(99, 7, -9); // an unknown group has no members
}

TEST_F(StrWndTest, AutoSizedLabelWrapsItsTextAtTheWidth)
{
    TestDialog dlg;
    ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 0, L"", L"", L""));
    RECT before = dlg.rect(IDC_LABEL);
    // The template makes the label one line high, which serves as the measure for the heights
    // below.
    int oneLine = before.bottom - before.top;
    // The last argument says which edges hold: with 2 the top left corner stays and the label
    // grows downwards, with 12, right and bottom, it grows to the left and upwards.
    dlg.mvAutoSizeCtrl(IDC_LABEL, before.right - before.left, 1, 2);
    RECT after = dlg.rect(IDC_LABEL);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right, after.right);
    EXPECT_GT(after.bottom - after.top, 2 * oneLine); // the long text needs several lines

    // Keeping the bottom-right corner, a wide label needs one line.
    dlg.mvAutoSizeCtrl(IDC_LABEL, 2000, 1, 12);
    RECT wide = dlg.rect(IDC_LABEL);
    EXPECT_EQ(after.right, wide.right);
    EXPECT_EQ(after.bottom, wide.bottom);
    // The width is taken as given, so the left edge may well be negative.
    EXPECT_EQ(after.right - 2000, wide.left);
    EXPECT_LT(wide.bottom - wide.top, 2 * oneLine);
}

// Called for each top-level window of the thread; a tooltip is a popup and therefore among them.
// TRUE goes on to the next window, FALSE stops at the first tooltip, whose handle goes to the
// address in lParam.
BOOL CALLBACK FindToolTip(HWND hWnd, LPARAM lParam)
{
    wchar_t cls[64] = {};
    GetClassNameW(hWnd, cls, 64);
    if (_wcsicmp(cls, TOOLTIPS_CLASSW) != 0)
        return TRUE;
    *reinterpret_cast<HWND *>(lParam) = hWnd;
    return FALSE;
}

TEST_F(StrWndTest, ToolTipOfAControlCarriesItsText)
{
    TestDialog dlg;
    ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 0, L"", L"", L""));
    EXPECT_TRUE(dlg.mbAddToolTip(IDC_TOPRIGHT, L"Referenced version"));
    // A second text for the same control replaces the first, so one tool is left and it carries
    // the later text.
    EXPECT_TRUE(dlg.mbAddToolTip(IDC_TOPRIGHT, L"Latest version"));
    EXPECT_FALSE(dlg.mbAddToolTip(999, L"none"));
    HWND tip = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindToolTip, reinterpret_cast<LPARAM>(&tip));
    ASSERT_TRUE(tip);
    EXPECT_EQ(1, SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
    wchar_t text[64] = {};
    TOOLINFOW info = {};
    // The V2 size leaves out the structure's last field, which older common controls do not
    // accept.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = dlg.hWnd;
    // A tool is identified by its owner window together with this id, here the control's own
    // handle; with another pair the text would stay empty.
    info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg.hWnd, IDC_TOPRIGHT));
    info.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(L"Latest version", text);
}

TEST_F(StrWndTest, HelpWithoutAHelpFileOpensNothing)
{
    TestDialog dlg;
    gvPushDefaultFile(L"Harnock");
    ASSERT_TRUE(dlg.mbInitStrWnd(dlg.hWnd, kLayoutKey, 0, L"", L"", L""));
    gvPopDefaultFile();
    // BM_CLICK makes the button send its command before the call returns, so the count can be read
    // on the next line.
    SendDlgItemMessageW(dlg.hWnd, 57671, BM_CLICK, 0, 0);
    EXPECT_EQ(1, dlg.nHelpCommands); // no Harnock.chm: the command goes on to the dialog

    // Neither an unknown module nor an empty name leads to a help file, and both are reported as
    // FALSE.
    EXPECT_FALSE(StrWnd::mzbShowHelp(static_cast<HWND>(nullptr), L"topic", L"NoSuchModule", 0));
    EXPECT_FALSE(StrWnd::mzbShowHelp(static_cast<HWND>(nullptr), L"topic", L"", 0));
}

} // namespace
