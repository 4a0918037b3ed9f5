// The administration dialog: every action of the add-in, added, edited, removed, saved to and
// loaded from action files, copied to and pasted from the clipboard. It edits the add-in's own
// list in place; the caller stores the list when the dialog ends with OK.
#pragma once

#include <afxtempl.h>

#include "EditorDlg.h"

typedef CList<Action *, Action *> ActionList;

// The header of an action file and the clipboard format of copied actions.
extern const wchar_t gszActionFileHeader[];
extern const wchar_t gszActionClipboardFormat[];

class CAdministrateActionsDlg : public CEditorDlg
{
public:
    CAdministrateActionsDlg(ActionList *pActions, IZemVault5 *pVault, CWnd *pParent);
    ~CAdministrateActionsDlg() override;

    // The window of the administration dialog open in this process, or null.
    static HWND mzhGetOpenWindow() { return mzhOpenWindow; }

    // Gives the action the next id: the counter goes up first. False when no id is left.
    bool mbAssignNewId(Action *pAction);
    // The clipboard payload: storing writes the selected rows' actions, loading appends the
    // actions read.
    void Serialize(CArchive &ar) override;

    // The last id handed out; the caller sets it before the dialog runs and reads it after OK.
    int miNextId = 101;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnRemove();
    afx_msg void OnLoad();
    afx_msg void OnSave();
    afx_msg void OnCopy();
    afx_msg void OnPaste();
    afx_msg void OnListClick(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnListDoubleClick(NMHDR *pNMHDR, LRESULT *pResult);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void mvInsertRow(int iRow, Action *pAction);
    Action *mpRowAction(int iRow) const { return reinterpret_cast<Action *>(m_list.GetItemData(iRow)); }
    // The count of the selected rows, then their actions in row order.
    void mvWriteSelected(CArchive &ar);
    // Reads that many actions of the version and appends each with a new id; a pasted action
    // whose name is listed already is named as a copy. An action that the archive cannot read
    // whole is deleted, and what was read before it stays.
    void mvReadActions(CArchive &ar, int iVersion, int nCount, bool bPasted);
    void mvSaveFailed(const CString &sPath, CFileException &error);
    void mvReportDamagedPaste(int nPasted);
    CString moFileFilter() const;

    static HWND mzhOpenWindow;

    CListCtrl m_list;
    ActionList *mpActions;
    CScrollBar m_grip;
};
