#pragma once
// The set-up page "Menu Command" of every task type: whether the task is offered in the explorer's
// menu, with which menu text and status-bar text. The page stores only "__menucmd_display"; the
// add-in writes the menu command itself from the three values after the pages are saved.
#include <afxwin.h>
#include <Lexmund.h>
#include <PagesResource.h>

class CMenuCommandDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CMenuCommandDlg)
public:
    enum { IDD = IDD_MENU_COMMAND };

    CMenuCommandDlg(unsigned long taskType, CWnd *parent);
    ~CMenuCommandDlg() override;

    // The task's set-up object only: its value and menu-command operations are called directly.
    HRESULT mlLoadFromTask(IUnknown *task);
    // 1 when the page's data is refused (nothing written), else the result of the write.
    HRESULT mlSaveToTask(IUnknown *task);

    int miGetDisplayFlag() const { return m_displayFlag; }
    const CString &moGetMenuText() const { return m_menuText; }
    const CString &moGetStatusText() const { return m_statusText; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDisplayChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvUpdateControls();
    void mvSetDefaultTexts();

    unsigned long m_taskType;
    int m_displayFlag = 0;
    CString m_menuText;
    CString m_statusText;
};
