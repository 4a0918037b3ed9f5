/*
 * Binds helper behaviour to one window: translated captions, controls that follow a resize,
 * control groups, tooltips, a stored window size and a Help command. The data lives in
 * StrWnd::State, which mbInitStrWnd fills and mvDeInitialize resets. mvFixCtrl records a control's
 * place and its parent's size, and mvUpdateFixedCtrls works out new places from that record, so
 * controls must be fixed after initialisation and while they stand where the layout wants them.
 * Resizes are not caught here: the owner calls mvUpdateFixedCtrls, and also mvFlushWindowSize to
 * load or store the size.
 */
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "StrWnd.h"
#include "ClientSettings.h"
#include "StringCatalog.h"

namespace {

// One anchored control: its rectangle in its parent's client area and the parent's client size
// when that place was taken.
struct FixedCtrl
{
    HWND hWnd;
    int nAnchor;
    RECT rcBase;
    SIZE szParentBase;
};

RECT rectIn(HWND hCtrl, HWND hParent)
{
    RECT rc = {};
    GetWindowRect(hCtrl, &rc);
    // With two points MapWindowPoints treats them as a rectangle and keeps left below right even
    // when the parent is mirrored.
    MapWindowPoints(HWND_DESKTOP, hParent, reinterpret_cast<POINT *>(&rc), 2);
    return rc;
}

SIZE clientSize(HWND hWnd)
{
    RECT rc = {};
    GetClientRect(hWnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// One axis of an anchored rectangle: [lo, hi) at base size nBase, placed for size nNow.
void placeAxis(LONG &lo, LONG &hi, int nBase, int nNow, bool bLow, bool bHigh, bool bScale)
{
    // Scaling overrides the edge anchors. With base 200 and current 300, [20, 60) becomes [30,
    // 90). A base of 0 cannot be scaled and falls through to the edges.
    if (bScale && nBase > 0) {
        lo = MulDiv(lo, nNow, nBase);
        hi = MulDiv(hi, nNow, nBase);
        return;
    }
    // With base 200, current 250 and [20, 60): both edges give [20, 110), the high edge alone [70,
    // 110), otherwise the range stays as it was. When shrinking with both edges, hi stops at lo,
    // so the size cannot turn negative.
    int delta = nNow - nBase;
    if (bHigh && bLow)
        hi = std::max(lo, hi + delta);
    else if (bHigh) {
        lo += delta;
        hi += delta;
    }
}

std::wstring layoutRegKey(const std::wstring &layoutKey)
{
    return std::wstring(lexmund::kProductKey) + L"\\Lexmund\\Layouts\\" + layoutKey;
}

} // namespace

// mvDeInitialize replaces the contents but not the object, so its address stays fixed for the life
// of the StrWnd. The window subclass relies on that: the address is both its id and its data.
struct StrWnd::State
{
    HWND hWnd = nullptr;
    std::wstring layoutKey;
    std::vector<FixedCtrl> fixed;
    std::map<int, std::vector<HWND>> groups;
    HWND hToolTip = nullptr;
    std::wstring helpModule;
    std::wstring helpTopic;

    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    HWND ctrl(int nId) const { return hWnd ? GetDlgItem(hWnd, nId) : nullptr; }

    // The caller's cx and cy describe the bound window only, so a control inside another parent
    // gets that parent's own measured size. A negative value asks for measuring too.
    SIZE parentSize(HWND hParent, int cx, int cy) const
    {
        if (hParent == hWnd && cx >= 0 && cy >= 0)
            return SIZE{cx, cy};
        return clientSize(hParent);
    }

    void fix(HWND hCtrl, int nAnchor)
    {
        if (!hCtrl)
            return;
        HWND hParent = GetParent(hCtrl);
        FixedCtrl entry{hCtrl, nAnchor, rectIn(hCtrl, hParent), clientSize(hParent)};
        auto it = std::find_if(fixed.begin(), fixed.end(), [&](const FixedCtrl &f) { return f.hWnd == hCtrl; });
        if (it != fixed.end())
            *it = entry;
        else
            fixed.push_back(entry);
    }

    // A control moved by code keeps its new place from now on.
    void rebase(HWND hCtrl)
    {
        for (FixedCtrl &f : fixed)
            if (f.hWnd == hCtrl) {
                HWND hParent = GetParent(hCtrl);
                f.rcBase = rectIn(hCtrl, hParent);
                f.szParentBase = clientSize(hParent);
            }
    }

    void place(HWND hCtrl, const RECT &rc, BOOL bRepaint)
    {
        MoveWindow(hCtrl, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, bRepaint);
        // Must follow the move, since rebase reads the control's actual place. Without it the next
        // mvUpdateFixedCtrls would put the control back.
        rebase(hCtrl);
    }

    void localise(const std::wstring &file, const std::wstring &table)
    {
        lexmund::StringCatalog &catalog = lexmund::StringCatalog::mroGet();
        if (const std::wstring *caption = catalog.mpFind(0, table.c_str(), file.c_str()))
            SetWindowTextW(hWnd, caption->c_str());
        for (HWND hChild = GetWindow(hWnd, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
            int id = GetDlgCtrlID(hChild);
            // Id 0 would fetch the window's caption, and -1, which can also read as 0xFFFF, is the
            // id that static controls commonly share.
            if (id == 0 || id == 0xFFFF || id == -1)
                continue;
            if (const std::wstring *text = catalog.mpFind(id, table.c_str(), file.c_str()))
                SetWindowTextW(hChild, text->c_str());
        }
    }
};

// The Help button (the standard help command) opens the window's topic in its module's help.
LRESULT CALLBACK StrWnd::State::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    const UINT helpCommand = 57671; // ID_HELP
    State *self = reinterpret_cast<State *>(data);
    // BN_CLICKED is 0, which a menu command also carries, so a menu entry with this id works like
    // the button. If no help opens, the message goes on to the window's own handling.
    if (msg == WM_COMMAND && LOWORD(wParam) == helpCommand && HIWORD(wParam) == BN_CLICKED &&
        StrWnd::mzbShowHelp(hWnd, self->helpTopic.c_str(), self->helpModule.c_str(), 0))
        return 0;
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

StrWnd::StrWnd() : m_pState(new State)
{
}

StrWnd::~StrWnd()
{
    // Must come before the delete: the subclass still holds m_pState as its data.
    mvDeInitialize();
    delete m_pState;
}

// If hWnd is no window, returns false and leaves an earlier binding alone. An empty table or help
// topic falls back to the layout key; an empty string file means the catalog's default file.
bool StrWnd::mbInitStrWnd(HWND hWnd, LPCWSTR pszLayoutKey, int nFlags, LPCWSTR pszStringFile, LPCWSTR pszTable,
                          LPCWSTR pszHelpTopic)
{
    if (!IsWindow(hWnd))
        return false;
    // Needs the old hWnd to take the subclass off, so it runs before the new one is stored.
    mvDeInitialize();
    State &s = *m_pState;
    s.hWnd = hWnd;
    s.layoutKey = pszLayoutKey ? pszLayoutKey : L"";
    std::wstring file = pszStringFile ? pszStringFile : L"";
    std::wstring table = pszTable && *pszTable ? pszTable : s.layoutKey;
    if ((nFlags & e_strWndLocalise) && !table.empty())
        s.localise(file, table);
    // The default file is read once here, so later pushes and pops do not change which help file
    // the window opens.
    s.helpModule = !file.empty() ? file : lexmund::StringCatalog::mroGet().msDefaultFile();
    s.helpTopic = pszHelpTopic && *pszHelpTopic ? pszHelpTopic : s.layoutKey;
    SetWindowSubclass(hWnd, State::WindowProc, reinterpret_cast<UINT_PTR>(m_pState), reinterpret_cast<DWORD_PTR>(m_pState));
    return true;
}

bool StrWnd::mbIsStrWndInitialized() const
{
    return m_pState->hWnd != nullptr;
}

HWND StrWnd::mhGetStrWnd() const
{
    return m_pState->hWnd;
}

void StrWnd::mvDeInitialize()
{
    if (m_pState->hToolTip)
        DestroyWindow(m_pState->hToolTip);
    if (m_pState->hWnd)
        RemoveWindowSubclass(m_pState->hWnd, State::WindowProc, reinterpret_cast<UINT_PTR>(m_pState));
    State fresh;
    std::swap(*m_pState, fresh);
}

void StrWnd::mvFixCtrl(int nCtrlIdOrGroup, int nAnchor)
{
    // With e_anchorGroup the number names a group, otherwise a control id. Only the group's
    // present members are fixed; controls added later are not.
    if (!(nAnchor & e_anchorGroup)) {
        m_pState->fix(m_pState->ctrl(nCtrlIdOrGroup), nAnchor);
        return;
    }
    auto group = m_pState->groups.find(nCtrlIdOrGroup);
    if (group == m_pState->groups.end())
        return;
    for (HWND hCtrl : group->second)
        m_pState->fix(hCtrl, nAnchor & ~e_anchorGroup);
}

void StrWnd::mvFixCtrl(HWND hCtrl, int nAnchor)
{
    if (IsWindow(hCtrl))
        m_pState->fix(hCtrl, nAnchor & ~e_anchorGroup);
}

void StrWnd::mvUpdateFixedCtrls(int cx, int cy)
{
    for (const FixedCtrl &f : m_pState->fixed) {
        if (!IsWindow(f.hWnd))
            continue;
        SIZE now = m_pState->parentSize(GetParent(f.hWnd), cx, cy);
        // Starting from the recorded base rather than the current place keeps rounding errors from
        // adding up over many resizes.
        RECT rc = f.rcBase;
        placeAxis(rc.left, rc.right, f.szParentBase.cx, now.cx, f.nAnchor & e_anchorLeft, f.nAnchor & e_anchorRight,
                  f.nAnchor & e_anchorScaleX);
        placeAxis(rc.top, rc.bottom, f.szParentBase.cy, now.cy, f.nAnchor & e_anchorTop, f.nAnchor & e_anchorBottom,
                  false);
        SetWindowPos(f.hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

RECT StrWnd::moGetCtrlPos(int nCtrlId) const
{
    HWND hCtrl = m_pState->ctrl(nCtrlId);
    return hCtrl ? rectIn(hCtrl, m_pState->hWnd) : RECT{};
}

void StrWnd::mvSetCtrlPos(int nCtrlId, const RECT &rc, BOOL bRepaint)
{
    if (HWND hCtrl = m_pState->ctrl(nCtrlId))
        m_pState->place(hCtrl, rc, bRepaint);
}

void StrWnd::mvAutoSizeCtrl(int nCtrlId, int nWidth, int nMinLines, int nKeepCorner)
{
    HWND hCtrl = m_pState->ctrl(nCtrlId);
    if (!hCtrl || nWidth <= 0)
        return;
    int length = GetWindowTextLengthW(hCtrl);
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(hCtrl, &text[0], length + 1);
    text.resize(length);

    HDC hdc = GetDC(hCtrl);
    // A fresh DC has the system font, so without the control's own font the line breaks would be
    // measured wrongly.
    HGDIOBJ oldFont = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(hCtrl, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm = {};
    GetTextMetricsW(hdc, &tm);
    RECT measure = {0, 0, nWidth, 0};
    DrawTextW(hdc, text.c_str(), length, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(hdc, oldFont);
    ReleaseDC(hCtrl, hdc);

    // With a line height of 16 and nMinLines 2, one line of text still gives 32, while three lines
    // give 48.
    int height = std::max<int>(measure.bottom - measure.top, std::max(nMinLines, 1) * tm.tmHeight);
    RECT rc = rectIn(hCtrl, m_pState->hWnd);
    // The right edge stays only when it is asked for without the left: with right at 300 and
    // nWidth 120, left becomes 180. The vertical axis below works likewise.
    if ((nKeepCorner & e_anchorRight) && !(nKeepCorner & e_anchorLeft))
        rc.left = rc.right - nWidth;
    else
        rc.right = rc.left + nWidth;
    if ((nKeepCorner & e_anchorBottom) && !(nKeepCorner & e_anchorTop))
        rc.top = rc.bottom - height;
    else
        rc.bottom = rc.top + height;
    m_pState->place(hCtrl, rc, TRUE);
}

void StrWnd::mvAddControl(int nGroup, int nCtrlId)
{
    mvAddControl(nGroup, m_pState->ctrl(nCtrlId));
}

void StrWnd::mvAddControl(int nGroup, HWND hCtrl)
{
    if (!IsWindow(hCtrl))
        return;
    std::vector<HWND> &members = m_pState->groups[nGroup];
    if (std::find(members.begin(), members.end(), hCtrl) == members.end())
        members.push_back(hCtrl);
}

void StrWnd::mvShowGroup(int nGroup, int nCmdShow)
{
    // An unknown number makes operator[] add an empty group, so the loop has nothing to do.
    for (HWND hCtrl : m_pState->groups[nGroup])
        ShowWindow(hCtrl, nCmdShow);
}

void StrWnd::mvEnableGroup(int nGroup, BOOL bEnable)
{
    for (HWND hCtrl : m_pState->groups[nGroup])
        EnableWindow(hCtrl, bEnable);
}

void StrWnd::mvMoveGroup(int nGroup, int dx, int dy)
{
    for (HWND hCtrl : m_pState->groups[nGroup]) {
        RECT rc = rectIn(hCtrl, GetParent(hCtrl));
        OffsetRect(&rc, dx, dy);
        m_pState->place(hCtrl, rc, TRUE);
    }
}

bool StrWnd::mbEnableCtrl(int nCtrlId, BOOL bEnable)
{
    HWND hCtrl = m_pState->ctrl(nCtrlId);
    if (!hCtrl)
        return false;
    EnableWindow(hCtrl, bEnable);
    return true;
}

bool StrWnd::mbShowCtrl(int nCtrlId, BOOL bShow)
{
    HWND hCtrl = m_pState->ctrl(nCtrlId);
    if (!hCtrl)
        return false;
    ShowWindow(hCtrl, bShow ? SW_SHOW : SW_HIDE);
    return true;
}

bool StrWnd::mbAddToolTip(int nCtrlId, LPCWSTR pszText)
{
    HWND hCtrl = m_pState->ctrl(nCtrlId);
    if (!hCtrl)
        return false;
    if (!m_pState->hToolTip) {
        m_pState->hToolTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_pState->hWnd, nullptr,
                                             nullptr, nullptr);
        if (!m_pState->hToolTip)
            return false;
        SendMessageW(m_pState->hToolTip, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    TOOLINFOW info = {};
    // Version 5 of the common controls rejects the full structure; this size, without the trailing
    // reserved field, is accepted by versions 5 and 6.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    // uId holds a window handle, and the tooltip subclasses that control to see its mouse
    // messages, so no relaying is needed.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_pState->hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(hCtrl);
    info.lpszText = const_cast<LPWSTR>(pszText ? pszText : L"");
    // A second tooltip for the same control replaces the first.
    SendMessageW(m_pState->hToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    return SendMessageW(m_pState->hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

void StrWnd::mvFlushWindowSize(BOOL bStore)
{
    if (!m_pState->hWnd || m_pState->layoutKey.empty())
        return;
    std::wstring key = layoutRegKey(m_pState->layoutKey);
    RECT rc = {};
    GetWindowRect(m_pState->hWnd, &rc);
    if (bStore) {
        DWORD width = rc.right - rc.left, height = rc.bottom - rc.top;
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Width", REG_DWORD, &width, sizeof(width));
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Height", REG_DWORD, &height, sizeof(height));
        return;
    }
    DWORD width = 0, height = 0, cb = sizeof(DWORD);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Width", RRF_RT_REG_DWORD, nullptr, &width, &cb) != ERROR_SUCCESS)
        return;
    // RegGetValueW overwrites cb with the bytes it read, so it is set again before the second
    // call.
    cb = sizeof(DWORD);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Height", RRF_RT_REG_DWORD, nullptr, &height, &cb) != ERROR_SUCCESS)
        return;
    // A size stored on a larger screen must not push the window off this one.
    MONITORINFO monitor = {sizeof(monitor)};
    if (GetMonitorInfoW(MonitorFromWindow(m_pState->hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
        width = std::min<DWORD>(width, monitor.rcWork.right - monitor.rcWork.left);
        height = std::min<DWORD>(height, monitor.rcWork.bottom - monitor.rcWork.top);
    }
    SetWindowPos(m_pState->hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Looks for the module's .chm in the current language's folder, then in GB, below LangDir or else
// Lang in the installation folder. Returns false if neither exists or the viewer fails, so
// WindowProc can pass the command on.
bool StrWnd::mzbShowHelp(HWND hParent, LPCWSTR pszTopic, LPCWSTR pszModule, int)
{
    if (!pszModule || !*pszModule)
        return false;
    std::wstring langFolder =
        lexmund::gsWithBackslash(lexmund::gsRegString(HKEY_LOCAL_MACHINE, lexmund::kProductKey, L"LangDir"));
    if (langFolder.empty())
        langFolder = lexmund::gsInstallationFolder() + L"Lang\\";
    std::wstring file = langFolder + lexmund::StringCatalog::mroGet().msLanguage() + L"\\" + pszModule + L".chm";
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        file = langFolder + L"GB\\" + pszModule + L".chm";
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    std::wstring target = file;
    if (pszTopic && *pszTopic)
        target += std::wstring(L"::/") + pszTopic + L".htm";
    HMODULE hhctrl = LoadLibraryW(L"hhctrl.ocx");
    if (!hhctrl)
        return false;
    using HtmlHelpFn = HWND(WINAPI *)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // The library is not freed, because the help window runs its code after this returns.
    auto htmlHelp = reinterpret_cast<HtmlHelpFn>(GetProcAddress(hhctrl, "HtmlHelpW"));
    const UINT displayTopic = 0; // HH_DISPLAY_TOPIC
    return htmlHelp && htmlHelp(hParent, target.c_str(), displayTopic, 0) != nullptr;
}
