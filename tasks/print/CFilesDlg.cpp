/*
 * Moves four print task settings between the task's stored values, the member variables and the
 * page's controls. mlLoadFromTask fills the members and then the controls, so the window must
 * exist by then. mlSaveToTask writes the members alone, so the controls must have been read into
 * them with UpdateData(TRUE) first. Radio clicks update their member at once, and a browsed log
 * folder is shortened by msLogFolderOf before it is shown.
 */
#include "CFilesDlg.h"
#include "CScriptPageDlg.h"
#include "ErrorLogFolder.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "HarnockStrings.h"
#include "PrintValues.h"
#include "TaskValues.h"
#include "VaultErrorTexts.h"

IMPLEMENT_DYNAMIC(CFilesDlg, CDialog)

BEGIN_MESSAGE_MAP(CFilesDlg, CDialog)
    ON_BN_CLICKED(IDC_BROWSE_LOG_FOLDER, &CFilesDlg::OnBrowseLogFolder)
    ON_BN_CLICKED(IDC_ADVANCED_SCRIPTING, &CFilesDlg::OnAdvancedScripting)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_AUTOSELECT_NONE, IDC_AUTOSELECT_ALL, &CFilesDlg::OnAutoSelect)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_VERSION_AS_BUILT, IDC_VERSION_PROMPT, &CFilesDlg::OnVersion)
END_MESSAGE_MAP()

namespace {
using namespace PrintValue;
} // namespace

CFilesDlg::CFilesDlg(IZemVault *pVault, IZemTaskSetup *pTask, CWnd *pParent)
    : CDialog(IDD, pParent), m_pVault(pVault), m_pTask(pTask)
{
}

void CFilesDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_SHOW_PRINT_DIALOG, m_nShowPrintDialog);
    DDX_Radio(pDX, IDC_AUTOSELECT_NONE, m_nAutoSelect);
    DDX_Radio(pDX, IDC_VERSION_AS_BUILT, m_nVersion);
    DDX_Text(pDX, IDC_LOG_FOLDER, m_sLogFolder);
}

BOOL CFilesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"FilesDlg", 1, L"", L"", L"");
    // The base call has already filled the controls, so this default shows only at the next
    // UpdateData(FALSE), such as the one near the end of mlLoadFromTask.
    m_sLogFolder = gsDefaultErrorLogFolder(m_pTask);
    return TRUE;
}

HRESULT CFilesDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        ATL::CComVariant value;
        HRESULT hr = glReadTaskValue(task, false, ShowPrintDialog, &value);
        if (FAILED(hr))
            return hr;
        m_nShowPrintDialog = hr == S_OK ? gbTaskBoolLow16(value) : 1;
        // A value the task does not hold selects a fixed radio button instead of the member's
        // initial 0: the second for AutoSelect, the third for RefVersionType.
        const struct { const wchar_t *name; int *member; int missing; } kinds[] = {
            {AutoSelect, &m_nAutoSelect, 1},
            {RefVersionType, &m_nVersion, 2},
        };
        for (const auto &kind : kinds) {
            value.Clear();
            hr = glReadTaskValue(task, false, kind.name, &value);
            if (FAILED(hr))
                return hr;
            *kind.member = hr == S_OK ? glTaskLong(value) : kind.missing;
        }
        value.Clear();
        hr = glReadTaskValue(task, false, TaskValue::ErrorLogPath, &value);
        if (FAILED(hr))
            return hr;
        // Without a stored path the folder already in the member stays, at first the default from
        // OnInitDialog.
        if (hr == S_OK)
            m_sLogFolder = gsTaskText(value);
        UpdateData(FALSE);
        return hr;
    });
}

HRESULT CFilesDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        return glWriteTaskValues(task, false, {
            {ShowPrintDialog, ATL::CComVariant(m_nShowPrintDialog > 0)},
            {AutoSelect, ATL::CComVariant(static_cast<long>(m_nAutoSelect), VT_I4)},
            {RefVersionType, ATL::CComVariant(static_cast<long>(m_nVersion), VT_I4)},
            {TaskValue::ErrorLogPath, ATL::CComVariant(m_sLogFolder.GetString())},
        });
    });
}

// The offset from the first id must equal the index DDX_Radio gives the same button, so the ids
// must be consecutive and in tab order.
void CFilesDlg::OnAutoSelect(UINT nID)
{
    m_nAutoSelect = static_cast<int>(nID - IDC_AUTOSELECT_NONE);
}

void CFilesDlg::OnVersion(UINT nID)
{
    m_nVersion = static_cast<int>(nID - IDC_VERSION_AS_BUILT);
}

// With root "C:\Vault\", the folder "c:\vault\Logs" becomes "\Logs\" and the root itself "\",
// while "C:\Vault2" lies outside and becomes "C:\Vault2\".
CString CFilesDlg::msLogFolderOf(CString folder, CString root)
{
    while (!root.IsEmpty() && root[root.GetLength() - 1] == L'\\')
        root.Delete(root.GetLength() - 1);
    // The length test comes first so that neither the comparison nor the index reads past the end
    // of folder. The last test wants the end or a backslash right after the root, and an empty
    // root matches nothing.
    bool inVault = folder.GetLength() >= root.GetLength() && !root.IsEmpty()
        && CompareStringOrdinal(folder.GetString(), root.GetLength(), root.GetString(), root.GetLength(), TRUE) == CSTR_EQUAL
        && (folder.GetLength() == root.GetLength() || folder[root.GetLength()] == L'\\');
    CString result = inVault ? folder.Mid(root.GetLength()) : folder;
    if (result.IsEmpty() || result[result.GetLength() - 1] != L'\\')
        result += L"\\";
    return result;
}

// Only the folder field changes: what else the user changed on the page since stays.
void CFilesDlg::OnBrowseLogFolder()
{
    HarnockStringScope strings;
    CString path;
    if (!m_pVault || !gbBrowseVaultFolder(this, m_pVault, gsHarnockText(6, L"Please select a folder:"), path))
        return;
    ATL::CComBSTR root;
    HRESULT hr = m_pVault->QueryRootPath(&root);
    if (FAILED(hr))
        return gvShowErrorMessage(hr);
    m_sLogFolder = msLogFolderOf(path, CString(root ? root.m_str : L""));
    SetDlgItemText(IDC_LOG_FOLDER, m_sLogFolder);
}

void CFilesDlg::OnAdvancedScripting()
{
    gvRunAdvancedScripting(this, e_taskPrint, m_pTask);
}
