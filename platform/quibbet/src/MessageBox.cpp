/*
 * Shows a modal message box whose controls are created and sized at run time. giMessageBox gathers
 * its arguments in a BoxLayout on its stack and opens an empty dialog frame, handing the
 * structure's address to BoxProc. On WM_INITDIALOG that address is stored with the window and
 * layOut measures the texts, creates the controls and resizes the frame around them. A click then
 * ends the dialog with the button's id, which becomes the return value. The structure can live on
 * the stack because the dialog call returns only after the box has closed.
 */
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Quibbet.h"

namespace {

const int kTextId = 0xFFFF;
const int kIconId = 20;
// These sizes are pixels, used without scaling.
const int kMargin = 12;
const int kGap = 7;
const int kButtonHeight = 23;
const int kMinButtonWidth = 75;
const int kMaxTextWidth = 420;

// The texts and the icon are borrowed from the caller, and so are the text pointers inside the
// button records; they must stay valid until the box closes.
struct BoxLayout
{
    LPCWSTR pszCaption;
    LPCWSTR pszText;
    HICON hIcon;
    std::vector<QuibbetButton> buttons;
    int nDefaultButton;
    bool bSound;
    LPCWSTR pszHelpText;
    LPCWSTR pszHelpTip;
};

SIZE textSize(HWND hWnd, HFONT hFont, const std::wstring &text, int maxWidth)
{
    HDC hdc = GetDC(hWnd);
    HGDIOBJ old = SelectObject(hdc, hFont);
    RECT rc = {0, 0, maxWidth, 0};
    // DT_CALCRECT draws nothing: it wraps the text at maxWidth and sets the rectangle to the space
    // needed.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(hdc, old);
    ReleaseDC(hWnd, hdc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

SIZE iconSize(HICON hIcon)
{
    ICONINFO info = {};
    if (!hIcon || !GetIconInfo(hIcon, &info))
        return SIZE{0, 0};
    BITMAP bm = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
    // An icon without a colour bitmap stacks its two masks in one bitmap, so the height is halved:
    // a 32 by 64 mask means a 32 by 32 icon.
    SIZE size{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
    // GetIconInfo creates these bitmaps for the caller, who must delete them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

HWND child(HWND hDlg, const wchar_t *cls, const wchar_t *text, DWORD style, int id, int x, int y, int cx, int cy)
{
    HWND hWnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, hDlg,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // A new control starts with the system font; it is given the dialog's font because its size
    // was measured with that one.
    SendMessageW(hWnd, WM_SETFONT, SendMessageW(hDlg, WM_GETFONT, 0, 0), FALSE);
    return hWnd;
}

void addHelpTip(HWND hDlg, HWND hButton, const std::wstring &tip)
{
    HWND hTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, hDlg, nullptr, nullptr, nullptr);
    if (!hTip)
        return;
    std::wstring body = tip;
    if (!body.empty() && body[0] == L'\u00A4') {
        size_t lf = body.find(L'\n');
        // For "¤Title\nBody" the line feed is at index 6, so the title takes 5 characters from
        // index 1 and the body starts at index 7. Without a line feed the whole rest is the title.
        std::wstring title = body.substr(1, lf == std::wstring::npos ? std::wstring::npos : lf - 1);
        body = lf == std::wstring::npos ? std::wstring() : body.substr(lf + 1);
        SendMessageW(hTip, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(title.c_str()));
    }
    TOOLINFOW info = {};
    // This smaller structure size is also accepted by common controls older than version 6, which
    // reject the full one.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    // uId is a window handle here, and the tooltip subclasses the button to see its mouse messages
    // itself, so BoxProc has nothing to relay.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = hDlg;
    info.uId = reinterpret_cast<UINT_PTR>(hButton);
    info.lpszText = const_cast<LPWSTR>(body.c_str());
    SendMessageW(hTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void layOut(HWND hDlg, const BoxLayout &box)
{
    HFONT hFont = reinterpret_cast<HFONT>(SendMessageW(hDlg, WM_GETFONT, 0, 0));
    SetWindowTextW(hDlg, box.pszCaption ? box.pszCaption : L"");
    std::wstring text = box.pszText ? box.pszText : L"";
    SIZE icon = iconSize(box.hIcon);
    SIZE body = textSize(hDlg, hFont, text, kMaxTextWidth);
    int x = kMargin;
    if (box.hIcon) {
        HWND hIcon = child(hDlg, L"STATIC", nullptr, SS_ICON, kIconId, kMargin, kMargin, icon.cx, icon.cy);
        SendMessageW(hIcon, STM_SETICON, reinterpret_cast<WPARAM>(box.hIcon), 0);
        x += icon.cx + kMargin;
    }
    child(hDlg, L"STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX, kTextId, x, kMargin, body.cx, body.cy);

    struct Button
    {
        std::wstring text;
        int id;
    };
    std::vector<Button> row;
    for (const QuibbetButton &b : box.buttons)
        row.push_back(Button{b.pszText ? b.pszText : L"", b.nResultId});
    // Help joins the row last, so it shares the common width and can be the default button: after
    // two caller's buttons it is number 3.
    if (box.pszHelpText)
        row.push_back(Button{box.pszHelpText, kQuibbetHelpId});
    int buttonWidth = kMinButtonWidth;
    for (const Button &b : row)
        buttonWidth = std::max<int>(buttonWidth, textSize(hDlg, hFont, b.text, 1000).cx + 2 * kGap);
    // Three buttons of 75 take 3 * 75 + 2 * 7 = 239 pixels.
    int rowWidth = static_cast<int>(row.size()) * buttonWidth + std::max(0, static_cast<int>(row.size()) - 1) * kGap;

    int clientWidth = std::max<int>(x + body.cx, kMargin + rowWidth) + kMargin;
    int buttonTop = kMargin + std::max<int>(icon.cy, body.cy) + kMargin;
    // The row is aligned to the right margin; when it is wider than the text, it starts exactly at
    // the left margin.
    int bx = clientWidth - kMargin - rowWidth;
    HWND hDefault = nullptr;
    for (size_t i = 0; i < row.size(); ++i) {
        bool isDefault = static_cast<int>(i) + 1 == box.nDefaultButton;
        HWND hButton = child(hDlg, L"BUTTON", row[i].text.c_str(), WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                             row[i].id, bx, buttonTop, buttonWidth, kButtonHeight);
        if (isDefault)
            hDefault = hButton;
        if (row[i].id == kQuibbetHelpId && box.pszHelpTip)
            addHelpTip(hDlg, hButton, box.pszHelpTip);
        bx += buttonWidth + kGap;
    }
    RECT rc = {0, 0, clientWidth, buttonTop + kButtonHeight + kMargin};
    // The size so far is that of the client area; the caption and borders are added before the
    // window is resized.
    AdjustWindowRectEx(&rc, GetWindowLongW(hDlg, GWL_STYLE), FALSE, GetWindowLongW(hDlg, GWL_EXSTYLE));
    SetWindowPos(hDlg, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    // The frame was placed while still empty, so after growing it may reach past the screen; this
    // message moves it back into view.
    SendMessageW(hDlg, DM_REPOSITION, 0, 0);
    // Focus activates the box: only once it is complete, so that whoever watches it sees it whole.
    if (hDefault)
        SetFocus(hDefault);
}

int cancelResult(const BoxLayout &box)
{
    for (const QuibbetButton &b : box.buttons)
        if (b.nResultId == IDCANCEL)
            return IDCANCEL;
    // A box without buttons still needs a result, and gets IDCANCEL.
    return box.buttons.empty() ? IDCANCEL : box.buttons.front().nResultId;
}

bool isButton(const BoxLayout &box, int id)
{
    return std::any_of(box.buttons.begin(), box.buttons.end(), [id](const QuibbetButton &b) { return b.nResultId == id; });
}

INT_PTR CALLBACK BoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        // Later messages do not carry the pointer. Those that arrive before WM_INITDIALOG find
        // null here, which the test on box below catches.
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        const BoxLayout &box = *reinterpret_cast<const BoxLayout *>(lParam);
        layOut(hDlg, box);
        if (box.bSound)
            MessageBeep(MB_OK);
        return FALSE; // the focus is on the default button
    }
    auto box = reinterpret_cast<const BoxLayout *>(GetWindowLongPtrW(hDlg, DWLP_USER));
    // BN_CLICKED is 0, so the IDCANCEL command sent for Escape or the close box passes this test
    // too.
    if (msg != WM_COMMAND || !box || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    // Only the low 16 bits identify the button, so a result id must lie between 0 and 65535 to be
    // matched.
    int id = LOWORD(wParam);
    // Help is handled before the caller's buttons and leaves the box open; without an owner the
    // click has no effect.
    if (id == kQuibbetHelpId) {
        HELPINFO info = {sizeof(info), HELPINFO_WINDOW, kQuibbetHelpId, GetDlgItem(hDlg, id), 0, {}};
        GetCursorPos(&info.MousePos);
        if (HWND hOwner = GetWindow(hDlg, GW_OWNER))
            SendMessageW(hOwner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return TRUE;
    }
    // An id that belongs to no button, such as IDOK from Enter when there is no default button,
    // leaves the box open unless it is IDCANCEL.
    if (isButton(*box, id))
        EndDialog(hDlg, id);
    else if (id == IDCANCEL)
        EndDialog(hDlg, cancelResult(*box));
    return TRUE;
}

// An empty dialog frame; the controls are made to fit the texts when it opens.
std::vector<WORD> frameTemplate()
{
    DLGTEMPLATE head = {};
    head.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const WORD *p = reinterpret_cast<const WORD *>(&head);
    std::vector<WORD> words(p, p + sizeof(head) / sizeof(WORD));
    // After the header come an empty menu, the standard dialog class, an empty title and the
    // font's point size, 8. DS_SETFONT makes the system read that size and the null-terminated
    // font name after it.
    words.insert(words.end(), {0, 0, 0, 8});
    for (const wchar_t *c = L"MS Shell Dlg"; *c; ++c)
        words.push_back(*c);
    words.push_back(0);
    return words;
}

} // namespace

int giMessageBox(HWND hOwner, LPCWSTR pszCaption, LPCWSTR pszText, HICON hIcon, const QuibbetButton *pButtons,
                 int nButtons, int nDefaultButton, bool bSound, LPCWSTR pszHelpText, LPCWSTR pszHelpTip)
{
    BoxLayout box{pszCaption, pszText, hIcon, {}, nDefaultButton, bSound, pszHelpText, pszHelpTip};
    if (pButtons && nButtons > 0)
        box.buttons.assign(pButtons, pButtons + nButtons);
    std::vector<WORD> frame = frameTemplate();
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE *>(frame.data()),
                                             hOwner, BoxProc, reinterpret_cast<LPARAM>(&box));
    return static_cast<int>(result);
}
