#pragma once
// The print dialog of a print task's launch: the launch's files with their references (checked
// rows are printed), printer, paper, orientation, scale, copies, the version of the references
// and, when the set-up leaves them to the user, margins, header and footer. OK writes the choices
// into the task instance and replaces the launch's items with the checked files.
#include <afxcmn.h>
#include <atlbase.h>
#include <map>
#include <set>
#include <string>
#include <StrWnd.h>
#include <ZemVault.h>
#include "CDllDlg.h"
#include "FileInfo.h"
#include "PrintUIMarginsDlg.h"
#include "SizeGrip.h"
#include "VaultRecords.h"
#include "XRefTree.h"
#include "print_resource.h"

// Runs the print dialog of a launch; when show is false it accepts itself at once. True only
// when it ended with OK.
bool gbRunPrintDialog(IZemVault5 *pVault, ZemCmd *pCmd, SAFEARRAY **ppItems, bool bShow);

class PrintUIDlg : public CDllDlg, public StrWnd, public IFileRefCmd
{
    DECLARE_DYNAMIC(PrintUIDlg)
public:
    PrintUIDlg(IZemVault5 *pVault, ZemCmd *pCmd, SAFEARRAY **ppItems, bool bShow, CWnd *pParent);
    ~PrintUIDlg() override;

    // The number of copies times the checked rows, into "Total: %1".
    void mvUpdateTotal();
    // A row's print flag changed by delta (-1, 0 or 1): the total follows.
    void mvOnPrintFlagChanged(int delta);

    // IUnknown: the dialog lives on its caller's stack and outlives the control; nothing is counted.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IFileRefCmd
    STDMETHODIMP GetColumns(SAFEARRAY **ppsaColumns, SAFEARRAY **ppsaWidths, long *plFlags) override;
    STDMETHODIMP AcknowledgeCall() override { return S_OK; }
    STDMETHODIMP BuildItemList(long, IUnknown **ppoPosition) override;
    STDMETHODIMP GetNextItem(long, IUnknown *poPosition, IFileRefItem **ppoItem) override;
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP GetColumnCaption(long lColumnId, BSTR *pbsCaption) override;
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO *lpMMI);
    afx_msg void OnTabChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnVersionClicked();
    afx_msg void OnCopiesChanged();
    afx_msg void OnPaperChanged();
    afx_msg BOOL OnEraseBkgnd(CDC *pDC);
    DECLARE_MESSAGE_MAP()

private:
    int miSelectionType();
    void mvLoad();
    void mvLoadPrinters();
    void mvLoadPapers();
    void mvShowPaperPrinter();
    void mvSave(CDataExchange *pDX);
    void mvWriteValue(CDataExchange *pDX, int nCtrlId, const wchar_t *pszName, const VARIANT &value);
    bool mbStoreSelection();
    void mvCreateListControl();
    void mvLayout();
    void mvShowTab(int nTab);
    HRESULT mlListReferences(SafeArr<BatchListRowRecord> &rows, SafeArr<BatchListColumnRecord> &columns);
    HRESULT mlBuildRows();
    FileInfo *mpFindRow(long fileId, const wchar_t *configuration) const;
    static std::wstring msRowKey(long fileId, const wchar_t *configuration);

    CTabCtrl m_tabs;
    CComboBoxEx m_cboPrinter;
    CComboBoxEx m_cboPaper;
    CEdit m_edtScale;
    ATL::CComPtr<IXRefTreeListCtrl> m_pList;
    HWND m_hList = nullptr;
    // The last listing of the launch's files failed (and told the user so).
    bool m_bListingFailed = false;
    SAFEARRAY **m_ppItems;
    PrintUIMarginsDlg m_oMargins;
    ZemCmd *m_pCmd;
    ATL::CComPtr<IZemTaskInstance> m_pInstance;
    CImageList m_images;
    HICON m_hLatestIcon = nullptr;
    HICON m_hAsBuiltIcon = nullptr;
    HICON m_hWindowIcon = nullptr;
    bool m_bMarginsShown = false;
    // Decided once when the dialog opens: every OK of this launch writes the version radios.
    bool m_bVersionChoice = false;
    FileInfoList m_rows;
    // The rows of m_rows whose print flag is set, kept as the flags change.
    long m_lCheckedRows = 0;
    FileInfoList m_previousRows;
    FileInfoList m_topRows;
    std::map<std::wstring, FileInfo *> m_rowIndex;
    std::set<long> m_fileIds;
    std::set<long> m_folderIds;
    bool m_bShow;
    SizeGrip m_grip;
};
