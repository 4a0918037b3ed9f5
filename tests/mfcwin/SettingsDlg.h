// A dialog such as the add-ins show: edits, a check box, a radio group, a combo box and a list
// view, bound through DoDataExchange; its handlers record what reached them.
#pragma once
#include "resource.h"
#include <afxcmn.h>
#include <afxdlgs.h>
#include <string>
#include <vector>

class CSettingsDlg : public CDialog
{
public:
    enum { IDD = IDD_SETTINGS };
    explicit CSettingsDlg(CWnd *pParent = nullptr) : CDialog(IDD, pParent) {}

    CString m_name = L"Report";
    int m_count = 3;
    double m_ratio = 1.5;
    int m_enabled = 1;
    int m_mode = 1;
    int m_format = 0;        // chosen in the combo box, read by the OK handler
    int m_selectedRow = -1;  // chosen in the list view, read by the OK handler
    std::vector<std::wstring> m_events;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnNameChange();
    afx_msg void OnFormatChange();
    afx_msg void OnPrinterChange();
    afx_msg void OnModeClicked(UINT nID);
    afx_msg void OnFilesChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnInsert();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

    CComboBox m_formatCombo;
    CListCtrl m_files;
    CComboBoxEx m_printer;
};
