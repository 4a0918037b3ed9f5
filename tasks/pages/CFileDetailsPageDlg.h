#pragma once
// The page of a task instance's details: the files the instance works on, or after a convert
// run its outputs, with version, vault folder and, by task type, configuration, printer or
// output file. The column widths are kept per task type in the current user's registry.
#include <afxcmn.h>
#include <afxwin.h>
#include <atlbase.h>
#include <vector>
#include <StrWnd.h>
#include <VListCtrl.h>
#include <ZemVault.h>
#include "SetupPagesResource.h"
#include "ZemManager.h"

class CFileDetailsPageDlg;

enum e_detailsColumn
{
    e_detailsName,
    e_detailsConfiguration,
    e_detailsPrinter,
    e_detailsVersion,
    e_detailsFolder,
    e_detailsOutput,
};

class FileDetailsRow : public VListCtrlItem
{
public:
    FileDetailsRow(CFileDetailsPageDlg *pPage, const ZemManager::File &file);

    void mvGetText(int column, wchar_t *pszBuffer, int bufferSize) override;
    int miGetImage(int column) override;

    // "version/listed", or "version/-" when the vault did not list the file.
    CString msVersionText() const;

private:
    CFileDetailsPageDlg *m_pPage;
    CString m_sName;
    CString m_sConfiguration;
    CString m_sExtra;
    unsigned long m_version;
    long m_listedVersion;
    CString m_sFolder;
    CString m_sOutput;
};

class CFileDetailsPageDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CFileDetailsPageDlg)
public:
    enum { IDD = IDD_FILE_DETAILS };

    CFileDetailsPageDlg(IZemVault5 *pVault, IZemTaskInstance *pInstance, unsigned long mode, bool ended,
                        CWnd *pParent = nullptr);
    ~CFileDetailsPageDlg() override;

    unsigned long mlMode() const { return m_mode; }
    // The column kinds of the page's layout, in column order.
    const std::vector<e_detailsColumn> &moColumns() const { return m_columns; }
    int miPrinterIcon() const { return m_printerIcon; }
    int miFolderIcon() const { return m_folderIcon; }

    // The registry value that keeps the widths of a mode's columns: "Col_Conv", "Col_Print", ...
    static CString msWidthsValueName(unsigned long mode);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    virtual void mvOnSize(UINT nType, int cx, int cy);

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void mvInsertColumns();
    void mvTakeImages();
    void mvFillRows();
    void mvLoadWidths();
    void mvSaveWidths();
    int miColumnCount();

    ATL::CComPtr<IZemTaskInstance> m_pInstance;
    unsigned long m_mode;
    VListCtrl m_list;
    HIMAGELIST m_hImages = nullptr;
    ATL::CComPtr<IZemVault5> m_pVault;
    int m_printerIcon = -1;
    int m_folderIcon = -1;
    bool m_bEnded;
    std::vector<e_detailsColumn> m_columns;
};
