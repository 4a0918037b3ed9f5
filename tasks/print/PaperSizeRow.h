#pragma once
// One row of the printer page's paper-size list: a paper size and the printer that prints it,
// whose printer cell is edited in place.
#include "FocusEdit.h"
#include "VListCtrlItem.h"

class CPrinterDlg;

class PaperSizeRow : public VListCtrlItem, public FocusEditValue
{
public:
    PaperSizeRow(CPrinterDlg *pOwner, int id, const wchar_t *name) : m_pOwner(pOwner), m_nId(id), m_sName(name) {}

    int miGetId() const { return m_nId; }
    const CString &msGetPrinter() const { return m_sPrinter; }
    void mvSetPrinter(const CString &printer) { m_sPrinter = printer; }
    void mvSetEditRow(int row) { m_nEditRow = row; }

    // VListCtrlItem
    void mvGetText(int column, wchar_t *pszBuffer, int bufferSize) override;
    int miGetImage(int column) override;
    bool mbOnMouseEvent(int event, CPoint point, UINT keyFlags, int row, int column, VListCtrl *pList) override;

    // FocusEditValue
    void mvSetValue(FocusEdit *pEdit, const CString &text) override;
    CString msGetValue(FocusEdit *pEdit) override;
    bool mbIsReadOnly(FocusEdit *pEdit) override;
    bool mbHandleKey(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    CPrinterDlg *m_pOwner;
    int m_nId;
    CString m_sName;
    CString m_sPrinter;
    CString m_sPrinterBefore;
    int m_nEditRow = -1;
};
