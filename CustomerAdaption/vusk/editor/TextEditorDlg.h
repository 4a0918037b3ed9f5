// The common form of the command editors: text fields shown at opening and read back at OK, each
// with an optional "->" button that inserts into it, and check boxes kept as 0 or 1.
#pragma once

#include <memory>
#include <vector>

#include "EditorDlg.h"
#include "MenuButton.h"

class CTextEditorDlg : public CEditorDlg
{
protected:
    CTextEditorDlg(UINT nIDTemplate, LPCWSTR pszLayoutKey, CWnd *pParent, Action *pOwner = nullptr,
                   IZemVault5 *pVault = nullptr, int nLayoutFlags = 0);

    void mvAddField(int nFieldId, CString &sValue, int nMenuId = 0);
    void mvAddCheck(int nCheckId, int &iValue);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    // Reads the fields and the check boxes, then the standard OK.
    void OnOK() override;

private:
    struct Field
    {
        int nId;
        CString *pValue;
    };
    struct Check
    {
        int nId;
        int *pValue;
    };
    struct Menu
    {
        int nId;
        std::unique_ptr<CMenuButton> pButton;
    };

    LPCWSTR mpszLayoutKey;
    int mnLayoutFlags;
    std::vector<Field> mFields;
    std::vector<Check> mChecks;
    std::vector<Menu> mMenus;
};
