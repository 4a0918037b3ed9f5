/*
 * Checks Quibbet's message boxes without a user at the screen. A BoxAnswerer hooks the test's
 * thread, and when giMessageBox brings up its box, the hook copies what it shows and posts the
 * button presses that end it. The call then returns, and the test compares the result and the
 * copies. The answerer must exist before the call, and it serves one box only. Both ways of
 * calling are used: with a window object and button list, and with a plain handle and array.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <list>
#include <map>
#include <string>
#include <vector>
#include "ClientLibraries.h"
#include "Quibbet.h"

using namespace makerlibs_test;

namespace {

// Answers the next box of this thread with a button, recording what the box showed.
class BoxAnswerer
{
public:
    // The buttons are pressed in order; the last must end the box.
    explicit BoxAnswerer(std::vector<int> answers) : m_answers(std::move(answers))
    {
        // The hook procedure is static and finds its object through s_self, so this is set before
        // the hook goes in.
        s_self = this;
        // Tied to this thread alone, so no module handle is needed and other threads' windows are
        // not seen.
        m_hHook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~BoxAnswerer()
    {
        UnhookWindowsHookEx(m_hHook);
        s_self = nullptr;
    }

    // Copies taken while the box is up, so they can still be read after it has closed.
    std::wstring caption, text;
    std::map<int, std::wstring> buttons; // by control id
    bool bIcon = false;
    HWND hOwner = nullptr;

private:
    static std::wstring textOf(HWND hWnd)
    {
        wchar_t buffer[512] = {};
        GetWindowTextW(hWnd, buffer, 512);
        return buffer;
    }

    // HCBT_ACTIVATE comes when the box is about to become active: its controls exist by then, but
    // nobody could have pressed one yet.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        wchar_t cls[32] = {};
        // "#32770" is the system's dialog class; other windows activated on the thread are passed
        // over.
        if (code == HCBT_ACTIVATE && s_self && GetClassNameW(hWnd, cls, 32) && wcscmp(cls, L"#32770") == 0) {
            BoxAnswerer &self = *s_self;
            self.caption = textOf(hWnd);
            // The box has its text in control 0xFFFF and its icon in control 20.
            self.text = textOf(GetDlgItem(hWnd, 0xFFFF));
            self.bIcon = SendDlgItemMessageW(hWnd, 20, STM_GETICON, 0, 0) != 0;
            self.hOwner = GetWindow(hWnd, GW_OWNER);
            for (HWND h = GetWindow(hWnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                GetClassNameW(h, cls, 32);
                if (_wcsicmp(cls, L"Button") == 0)
                    self.buttons[GetDlgCtrlID(h)] = textOf(h);
            }
            // Posted, not sent, because the box is still being activated; its own message loop
            // takes them up later in the same order. That is how {kQuibbetHelpId, 1} first asks
            // for help and then closes the box.
            for (int answer : self.m_answers)
                PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(hWnd, answer)));
            // Done after the first box, so activating it again neither records nor answers twice.
            s_self = nullptr;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    std::vector<int> m_answers;
    HHOOK m_hHook;
    static BoxAnswerer *s_self;
};

BoxAnswerer *BoxAnswerer::s_self;

// The caller's side as the dispatch add-in has it: an MFC-style list of button records and a
// window object.
struct ButtonRecord
{
    const wchar_t *msText;
    int miResultId;
};

struct ButtonList
{
    std::list<ButtonRecord> items;
    using POSITION = std::list<ButtonRecord>::const_iterator *;
    // A position is a pointer to this cursor, so one list supports one walk at a time. It is
    // mutable because the list is walked through const methods.
    mutable std::list<ButtonRecord>::const_iterator cursor;
    POSITION GetHeadPosition() const
    {
        cursor = items.begin();
        return items.empty() ? nullptr : &cursor;
    }
    const ButtonRecord &GetNext(POSITION &pos) const
    {
        const ButtonRecord &record = **pos;
        // The record is taken before the step. With two records the first call returns "OK" and
        // moves on, the second returns "OK to All" and sets the position to null, which ends the
        // caller's loop.
        if (++*pos == items.end())
            pos = nullptr;
        return record;
    }
};

struct WindowObject
{
    HWND m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }
};

TEST(Quibbet, OkToAllBoxReturnsThePressedButtonsResultId)
{
    HICON icon = LoadIconW(nullptr, IDI_ERROR);
    ButtonList list{{{L"OK", 1}, {L"OK to All", 101}}, {}};
    // A button's result id is also its control id, so the same number serves to press it and to
    // check the result.
    for (int answer : {101, 1}) {
        BoxAnswerer answerer({answer});
        int result = giMessageBox(static_cast<WindowObject *>(nullptr), L"Dispatch",
                                  L"Action: Release\r\nError setting variable", icon, &list, nullptr, nullptr, 1, true,
                                  L"Help", L"\u00A4Help\nDisplay help for this message box.", nullptr, nullptr,
                                  nullptr, nullptr, 6, nullptr, 0, nullptr);
        EXPECT_EQ(answer, result);
        EXPECT_EQ(L"Dispatch", answerer.caption);
        EXPECT_EQ(L"Action: Release\r\nError setting variable", answerer.text);
        EXPECT_TRUE(answerer.bIcon);
        // The help button is there beside the two from the list because a help text was passed;
        // the next test passes null and expects none.
        EXPECT_EQ((std::map<int, std::wstring>{{1, L"OK"}, {101, L"OK to All"}, {kQuibbetHelpId, L"Help"}}),
                  answerer.buttons);
    }
    EXPECT_EQ(gsClientFolder() + L"Quibbet.dll", gsLoadedModulePath(L"Quibbet.dll"));
}

TEST(Quibbet, EscapeGivesTheFirstButtonUnlessOneIsCancel)
{
    QuibbetButton okAll[] = {{L"OK", 1}, {L"OK to All", 101}};
    QuibbetButton yesCancel[] = {{L"Yes", IDYES}, {L"Cancel", IDCANCEL}};
    {
        // Escape reaches a dialog as the command IDCANCEL. No button here has that id, so the
        // first one's result, 1, is returned; the second box does have one and returns IDCANCEL.
        BoxAnswerer answerer({IDCANCEL});
        EXPECT_EQ(1, giMessageBox(nullptr, L"Dispatch", L"text", nullptr, okAll, 2, 1, false, nullptr, nullptr));
        EXPECT_FALSE(answerer.bIcon);
        EXPECT_EQ(0u, answerer.buttons.count(kQuibbetHelpId));
    }
    {
        BoxAnswerer answerer({IDCANCEL});
        EXPECT_EQ(IDCANCEL, giMessageBox(nullptr, L"Dispatch", L"text", nullptr, yesCancel, 2, 1, false, nullptr,
                                         nullptr));
    }
}

// Stands in for the add-in's window and counts help requests in its user data, which starts at 0.
// The check is an EXPECT because a fatal assertion can't be used in a function that returns a
// value.
LRESULT CALLBACK OwnerProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_HELP) {
        auto info = reinterpret_cast<const HELPINFO *>(lParam);
        EXPECT_EQ(kQuibbetHelpId, info->iCtrlId);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, GetWindowLongPtrW(hWnd, GWLP_USERDATA) + 1);
        return TRUE;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

TEST(Quibbet, HelpButtonAsksTheOwnerForHelp)
{
    WNDCLASSW cls = {};
    cls.lpfnWndProc = OwnerProc;
    cls.lpszClassName = L"QuibbetTestOwner";
    cls.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&cls);
    HWND owner = CreateWindowExW(0, cls.lpszClassName, L"owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 cls.hInstance, nullptr);
    WindowObject wnd{owner};
    ButtonList list{{{L"OK", 1}}, {}};
    BoxAnswerer answerer({kQuibbetHelpId, 1});
    EXPECT_EQ(1, giMessageBox(&wnd, L"Dispatch", L"text", nullptr, &list, nullptr, nullptr, 1, false, L"Help",
                              L"Tip", nullptr, nullptr, nullptr, nullptr, 6, nullptr, 0, nullptr));
    EXPECT_EQ(owner, answerer.hOwner);
    // Exactly one WM_HELP has reached the owner, and the box stayed open for the second press.
    EXPECT_EQ(1, GetWindowLongPtrW(owner, GWLP_USERDATA));
    DestroyWindow(owner);
}

} // namespace
