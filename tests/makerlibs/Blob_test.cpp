/*
 * Drives the pattern field of a real dialog with window messages and checks its text, selection,
 * colours and notifications. Each test builds a PatternPage, which creates the dialog, binds the
 * blob to the rich edit control, adds the patterns and registers itself as callback. From then on
 * each notification appends the current text to changes. For the insert menu a test sets
 * menuChoice first, and the dialog procedure picks that entry while mbShowMenu has the menu open.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>
#include <string>
#include <vector>
#include "Blob.h"
#include "ClientLibraries.h"
#include "DialogTemplate.h"

using namespace makerlibs_test;

namespace {

enum
{
    IDC_PATTERN = 234,
    IDC_MENU = 235,
};

// A page with a pattern field, as the set-up pages have it: the page is the field's callback.
struct PatternPage : BlobCallback
{
    HWND hWnd = nullptr;
    Blob blob;
    std::vector<std::wstring> changes; // the text at each notification
    std::wstring menuChoice;           // the entry a user picks when the menu opens

    PatternPage()
    {
        // Loading the library registers the RichEdit20W window class; without it the dialog could
        // not create the field.
        LoadLibraryW(L"riched20.dll");
        DialogTemplate t(WS_POPUP | WS_CAPTION, 300, 80, L"Output File Details");
        t.mvAdd(L"RichEdit20W", IDC_PATTERN, L"", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 230, 14);
        t.mvAdd(L"BUTTON", IDC_MENU, L">", BS_PUSHBUTTON, 245, 10, 20, 14);
        // The page's address arrives as lParam of WM_INITDIALOG, where Proc stores it for later
        // messages.
        hWnd = t.mhCreate(nullptr, Proc, reinterpret_cast<LPARAM>(this));
        blob.mvDDX_Control(hWnd, IDC_PATTERN);
        blob.mvDDX_Control(hWnd, IDC_MENU); // a later exchange keeps the first binding
        // The last argument is the place in the insert menu, with backslashes between submenus.
        // Where it is null, as for <VaultPath>, the entry shows the third argument. TRUE marks the
        // variables, which show green, and FALSE the tokens, which show blue.
        blob.mvAddPattern(L"<Filename>", FALSE, L"Source File Name", nullptr, L"Source File Name");
        blob.mvAddPattern(L"<Path>", FALSE, L"Source Folder Path", nullptr, L"Source Folder Path");
        blob.mvAddPattern(L"<VaultPath>", 0, L"Vault Root Folder Path", nullptr, nullptr);
        blob.mvAddPattern(L"%Alpha%", TRUE, L"Alpha", L"Alpha", L"Variables\\Alp - Ape\\Alpha");
        blob.mvAddPattern(L"%Apex%", TRUE, L"Apex", L"Apex", L"Variables\\Alp - Ape\\Apex");
        blob.mvAddPattern(L"%Beta%", TRUE, L"Beta", L"Beta", L"Variables\\Beta");
        // Registered last, so nothing that happens during the set-up can land in changes.
        blob.mvRegisterCallback(this);
    }

    // The body runs before the members are destroyed, so the blob still exists while its window
    // goes away.
    ~PatternPage() { DestroyWindow(hWnd); }

    void mvOnBlobTextChanged(Blob *pBlob) override
    {
        EXPECT_EQ(&blob, pBlob);
        changes.push_back(pBlob->moGetText());
    }

    HWND edit() const { return GetDlgItem(hWnd, IDC_PATTERN); }

    CHARRANGE selection() const
    {
        CHARRANGE range = {};
        SendMessageW(edit(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }

    // The field may widen or move the requested range to keep tokens whole, so tests read the
    // result back with selection().
    void select(LONG start, LONG end)
    {
        CHARRANGE range = {start, end};
        SendMessageW(edit(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }

    // The colour of the text at the position, or -1 for the automatic colour.
    long colourAt(LONG pos)
    {
        // The format can only be asked for the selection, so the caller's selection is saved and
        // put back afterwards.
        CHARRANGE kept = selection();
        select(pos, pos + 1);
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof(cf);
        SendMessageW(edit(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        select(kept.cpMin, kept.cpMax);
        return (cf.dwEffects & CFE_AUTOCOLOR) ? -1 : static_cast<long>(cf.crTextColor);
    }

    // Searches depth first and returns the command id, or 0 if the text is not found. A submenu's
    // own caption is not compared, only the entries inside it, so "Alpha" is found below Variables
    // and Alp - Ape.
    static UINT findEntry(HMENU hMenu, const std::wstring &text)
    {
        for (int i = 0, n = GetMenuItemCount(hMenu); i < n; ++i) {
            if (HMENU hSub = GetSubMenu(hMenu, i)) {
                if (UINT id = findEntry(hSub, text))
                    return id;
                continue;
            }
            wchar_t entry[256] = {};
            GetMenuStringW(hMenu, i, entry, 256, MF_BYPOSITION);
            if (text == entry)
                return GetMenuItemID(hMenu, i);
        }
        return 0;
    }

    // Answers the insert menu as a user would: picks the entry by its text.
    static INT_PTR CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG) {
            SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
            return TRUE;
        }
        auto self = reinterpret_cast<PatternPage *>(GetWindowLongPtrW(hWnd, DWLP_USER));
        // Messages can arrive before WM_INITDIALOG has stored the page, hence the null check.
        // Without a choice the menu is left alone.
        if (msg == WM_INITMENUPOPUP && self && !self->menuChoice.empty()) {
            UINT id = findEntry(reinterpret_cast<HMENU>(wParam), self->menuChoice);
            EXPECT_NE(0u, id) << "no menu entry " << std::string(self->menuChoice.begin(), self->menuChoice.end());
            // Cleared so that one choice answers one menu. The command is posted, so it is handled
            // only after this message returns, and Proc itself does nothing with it: the insertion
            // comes from the blob.
            self->menuChoice.clear();
            EndMenu();
            PostMessageW(hWnd, WM_COMMAND, id, 0);
        }
        return FALSE;
    }
};

const long kTokenBlue = RGB(0, 0, 192);
const long kVariableGreen = RGB(0, 128, 0);

TEST(Blob, IsLoadedByFullPathFromTheClientFolder)
{
    PatternPage page;
    EXPECT_EQ(gsClientFolder() + L"Rigmarel.dll", gsLoadedModulePath(L"Rigmarel.dll"));
}

TEST(Blob, WholeTextGoesInAndOutAndEachSettingIsAChange)
{
    PatternPage page;
    page.blob.mvSetText(L"<Path>\\<Filename>_%Alpha%.pdf");
    EXPECT_EQ(L"<Path>\\<Filename>_%Alpha%.pdf", page.blob.moGetText());
    // Null counts as empty text and still notifies, so changes ends with an empty entry.
    page.blob.mvSetText(nullptr);
    EXPECT_EQ(L"", page.blob.moGetText());
    EXPECT_EQ((std::vector<std::wstring>{L"<Path>\\<Filename>_%Alpha%.pdf", L""}), page.changes);
}

TEST(Blob, ShowsRegisteredTokensAndVariablesInTheirColours)
{
    PatternPage page;
    // <Path> covers positions 0 to 5, <Filename> 7 to 16, %Alpha% 18 to 24 and %Other% 26 to 32.
    // The cases probe both ends of each and the separators between them. %Other% is not registered
    // yet, so it keeps the automatic colour.
    page.blob.mvSetText(L"<Path>\\<Filename>_%Alpha%_%Other%");
    struct Case
    {
        LONG pos;
        long colour;
    } cases[] = {
        {0, kTokenBlue},      {5, kTokenBlue},      {6, -1},  {7, kTokenBlue}, {16, kTokenBlue}, {17, -1},
        {18, kVariableGreen}, {24, kVariableGreen}, {25, -1}, {26, -1},        {32, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.colour, page.colourAt(c.pos)) << c.pos;

    // A pattern registered later shows in the text at once.
    page.blob.mvAddPattern(L"%Other%", TRUE, L"Other", L"Other", nullptr);
    EXPECT_EQ(kVariableGreen, page.colourAt(26));
}

TEST(Blob, TokensAreEditedAsUnits)
{
    PatternPage page;
    // The token covers positions 1 to 10, so the caret position behind it is 11.
    page.blob.mvSetText(L"a<Filename>b");

    page.select(4, 4); // inside the token: the caret goes behind it
    EXPECT_EQ(11, page.selection().cpMin);
    EXPECT_EQ(11, page.selection().cpMax);
    page.select(0, 3); // a selection that touches the token takes all of it
    EXPECT_EQ(0, page.selection().cpMin);
    EXPECT_EQ(11, page.selection().cpMax);

    page.select(11, 11);
    // A real backspace key produces both messages. They are sent directly, so no message loop
    // makes the WM_CHAR; the delete key below has none.
    SendMessageW(page.edit(), WM_KEYDOWN, VK_BACK, 0);
    SendMessageW(page.edit(), WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(L"ab", page.blob.moGetText());

    page.blob.mvSetText(L"a<Path>b");
    page.select(1, 1);
    SendMessageW(page.edit(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(L"ab", page.blob.moGetText());
}

TEST(Blob, EveryTypedOrInsertedChangeCallsTheCallback)
{
    PatternPage page;
    page.blob.mvSetText(L"x");
    page.select(1, 1);
    SendMessageW(page.edit(), WM_CHAR, L'y', 0);
    page.blob.mroGetCtrl().ReplaceSel(L"%Beta%", TRUE);
    EXPECT_EQ(page.edit(), page.blob.mroGetCtrl().GetSafeHwnd());
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"xy", L"xy%Beta%"}), page.changes);
    // In xy%Beta% the variable starts at 2, so 3 is its B.
    EXPECT_EQ(kVariableGreen, page.colourAt(3));
}

TEST(Blob, InsertMenuInsertsTheChosenPatternAtTheSelection)
{
    PatternPage page;
    page.blob.mvSetText(L"<Path>\\_end");
    // Position 7 lies between the backslash and the underscore.
    page.select(7, 7);
    page.changes.clear();

    page.menuChoice = L"Source File Name";
    EXPECT_TRUE(page.blob.mbShowMenu(IDC_MENU, nullptr));
    EXPECT_EQ(L"<Path>\\<Filename>_end", page.blob.moGetText());

    // The caret now stands behind <Filename> at 17, so the variable goes in there and position 18
    // is its A.
    page.menuChoice = L"Alpha"; // Variables > Alp - Ape > Alpha
    EXPECT_TRUE(page.blob.mbShowMenu(IDC_MENU, nullptr));
    EXPECT_EQ(L"<Path>\\<Filename>%Alpha%_end", page.blob.moGetText());
    EXPECT_EQ((std::vector<std::wstring>{L"<Path>\\<Filename>_end", L"<Path>\\<Filename>%Alpha%_end"}),
              page.changes);
    EXPECT_EQ(kVariableGreen, page.colourAt(18));

    // No control has this id, so no menu is shown.
    EXPECT_FALSE(page.blob.mbShowMenu(999, nullptr));
}

TEST(Blob, PatternsJoinTheCallersMenuAfterItsOwnEntries)
{
    PatternPage page;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 10, L"Left");
    page.menuChoice = L"Vault Root Folder Path";
    EXPECT_TRUE(page.blob.mbShowMenu(IDC_MENU, menu));
    EXPECT_EQ(L"<VaultPath>", page.blob.moGetText());
    // The caller's menu keeps the added entries after the call: its own entry stays at 0 and a
    // separator follows at 1. The caller still owns the menu and destroys it.
    wchar_t first[32] = {};
    GetMenuStringW(menu, 0, first, 32, MF_BYPOSITION);
    EXPECT_STREQ(L"Left", first);
    EXPECT_EQ(MF_SEPARATOR, GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    DestroyMenu(menu);
}

} // namespace
