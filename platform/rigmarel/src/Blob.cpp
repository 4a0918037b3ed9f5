/*
 * Subclasses a rich edit and its parent window so that registered patterns in the text are
 * coloured and behave as single units. Changes and selection moves reach the parent as
 * notifications: a change rescans the text into tokens, recolours it and calls the owner's
 * callback, and a selection move is adjusted against those tokens. These paths share a busy flag,
 * because colouring and snapping move the selection themselves and would otherwise set off the
 * handlers again. Patterns may be registered before or after binding.
 */
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <algorithm>
#include <vector>
#include "Blob.h"

namespace {

struct Pattern
{
    std::wstring text;
    bool bVariable;
    std::wstring label;
    std::wstring secondText;
    std::wstring menuPath;
};

// One pattern as it stands in the text: [start, end) in character positions.
struct Token
{
    LONG start;
    LONG end;
    bool bVariable;
};

const COLORREF kTokenColour = RGB(0, 0, 192);
const COLORREF kVariableColour = RGB(0, 128, 0);

std::wstring textOrEmpty(LPCWSTR psz)
{
    return psz ? std::wstring(psz) : std::wstring();
}

} // namespace

struct Blob::State
{
    HWND hEdit = nullptr;
    HWND hParent = nullptr;
    BlobRichEdit ctrl;
    Blob *pOwner = nullptr;
    BlobCallback *pCallback = nullptr;
    // A pattern's position here is its menu id less kBlobFirstMenuId, so an entry is replaced in
    // place and the order is kept.
    std::vector<Pattern> patterns;
    // Ascending and without overlap, as the scan runs forward and goes on after each match. The
    // positions hold for the text last scanned.
    std::vector<Token> tokens;
    // Set while the control changes its own text, format or selection.
    bool bBusy = false;
    // Set while this control's insert menu is open.
    bool bMenuOpen = false;

    static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK ParentProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    void bind(HWND hRichEdit)
    {
        if (hEdit || !IsWindow(hRichEdit))
            return;
        hEdit = hRichEdit;
        hParent = GetParent(hRichEdit);
        ctrl.m_hWnd = hRichEdit;
        // The rich edit sends EN_CHANGE and EN_SELCHANGE to its parent only when the mask asks for
        // them; bits set earlier are kept.
        LRESULT mask = SendMessageW(hEdit, EM_GETEVENTMASK, 0, 0);
        SendMessageW(hEdit, EM_SETEVENTMASK, 0, mask | ENM_CHANGE | ENM_SELCHANGE);
        // The object's address as the subclass id gives each control on a dialog its own entry on
        // the shared parent; equal ids would replace one another.
        SetWindowSubclass(hEdit, EditProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
        SetWindowSubclass(hParent, ParentProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
        recolour();
    }

    // Runs from the destructor and when either window goes. Cleared handles make a second call do
    // nothing, and the patterns stay, so the control can bind to a new window.
    void unbind()
    {
        if (hEdit)
            RemoveWindowSubclass(hEdit, EditProc, reinterpret_cast<UINT_PTR>(this));
        if (hParent)
            RemoveWindowSubclass(hParent, ParentProc, reinterpret_cast<UINT_PTR>(this));
        hEdit = hParent = ctrl.m_hWnd = nullptr;
    }

    // The text with one character per position, as the selection counts them.
    std::wstring positionText() const
    {
        // Length and text are both asked for as UTF-16 (code page 1200) with a paragraph break as
        // one character; CR LF pairs would shift the tokens of later lines.
        GETTEXTLENGTHEX lengthEx = {GTL_NUMCHARS | GTL_PRECISE, 1200};
        LRESULT length = SendMessageW(hEdit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthEx), 0);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GETTEXTEX getEx = {static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
        LRESULT got = SendMessageW(hEdit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&getEx),
                                   reinterpret_cast<LPARAM>(&text[0]));
        text.resize(static_cast<size_t>(got));
        return text;
    }

    void findTokens()
    {
        tokens.clear();
        std::wstring text = positionText();
        for (size_t i = 0; i < text.size();) {
            // At each position the longest pattern wins. With "%Na" and "%Name%" registered,
            // "x%Name%y" gives one token [1, 7) and the scan goes on at 7.
            const Pattern *longest = nullptr;
            for (const Pattern &p : patterns)
                if (!p.text.empty() && text.compare(i, p.text.size(), p.text) == 0 &&
                    (!longest || p.text.size() > longest->text.size()))
                    longest = &p;
            if (!longest) {
                ++i;
                continue;
            }
            LONG start = static_cast<LONG>(i);
            i += longest->text.size();
            tokens.push_back(Token{start, static_cast<LONG>(i), longest->bVariable});
        }
    }

    CHARRANGE selection() const
    {
        CHARRANGE range = {};
        SendMessageW(hEdit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range;
    }

    void select(CHARRANGE range)
    {
        SendMessageW(hEdit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }

    // The colour is applied through the selection, so the caller has to save and restore it. With
    // bAuto the system's text colour is used and the colour argument has no effect.
    void format(CHARRANGE range, COLORREF colour, bool bAuto)
    {
        select(range);
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof(cf);
        cf.dwMask = CFM_COLOR;
        cf.dwEffects = bAuto ? CFE_AUTOCOLOR : 0;
        cf.crTextColor = colour;
        SendMessageW(hEdit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    }

    void recolour()
    {
        if (!hEdit)
            return;
        findTokens();
        bool wasBusy = bBusy;
        bBusy = true;
        CHARRANGE kept = selection();
        SendMessageW(hEdit, WM_SETREDRAW, FALSE, 0);
        // Everything goes back to the automatic colour first (0 to -1 selects all); otherwise text
        // that has stopped being a token would keep its colour.
        format(CHARRANGE{0, -1}, 0, true);
        for (const Token &t : tokens)
            format(CHARRANGE{t.start, t.end}, t.bVariable ? kVariableColour : kTokenColour, false);
        select(kept);
        SendMessageW(hEdit, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hEdit, nullptr, TRUE);
        bBusy = wasBusy;
    }

    void changed()
    {
        recolour();
        if (pCallback)
            pCallback->mvOnBlobTextChanged(pOwner);
    }

    // Keeps the caret out of tokens and makes a selection take whole tokens.
    void snapSelection()
    {
        CHARRANGE range = selection();
        CHARRANGE snapped = range;
        for (const Token &t : tokens) {
            if (range.cpMin == range.cpMax) {
                if (t.start < range.cpMin && range.cpMin < t.end)
                    snapped.cpMin = snapped.cpMax = t.end;
                continue;
            }
            // Each end is tested against the selection as found, with strict comparisons, so
            // touching an edge moves nothing. For a token [5, 11), a selection from 7 to 14
            // becomes 5 to 14, and 2 to 8 becomes 2 to 11.
            if (t.start < range.cpMin && range.cpMin < t.end)
                snapped.cpMin = t.start;
            if (t.start < range.cpMax && range.cpMax < t.end)
                snapped.cpMax = t.end;
        }
        if (snapped.cpMin == range.cpMin && snapped.cpMax == range.cpMax)
            return;
        bBusy = true;
        select(snapped);
        bBusy = false;
    }

    // Backspace after a token and Delete before one take the whole token.
    void selectTokenAtCaret(bool bBefore)
    {
        // Only the selection is made here; the key then goes on to the rich edit, which deletes
        // it. Between tokens [5, 11) and [11, 17), Backspace at 11 takes the first and Delete the
        // second.
        CHARRANGE range = selection();
        if (range.cpMin != range.cpMax)
            return;
        for (const Token &t : tokens)
            if ((bBefore && t.end == range.cpMin) || (!bBefore && t.start == range.cpMin)) {
                bBusy = true;
                select(CHARRANGE{t.start, t.end});
                bBusy = false;
                return;
            }
    }

    void insert(UINT nId)
    {
        size_t index = nId - kBlobFirstMenuId;
        if (index >= patterns.size() || !hEdit)
            return;
        // A copy, because the replacement reports a change while it runs and the callback may add
        // patterns, which can move the vector's strings.
        std::wstring text = patterns[index].text;
        SendMessageW(hEdit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        SetFocus(hEdit);
    }

    bool isMenuCommand(WPARAM wParam, LPARAM lParam) const
    {
        UINT id = LOWORD(wParam);
        // Several controls on a dialog use the same ids, so the open flag tells whose menu made
        // the choice. Menu commands carry a zero lParam, control notifications a window handle.
        return bMenuOpen && lParam == 0 && id >= kBlobFirstMenuId && id - kBlobFirstMenuId < patterns.size();
    }

    void appendPatterns(HMENU hMenu)
    {
        for (size_t i = 0; i < patterns.size(); ++i) {
            const Pattern &p = patterns[i];
            std::wstring path = !p.menuPath.empty() ? p.menuPath : !p.label.empty() ? p.label : p.text;
            HMENU hTarget = hMenu;
            size_t from = 0;
            // Each part before a backslash opens or reuses a submenu. "Variables\Alp - Ape\Alpha"
            // is cut at 9 and 19, and the rest from 20 on is the entry.
            for (size_t sep; (sep = path.find(L'\\', from)) != std::wstring::npos; from = sep + 1)
                hTarget = subMenu(hTarget, path.substr(from, sep - from));
            std::wstring entry = path.substr(from);
            if (!p.secondText.empty() && p.secondText != entry)
                entry += L"\t" + p.secondText;
            AppendMenuW(hTarget, MF_STRING, kBlobFirstMenuId + i, entry.c_str());
        }
    }

    static HMENU subMenu(HMENU hMenu, const std::wstring &title)
    {
        // Reusing a popup of the same title puts patterns with a common path together, and also
        // joins submenus that a parent menu already has.
        for (int i = 0, n = GetMenuItemCount(hMenu); i < n; ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(hMenu, i, text, 256, MF_BYPOSITION);
            HMENU hSub = GetSubMenu(hMenu, i);
            if (hSub && title == text)
                return hSub;
        }
        HMENU hSub = CreatePopupMenu();
        AppendMenuW(hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(hSub), title.c_str());
        return hSub;
    }
};

LRESULT CALLBACK Blob::State::EditProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    State *self = reinterpret_cast<State *>(data);
    if (msg == WM_KEYDOWN && (wParam == VK_BACK || wParam == VK_DELETE))
        self->selectTokenAtCaret(wParam == VK_BACK);
    if (msg == WM_NCDESTROY)
        self->unbind();
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK Blob::State::ParentProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    State *self = reinterpret_cast<State *>(data);
    // A change notice still reaches the dialog's own handler below, while a choice from the menu
    // ends here.
    if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == self->hEdit && HIWORD(wParam) == EN_CHANGE &&
        !self->bBusy)
        self->changed();
    else if (msg == WM_COMMAND && self->isMenuCommand(wParam, lParam)) {
        self->insert(LOWORD(wParam));
        return 0;
    } else if (msg == WM_NOTIFY && reinterpret_cast<NMHDR *>(lParam)->hwndFrom == self->hEdit &&
               reinterpret_cast<NMHDR *>(lParam)->code == EN_SELCHANGE && !self->bBusy)
        self->snapSelection();
    else if (msg == WM_NCDESTROY)
        self->unbind();
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

Blob::Blob(HWND hRichEdit) : m_pState(new State)
{
    m_pState->pOwner = this;
    m_pState->bind(hRichEdit);
}

Blob::~Blob()
{
    m_pState->unbind();
    delete m_pState;
}

void Blob::mvDDX_Control(HWND hDialog, int nCtrlId)
{
    if (!m_pState->hEdit)
        m_pState->bind(GetDlgItem(hDialog, nCtrlId));
}

void Blob::mvSetText(LPCWSTR pszText)
{
    if (!m_pState->hEdit)
        return;
    // Notices during the replacement are dropped and one is given afterwards, so the callback
    // hears of the new text once.
    m_pState->bBusy = true;
    SetWindowTextW(m_pState->hEdit, pszText ? pszText : L"");
    m_pState->bBusy = false;
    m_pState->changed();
}

std::wstring Blob::moGetText() const
{
    if (!m_pState->hEdit)
        return std::wstring();
    int length = GetWindowTextLengthW(m_pState->hEdit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_pState->hEdit, &text[0], length + 1)));
    return text;
}

void Blob::mvAddPattern(LPCWSTR pszPattern, BOOL bVariable, LPCWSTR pszLabel, LPCWSTR pszSecondText,
                        LPCWSTR pszMenuPath)
{
    if (!pszPattern || !*pszPattern)
        return;
    Pattern pattern{pszPattern, bVariable != FALSE, textOrEmpty(pszLabel), textOrEmpty(pszSecondText),
                    textOrEmpty(pszMenuPath)};
    auto &patterns = m_pState->patterns;
    auto same = std::find_if(patterns.begin(), patterns.end(), [&](const Pattern &p) { return p.text == pattern.text; });
    if (same != patterns.end())
        *same = pattern;
    else
        patterns.push_back(pattern);
    m_pState->recolour();
}

bool Blob::mbShowMenu(int nButtonId, HMENU hParentMenu)
{
    State &s = *m_pState;
    HWND hButton = s.hParent ? GetDlgItem(s.hParent, nButtonId) : nullptr;
    if (!hButton || s.patterns.empty())
        return false;
    // Only a menu made here is destroyed; entries added to a parent menu stay in it for its owner.
    HMENU hOwn = hParentMenu ? nullptr : CreatePopupMenu();
    HMENU hMenu = hParentMenu ? hParentMenu : hOwn;
    if (hParentMenu && GetMenuItemCount(hParentMenu) > 0)
        AppendMenuW(hParentMenu, MF_SEPARATOR, 0, nullptr);
    s.appendPatterns(hMenu);
    RECT rc = {};
    GetWindowRect(hButton, &rc);
    // The choice comes as WM_COMMAND to the dialog, during the menu's loop or just after it.
    s.bMenuOpen = true;
    BOOL shown = TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, rc.right, rc.top, 0, s.hParent,
                                nullptr);
    MSG msg;
    // A choice still in the queue must be handled while the flag is set, or it would no longer
    // count as this menu's. Peeking first leaves a foreign command in the queue.
    while (PeekMessageW(&msg, s.hParent, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && s.isMenuCommand(msg.wParam, msg.lParam)) {
        PeekMessageW(&msg, s.hParent, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        s.insert(LOWORD(msg.wParam));
    }
    s.bMenuOpen = false;
    if (hOwn)
        DestroyMenu(hOwn);
    return shown != FALSE;
}

void Blob::mvRegisterCallback(BlobCallback *pCallback)
{
    // One callback at a time: a new pointer replaces the old one and null stops the calls. The
    // object is not owned and must outlive its registration.
    m_pState->pCallback = pCallback;
}

BlobRichEdit &Blob::mroGetCtrl()
{
    return m_pState->ctrl;
}
