/*
 * Lets the user add, edit, remove, save, load, copy and paste actions. The rows of the list
 * control carry pointers into the caller's action list, which is changed directly; a removed
 * action is only marked and leaves the list on OK, so after a cancel the caller has to discard the
 * list. Each action that is added, loaded or pasted gets a fresh id from miNextId. Files and the
 * clipboard share the same records, a count followed by the actions, but a file begins with a
 * header and a version, while the clipboard holds the records as hex text.
 */
#include "AdministrateActionsDlg.h"

#include <afxdlgs.h>
#include <memory>
#include <vector>

#include "Action.h"
#include "DefaultFileGuard.h"
#include "EditActionDlg.h"
#include "HexStringFile.h"
#include "VuskText.h"

using ATL::CComBSTR;
using ATL::CComPtr;

// Written first by OnSave and compared by OnLoad, so a changed text would make existing files
// count as invalid.
const wchar_t gszActionFileHeader[] = L"Quenra Vusk Action";
// Windows gives the same number to the same format name in each process, so actions can be copied
// between two running clients.
const wchar_t gszActionClipboardFormat[] = L"QuenraVuskActionFormat";

namespace
{
// Registering a name again just returns its number; 0 means that it failed and counts as no
// actions.
bool clipboardHasActions()
{
    UINT nFormat = RegisterClipboardFormatW(gszActionClipboardFormat);
    return nFormat && IsClipboardFormatAvailable(nFormat);
}

CString errorText(CException &error)
{
    // Starts out empty, so an error without a message gives an empty text.
    wchar_t szText[1024] = L"";
    error.GetErrorMessage(szText, ARRAYSIZE(szText));
    return szText;
}

// A clipboard block's text: at most as many characters as the block holds, up to a terminating
// null when there is one.
CString blockText(HANDLE hBlock)
{
    // The size is in bytes, and an odd last byte is dropped: 11 bytes count as 5 characters.
    SIZE_T nChars = GlobalSize(hBlock) / sizeof(wchar_t);
    auto *pText = static_cast<const wchar_t *>(GlobalLock(hBlock));
    if (!pText)
        return CString();
    // Copies the characters, so the block can be unlocked and the clipboard closed afterwards.
    CString sText(pText, static_cast<int>(wcsnlen(pText, nChars)));
    GlobalUnlock(hBlock);
    return sText;
}
} // namespace

BEGIN_MESSAGE_MAP(CAdministrateActionsDlg, CEditorDlg)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_ADD, &CAdministrateActionsDlg::OnAdd)
    ON_BN_CLICKED(IDC_ACTION_EDIT, &CAdministrateActionsDlg::OnEdit)
    ON_BN_CLICKED(IDC_REMOVE, &CAdministrateActionsDlg::OnRemove)
    ON_BN_CLICKED(IDC_ACTION_LOAD, &CAdministrateActionsDlg::OnLoad)
    ON_BN_CLICKED(IDC_ACTION_SAVE, &CAdministrateActionsDlg::OnSave)
    ON_BN_CLICKED(IDC_ACTION_COPY, &CAdministrateActionsDlg::OnCopy)
    ON_BN_CLICKED(IDC_ACTION_PASTE, &CAdministrateActionsDlg::OnPaste)
    ON_NOTIFY(NM_CLICK, IDC_ACTIONS, &CAdministrateActionsDlg::OnListClick)
    ON_NOTIFY(NM_DBLCLK, IDC_ACTIONS, &CAdministrateActionsDlg::OnListDoubleClick)
END_MESSAGE_MAP()

CAdministrateActionsDlg::CAdministrateActionsDlg(ActionList *pActions, IZemVault5 *pVault, CWnd *pParent)
    : CEditorDlg(IDD_ADMINISTRATE_ACTIONS, pParent, nullptr, pVault), mpActions(pActions)
{
}

// Handle of the open dialog, or null. CVuskAddIn::mlHandle reads it to bring the focus to the open
// dialog instead of starting another.
HWND CAdministrateActionsDlg::mzhOpenWindow = nullptr;

// Clearing the handle here covers OK, cancel and a dialog that never opened.
CAdministrateActionsDlg::~CAdministrateActionsDlg()
{
    mzhOpenWindow = nullptr;
}

// gbNextActionId works on miNextId in place, and the value it leaves there becomes the action's
// id. On false the action keeps the id it had, and the caller must not put it into the list.
bool CAdministrateActionsDlg::mbAssignNewId(Action *pAction)
{
    if (!gbNextActionId(miNextId))
        return false;
    pAction->mvSetId(miNextId);
    return true;
}

void CAdministrateActionsDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ACTIONS, m_list);
    // The saving direction runs when CDialog::OnOK collects the data, so the window size is stored
    // on OK; OnCancel does not come through here and stores it itself.
    if (pDX->m_bSaveAndValidate)
        mvFlushWindowSize(TRUE);
    else if (clipboardHasActions())
        mvEnable(IDC_ACTION_PASTE, TRUE);
}

BOOL CAdministrateActionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    mzhOpenWindow = GetSafeHwnd();
    // The thick frame makes the dialog resizable. It is set before the size is remembered as the
    // minimum, since the frame is part of the window.
    ModifyStyle(0, WS_THICKFRAME);
    mvRememberMinimumSize();
    gvPushDefaultFile(L"Vusk");
    DefaultFileGuard strings;
    mvInitLayout(L"CAdministrateActionsDlg", 1);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, goVuskText(79, L"Name"), LVCFMT_LEFT, 150);
    m_list.InsertColumn(1, goVuskText(92, L"Description"), LVCFMT_LEFT, 400);
    // No row is selected yet, and these four work on the selection; OnListClick enables them.
    for (int iId : {IDC_ACTION_SAVE, IDC_ACTION_COPY, IDC_ACTION_EDIT, IDC_REMOVE})
        mvEnable(iId, FALSE);
    int iRow = 0;
    for (POSITION pos = mpActions->GetHeadPosition(); pos;)
        mvInsertRow(iRow++, mpActions->GetNext(pos));
    mvEnable(IDC_ACTION_PASTE, clipboardHasActions());
    mvCreateSizeGrip(m_grip);
    // The list grows with the window, the buttons keep to its right edge.
    mvFixCtrl(IDC_ACTIONS, e_anchorLeft | e_anchorTop | e_anchorRight | e_anchorBottom);
    for (int iId : {IDC_ADD, IDC_ACTION_EDIT, IDC_REMOVE, IDC_ACTION_LOAD, IDC_ACTION_SAVE, IDC_ACTION_COPY,
                    IDC_ACTION_PASTE})
        mvFixCtrl(iId, e_anchorRight | e_anchorTop);
    for (int iId : {IDOK, IDCANCEL, IDC_HELP_BUTTON})
        mvFixCtrl(iId, e_anchorRight | e_anchorBottom);
    // Comes after all mvFixCtrl calls, so that a size change made here finds every control
    // anchored.
    mvFlushWindowSize(FALSE);
    return TRUE;
}

// The row stores the action's address without owning it; the action must live as long as its row.
void CAdministrateActionsDlg::mvInsertRow(int iRow, Action *pAction)
{
    m_list.InsertItem(LVIF_TEXT | LVIF_PARAM, iRow, pAction->moGetName(), 0, 0, 0,
                      reinterpret_cast<LPARAM>(pAction));
    m_list.SetItemText(iRow, 1, pAction->moGetDescription());
}

void CAdministrateActionsDlg::OnListClick(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    // Buttons follow the selection as it stands after the click, so a click on empty space
    // disables them.
    BOOL bSelected = m_list.GetSelectedCount() > 0;
    for (int iId : {IDC_ACTION_SAVE, IDC_ACTION_COPY, IDC_ACTION_EDIT, IDC_REMOVE})
        mvEnable(iId, bSelected);
}

void CAdministrateActionsDlg::OnListDoubleClick(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    // A double click beside the rows is harmless because OnEdit returns when nothing is selected.
    OnEdit();
}

// The id is handed out before the action dialog opens, so a cancelled Add leaves a gap.
void CAdministrateActionsDlg::OnAdd()
{
    // The pointer owns the action until it enters mpActions, so a cancelled dialog or a missing id
    // frees it.
    auto pAction = std::make_unique<Action>();
    pAction->mbModified = true;
    CEditActionDlg dlg(pAction.get(), mpVault, this);
    if (!mbAssignNewId(pAction.get())) {
        miMessage(goNoActionIdLeftText(), gszVuskCaption, MB_OK | MB_ICONERROR);
        return;
    }
    if (dlg.DoModal() != IDOK)
        return;
    int iSelected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (iSelected < 0) {
        mvInsertRow(m_list.GetItemCount(), pAction.get());
        mpActions->AddTail(pAction.release());
        return;
    }
    // The place is found by pointer, not by row number: removed actions have lost their row but
    // are still in mpActions. With A removed from A, B, C, row 0 is B, which is the second item of
    // the list.
    POSITION pos = mpActions->Find(mpRowAction(iSelected));
    // Inserted right behind the selected row, and in the list right behind the same action, so
    // both keep the same order.
    mvInsertRow(iSelected + 1, pAction.get());
    if (pos)
        mpActions->InsertAfter(pos, pAction.release());
    else
        mpActions->AddTail(pAction.release());
}

// Works on the first selected row only. The action dialog gets the action itself, and the row's
// texts are refreshed after a cancel too; only OK marks the action as modified.
void CAdministrateActionsDlg::OnEdit()
{
    int iRow = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (iRow < 0)
        return;
    Action *pAction = mpRowAction(iRow);
    CEditActionDlg dlg(pAction, mpVault, this);
    if (dlg.DoModal() == IDOK)
        pAction->mbModified = true;
    m_list.SetItemText(iRow, 0, pAction->moGetName());
    m_list.SetItemText(iRow, 1, pAction->moGetDescription());
}

// Marks the selected actions and takes their rows away. The objects stay in mpActions until OnOK
// deletes them.
void CAdministrateActionsDlg::OnRemove()
{
    std::vector<int> rows;
    for (int iRow = m_list.GetNextItem(-1, LVNI_SELECTED); iRow >= 0; iRow = m_list.GetNextItem(iRow, LVNI_SELECTED)) {
        mpRowAction(iRow)->mvSetRemoved(1);
        rows.push_back(iRow);
    }
    // From the bottom up, because deleting a row moves those below it: with rows 1 and 3, deleting
    // 1 first would turn 3 into 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_list.DeleteItem(*it);
}

void CAdministrateActionsDlg::OnOK()
{
    for (POSITION pos = mpActions->GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the current position is kept for RemoveAt, which leaves the
        // following position valid.
        POSITION current = pos;
        Action *pAction = mpActions->GetNext(pos);
        if (pAction && pAction->mbIsRemoved()) {
            mpActions->RemoveAt(current);
            delete pAction;
        }
    }
    CDialog::OnOK();
}

void CAdministrateActionsDlg::OnCancel()
{
    // Stores the window size, which the OK path does through DoDataExchange.
    mvFlushWindowSize(TRUE);
    EndDialog(IDCANCEL);
}

CString CAdministrateActionsDlg::moFileFilter() const
{
    CString sFilter;
    // Gives "Dispatch Actions (*.acn)|*.acn|All Files (*.*)|*.*||": pairs of label and pattern,
    // closed by a double bar.
    sFilter.Format(L"%s Actions (*.%s)|*.%s|All Files (*.*)|*.*||", L"Dispatch", L"acn", L"acn");
    return sFilter;
}

// Writes the number of selected rows and then one record per row, top to bottom. The reader trusts
// this count, so both must come from the same selection.
void CAdministrateActionsDlg::mvWriteSelected(CArchive &ar)
{
    ar << static_cast<int>(m_list.GetSelectedCount());
    for (int iRow = m_list.GetNextItem(-1, LVNI_SELECTED); iRow >= 0; iRow = m_list.GetNextItem(iRow, LVNI_SELECTED))
        mpRowAction(iRow)->Serialize(ar, giActionStreamVersion);
}

void CAdministrateActionsDlg::mvReadActions(CArchive &ar, int iVersion, int nCount, bool bPasted)
{
    // Actions without an id are read all the same, so that the archive is not taken as damaged.
    bool bRefused = false;
    for (int i = 0; i < nCount; i++) {
        // If reading a record throws, the half-read action is freed here, while the actions before
        // it stay in the list.
        auto pAction = std::make_unique<Action>();
        pAction->mbModified = true;
        pAction->Serialize(ar, iVersion);
        // Replaces the id that came with the record, which may already belong to an action of this
        // vault.
        if (!mbAssignNewId(pAction.get())) {
            bRefused = true;
            continue;
        }
        if (bPasted) {
            LVFINDINFOW find = {};
            find.flags = LVFI_STRING;
            // Keeps the original name alive, since find.psz points into it, and supplies the text
            // behind the prefix.
            CString sName = pAction->moGetName();
            find.psz = sName;
            // Searches from the first row for the full name. Only pasted actions are renamed;
            // loaded ones keep their name even if it is taken.
            if (m_list.FindItem(&find, -1) >= 0)
                pAction->mvSetName(goVuskText(7, L"Copy of ") + sName);
        }
        mvInsertRow(m_list.GetItemCount(), pAction.get());
        mpActions->AddTail(pAction.release());
    }
    if (bRefused)
        miMessage(goNoActionIdLeftText(), gszVuskCaption, MB_OK | MB_ICONERROR);
}

// The clipboard form, used by OnCopy and OnPaste. It carries no header or version, so reading
// assumes the current stream version.
void CAdministrateActionsDlg::Serialize(CArchive &ar)
{
    if (ar.IsStoring()) {
        mvWriteSelected(ar);
        return;
    }
    int nCount = 0;
    ar >> nCount;
    mvReadActions(ar, giActionStreamVersion, nCount, true);
}

void CAdministrateActionsDlg::OnSave()
{
    CFileDialog dlg(FALSE, L"acn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, moFileFilter(), this);
    if (dlg.DoModal() != IDOK)
        return;
    CString sPath = dlg.GetPathName();
    CFile file;
    CFileException error;
    // With an error object passed in, Open reports failure by returning false instead of throwing.
    if (!file.Open(sPath, CFile::modeCreate | CFile::modeWrite, &error)) {
        mvSaveFailed(sPath, error);
        return;
    }
    try {
        CArchive ar(&file, CArchive::store, 4096);
        // OnLoad reads these in the same order, followed by the count that mvWriteSelected puts
        // first.
        ar << CString(gszActionFileHeader) << giActionStreamVersion;
        mvWriteSelected(ar);
        // Closing the archive writes its buffer into the file, so it must come before file.Close
        // and inside the try, where a full disk is reported.
        ar.Close();
        file.Close();
    } catch (CFileException *e) {
        miMessage(errorText(*e), L"CFileException", MB_OK);
        e->Delete();
    }
}

// A vault file that is not checked out is read-only on disk: the user is told to check it out.
void CAdministrateActionsDlg::mvSaveFailed(const CString &sPath, CFileException &error)
{
    CString sCaption = goVuskText(180, L"Error saving file");
    CComPtr<IZemFile> pFile;
    // Starts as checked out, so the special message appears only when the vault has positively
    // said otherwise. Any failed step leads to the plain file error.
    VARIANT_BOOL bCheckedOut = VARIANT_TRUE;
    if (mpVault && mpVault->LookUpFileByPath(CComBSTR(sPath), nullptr, &pFile) == S_OK && pFile &&
        SUCCEEDED(pFile->IsCheckedOut(&bCheckedOut)) && !bCheckedOut) {
        CString sText;
        // The casts are needed because Format takes variable arguments, which must be plain
        // character pointers for %s.
        sText.Format(L"%s: %s", static_cast<const wchar_t *>(goVuskText(103, L"Check out file")),
                     static_cast<const wchar_t *>(sPath));
        miMessage(sText, sCaption, MB_OK);
        return;
    }
    miMessage(errorText(error), sCaption, MB_OK);
}

void CAdministrateActionsDlg::OnLoad()
{
    CFileDialog dlg(TRUE, L"acn", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    moFileFilter(), this);
    if (dlg.DoModal() != IDOK)
        return;
    CFile file;
    CFileException error;
    if (!file.Open(dlg.GetPathName(), CFile::modeRead, &error)) {
        miMessage(errorText(error), goVuskText(2, L"Error opening file"), MB_OK);
        return;
    }
    CString sCaption = goVuskText(3, L"Error loading data");
    try {
        CArchive ar(&file, CArchive::load, 4096);
        CString sHeader;
        int iVersion = 0, nCount = 0;
        bool bValid = false;
        // A file too short for header, version and count ends here and is reported as invalid
        // rather than as a read error.
        try {
            ar >> sHeader >> iVersion >> nCount;
            // A newer writer's records cannot be read with this version's rules.
            bValid = sHeader == gszActionFileHeader && iVersion <= giActionStreamVersion;
        } catch (CArchiveException *e) {
            e->Delete();
        }
        if (!bValid) {
            miMessage(goVuskText(1, L"This file is not a valid Quenra Action file"), sCaption, MB_OK | MB_ICONERROR);
            return;
        }
        // An exception from here on reaches the outer handlers; actions read before it remain in
        // the dialog.
        mvReadActions(ar, iVersion, nCount, false);
    } catch (CFileException *e) {
        miMessage(errorText(*e), L"CFileException", MB_OK);
        e->Delete();
    } catch (CArchiveException *e) {
        miMessage(errorText(*e), sCaption, MB_OK | MB_ICONERROR);
        e->Delete();
    }
}

void CAdministrateActionsDlg::OnCopy()
{
    CString sText;
    try {
        HexStringFile memory;
        CArchive ar(&memory, CArchive::store, 4096);
        Serialize(ar);
        // Flushes the archive's buffer into the memory file; without it moSaveHex would miss the
        // last bytes.
        ar.Close();
        sText = memory.moSaveHex();
    } catch (CException *e) {
        e->Delete();
        miMessage(goVuskText(4, L"Error creating archive"), L"", MB_OK | MB_ICONERROR);
        return;
    }
    // Counts the terminating null as well: 10 characters take (10 + 1) * 2 = 22 bytes.
    SIZE_T nBytes = (static_cast<SIZE_T>(sText.GetLength()) + 1) * sizeof(wchar_t);
    // SetClipboardData requires movable memory.
    HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE, nBytes);
    if (void *pData = hBlock ? GlobalLock(hBlock) : nullptr) {
        memcpy(pData, static_cast<const wchar_t *>(sText), nBytes);
        GlobalUnlock(hBlock);
    }
    UINT nFormat = RegisterClipboardFormatW(gszActionClipboardFormat);
    bool bPut = false;
    if (hBlock && nFormat && ::OpenClipboard(GetSafeHwnd())) {
        EmptyClipboard();
        // On success the system owns the block and it must not be freed; only when bPut stays
        // false is it released below.
        bPut = SetClipboardData(nFormat, hBlock) != nullptr;
        CloseClipboard();
    }
    if (!bPut) {
        if (hBlock)
            GlobalFree(hBlock);
        miMessage(goVuskText(5, L"Error in clipboard handling"), gszVuskCaption, MB_OK | MB_ICONERROR);
        return;
    }
    if (clipboardHasActions())
        mvEnable(IDC_ACTION_PASTE, TRUE);
}

void CAdministrateActionsDlg::OnPaste()
{
    UINT nFormat = RegisterClipboardFormatW(gszActionClipboardFormat);
    if (!::OpenClipboard(GetSafeHwnd())) {
        miMessage(goVuskText(5, L"Error in clipboard handling"), gszVuskCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // The clipboard may have changed since the button was enabled, so it is tested again, and the
    // button is disabled if no actions are there.
    if (!IsClipboardFormatAvailable(nFormat)) {
        CloseClipboard();
        miMessage(goVuskText(6, L"There is no available action in clipboard"), gszVuskCaption, MB_OK | MB_ICONERROR);
        mvEnable(IDC_ACTION_PASTE, FALSE);
        return;
    }
    HANDLE hBlock = GetClipboardData(nFormat);
    // The handle belongs to the clipboard, so the text is copied out before CloseClipboard.
    CString sText = hBlock ? blockText(hBlock) : CString();
    CloseClipboard();
    if (!hBlock)
        return;
    // White space around the block, as a text editor or a mail adds it, is no part of it.
    sText.Trim();
    HexStringFile memory;
    // A false result does not stop the paste: the actions that can still be read are taken, and
    // the damage is reported at the end.
    bool bWhole = memory.mbLoadHex(sText);
    // The row count survives an exception in Serialize, so the difference gives the number pasted:
    // 5 rows before and 7 after means 2.
    int nRowsBefore = m_list.GetItemCount();
    try {
        CArchive ar(&memory, CArchive::load, 4096);
        Serialize(ar);
        // Bytes after as many actions as the count says are actions dropped as well.
        bWhole = bWhole && ar.IsBufferEmpty() && memory.GetPosition() == memory.GetLength();
    } catch (CException *e) {
        e->Delete();
        bWhole = false;
    }
    if (!bWhole)
        mvReportDamagedPaste(m_list.GetItemCount() - nRowsBefore);
}

// The whole actions before the damage are pasted; the user learns that the rest is not.
void CAdministrateActionsDlg::mvReportDamagedPaste(int nPasted)
{
    CString sText;
    sText.Format(goVuskText(195, L"The action data in clipboard is damaged. Pasted actions: %d. The rest was dropped."),
                 nPasted);
    miMessage(sText, goVuskText(3, L"Error loading data"), MB_OK | MB_ICONERROR);
}


void CAdministrateActionsDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // A size message can arrive before OnInitDialog has set up the layout; until then there are no
    // anchored controls to move.
    if (mbIsStrWndInitialized())
        mvUpdateFixedCtrls(cx, cy);
}
