#pragma once
// The "Conversion Settings" page of a convert task: the output format and its options, which
// configurations and sheets are output, the 3D PDF theme and views, and how referenced files are
// fetched. At set-up it edits the task's set-up object; at launch it offers the task instance's
// choices that the administrator left open, and the output path.
#include <afxcmn.h>
#include <afxwin.h>
#include <atlbase.h>
#include <Blob.h>
#include <ImageListXP.h>
#include <Lexmund.h>
#include <ZemVault.h>
#include <ConversionSettingsResource.h>
#include "CAsmTemplateDlg.h"
#include "CConfsTemplateDlg.h"
#include "CPartTemplateDlg.h"
#include "CSheetsTemplateDlg.h"

// Bits of the source kinds of a launch's selected files.
enum e_sourceKind : unsigned long
{
    e_sourceAssembly = 4,
    e_sourcePart = 8,
    e_sourceOther = 16,
};

class CConversionSettingsPageDlg : public CDialog, public BlobCallback, public StrWnd
{
    DECLARE_DYNAMIC(CConversionSettingsPageDlg)
public:
    enum { IDD = IDD_CONVERSION_SETTINGS };
    enum : BYTE { e_setupMode = 0, e_launchMode = 1 };
    // Messages of the host dialog: ask to leave the 3D PDF tab, the selected row; the page tells its
    // parent of every format change at launch.
    enum : UINT
    {
        e_queryLeavePdfTab = WM_USER + 101,
        e_getFormatIndex = WM_USER + 102,
        e_formatChanged = WM_USER + 103,
    };

    CConversionSettingsPageDlg(IZemVault5 *vault, IUnknown *task, BYTE mode, CWnd *parent);
    ~CConversionSettingsPageDlg() override;

    // S_OK, or the HRESULT of the COM error that stopped it.
    HRESULT mlLoadFromTask(IUnknown *task, unsigned long sourceKinds);
    HRESULT mlSaveToTask(IUnknown *task);
    // Launch mode: whether the user has anything to choose.
    bool mbNeedsLaunchPrompt() const;
    // The selected row's format code and text; false when no row is selected or no window.
    bool mbGetSelectedFormat(long &code, CString &text) const;
    static bool mbHasOptions(long format);

    void mvOnBlobTextChanged(Blob *pBlob) override;
    void mvCollapseGroup(int group, bool collapse);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnConversionOptions();
    afx_msg void OnFormatChanged();
    afx_msg void OnTabChanging(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnTabChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnPdfTabChanging(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnPdfTabChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnPatternMenu();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnQueryLeavePdfTab(WPARAM, LPARAM);
    afx_msg LRESULT OnGetFormatIndex(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void mvFillFormats();
    void mvBuildTabs();
    void mvPlacePanes(CTabCtrl &tabs, CWnd &shown, CWnd &hidden);
    void mvLoadLaunchChoices(long format, bool formatFound, bool promptOutput, bool sourceOffered);
    void mvLayOutAfterFailedLoad();
    void mvNarrowPdfTabs();
    void mvRemoveGroup(int group);
    void mvBringBackGroup(int group);
    void mvShowPdfPane();
    void mvShowConfsOrSheets(long format);
    long mlSelectedFormat() const;
    bool mbLaunch() const { return m_mode == e_launchMode; }
    // The pane a tab stands for, and the tab that stands for a pane (-1 when it was removed).
    CWnd *mpPaneOfTab(CTabCtrl &tabs, int tab);
    int miTabOfPane(CTabCtrl &tabs, CWnd *pane);
    void mvSelectPaneTab(CTabCtrl &tabs, CWnd *pane);
    void mvRemovePaneTab(CTabCtrl &tabs, CWnd *pane);
    void mvSendTabNotification(int tabId, UINT code, LRESULT *result);

    Blob m_pattern;
    CComboBoxEx m_formats;
    CTabCtrl m_tabs;
    CTabCtrl m_pdfTabs;
    CConfsTemplateDlg m_confs;
    CSheetsTemplateDlg m_sheets;
    CAsmTemplateDlg m_asm;
    CPartTemplateDlg m_part;
    CComPtr<IUnknown> m_task;
    BYTE m_mode;
    bool m_launchChoice = false;
    ImageListXP m_tabImages;
    CComPtr<IZemVault5> m_vault;
    CStringList m_variableNames{10};
    CStringList m_usedNames{10};
    unsigned long m_sourceKinds = 0;
    CWnd *m_parent;
    bool m_loading = true;
    bool m_tabAreaCollapsed = false;
    BOOL m_sheetsTabAlone = FALSE;
    // The 3D PDF panes' offers at launch, narrowed by the selected files.
    bool m_asmOffered = false;
    bool m_partOffered = false;
};
