/*
 * Reads and operates the controls of one dialog by sending them window messages, and keeps no
 * state but the dialog's handle. Operations find their control by id through one checked lookup.
 * Because the messages are sent and not posted, their effect is complete when a method returns.
 * Controls that stay silent when changed by message get their notification sent to the parent
 * separately, so the dialog's handlers run as they would for a person. List methods first find out
 * whether they face a list view or a list box, as the two take different messages.
 */
#include "dialog_script.h"
#include <commctrl.h>
#include <gtest/gtest.h>

HWND DialogScript::Item(int id) const
{
    return GetDlgItem(m_hwnd, id);
}

// The failure is recorded but does not stop the script: the caller goes on with a null handle, and
// its query then yields a default such as an empty text or 0 rows.
HWND DialogScript::Required(int id) const
{
    HWND ctrl = Item(id);
    if (!ctrl)
        ADD_FAILURE() << "the dialog has no control " << id;
    return ctrl;
}

// A dialog that ended is hidden by EndDialog before its modal loop destroys it.
bool DialogScript::IsOpen() const
{
    return IsWindow(m_hwnd) && IsWindowVisible(m_hwnd);
}

std::wstring DialogScript::Caption() const
{
    // One place more for the terminator: "Open" has length 4, so 5 are reserved, and the resize
    // cuts back to the 4 copied.
    std::wstring text(GetWindowTextLengthW(m_hwnd) + 1, L'\0');
    text.resize(GetWindowTextW(m_hwnd, &text[0], static_cast<int>(text.size())));
    return text;
}

std::wstring DialogScript::Text(int id) const
{
    HWND ctrl = Required(id);
    std::wstring text(GetWindowTextLengthW(ctrl) + 1, L'\0');
    text.resize(GetWindowTextW(ctrl, &text[0], static_cast<int>(text.size())));
    return text;
}

bool DialogScript::IsChecked(int id) const
{
    // The third state of a three-state box does not count as checked.
    return SendMessageW(Required(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool DialogScript::IsEnabled(int id) const
{
    return IsWindowEnabled(Required(id)) != FALSE;
}

bool DialogScript::IsVisible(int id) const
{
    // Also false while the dialog itself is hidden, since IsWindowVisible looks at the parents
    // too.
    return IsWindowVisible(Required(id)) != FALSE;
}

// The focus may sit in a part of a control (the edit of a combo box): the control is the child
// of the dialog that holds it.
int DialogScript::FocusId() const
{
    // If the focus lies outside the dialog, the climb runs out of parents and the result is 0.
    HWND focus = GetFocus();
    while (focus && GetParent(focus) != m_hwnd)
        focus = GetParent(focus);
    return focus ? GetDlgCtrlID(focus) : 0;
}

int DialogScript::ComboSelection(int id) const
{
    return static_cast<int>(SendMessageW(Required(id), CB_GETCURSEL, 0, 0));
}

// An extended combo box keeps its texts in its items, not in its list.
std::wstring DialogScript::ComboText(int id, int index) const
{
    HWND ctrl = Required(id);
    wchar_t name[32] = L"";
    GetClassNameW(ctrl, name, ARRAYSIZE(name));
    if (lstrcmpiW(name, WC_COMBOBOXEXW) == 0) {
        wchar_t text[1024] = L"";
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT;
        item.iItem = index;
        item.pszText = text;
        item.cchTextMax = ARRAYSIZE(text);
        return SendMessageW(ctrl, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? text : L"";
    }
    LRESULT length = SendMessageW(ctrl, CB_GETLBTEXTLEN, index, 0);
    // CB_ERR is -1 and would give a buffer of size 0 for the text to be copied into.
    if (length == CB_ERR)
        return L"";
    std::wstring text(length + 1, L'\0');
    text.resize(SendMessageW(ctrl, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0])));
    return text;
}

bool DialogScript::IsListView(HWND ctrl) const
{
    wchar_t name[32] = L"";
    GetClassNameW(ctrl, name, ARRAYSIZE(name));
    return lstrcmpiW(name, WC_LISTVIEWW) == 0;
}

int DialogScript::ListRowCount(int id) const
{
    HWND ctrl = Required(id);
    return static_cast<int>(SendMessageW(ctrl, IsListView(ctrl) ? LVM_GETITEMCOUNT : LB_GETCOUNT, 0, 0));
}

int DialogScript::ListSelection(int id) const
{
    HWND ctrl = Required(id);
    // The search begins after the given row, so -1 makes row 0 the first one examined.
    if (IsListView(ctrl))
        return static_cast<int>(SendMessageW(ctrl, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    return static_cast<int>(SendMessageW(ctrl, LB_GETCURSEL, 0, 0));
}

std::wstring DialogScript::ListCell(int id, int row, int column) const
{
    HWND ctrl = Required(id);
    wchar_t text[1024] = L"";
    if (IsListView(ctrl)) {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = ARRAYSIZE(text);
        SendMessageW(ctrl, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // LB_GETTEXT takes no buffer size, so the length is checked first: 1023 characters fit with
    // the terminator, 1024 give an empty text. A list box has no columns, so the column is
    // ignored.
    if (SendMessageW(ctrl, LB_GETTEXTLEN, row, 0) >= static_cast<LRESULT>(ARRAYSIZE(text)))
        return L"";
    SendMessageW(ctrl, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
    return text;
}

void DialogScript::SetText(int id, const std::wstring &text) const
{
    SendMessageW(Required(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void DialogScript::Check(int id, bool checked) const
{
    // A click toggles the box, so it is sent only when the state differs.
    if (IsChecked(id) != checked)
        Click(id);
}

void DialogScript::ChooseRadio(int id) const
{
    Click(id);
}

void DialogScript::Notify(int id, HWND ctrl, WORD code) const
{
    SendMessageW(GetParent(ctrl), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ctrl));
}

// Choosing an entry with the mouse selects it and tells the parent.
void DialogScript::SelectCombo(int id, int index) const
{
    HWND ctrl = Required(id);
    // CB_SETCURSEL does not tell the parent, so its handler would not run without the notification
    // that follows.
    SendMessageW(ctrl, CB_SETCURSEL, index, 0);
    Notify(id, ctrl, CBN_SELCHANGE);
}

// A click on a row makes it the only selected row and the focused one; the list view reports the
// change itself (LVN_ITEMCHANGED), a list box is told to as a click would.
void DialogScript::SelectListRow(int id, int row) const
{
    HWND ctrl = Required(id);
    if (!IsListView(ctrl)) {
        SendMessageW(ctrl, LB_SETCURSEL, row, 0);
        Notify(id, ctrl, LBN_SELCHANGE);
        return;
    }
    LVITEMW clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Row -1 stands for all rows; with the mask set and the state left 0, both flags are cleared
    // everywhere.
    SendMessageW(ctrl, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    LVITEMW chosen = clear;
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(ctrl, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&chosen));
}

void DialogScript::NotifyList(int id, HWND ctrl, UINT code, int row) const
{
    NMITEMACTIVATE info = {};
    info.hdr.hwndFrom = ctrl;
    info.hdr.idFrom = static_cast<UINT_PTR>(id);
    info.hdr.code = code;
    info.iItem = row;
    SendMessageW(GetParent(ctrl), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
}

void DialogScript::ClickListRows(int id, std::initializer_list<int> rows) const
{
    HWND ctrl = Required(id);
    LVITEMW clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(ctrl, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    // With no rows given the click is reported on row -1, which is how a click on the empty area
    // looks.
    int last = -1;
    for (int row : rows) {
        LVITEMW chosen = clear;
        chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(ctrl, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&chosen));
        last = row;
    }
    NotifyList(id, ctrl, NM_CLICK, last);
}

void DialogScript::DoubleClickListRow(int id, int row) const
{
    // A real double click is preceded by a single one, so the dialog receives both notifications
    // in that order.
    ClickListRows(id, {row});
    NotifyList(id, Required(id), NM_DBLCLK, row);
}

void DialogScript::SelectText(int id, int start, int end) const
{
    SendMessageW(Required(id), EM_SETSEL, start, end);
}

// Returns only after the button's handler has finished. If that handler opens a modal window, the
// script waits here until the window is closed.
void DialogScript::Click(int id) const
{
    SendMessageW(Required(id), BM_CLICK, 0, 0);
}
