/*
 * Shows a paper size and its printer in two list columns and lets the printer be edited in place.
 * A press in column 1 asks the dialog for the editor, which then reads the name through
 * msGetValue, stores typed text through mvSetValue and offers each key to mbHandleKey.
 */
#include "PaperSizeRow.h"
#include "CPrinterDlg.h"

// A buffer of no characters gets nothing, not even the terminator.
void PaperSizeRow::mvGetText(int column, wchar_t *pszBuffer, int bufferSize)
{
    if (!pszBuffer || bufferSize <= 0)
        return;
    const wchar_t *text = column == 0 ? m_sName.GetString() : column == 1 ? m_sPrinter.GetString() : L"";
    lstrcpynW(pszBuffer, text, bufferSize);
}

int PaperSizeRow::miGetImage(int column)
{
    return column == 0 ? 0 : -1;
}

bool PaperSizeRow::mbOnMouseEvent(int event, CPoint, UINT, int row, int column, VListCtrl *)
{
    if (event != e_eventLButtonDown || column != 1)
        return false;
    return m_pOwner->mbEditPrinterCell(this, row);
}

void PaperSizeRow::mvSetValue(FocusEdit *, const CString &text)
{
    m_sPrinter = text;
}

CString PaperSizeRow::msGetValue(FocusEdit *)
{
    // Kept for Esc, since the editor's pause timer may already have stored typed text.
    m_sPrinterBefore = m_sPrinter;
    return m_sPrinter;
}

bool PaperSizeRow::mbIsReadOnly(FocusEdit *)
{
    return false;
}

// Esc puts the name back; the arrows and Tab move to the row above or below.
bool PaperSizeRow::mbHandleKey(UINT nChar, UINT, UINT)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (nChar) {
    case VK_ESCAPE:
        m_sPrinter = m_sPrinterBefore;
        // Moving the focus closes the editor, which applies nothing after Esc.
        m_pOwner->SetFocus();
        return true;
    case VK_UP:
        return m_pOwner->mbClickPrinterCell(m_nEditRow - 1, 1);
    case VK_DOWN:
        return m_pOwner->mbClickPrinterCell(m_nEditRow + 1, 1);
    case VK_TAB:
        return m_pOwner->mbClickPrinterCell(m_nEditRow + (shift ? -1 : 1), 1);
    }
    return false;
}
