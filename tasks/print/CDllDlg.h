#pragma once
// A dialog whose template is looked up in the add-in's own module rather than in the resources
// of the process that hosts it.
#include <afxwin.h>

class CDllDlg : public CDialog
{
    DECLARE_DYNAMIC(CDllDlg)
public:
    CDllDlg(UINT nIDTemplate, CWnd *pParent);

    BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr) override;
    BOOL Create(LPCWSTR lpszTemplateName, CWnd *pParentWnd = nullptr) override;
    // IDCANCEL when the template is missing or cannot be loaded.
    INT_PTR DoModal() override;

protected:
    // The loaded template, or null.
    LPCDLGTEMPLATE mpFindTemplate(LPCWSTR lpszTemplateName) const;

    HINSTANCE m_hModule;
    UINT m_nTemplateId;
    CWnd *m_pParent;
};
