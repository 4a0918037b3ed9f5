/*
 * Edits where a card value goes and what it is: the target, the variable, the configurations and
 * the value. Opening loads the stored texts through DoDataExchange, then lists the vault's
 * variables, and only then looks for the stored one, because the search runs over the filled list.
 * The target radio buttons decide which path field is enabled. OK runs mbValidate, which stores
 * the variable, its type and the configurations; only if it succeeds does CDialog::OnOK run
 * DoDataExchange again to store the target kind, paths and value.
 */
#include "SetCardVariablesDlg.h"

#include <CDPIHelper.h>
#include <ImageUseType.h>

#include "InternalCardVariables.h"
#include "VuskText.h"
#include "WorkflowIcons.h"

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

namespace
{
CString trimmed(CString s)
{
    s.Trim();
    return s;
}

// Adds the HRESULT to the general error text, so that E_POINTER reads "Unexpected error.
// [0x80004003]". The casts are needed because Format takes its arguments untyped.
CString unexpected(HRESULT hr)
{
    CString sText;
    sText.Format(L"%s [0x%08X]", static_cast<const wchar_t *>(goVuskText(176, L"Unexpected error.")),
                 static_cast<unsigned>(hr));
    return sText;
}
} // namespace

BEGIN_MESSAGE_MAP(CSetCardVariablesDlg, CEditorDlg)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_CARD_SELECTED_FILE, &CSetCardVariablesDlg::OnSelectedFile)
    ON_BN_CLICKED(IDC_CARD_FILE_WITH_PATH, &CSetCardVariablesDlg::OnFileWithPath)
    ON_BN_CLICKED(IDC_CARD_FOLDER_WITH_PATH, &CSetCardVariablesDlg::OnFolderWithPath)
END_MESSAGE_MAP()

CSetCardVariablesDlg::CSetCardVariablesDlg(int iTargetKind, const CString &sFolderPath, const CString &sFilePath,
                                           const CString &sVariable, int iVariableType, const CString &sValue,
                                           OwnedStringList *pConfigurations, Action *pOwner, IZemVault5 *pVault,
                                           CWnd *pParent)
    : CEditorDlg(IDD_SET_CARD_VARIABLES, pParent, pOwner, pVault), miTargetKind(iTargetKind),
      msFilePath(sFilePath), msFolderPath(sFolderPath), msVariable(sVariable), miVariableType(iVariableType),
      msValue(sValue), m_fileMenu(pOwner, pVault, IDC_CARD_FILE_PATH, &m_filePath),
      m_folderMenu(pOwner, pVault, IDC_CARD_FOLDER_PATH, &m_folderPath),
      m_valueMenu(pOwner, pVault, IDC_CARD_VALUE, &m_value),
      mpConfigurations(pConfigurations)
{
    // Registers the rich edit class before the dialog's window is made; a dialog with a control of
    // an unregistered class cannot be created.
    AfxInitRichEdit2();
}

void CSetCardVariablesDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    m_filePath.mvDDX_Control(pDX, IDC_CARD_FILE_PATH);
    m_folderPath.mvDDX_Control(pDX, IDC_CARD_FOLDER_PATH);
    m_value.mvDDX_Control(pDX, IDC_CARD_VALUE);
    DDX_Control(pDX, IDC_CARD_FILE_MENU, m_fileMenu);
    DDX_Control(pDX, IDC_CARD_FOLDER_MENU, m_folderMenu);
    DDX_Control(pDX, IDC_CARD_VALUE_MENU, m_valueMenu);
    DDX_Control(pDX, IDC_CARD_VARIABLE, m_variables);
    // The radio group maps to miTargetKind by position: 0 selected file, 1 file with path, 2
    // folder with path. The buttons' order in the dialog template must therefore match the numbers
    // mvEnableTarget tests.
    DDX_Radio(pDX, IDC_CARD_SELECTED_FILE, miTargetKind);
    if (pDX->m_bSaveAndValidate) {
        msFilePath = m_filePath.moGetText().c_str();
        msFolderPath = m_folderPath.moGetText().c_str();
        msValue = m_value.moGetText().c_str();
    } else {
        m_filePath.mvSetText(msFilePath);
        m_folderPath.mvSetText(msFolderPath);
        m_value.mvSetText(msValue);
    }
}

BOOL CSetCardVariablesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mvInitLayout(L"CSetCardVariablesDlg", 0);
    mvRememberMinimumSize();
    // EM_EXLIMITTEXT takes the limit in its second parameter. It is posted, so it takes effect
    // once the message loop runs, after this method has filled the dialog.
    for (int iId : {IDC_CARD_FILE_PATH, IDC_CARD_FOLDER_PATH, IDC_CARD_VALUE})
        GetDlgItem(iId)->PostMessage(EM_EXLIMITTEXT, 0, 260);
    // The result is not needed: if listing stops halfway, the variables read so far stay and
    // mvSelectStoredVariable still adds the stored one.
    mbFillCardVariables();
    // The stored path was put in its field by DoDataExchange, so the fields are enabled here
    // without clearing any.
    mvEnableTarget(miTargetKind, false);
    mvSelectStoredVariable();
    CString sConfigurations;
    for (POSITION pos = mpConfigurations->GetHeadPosition(); pos;) {
        sConfigurations += *mpConfigurations->GetNext(pos);
        // The line break goes between entries only, one configuration to a line, which is the form
        // mbValidate splits again.
        if (pos)
            sConfigurations += L"\r\n";
    }
    SetDlgItemText(IDC_CARD_CONFIGURATIONS, sConfigurations);
    RECT rcLabel = moGetCtrlPos(IDC_CARD_CONFIGURATIONS_LABEL);
    mvAutoSizeCtrl(IDC_CARD_CONFIGURATIONS_LABEL, rcLabel.right - rcLabel.left, 1, 2);
    mvCreateSizeGrip(m_grip);
    mvAnchorFields();
    return TRUE;
}

// The fields take the width the window gains; the configurations take its height, and what stands
// below them moves down with the buttons.
void CSetCardVariablesDlg::mvAnchorFields()
{
    const int iWide = e_anchorLeft | e_anchorTop | e_anchorRight;
    for (int iId : {IDC_CARD_FILE_PATH, IDC_CARD_FOLDER_PATH, IDC_CARD_VARIABLE, IDC_CARD_TARGET_GROUP})
        mvFixCtrl(iId, iWide);
    mvFixCtrl(IDC_CARD_CONFIGURATIONS, iWide | e_anchorBottom);
    for (int iId : {IDC_CARD_VALUE_LABEL, IDC_CARD_VALUE})
        mvFixCtrl(iId, e_anchorLeft | e_anchorRight | e_anchorBottom);
    for (int iId : {IDC_CARD_FILE_MENU, IDC_CARD_FOLDER_MENU})
        mvFixCtrl(iId, e_anchorRight | e_anchorTop);
    for (int iId : {IDC_CARD_VALUE_MENU, IDOK, IDCANCEL, IDC_HELP_BUTTON})
        mvFixCtrl(iId, e_anchorRight | e_anchorBottom);
}

// A command imported from another vault may name a variable this vault does not list (or lists
// with another type): it is shown as stored, so that OK keeps it unless the user chooses another.
// No name stored selects nothing: the user picks the variable the value goes to.
void CSetCardVariablesDlg::mvSelectStoredVariable()
{
    if (msVariable.IsEmpty())
        return;
    // The search ends at the first entry that agrees in both name and type. Entry texts come back
    // trimmed and cut, so a stored name with outer spaces finds no match and is appended.
    for (int iEntry = 0; iEntry < m_variables.GetCount() && miStoredEntry == CB_ERR; iEntry++)
        if (moEntryText(iEntry) == msVariable && static_cast<int>(m_variables.GetItemData(iEntry)) == miVariableType)
            miStoredEntry = iEntry;
    if (miStoredEntry == CB_ERR)
        miStoredEntry = miAppendVariable(msVariable, miVariableType);
    m_variables.SetCurSel(miStoredEntry);
}

// Adds the entry at the end and returns its index. The type travels in lParam, where GetItemData
// finds it again; the zeroed item leaves both image indexes at 0, the first icon in m_images.
int CSetCardVariablesDlg::miAppendVariable(const CString &sName, long lType)
{
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    item.iItem = m_variables.GetCount();
    item.pszText = const_cast<wchar_t *>(static_cast<const wchar_t *>(sName));
    item.lParam = lType;
    return m_variables.InsertItem(&item);
}

// Reads at most 255 characters and trims them, so the result can differ from the variable's real
// name. The const_cast is there because CComboBoxEx::GetItem is not a const method.
CString CSetCardVariablesDlg::moEntryText(int iEntry) const
{
    wchar_t szText[256] = L"";
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.iItem = iEntry;
    item.pszText = szText;
    item.cchTextMax = ARRAYSIZE(szText);
    const_cast<CComboBoxEx &>(m_variables).GetItem(&item);
    return trimmed(szText);
}

void CSetCardVariablesDlg::mvFail(const CString &sText, UINT nIcon)
{
    miMessage(sText, gszVuskCaption, MB_OK | nIcon);
}

bool CSetCardVariablesDlg::mbFillCardVariables()
{
    m_variables.ResetContent();
    int iSize = CDPIHelper::get()->getDesiredBitmapImageSize(3, 0);
    m_images.Create(iSize, iSize, ILC_COLOR24, 1, 1);
    m_images.SetBkColor(GetSysColor(COLOR_WINDOW));
    if (HICON hIcon = ghLoadWorkflowPngIcon(L"PNG_ALL_CARD", 2)) {
        m_images.Add(hIcon);
        // The image list keeps its own copy of the picture, so the icon must be freed here.
        DestroyIcon(hIcon);
    }
    // The combo box does not take ownership of the image list, which is why m_images is a member
    // that lives as long as the dialog.
    m_variables.SetImageList(&m_images);
    CComQIPtr<IZemVariableManager> pManager(mpVault);
    if (!mpVault || !pManager) {
        mvFail(goVuskText(176, L"Unexpected error."), MB_ICONEXCLAMATION);
        return false;
    }
    CComPtr<IZemPosition> pPos;
    HRESULT hr = pManager->FirstVariablePosition(&pPos);
    if (FAILED(hr) || !pPos) {
        // A call may report success and still give no object; E_POINTER then stands in, so that
        // the message shows an error code.
        mvFail(unexpected(FAILED(hr) ? hr : E_POINTER), MB_ICONEXCLAMATION);
        return false;
    }
    VARIANT_BOOL bIsNull = VARIANT_TRUE;
    // The loop goes by the returned HRESULT, not by bIsNull: S_FALSE means a variable is left, and
    // any other result, a failure included, ends the list.
    while (pPos->PositionIsNull(&bIsNull) == S_FALSE) {
        CComPtr<IZemVariable> pVariable;
        CComBSTR bsName;
        long lType = 0;
        if (FAILED(hr = pManager->NextVariable(pPos, &pVariable)) || !pVariable ||
            FAILED(hr = pVariable->VariableName(&bsName)) || FAILED(hr = pVariable->VariableType(&lType))) {
            mvFail(unexpected(FAILED(hr) ? hr : E_POINTER), MB_ICONEXCLAMATION);
            return false;
        }
        CString sName = goFromBstr(bsName);
        if (!gbIsInternalCardVariable(sName))
            miAppendVariable(sName, lType);
    }
    return true;
}

// Enables the path field and menu button of one target kind; kind 0 enables neither pair. With
// bClearOthers the fields of the other kinds are emptied, so that a path typed for a file is not
// stored along with a folder target.
void CSetCardVariablesDlg::mvEnableTarget(int iKind, bool bClearOthers)
{
    bool bFile = iKind == 1, bFolder = iKind == 2;
    mvEnable(IDC_CARD_FILE_PATH, bFile);
    mvEnable(IDC_CARD_FILE_MENU, bFile);
    mvEnable(IDC_CARD_FOLDER_PATH, bFolder);
    mvEnable(IDC_CARD_FOLDER_MENU, bFolder);
    if (!bClearOthers)
        return;
    if (!bFile)
        m_filePath.mvSetText(L"");
    if (!bFolder)
        m_folderPath.mvSetText(L"");
}

void CSetCardVariablesDlg::OnSelectedFile()
{
    mvEnableTarget(0, true);
}

void CSetCardVariablesDlg::OnFileWithPath()
{
    mvEnableTarget(1, true);
}

void CSetCardVariablesDlg::OnFolderWithPath()
{
    mvEnableTarget(2, true);
}

// A floating-point card variable holds a 4-byte number: a value beyond its range is refused.
bool CSetCardVariablesDlg::mbValueMatchesType(const CString &sValue, int iType)
{
    // Indexed by type - 1, so the order must follow the type numbers: type 2 picks VT_I4 and type
    // 5 picks VT_DATE.
    static const VARTYPE types[] = {VT_BSTR, VT_I4, VT_R4, VT_BOOL, VT_DATE};
    // A type outside 1 to 5 has no entry in the table, so its value is accepted unchecked.
    if (iType < 1 || iType > 5)
        return true;
    ATL::CComVariant value(static_cast<const wchar_t *>(sValue));
    // The conversion itself is the test and its result is dropped. For type 2, "12" converts while
    // "abc" and an empty text fail; for type 1 any text passes.
    return SUCCEEDED(VariantChangeType(&value, &value, 0, types[iType - 1]));
}

bool CSetCardVariablesDlg::mbValidate()
{
    // The entry read back is trimmed and cut, so the stored name is kept as it is unless another
    // entry was chosen.
    int iChosen = m_variables.GetCurSel();
    // With no name stored and nothing chosen, both sides are CB_ERR. That counts as stored too, so
    // neither moEntryText nor GetItemData is asked for entry -1.
    bool bStored = iChosen == miStoredEntry;
    CString sVariable = bStored ? msVariable : moEntryText(iChosen);
    int iType = bStored ? miVariableType : static_cast<int>(m_variables.GetItemData(iChosen));
    CString sFile = trimmed(m_filePath.moGetText().c_str());
    CString sFolder = trimmed(m_folderPath.moGetText().c_str());
    CString sValue = trimmed(m_value.moGetText().c_str());
    if (mbChecked(IDC_CARD_FILE_WITH_PATH) && sFile.IsEmpty()) {
        mvFail(goVuskText(173, L"You must enter a path to the target file."), MB_ICONERROR);
        return false;
    }
    if (mbChecked(IDC_CARD_FOLDER_WITH_PATH) && sFolder.IsEmpty()) {
        mvFail(goVuskText(174, L"You must enter a path to the target folder."), MB_ICONERROR);
        return false;
    }
    // A percent sign marks a reference to a variable, whose content is not known yet, so a value
    // such as "%Count%" skips the type check.
    if (sValue.Find(L'%') < 0 && !mbValueMatchesType(sValue, iType)) {
        mvFail(goVuskText(175, L"Error, value entered doesn't match target variable type."), MB_ICONERROR);
        return false;
    }
    // Members change only from here on: a refused OK leaves the stored variable and the
    // configurations as they were.
    msVariable = sVariable;
    miVariableType = iType;
    mpConfigurations->mvDeleteAll();
    CString sConfigurations = moItemText(IDC_CARD_CONFIGURATIONS);
    int iPos = 0;
    // Tokenize skips runs of line breaks and sets iPos to -1 when no piece is left. Trimming drops
    // lines of spaces as well: "A", an empty line and " B " give "A" and "B".
    for (CString sPiece = sConfigurations.Tokenize(L"\r\n", iPos); iPos >= 0;
         sPiece = sConfigurations.Tokenize(L"\r\n", iPos)) {
        sPiece.Trim();
        if (!sPiece.IsEmpty())
            mpConfigurations->mvAppend(sPiece);
    }
    return true;
}

void CSetCardVariablesDlg::OnOK()
{
    if (mbValidate())
        CDialog::OnOK();
}


void CSetCardVariablesDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the window is still being created, before mvInitLayout has run in
    // OnInitDialog.
    if (mbIsStrWndInitialized())
        mvUpdateFixedCtrls(cx, cy);
}
