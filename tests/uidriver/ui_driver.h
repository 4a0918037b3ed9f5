// Answers every modal window that the code under test opens on this thread: dialogs are scripted
// by control id while their modal loop runs, message boxes are recorded and answered with a
// chosen button, popup menus with a chosen command and file dialogs with a chosen path.
//
// Expectations are consumed in the order the windows appear; a window nobody expected fails the
// test and is dismissed, so that no test ever waits for a person.
#pragma once
#include "dialog_script.h"
#include <windows.h>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What a message box showed.
struct MessageBoxSeen
{
    std::wstring caption;
    std::wstring text;
    UINT icon = 0;     // MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0
    UINT buttons = 0;  // MB_OK, MB_OKCANCEL, MB_YESNO, ... (MB_TYPEMASK)
    int answer = 0;    // the button the driver pressed
};

class UiDriver
{
public:
    using Script = std::function<void(DialogScript &)>;

    UiDriver();
    ~UiDriver();
    UiDriver(const UiDriver &) = delete;
    UiDriver &operator=(const UiDriver &) = delete;

    // The next window is a dialog: the script runs inside its modal loop and must end it, at the
    // latest by what it posted: a dialog still open a second after the script returned, with its
    // loop idle, fails the test.
    void OnDialog(Script script);
    // The next window is a message box: recorded, then answered with this button id.
    void OnMessageBox(int answer);
    // Every message box that no expectation awaits, any number of them: recorded, then answered
    // with this button id (0 fails the test, as before).
    void OnAnyMessageBoxes(int answer) { m_anyMessageBoxes = answer; }
    // The next window is a popup menu: answered with this command id (0 dismisses it).
    void OnMenu(UINT command);
    // The next window is a file dialog: answered with this path (empty cancels it).
    void OnFileDialog(std::wstring path);

    const std::vector<MessageBoxSeen> &MessageBoxes() const { return m_messageBoxes; }
    // Each popup menu answered, as its item texts: "|" between items, "-" a separator, a submenu
    // as its text followed by its items in braces.
    const std::vector<std::wstring> &Menus() const { return m_menus; }
    bool AllAnswered() const { return m_expected.empty(); }

private:
    enum class Kind { Dialog, MessageBox, Menu, FileDialog };
    struct Expectation
    {
        Kind kind;
        Script script;
        int answer = 0;
        std::wstring path;
    };

    static LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ShowHook(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK AnswerPending(HWND, UINT, UINT_PTR timer, DWORD);
    static void CALLBACK CheckClosed(HWND, UINT, UINT_PTR timer, DWORD);
    void Answer(HWND hwnd);
    static Kind KindOf(HWND hwnd);
    static const wchar_t *NameOf(Kind kind);
    void AnswerDialog(HWND hwnd, const Expectation &e);
    void AnswerMessageBox(HWND hwnd, int answer);
    bool StillBusy(HWND hwnd) const;
    void AnswerMenu(HWND hwnd, UINT command);
    void AnswerFileDialog(HWND hwnd, const std::wstring &path);
    static void Dismiss(HWND hwnd, Kind kind);

    HHOOK m_hook = nullptr;
    HHOOK m_showHook = nullptr;
    std::deque<Expectation> m_expected;
    int m_anyMessageBoxes = 0;
    std::deque<HWND> m_pending;
    struct Closing
    {
        HWND hwnd;
        DWORD since;  // when its script ended
    };
    std::map<UINT_PTR, Closing> m_closing;  // dialogs whose script ended: checked again after a while
    std::vector<MessageBoxSeen> m_messageBoxes;
    std::vector<std::wstring> m_menus;
};
