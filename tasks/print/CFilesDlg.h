#pragma once
// The files page of a print task's set-up: whether the print dialog is shown at launch, which
// references it checks by itself, which version of them is printed, and the error log folder.
#include <afxwin.h>
#include <atlbase.h>
#include <StrWnd.h>
#include <ZemVault.h>
#include "print_resource.h"

class CFilesDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CFilesDlg)
public:
    enum { IDD = IDD_FILES_PAGE };

    CFilesDlg(IZemVault *pVault, IZemTaskSetup *pTask, CWnd *pParent = nullptr);

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnBrowseLogFolder();
    afx_msg void OnAdvancedScripting();
    afx_msg void OnAutoSelect(UINT nID);
    afx_msg void OnVersion(UINT nID);
    DECLARE_MESSAGE_MAP()

private:
    // The folder as the task keeps it: below the vault root as "\...\", any other folder whole.
    static CString msLogFolderOf(CString folder, CString root);

    int m_nShowPrintDialog = 0;
    int m_nAutoSelect = 0;
    int m_nVersion = 0;
    CString m_sLogFolder;
    ATL::CComPtr<IZemVault> m_pVault;
    ATL::CComPtr<IZemTaskSetup> m_pTask;
};
