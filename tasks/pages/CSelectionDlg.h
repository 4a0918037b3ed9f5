#pragma once
// The launch dialog in which a user picks the vault files and folders a task works on when it was
// launched without a selection. Only the vault's own browse dialogs add items, so only vault files
// and folders can be chosen; the result replaces the launch's item array.
#include <afxcmn.h>
#include <afxwin.h>
#include <atlbase.h>
#include <Lexmund.h>
#include <ZemVault.h>
#include <PagesResource.h>
#include <map>
#include <string>

// The file filter of the vault's file browser: label (patterns)|patterns| per file kind, "||" at
// the end.
CString gsSelectionFileFilter();

class CSelectionDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CSelectionDlg)
public:
    enum { IDD = IDD_SELECTION };

    CSelectionDlg(IZemVault5 *vault, const CString &taskName, CWnd *parent);
    ~CSelectionDlg() override;

    // Replaces the array with one SelectionItemRecord per chosen item, in key order. Returns 0;
    // a failure to make the array is raised as _com_error.
    long mlGetSelection(SAFEARRAY **items);

protected:
    // One chosen item, as the launch's reader expects it.
    struct SelectionEntry
    {
        ULONG objectId;
        ULONG kind;           // 1 file, 2 folder
        ULONG parentFolderId; // 0 for a folder
        ULONG version;        // 0 for a folder
    };

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAddFiles();
    afx_msg void OnAddFolder();
    afx_msg void OnRemove();
    afx_msg void OnListItemChanged(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnListKeyDown(NMHDR *pNMHDR, LRESULT *pResult);
    DECLARE_MESSAGE_MAP()

private:
    HRESULT mlAddFile(const CComBSTR &path);
    HRESULT mlAddFolder(IZemFolder *folder);
    void mvAddItem(const CString &path, bool isFolder, const SelectionEntry &entry);
    void mvRemoveSelectedRows();
    void mvShowError(HRESULT hr);

    CComPtr<IZemVault5> m_vault;
    std::map<std::wstring, SelectionEntry> m_selection; // key: the path below the vault root
    CString m_vaultRoot;
    CListCtrl m_list;
    CString m_taskName;
};
