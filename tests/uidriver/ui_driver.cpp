#include "ui_driver.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

thread_local UiDriver *t_driver = nullptr;

// Control ids of the system's own dialogs.
constexpr int MessageBoxTextId = 0xFFFF;
constexpr int FileNameComboId = 0x47C;  // cmb13 of the explorer-style file dialog
constexpr int FileNameEditId = 0x480;   // edt1
constexpr UINT ScriptGraceMs = 1000;
// However busy the dialog stays, a script that left it open is reported after this.
constexpr DWORD ScriptCapMs = 60000;

std::string Utf8(const std::wstring &text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], size, nullptr, nullptr);
    return utf8;
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[64] = L"";
    GetClassNameW(hwnd, name, ARRAYSIZE(name));
    return name;
}

std::wstring TextOf(HWND hwnd)
{
    std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
    text.resize(GetWindowTextW(hwnd, &text[0], static_cast<int>(text.size())));
    return text;
}

// The module whose code a dialog procedure belongs to: message boxes and file dialogs are
// dialogs of user32 and comdlg32, everything else is the program's own.
bool DialogProcIn(HWND hwnd, const wchar_t *module)
{
    HMODULE owner = nullptr;
    auto proc = reinterpret_cast<LPCWSTR>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
    if (!proc || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     proc, &owner))
        return false;
    return owner == GetModuleHandleW(module);
}

void PostKey(HWND hwnd, WPARAM key)
{
    PostMessageW(hwnd, WM_KEYDOWN, key, 1);
    PostMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
}

UINT IconOf(HWND box)
{
    struct Known { LPCWSTR id; UINT flag; };
    static const Known known[] = {
        {IDI_HAND, MB_ICONHAND}, {IDI_QUESTION, MB_ICONQUESTION},
        {IDI_EXCLAMATION, MB_ICONEXCLAMATION}, {IDI_ASTERISK, MB_ICONASTERISK}};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        for (const Known &k : known)
            if (icon && icon == LoadIconW(nullptr, k.id))
                return k.flag;
    }
    return 0;
}

// The button set as the MB_ type that asks for it.
UINT ButtonsOf(HWND box)
{
    struct Set { std::vector<int> ids; UINT type; };
    static const Set sets[] = {
        {{IDOK}, MB_OK},
        {{IDOK, IDCANCEL}, MB_OKCANCEL},
        {{IDABORT, IDRETRY, IDIGNORE}, MB_ABORTRETRYIGNORE},
        {{IDYES, IDNO, IDCANCEL}, MB_YESNOCANCEL},
        {{IDYES, IDNO}, MB_YESNO},
        {{IDRETRY, IDCANCEL}, MB_RETRYCANCEL},
        {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, MB_CANCELTRYCONTINUE}};
    std::vector<int> shown;
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = GetDlgItem(box, id);
        if (button && IsWindowVisible(button))
            shown.push_back(id);
    }
    std::sort(shown.begin(), shown.end());
    for (const Set &s : sets) {
        std::vector<int> ids = s.ids;
        std::sort(ids.begin(), ids.end());
        if (ids == shown)
            return s.type;
    }
    return ~0u;
}

} // namespace

UiDriver::UiDriver()
{
    if (t_driver)
        ADD_FAILURE() << "a second UI driver on one thread";
    t_driver = this;
    m_hook = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    if (!m_hook)
        ADD_FAILURE() << "the CBT hook could not be set: " << GetLastError();
    m_showHook = SetWindowsHookExW(WH_CALLWNDPROCRET, ShowHook, nullptr, GetCurrentThreadId());
    if (!m_showHook)
        ADD_FAILURE() << "the window hook could not be set: " << GetLastError();
}

UiDriver::~UiDriver()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    if (m_showHook)
        UnhookWindowsHookEx(m_showHook);
    for (const auto &closing : m_closing)
        KillTimer(nullptr, closing.first);
    t_driver = nullptr;
    for (const Expectation &e : m_expected)
        ADD_FAILURE() << "an expected " << Utf8(NameOf(e.kind))
                      << " never appeared";
}

void UiDriver::OnDialog(Script script)
{
    m_expected.push_back({Kind::Dialog, std::move(script)});
}

void UiDriver::OnMessageBox(int answer)
{
    m_expected.push_back({Kind::MessageBox, nullptr, answer});
}

void UiDriver::OnMenu(UINT command)
{
    m_expected.push_back({Kind::Menu, nullptr, static_cast<int>(command)});
}

void UiDriver::OnFileDialog(std::wstring path)
{
    m_expected.push_back({Kind::FileDialog, nullptr, 0, std::move(path)});
}

// Dialogs are noticed when they are activated, popup menus when they are created; the answer
// runs from a thread timer once the window shows, that is inside the window's own modal loop, so
// that it may open further modal windows.
LRESULT CALLBACK UiDriver::CbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    UiDriver *self = t_driver;
    auto hwnd = reinterpret_cast<HWND>(wParam);
    if (self && code == HCBT_DESTROYWND) {
        auto &p = self->m_pending;
        bool first = !p.empty() && p.front() == hwnd;
        p.erase(std::remove(p.begin(), p.end(), hwnd), p.end());
        if (first && !p.empty())
            SetTimer(nullptr, 0, 0, AnswerPending);
    }
    bool dialog = code == HCBT_ACTIVATE && ClassOf(hwnd) == L"#32770" &&
                  !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD);
    bool menu = code == HCBT_CREATEWND && ClassOf(hwnd) == L"#32768";
    if (self && (dialog || menu) && GetPropW(hwnd, L"UiDriverSeen") == nullptr) {
        SetPropW(hwnd, L"UiDriverSeen", hwnd);
        self->m_pending.push_back(hwnd);
        SetTimer(nullptr, 0, 0, AnswerPending);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A person answers a window only once it shows: a dialog may be activated while hidden (its first
// control takes the focus), and MFC shows it only when its loop first goes idle. Its showing is
// awaited here, not polled for: a polling timer due at every turn of a loaded machine's loop would
// keep that loop from ever going idle.
LRESULT CALLBACK UiDriver::ShowHook(int code, WPARAM wParam, LPARAM lParam)
{
    UiDriver *self = t_driver;
    const auto *call = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
    if (self && code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED && !self->m_pending.empty()
        && call->hwnd == self->m_pending.front()
        && (reinterpret_cast<const WINDOWPOS *>(call->lParam)->flags & SWP_SHOWWINDOW))
        SetTimer(nullptr, 0, 0, AnswerPending);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK UiDriver::AnswerPending(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    UiDriver *self = t_driver;
    if (!self || self->m_pending.empty())
        return;
    HWND hwnd = self->m_pending.front();
    if (!IsWindowVisible(hwnd))
        return;
    self->m_pending.pop_front();
    self->Answer(hwnd);
    // A window that showed while this one waited or was answered is next.
    if (t_driver && !t_driver->m_pending.empty())
        SetTimer(nullptr, 0, 0, AnswerPending);
}

void UiDriver::Answer(HWND hwnd)
{
    Kind kind = KindOf(hwnd);
    if (kind == Kind::MessageBox && m_anyMessageBoxes && (m_expected.empty() || m_expected.front().kind != kind)) {
        AnswerMessageBox(hwnd, m_anyMessageBoxes);
        return;
    }
    if (m_expected.empty() || m_expected.front().kind != kind) {
        std::wstring wanted = m_expected.empty() ? L"nothing" : NameOf(m_expected.front().kind);
        std::wstring shown = TextOf(hwnd);
        if (kind == Kind::MessageBox)
            shown += L": " + TextOf(GetDlgItem(hwnd, MessageBoxTextId));
        ADD_FAILURE() << "a " << Utf8(NameOf(kind)) << " \""
                      << Utf8(shown.c_str())
                      << "\" appeared where "
                      << Utf8(wanted.c_str())
                      << " was expected; dismissed";
        Dismiss(hwnd, kind);
        return;
    }
    Expectation e = std::move(m_expected.front());
    m_expected.pop_front();
    switch (kind) {
    case Kind::Dialog: AnswerDialog(hwnd, e); break;
    case Kind::MessageBox: AnswerMessageBox(hwnd, e.answer); break;
    case Kind::Menu: AnswerMenu(hwnd, static_cast<UINT>(e.answer)); break;
    case Kind::FileDialog: AnswerFileDialog(hwnd, e.path); break;
    }
}

UiDriver::Kind UiDriver::KindOf(HWND hwnd)
{
    if (ClassOf(hwnd) == L"#32768")
        return Kind::Menu;
    if (DialogProcIn(hwnd, L"user32.dll"))
        return Kind::MessageBox;
    if (DialogProcIn(hwnd, L"comdlg32.dll"))
        return Kind::FileDialog;
    return Kind::Dialog;
}

const wchar_t *UiDriver::NameOf(Kind kind)
{
    switch (kind) {
    case Kind::Dialog: return L"dialog";
    case Kind::MessageBox: return L"message box";
    case Kind::Menu: return L"popup menu";
    case Kind::FileDialog: return L"file dialog";
    }
    return L"window";
}

void UiDriver::AnswerDialog(HWND hwnd, const Expectation &e)
{
    DialogScript script(hwnd);
    e.script(script);
    // What the script posted (keys, commands) may end the dialog once its loop runs again.
    if (script.IsOpen()) {
        UINT_PTR timer = SetTimer(nullptr, 0, ScriptGraceMs, CheckClosed);
        m_closing[timer] = {hwnd, GetTickCount()};
    }
}

// The dialog's loop is still at work on what the script started: a modal window of its own is up
// (it disables the dialog), a window waits for its answer, or messages wait in the queue. On a
// loaded machine this may last well beyond the grace time.
bool UiDriver::StillBusy(HWND hwnd) const
{
    return !IsWindowEnabled(hwnd) || !m_pending.empty() ||
           HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE)) != 0;
}

void CALLBACK UiDriver::CheckClosed(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    UiDriver *self = t_driver;
    if (!self)
        return;
    auto found = self->m_closing.find(timer);
    if (found == self->m_closing.end())
        return;
    Closing closing = found->second;
    self->m_closing.erase(found);
    HWND hwnd = closing.hwnd;
    if (!DialogScript(hwnd).IsOpen())
        return;
    if (self->StillBusy(hwnd) && GetTickCount() - closing.since < ScriptCapMs) {
        self->m_closing[SetTimer(nullptr, 0, ScriptGraceMs, CheckClosed)] = closing;
        return;
    }
    ADD_FAILURE() << "the script left the dialog \"" << Utf8(TextOf(hwnd)) << "\" open; cancelled";
    Dismiss(hwnd, Kind::Dialog);
}

void UiDriver::AnswerMessageBox(HWND hwnd, int answer)
{
    MessageBoxSeen seen;
    seen.caption = TextOf(hwnd);
    seen.text = TextOf(GetDlgItem(hwnd, MessageBoxTextId));
    seen.icon = IconOf(hwnd);
    seen.buttons = ButtonsOf(hwnd);
    seen.answer = answer;
    m_messageBoxes.push_back(seen);
    HWND button = GetDlgItem(hwnd, answer);
    if (!button || !IsWindowVisible(button)) {
        ADD_FAILURE() << "the message box \"" << Utf8(seen.text.c_str())
                      << "\" has no button " << answer << "; dismissed";
        Dismiss(hwnd, Kind::MessageBox);
        return;
    }
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The menu loop reads the keyboard: the arrow keys walk the items that are not separators, the
// right arrow opens a submenu on its first item, the return key carries out the item reached. A
// command inside a submenu is reached through the submenus that lead to it.
static bool KeysToCommand(HMENU menu, UINT command, bool firstSelected, std::vector<WPARAM> &keys)
{
    int steps = firstSelected ? -1 : 0;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {sizeof info, MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU};
        GetMenuItemInfoW(menu, i, TRUE, &info);
        if (info.fType & MFT_SEPARATOR)
            continue;
        ++steps;
        std::vector<WPARAM> inner;
        bool here = !info.hSubMenu && info.wID == command;
        bool below = info.hSubMenu && KeysToCommand(info.hSubMenu, command, true, inner);
        if (!here && !below)
            continue;
        keys.insert(keys.end(), static_cast<size_t>(steps), VK_DOWN);
        if (below) {
            keys.push_back(VK_RIGHT);
            keys.insert(keys.end(), inner.begin(), inner.end());
        } else {
            keys.push_back(VK_RETURN);
        }
        return true;
    }
    return false;
}

static std::wstring MenuTextOf(HMENU menu)
{
    std::wstring text;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t item[256] = L"";
        MENUITEMINFOW info = {sizeof info, MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING};
        info.dwTypeData = item;
        info.cch = ARRAYSIZE(item);
        GetMenuItemInfoW(menu, i, TRUE, &info);
        if (i > 0)
            text += L"|";
        if (info.fType & MFT_SEPARATOR)
            text += L"-";
        else
            text += item;
        if (info.hSubMenu)
            text += L"{" + MenuTextOf(info.hSubMenu) + L"}";
    }
    return text;
}

void UiDriver::AnswerMenu(HWND hwnd, UINT command)
{
    m_menus.push_back(MenuTextOf(reinterpret_cast<HMENU>(SendMessageW(hwnd, MN_GETHMENU, 0, 0))));
    if (command == 0) {
        PostKey(hwnd, VK_ESCAPE);
        return;
    }
    auto menu = reinterpret_cast<HMENU>(SendMessageW(hwnd, MN_GETHMENU, 0, 0));
    std::vector<WPARAM> keys;
    if (KeysToCommand(menu, command, false, keys)) {
        for (WPARAM key : keys)
            PostKey(hwnd, key);
        return;
    }
    ADD_FAILURE() << "the popup menu has no command " << command << "; dismissed";
    PostKey(hwnd, VK_ESCAPE);
}

void UiDriver::AnswerFileDialog(HWND hwnd, const std::wstring &path)
{
    if (path.empty()) {
        PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    HWND name = GetDlgItem(hwnd, FileNameComboId);
    if (!name)
        name = GetDlgItem(hwnd, FileNameEditId);
    if (!name) {
        ADD_FAILURE() << "the file dialog has no file name field; cancelled";
        PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDOK)));
}

void UiDriver::Dismiss(HWND hwnd, Kind kind)
{
    if (kind == Kind::Menu) {
        PostKey(hwnd, VK_ESCAPE);
        return;
    }
    HWND cancel = GetDlgItem(hwnd, IDCANCEL);
    int id = kind == Kind::MessageBox && !cancel ? IDOK : IDCANCEL;
    if (kind == Kind::MessageBox && !cancel && !GetDlgItem(hwnd, IDOK))
        id = GetDlgItem(hwnd, IDNO) ? IDNO : IDABORT;
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}
