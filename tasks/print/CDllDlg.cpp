/*
 * Runs a dialog from a template found in the module that was MFC's resource module when the object
 * was constructed. Both Create overloads and DoModal look the template up through mpFindTemplate
 * and then take the base class's indirect, in-memory route.
 */
#include "CDllDlg.h"

IMPLEMENT_DYNAMIC(CDllDlg, CDialog)

CDllDlg::CDllDlg(UINT nIDTemplate, CWnd *pParent)
    : m_hModule(AfxGetResourceHandle()), m_nTemplateId(nIDTemplate), m_pParent(pParent)
{
}

LPCDLGTEMPLATE CDllDlg::mpFindTemplate(LPCWSTR lpszTemplateName) const
{
    if (!m_hModule)
        return nullptr;
    HRSRC resource = FindResourceW(m_hModule, lpszTemplateName, RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(m_hModule, resource) : nullptr;
    return loaded ? static_cast<LPCDLGTEMPLATE>(LockResource(loaded)) : nullptr;
}

BOOL CDllDlg::Create(UINT nIDTemplate, CWnd *pParentWnd)
{
    return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

BOOL CDllDlg::Create(LPCWSTR lpszTemplateName, CWnd *pParentWnd)
{
    LPCDLGTEMPLATE dialogTemplate = mpFindTemplate(lpszTemplateName);
    return dialogTemplate ? CDialog::CreateIndirect(dialogTemplate, pParentWnd) : FALSE;
}

INT_PTR CDllDlg::DoModal()
{
    // An id of 0 means no template, so DoModal then answers IDCANCEL without showing a window.
    LPCDLGTEMPLATE dialogTemplate = m_nTemplateId ? mpFindTemplate(MAKEINTRESOURCEW(m_nTemplateId)) : nullptr;
    if (!dialogTemplate || !InitModalIndirect(dialogTemplate, m_pParent))
        return IDCANCEL;
    return CDialog::DoModal();
}
