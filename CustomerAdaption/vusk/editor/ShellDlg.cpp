/*
 * Edits a shell execute in one of two modes and stores both in the same verb, file and parameters.
 * The base class carries the file, the parameters and the halt check between members and controls;
 * this class adds the verb combo, the command line field and the mode buttons. On opening, a mode
 * 1 command line is taken out of the stored parameters, and at OK it is put back behind "/c ",
 * after the base has read its own fields.
 */
#include "ShellDlg.h"

#include <shlobj.h>

BEGIN_MESSAGE_MAP(CShellDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_SHELL_COMMAND_LINE_MODE, &CShellDlg::OnModeChanged)
    ON_BN_CLICKED(IDC_SHELL_COMMAND_MODE, &CShellDlg::OnModeChanged)
END_MESSAGE_MAP()

CShellDlg::CShellDlg(const CString &sVerb, const CString &sFile, const CString &sParameters, int iHalt, int iMode,
                     Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_SHELL, L"CShellDlg", pParent, pOwner, pVault, 1), miHalt(iHalt), msFile(sFile),
      msParameters(sParameters), msVerb(sVerb), miMode(iMode), m_commandLineMenu(pOwner, pVault, IDC_SHELL_COMMAND_LINE)
{
    mvAddField(IDC_SHELL_FILE, msFile, IDC_MENU_304);
    mvAddField(IDC_SHELL_PARAMETERS, msParameters, IDC_MENU_306);
    mvAddCheck(IDC_SHELL_HALT, miHalt);
}

// Only a leading "/c " is the command processor's switch; a "/c" further on belongs to the command.
CString CShellDlg::moCommandLineOf(const CString &sParameters)
{
    // "/C dir" gives "dir", while "/c" alone is too short and comes back unchanged.
    if (sParameters.GetLength() >= 3 && sParameters.Left(3).CompareNoCase(L"/c ") == 0)
        return sParameters.Mid(3);
    return sParameters;
}

void CShellDlg::DoDataExchange(CDataExchange *pDX)
{
    CTextEditorDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SHELL_VERB, m_verbs);
    DDX_Control(pDX, IDC_SHELL_COMMAND_LINE_MENU, m_commandLineMenu);
}

BOOL CShellDlg::OnInitDialog()
{
    CTextEditorDlg::OnInitDialog();
    for (const wchar_t *pszVerb : {L"open", L"edit", L"print", L"explore"})
        m_verbs.AddString(pszVerb);
    bool bCommandLine = miMode == 1;
    mvCheck(bCommandLine ? IDC_SHELL_COMMAND_LINE_MODE : IDC_SHELL_COMMAND_MODE, true);
    // The base has already shown the stored file and parameters. In mode 1 they belong to the
    // command line, so their fields are emptied and do not turn up as a file command when the user
    // changes the mode.
    if (bCommandLine) {
        SetDlgItemText(IDC_SHELL_COMMAND_LINE, moCommandLineOf(msParameters));
        SetDlgItemText(IDC_SHELL_FILE, L"");
        SetDlgItemText(IDC_SHELL_PARAMETERS, L"");
    } else {
        m_verbs.SetWindowText(msVerb);
    }
    mvEnableModeControls(bCommandLine);
    return TRUE;
}

void CShellDlg::mvEnableModeControls(bool bCommandLine)
{
    for (int iId : {IDC_SHELL_COMMAND_LINE, IDC_SHELL_COMMAND_LINE_MENU})
        mvEnable(iId, bCommandLine);
    for (int iId : {IDC_SHELL_VERB, IDC_SHELL_FILE, IDC_MENU_304, IDC_SHELL_PARAMETERS, IDC_MENU_306})
        mvEnable(iId, !bCommandLine);
}

void CShellDlg::OnModeChanged()
{
    mvEnableModeControls(mbChecked(IDC_SHELL_COMMAND_LINE_MODE));
}

// The command processor lies in the system folder; without one the bare name is left to the
// search path.
void CShellDlg::OnOK()
{
    CString sCommandLine = moItemText(IDC_SHELL_COMMAND_LINE);
    m_verbs.GetWindowText(msVerb);
    // The base overwrites msFile and msParameters from their fields, so the mode 1 values below
    // must be set after this call.
    CTextEditorDlg::OnOK();
    miMode = mbChecked(IDC_SHELL_COMMAND_LINE_MODE) ? 1 : 0;
    if (miMode != 1)
        return;
    wchar_t szSystem[MAX_PATH] = L"";
    msVerb = L"Open";
    // The backslash is added only when the folder does not already end in one.
    msFile = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, szSystem))
                 ? CString(szSystem) + (CString(szSystem).Right(1) == L"\\" ? L"" : L"\\") + L"Cmd.exe"
                 : CString(L"Cmd.exe");
    // "dir" is stored as "/c dir", from which moCommandLineOf gets "dir" again at the next
    // opening.
    msParameters = L"/c " + sCommandLine;
}
