/*
 * Edits whether a task has a menu command and with which texts, using MFC data exchange between
 * the controls and three members. mlLoadFromTask fills the members from the task, or from defaults
 * by task type, and pushes them to the controls, so the window must exist before the call.
 * mlSaveToTask pulls the controls back through the checks in DoDataExchange and writes the display
 * flag alone.
 */
#include "CMenuCommandDlg.h"
#include "HarnockStrings.h"
#include "TaskValues.h"
#include <DefaultFileGuard.h>
#include <VaultRecords.h>

namespace
{
const wchar_t kMenuDisplay[] = L"__menucmd_display";
}

IMPLEMENT_DYNAMIC(CMenuCommandDlg, CDialog)

BEGIN_MESSAGE_MAP(CMenuCommandDlg, CDialog)
    ON_BN_CLICKED(IDC_MENU_DISPLAY, &CMenuCommandDlg::OnDisplayChanged)
END_MESSAGE_MAP()

CMenuCommandDlg::CMenuCommandDlg(unsigned long taskType, CWnd *parent) : CDialog(IDD, parent), m_taskType(taskType)
{
}

CMenuCommandDlg::~CMenuCommandDlg() = default;

BOOL CMenuCommandDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, L"MenuCommandDlg", e_strWndLocalise, L"", L"", L"");
    return TRUE;
}

void CMenuCommandDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_MENU_DISPLAY, m_displayFlag);
    DDX_Text(pDX, IDC_MENU_MENU_TEXT, m_menuText);
    DDV_MaxChars(pDX, m_menuText, 255);
    DDX_Text(pDX, IDC_MENU_STATUS_TEXT, m_statusText);
    DDV_MaxChars(pDX, m_statusText, 1020);
    // DDX_Check above has already refreshed m_displayFlag, so this sees the box as it is now. An
    // empty menu text is accepted while the command is not displayed.
    if (!pDX->m_bSaveAndValidate || !m_displayFlag)
        return;
    // Trim works on a copy: a text of spaces is refused, yet spaces around a real text are kept.
    CString menuText = m_menuText;
    if (!menuText.Trim().IsEmpty())
        return;
    AfxMessageBox(gsHarnockText(134, L"Please enter menu command."), MB_OK);
    pDX->PrepareEditCtrl(IDC_MENU_MENU_TEXT);
    // Fail throws, which makes UpdateData return FALSE and mlSaveToTask answer 1.
    pDX->Fail();
}

void CMenuCommandDlg::OnDisplayChanged()
{
    mvUpdateControls();
}

void CMenuCommandDlg::mvUpdateControls()
{
    // The box is read directly because a click does not update m_displayFlag.
    BOOL display = IsDlgButtonChecked(IDC_MENU_DISPLAY) == BST_CHECKED;
    mbEnableCtrl(IDC_MENU_MENU_TEXT, display);
    mbEnableCtrl(IDC_MENU_STATUS_TEXT, display);
}

void CMenuCommandDlg::mvSetDefaultTexts()
{
    switch (m_taskType)
    {
    case e_taskConvert:
        m_menuText = gsHarnockText(136, L"Convert Files");
        m_statusText = gsHarnockText(139, L"Converts KADRIX files from one format to another");
        break;
    case e_taskPrint:
        m_menuText = gsHarnockText(137, L"Print Files");
        m_statusText = gsHarnockText(140, L"Prints selected documents with KADRIX");
        break;
    default:
        m_menuText = gsHarnockText(138, L"Execute Script");
        m_statusText = gsHarnockText(141, L"Executes script on selected documents");
        break;
    }
}

HRESULT CMenuCommandDlg::mlLoadFromTask(IUnknown *task)
{
    CComPtr<IZemTaskSetup> setup = goQueryTaskObject<IZemTaskSetup>(task);
    _variant_t display;
    HRESULT hr = setup->ReadSetupValue(_bstr_t(kMenuDisplay), &display);
    if (FAILED(hr))
        return hr;
    // S_FALSE is taken as no stored value: convert and print tasks then start displayed, other
    // types do not.
    if (hr == S_FALSE)
        m_displayFlag = m_taskType == e_taskConvert || m_taskType == e_taskPrint;
    else
        m_displayFlag = hr == S_OK && V_I2(&display) != 0; // the low 16 bits, whatever the type

    SafeArr<TaskMenuCommandRecord> commands;
    hr = setup->ReadMenuCommands(SafeArrOut<TaskMenuCommandRecord>(commands));
    if (FAILED(hr))
        return hr;
    if (!commands.mpGetArray() || commands.mlGetCount() == 0)
    {
        mvSetDefaultTexts();
    }
    else
    {
        if (commands[0].mbsMenuText)
            m_menuText = commands[0].mbsMenuText;
        if (commands[0].mbsStatusText)
            m_statusText = commands[0].mbsStatusText;
    }
    // The controls are filled first, since mvUpdateControls reads the check box and not the
    // member.
    UpdateData(FALSE);
    mvUpdateControls();
    return hr;
}

HRESULT CMenuCommandDlg::mlSaveToTask(IUnknown *task)
{
    // 1 equals S_FALSE, a success code, so a caller that tests only FAILED does not notice the
    // refusal.
    if (!UpdateData(TRUE))
        return 1;
    CComPtr<IZemTaskSetup> setup = goQueryTaskObject<IZemTaskSetup>(task);
    return setup->WriteSetupValue(_bstr_t(kMenuDisplay), _variant_t(m_displayFlag != 0));
}
