// The editor of a set-card-variables command: which file or folder, which of the vault's card
// variables, which configurations and which value. The command's configuration list is replaced
// in place at a successful OK.
#pragma once

#include <Blob.h>

#include "EditorDlg.h"
#include "MenuButton.h"
#include "StreamFields.h"

class CSetCardVariablesDlg : public CEditorDlg
{
public:
    CSetCardVariablesDlg(int iTargetKind, const CString &sFolderPath, const CString &sFilePath,
                         const CString &sVariable, int iVariableType, const CString &sValue,
                         OwnedStringList *pConfigurations, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);

    // Whether a value, as text, converts to a card variable's type (1 text, 2 integer, 3 floating
    // point, 4 yes/no, 5 date); a value that refers to a variable is checked at run time instead.
    static bool mbValueMatchesType(const CString &sValue, int iType);

    int miTargetKind;
    CString msFilePath;
    CString msFolderPath;
    CString msVariable;
    int miVariableType;
    CString msValue;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSelectedFile();
    afx_msg void OnFileWithPath();
    afx_msg void OnFolderWithPath();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    bool mbFillCardVariables();
    int miAppendVariable(const CString &sName, long lType);
    void mvSelectStoredVariable();
    void mvAnchorFields();
    bool mbValidate();
    void mvEnableTarget(int iKind, bool bClearOthers);
    CString moEntryText(int iEntry) const;
    void mvFail(const CString &sText, UINT nIcon);

    Blob m_filePath;
    Blob m_folderPath;
    Blob m_value;
    CMenuButton m_fileMenu;
    CMenuButton m_folderMenu;
    CMenuButton m_valueMenu;
    CComboBoxEx m_variables;
    CImageList m_images;
    CScrollBar m_grip;
    OwnedStringList *mpConfigurations;
    int miStoredEntry = CB_ERR; // the entry that shows the stored variable
};
