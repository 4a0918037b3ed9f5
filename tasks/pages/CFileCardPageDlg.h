#pragma once
// The "File Card" page of a convert task's set-up: which card variables of each output file the
// run fills, and from what. The table is the task value "FileCardData", one line per row:
// "<destination>;<kind>;<text>\n", the text only for a free text (8) or a card variable (100).
#include <afxcmn.h>
#include <afxwin.h>
#include <atlbase.h>
#include <map>
#include <StrWnd.h>
#include <ZemVault.h>
#include "SetupPagesResource.h"

enum FileCardSourceKind : int
{
    e_cardSourceFileName = 1,
    e_cardSourceFilePath = 2,
    e_cardSourceConfiguration = 3,
    e_cardSourceRevision = 4,
    e_cardSourceVersion = 5,
    e_cardSourceWorkflowState = 6,
    e_cardSourceDateTime = 7,
    e_cardSourceFreeText = 8,
    e_cardSourceLatestRevision = 9,
    e_cardSourceVariable = 100,
};

// The text a kind shows; the empty text for a variable (its name is shown) and unknown kinds.
CString gsFileCardKindText(int kind);

class CFileCardPageDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CFileCardPageDlg)
public:
    enum { IDD = IDD_FILE_CARD };

    explicit CFileCardPageDlg(IZemVault5 *pVault, CWnd *pParent = nullptr);
    ~CFileCardPageDlg() override;

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    // S_FALSE, storing nothing, when a row cannot be stored (see mbRowsStorable).
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);
    // False, with a message and that row selected, when a row's destination name holds ";": the
    // table has no escaping, so the row would be lost when the value is read back.
    bool mbRowsStorable();

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnAddVariable();
    afx_msg void OnRemoveVariable();
    afx_msg void OnItemChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnSourceChanged();
    afx_msg void OnDestinationChanged();
    afx_msg void OnFreeTextChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvReadCardVariables();
    void mvBuildImages();
    void mvAddItem(CComboBoxEx &list, int kind, const CString &text);
    void mvAddVariables(CComboBoxEx &list);
    void mvAppendRow(const CString &destination, const CString &source, int kind);
    int miImageOf(int kind) const;
    int miSelectedRow() const;
    bool mbIsVariable(const CString &name) const;
    // Gives the set-up object an empty entry for a variable it has none of.
    void mvEnsureVariableEntry(IZemTaskSetup *pTask, const CString &name);

    CListCtrl m_list;
    CComboBoxEx m_destinations;
    CComboBoxEx m_sources;
    ATL::CComPtr<IZemVault5> m_pVault;
    CEdit m_freeText;
    CImageList m_images;
    std::map<CString, long> m_idsByName;
    std::map<int, int> m_imageByKind;
};
