#pragma once
// The printer page of a print task's set-up: always one printer, a printer the user picks at
// launch from a typed list, or a printer by paper size (typed in place in the list's cells).
#include <afxwin.h>
#include <StrWnd.h>
#include <ZemVault.h>
#include "FocusEdit.h"
#include "VListCtrl.h"
#include "print_resource.h"

class PaperSizeRow;

class CPrinterDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CPrinterDlg)
public:
    enum { IDD = IDD_PRINTER_PAGE };
    // The control id of the in-place editor.
    static constexpr UINT EditorId = 900;

    explicit CPrinterDlg(CWnd *pParent = nullptr);
    ~CPrinterDlg() override;

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);

    // Opens the editor over the printer cell of a row; false when it could not be made.
    bool mbEditPrinterCell(PaperSizeRow *pRow, int row);
    // Focus to the list, then a click into the cell when the row exists.
    bool mbClickPrinterCell(int row, int column);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnFixedPrinter();
    afx_msg void OnPromptPrinter();
    afx_msg void OnPrinterByPaperSize();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetSelectionType(int type);
    void mvEnableControls();
    void mvAddInstalledPrinters();
    PaperSizeRow *mpRow(INT_PTR index) const;

    int m_nSelectionType = 0;
    CString m_sPrinterName;
    CString m_sPrinterList;
    VListCtrl m_list;
    CImageList m_images;
    FocusEdit m_edit;
    CComboBox m_cboPrinter;
    HICON m_hFileIcon = nullptr;
};
