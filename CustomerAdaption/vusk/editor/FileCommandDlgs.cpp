/*
 * Prepares the dialogs that edit the label, message, file and folder commands. The constructors
 * copy the caller's values into public members, pass a template and a layout key to CTextEditorDlg
 * and, except for CLabelDlg, tie text members to controls with mvAddField. Two switches go through
 * mvAddCheck, while the label name and the choice of CGetFileDlg are exchanged by DDX in
 * DoDataExchange. Those two come back in the same members they were seeded from.
 */
#include "FileCommandDlgs.h"

#include "LabelNameList.h"

// No owner or vault is passed, and the body is empty because DoDataExchange binds the name itself.
CLabelDlg::CLabelDlg(const CString &sLabel, CWnd *pParent)
    : CTextEditorDlg(IDD_LABEL, L"CLabelDlg", pParent), msLabel(sLabel)
{
}

void CLabelDlg::DoDataExchange(CDataExchange *pDX)
{
    CTextEditorDlg::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LABEL_NAME, msLabel);
    // The shared list grows only when data is taken from the controls, so filling the dialog adds
    // nothing. Empty names and exact duplicates are skipped; Find minds case, so "Start" and
    // "start" are two entries.
    CStringList &names = goLabelNameList();
    if (pDX->m_bSaveAndValidate && !msLabel.IsEmpty() && !names.Find(msLabel))
        names.AddTail(msLabel);
}

COKMsgBoxDlg::COKMsgBoxDlg(const CString &sMessage, Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_OK_MSGBOX, L"COKMsgBoxDlg", pParent, pOwner, pVault), msMessage(sMessage)
{
    // The member is registered rather than the parameter, since the reference passed in need not
    // outlive the constructor.
    mvAddField(IDC_PROMPT, msMessage, IDC_MENU_302);
}

CDeleteFileDlg::CDeleteFileDlg(const CString &sPath, int iFromVault, Action *pOwner, IZemVault5 *pVault,
                               CWnd *pParent)
    : CTextEditorDlg(IDD_DELETE_FILE, L"CDeleteFileDlg", pParent, pOwner, pVault), msPath(sPath),
      miFromVault(iFromVault)
{
    mvAddField(IDC_DELETE_PATH, msPath, IDC_MENU_302);
    mvAddCheck(IDC_DELETE_FROM_VAULT, miFromVault);
}

CCreateFolderDlg::CCreateFolderDlg(const CString &sPath, Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_CREATE_FOLDER, L"CCreateFolderDlg", pParent, pOwner, pVault), msPath(sPath)
{
    mvAddField(IDC_FOLDER_PATH, msPath, IDC_MENU_302);
}

CMoveFolderDlg::CMoveFolderDlg(const CString &sOld, const CString &sNew, Action *pOwner, IZemVault5 *pVault,
                               CWnd *pParent)
    : CTextEditorDlg(IDD_MOVE_FOLDER, L"CMoveFolderDlg", pParent, pOwner, pVault), msOld(sOld), msNew(sNew)
{
    // The dialogs here with two text fields pass IDC_MENU_304 and IDC_MENU_306 in that order;
    // those with one pass IDC_MENU_302.
    mvAddField(IDC_OLD_FOLDER, msOld, IDC_MENU_304);
    mvAddField(IDC_NEW_FOLDER, msNew, IDC_MENU_306);
}

CMoveFileDlg::CMoveFileDlg(const CString &sOld, const CString &sNew, Action *pOwner, IZemVault5 *pVault,
                           CWnd *pParent)
    : CTextEditorDlg(IDD_MOVE_FILE, L"CMoveFileDlg", pParent, pOwner, pVault), msOld(sOld), msNew(sNew)
{
    mvAddField(IDC_OLD_FILE, msOld, IDC_MENU_304);
    mvAddField(IDC_NEW_FILE, msNew, IDC_MENU_306);
}

CLockFileDlg::CLockFileDlg(const CString &sPath, Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_LOCK_FILE, L"CLockFileDlg", pParent, pOwner, pVault), msPath(sPath)
{
    mvAddField(IDC_LOCK_PATH, msPath, IDC_MENU_302);
}

// The switch comes after the vault here, whereas CDeleteFileDlg takes its switch before the owner.
CUnlockFileDlg::CUnlockFileDlg(const CString &sPath, const CString &sComment, Action *pOwner, IZemVault5 *pVault,
                               int iOverwriteLatest, CWnd *pParent)
    : CTextEditorDlg(IDD_UNLOCK_FILE, L"CUnlockFileDlg", pParent, pOwner, pVault), msPath(sPath),
      msComment(sComment), miOverwriteLatest(iOverwriteLatest)
{
    mvAddField(IDC_UNLOCK_PATH, msPath, IDC_MENU_304);
    mvAddField(IDC_UNLOCK_COMMENT, msComment, IDC_MENU_306);
    mvAddCheck(IDC_OVERWRITE_LATEST, miOverwriteLatest);
}

CCopyFileDlg::CCopyFileDlg(const CString &sSource, const CString &sNewName, Action *pOwner, IZemVault5 *pVault,
                           CWnd *pParent)
    : CTextEditorDlg(IDD_COPY_FILE, L"CCopyFileDlg", pParent, pOwner, pVault), msSource(sSource),
      msNewName(sNewName)
{
    mvAddField(IDC_COPY_SOURCE, msSource, IDC_MENU_304);
    mvAddField(IDC_COPY_NEW_NAME, msNewName, IDC_MENU_306);
}

CGetFileDlg::CGetFileDlg(const CString &sPath, bool bMissingOnly, Action *pOwner, IZemVault5 *pVault, CWnd *pParent)
    : CTextEditorDlg(IDD_GET_FILE, L"CGetFileDlg", pParent, pOwner, pVault), msPath(sPath),
      miChoice(bMissingOnly ? 0 : 1)
{
    mvAddField(IDC_GET_PATH, msPath, IDC_MENU_302);
}

void CGetFileDlg::DoDataExchange(CDataExchange *pDX)
{
    CTextEditorDlg::DoDataExchange(pDX);
    // DDX_Radio counts from the first radio of the group, so IDC_GET_IF_MISSING must start the
    // group and come first in tab order. With bMissingOnly true the constructor sets 0, which
    // checks this radio; false gives 1, the next one.
    DDX_Radio(pDX, IDC_GET_IF_MISSING, miChoice);
}
