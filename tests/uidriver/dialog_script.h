// A modal dialog as a person at the keyboard sees it: every operation goes to a control by its id
// and sends the notification the control itself would send.
#pragma once
#include <windows.h>
#include <initializer_list>
#include <string>

class DialogScript
{
public:
    explicit DialogScript(HWND hwnd) : m_hwnd(hwnd) {}

    // Attributes
    HWND Window() const { return m_hwnd; }
    HWND Item(int id) const;
    bool IsOpen() const;
    std::wstring Caption() const;
    std::wstring Text(int id) const;
    bool IsChecked(int id) const;
    bool IsEnabled(int id) const;
    bool IsVisible(int id) const;
    int FocusId() const;               // id of the control with the focus, 0 when none of ours
    int ComboSelection(int id) const;  // CB_ERR when none
    std::wstring ComboText(int id, int index) const;
    int ListRowCount(int id) const;
    int ListSelection(int id) const;   // first selected row, -1 when none
    std::wstring ListCell(int id, int row, int column) const;

    // Operations
    void SetText(int id, const std::wstring &text) const;
    void Check(int id, bool checked = true) const;
    void ChooseRadio(int id) const;
    void SelectCombo(int id, int index) const;
    // As the keyboard does: the row becomes the only selected one; no click is reported.
    void SelectListRow(int id, int row) const;
    // As the mouse does (Ctrl held for more than one row): exactly these rows are selected, and
    // the list view reports a click (NM_CLICK) on the last one.
    void ClickListRows(int id, std::initializer_list<int> rows) const;
    void DoubleClickListRow(int id, int row) const;
    // Puts the caret (start == end) or a selection into an edit control.
    void SelectText(int id, int start, int end) const;
    void Click(int id) const;

private:
    HWND Required(int id) const;
    bool IsListView(HWND ctrl) const;
    void Notify(int id, HWND ctrl, WORD code) const;
    void NotifyList(int id, HWND ctrl, UINT code, int row) const;

    HWND m_hwnd;
};
