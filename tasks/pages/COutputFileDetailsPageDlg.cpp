/*
 * Lets the user set where a convert task writes its outputs and its error logs. OnInitDialog gives
 * the controls their defaults, mlLoadFromTask overwrites those for which the task holds a value,
 * and mlSaveToTask writes the settings back. Load and save work on the controls directly, so they
 * need the created window. The two pattern fields report edits through BlobCallback, and
 * mvOnBlobTextChanged refreshes the example of the field that changed, using the format selected
 * on the conversion settings page.
 */
#include "COutputFileDetailsPageDlg.h"
#include "CConversionSettingsPageDlg.h"
#include "CScriptPageDlg.h"
#include "ComBoundary.h"
#include "ErrorLogFolder.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "OutputPathPatterns.h"
#include "PrintValues.h"
#include "TaskValues.h"
#include "VaultErrorTexts.h"

IMPLEMENT_DYNAMIC(COutputFileDetailsPageDlg, CDialog)

BEGIN_MESSAGE_MAP(COutputFileDetailsPageDlg, CDialog)
    ON_WM_SHOWWINDOW()
    ON_BN_CLICKED(IDC_OUT_PRIMARY_MENU, &COutputFileDetailsPageDlg::OnPrimaryPatternMenu)
    ON_BN_CLICKED(IDC_OUT_SECONDARY_MENU, &COutputFileDetailsPageDlg::OnSecondaryPatternMenu)
    ON_BN_CLICKED(IDC_OUT_BROWSE_LOG_FOLDER, &COutputFileDetailsPageDlg::OnBrowseLogFolder)
    ON_BN_CLICKED(IDC_OUT_ADVANCED_SCRIPTING, &COutputFileDetailsPageDlg::OnAdvancedScripting)
END_MESSAGE_MAP()

namespace {

constexpr wchar_t kDefaultPrimaryPattern[] = L"<Path>\\<Filename>_<Extension>_<Configuration>";
// The advanced scripting dialog's type while the set-up object names none.
constexpr unsigned long kScriptDefaultType = e_taskPrint;


HRESULT ReadValue(IZemTaskSetup *task, const wchar_t *name, ATL::CComVariant &value)
{
    // Callers reuse one variant for several reads and the call gets its bare address, so a string
    // left in it could leak without the Clear.
    value.Clear();
    return task->ReadSetupValue(ATL::CComBSTR(name), &value);
}

} // namespace

COutputFileDetailsPageDlg::COutputFileDetailsPageDlg(IZemVault5 *pVault, IZemTaskSetup *pTask, unsigned long taskType,
                                                     const CConversionSettingsPageDlg *pConversionSettings,
                                                     CWnd *pParent)
    : CDialog(IDD, pParent), m_pVault(pVault), m_taskType(taskType), m_pTask(pTask),
      m_pConversionSettings(pConversionSettings)
{
}

COutputFileDetailsPageDlg::~COutputFileDetailsPageDlg()
{
    m_vaultNames.RemoveAll();
    m_usedNames.RemoveAll();
}

void COutputFileDetailsPageDlg::DoDataExchange(CDataExchange *pDX)
{
    // CDialog::OnInitDialog reaches this through UpdateData, so the two fields are usable only
    // after that base call.
    m_primary.mvDDX_Control(pDX, IDC_OUT_PRIMARY);
    m_secondary.mvDDX_Control(pDX, IDC_OUT_SECONDARY);
}

// Without a vault the page has no variables and its examples tell why: nothing may be thrown out
// of the window procedure that creates the page.
BOOL COutputFileDetailsPageDlg::OnInitDialog()
{
    BOOL result = CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"OutputFileDetailsPageDlg", 1, L"", L"", L"");
    try {
        gvGetVaultVariableNames(m_pVault, m_vaultNames);
    } catch (const _com_error &e) {
        gvShowErrorMessage(e.Error());
    }
    gvAddPathTokens(m_primary);
    m_primary.mvRegisterCallback(this);
    m_primary.mvSetText(kDefaultPrimaryPattern);
    gvAddPathTokens(m_secondary);
    m_secondary.mvRegisterCallback(this);
    m_secondary.mvSetText(L"");
    gvAddVariablesMenu(m_primary, m_vaultNames);
    gvAddVariablesMenu(m_secondary, m_vaultNames);
    SetDlgItemText(IDC_OUT_LOG_FOLDER, gsDefaultErrorLogFolder(m_pTask));
    // The examples are filled explicitly here, so they match the starting texts before the first
    // edit.
    mvOnBlobTextChanged(&m_primary);
    mvOnBlobTextChanged(&m_secondary);
    return result;
}

HRESULT COutputFileDetailsPageDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    // Both flags start as true and go by reference, so after a failed read they hold what was read
    // before it, or else true. The controls are set even on failure, which leaves one of the two
    // radio buttons checked.
    bool replaceOutput = true;
    bool promptOutput = true;
    HRESULT hr = glCallGuarded([&] { return mlReadValues(gpRequired(pTask), replaceOutput, promptOutput); });
    CheckRadioButton(IDC_OUT_REPLACE, IDC_OUT_NEW_VERSION, replaceOutput ? IDC_OUT_REPLACE : IDC_OUT_NEW_VERSION);
    CheckDlgButton(IDC_OUT_PROMPT, promptOutput ? BST_CHECKED : BST_UNCHECKED);
    return hr;
}

HRESULT COutputFileDetailsPageDlg::mlReadValues(IZemTaskSetup *pTask, bool &replaceOutput, bool &promptOutput)
{
    ATL::CComVariant value;
    // S_OK alone means that a value was read; another success code leaves the control with what
    // OnInitDialog put there. A failure ends the sequence, so the controls later in the order keep
    // their state.
    HRESULT hr = ReadValue(pTask, TaskValue::ErrorLogPath, value);
    if (hr == S_OK)
        SetDlgItemText(IDC_OUT_LOG_FOLDER, gsTaskText(value));
    if (FAILED(hr) || FAILED(hr = ReadValue(pTask, TaskValue::OutputPath, value)))
        return hr;
    if (hr == S_OK)
        m_primary.mvSetText(gsTaskText(value));
    if (FAILED(hr = ReadValue(pTask, TaskValue::OutputPath2, value)))
        return hr;
    if (hr == S_OK)
        m_secondary.mvSetText(gsTaskText(value));
    if (FAILED(hr = ReadValue(pTask, TaskValue::RefToSource, value)))
        return hr;
    // Only a stored true touches this box; an absent or false value leaves it as it is.
    if (hr == S_OK && gbTaskBool(value))
        CheckDlgButton(IDC_OUT_REF_TO_SOURCE, BST_CHECKED);
    if (FAILED(hr = ReadValue(pTask, TaskValue::ReplaceOutput, value)))
        return hr;
    // An absent value counts as true: S_FALSE gives true whatever the variant holds, while S_OK
    // with a false value gives false.
    replaceOutput = hr != S_OK || gbTaskBool(value);
    if (FAILED(hr = ReadValue(pTask, TaskValue::PromptOutput, value)))
        return hr;
    promptOutput = hr != S_OK || gbTaskBool(value);
    // This can be a success code other than S_OK when the last value is absent, so callers should
    // test it with FAILED.
    return hr;
}

// The used variables are those of the patterns as they are now: a name taken out since the last
// save is no longer stored.
HRESULT COutputFileDetailsPageDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        gpRequired(pTask);
        CString logFolder;
        GetDlgItemText(IDC_OUT_LOG_FOLDER, logFolder);
        CString primary(m_primary.moGetText().c_str());
        CString secondary(m_secondary.moGetText().c_str());
        CString used = gsUsedVariables(m_vaultNames, primary, secondary, m_usedNames);
        // The radio pair is stored as one flag: true with IDC_OUT_REPLACE checked, false with
        // IDC_OUT_NEW_VERSION.
        return glWriteTaskValues(pTask, false, {
            {TaskValue::ErrorLogPath, ATL::CComVariant(logFolder.GetString())},
            {TaskValue::OutputPath, ATL::CComVariant(primary.GetString())},
            {TaskValue::OutputPath2, ATL::CComVariant(secondary.GetString())},
            {TaskValue::RefToSource, ATL::CComVariant(IsDlgButtonChecked(IDC_OUT_REF_TO_SOURCE) == BST_CHECKED)},
            {TaskValue::ReplaceOutput, ATL::CComVariant(IsDlgButtonChecked(IDC_OUT_REPLACE) == BST_CHECKED)},
            {TaskValue::PromptOutput, ATL::CComVariant(IsDlgButtonChecked(IDC_OUT_PROMPT) == BST_CHECKED)},
            {TaskValue::UsedVariables, ATL::CComVariant(used.GetString())},
        });
    });
}

void COutputFileDetailsPageDlg::mvOnBlobTextChanged(Blob *pBlob)
{
    // Without a settings page the code stays -1, and without a selected format the text is passed
    // as null. A blob other than m_secondary is treated as the primary one.
    long code = -1;
    CString text;
    bool selected = m_pConversionSettings && m_pConversionSettings->mbGetSelectedFormat(code, text);
    gvFollowOutputPathField(this, pBlob == &m_secondary ? IDC_OUT_SECONDARY_EXAMPLE : IDC_OUT_PRIMARY_EXAMPLE, *pBlob,
                            m_pVault, code, selected ? &text : nullptr);
}

// The examples follow the format chosen meanwhile on the conversion settings page.
void COutputFileDetailsPageDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    mvOnBlobTextChanged(&m_primary);
    mvOnBlobTextChanged(&m_secondary);
}

void COutputFileDetailsPageDlg::OnPrimaryPatternMenu()
{
    m_primary.mbShowMenu(IDC_OUT_PRIMARY_MENU, nullptr);
}

void COutputFileDetailsPageDlg::OnSecondaryPatternMenu()
{
    m_secondary.mbShowMenu(IDC_OUT_SECONDARY_MENU, nullptr);
}

void COutputFileDetailsPageDlg::OnBrowseLogFolder()
{
    HarnockStringScope strings;
    CString path;
    // When no folder is chosen the field keeps its text. A new path reaches the task only through
    // mlSaveToTask.
    if (gbBrowseVaultFolder(this, m_pVault, gsHarnockText(6, L"Select a folder:"), path))
        SetDlgItemText(IDC_OUT_LOG_FOLDER, path);
}

void COutputFileDetailsPageDlg::OnAdvancedScripting()
{
    // The dialog works on the set-up object given to the constructor, not on the one passed to
    // mlLoadFromTask or mlSaveToTask.
    gvRunAdvancedScripting(this, kScriptDefaultType, m_pTask);
}
