/*
 * Edits one action through a list control whose rows carry the Cmd pointers as item data.
 * OnInitDialog copies the action's fields and its non-null commands into the controls. Adding,
 * removing and moving then work on the rows, while mCommands keeps its old entries until OnOK
 * rebuilds it in row order. Commands created here are held in mAdded until OK hands them to the
 * action or Cancel deletes them. The condition dialogs write into the action as soon as they
 * close.
 */
#include "EditActionDlg.h"

#include <CDPIHelper.h>
#include <comdef.h>
#include <vector>

#include "Action.h"
#include "AddCondDlg.h"
#include "Cmd.h"
#include "CmdFactory.h"
#include "CmdSetVar.h"
#include "ComErrorBox.h"
#include "LabelNameList.h"
#include "LockCondDlg.h"
#include "SelectCmdDlg.h"
#include "StateCondDlg.h"
#include "VuskText.h"

namespace
{
// Ties a trigger's check box to its flag bit and to the control that is enabled only while the box
// is checked.
struct Trigger
{
    int iCheckId;
    int iFlag;
    int iDependentId;
};

// Loops over this table set the check boxes, enable the dependent controls and build the flags at
// OK, so a new trigger needs an entry here and a message map range that covers its check box.
const Trigger gTriggers[] = {
    {IDC_TRIGGER_MENU, e_TriggerMenu, IDC_MENU_TEXT},
    {IDC_TRIGGER_STATE, e_TriggerStateChange, IDC_STATE_CONDITIONS},
    {IDC_TRIGGER_CHECK_OUT, e_TriggerCheckOut, IDC_CHECK_OUT_CONDITIONS},
    {IDC_TRIGGER_ADD, e_TriggerAdd, IDC_ADD_CONDITIONS},
};

// Takes out the first match only: when two labels share a name, removing one leaves the other's
// entry listed.
void removeLabelName(const CString &sName)
{
    CStringList &names = goLabelNameList();
    if (POSITION pos = names.Find(sName))
        names.RemoveAt(pos);
}
} // namespace

BEGIN_MESSAGE_MAP(CEditActionDlg, CEditorDlg)
    ON_BN_CLICKED(IDC_ADD, &CEditActionDlg::OnAddCommand)
    ON_BN_CLICKED(IDC_ACTION_EDIT, &CEditActionDlg::OnEditCommand)
    ON_BN_CLICKED(IDC_REMOVE, &CEditActionDlg::OnRemoveCommand)
    ON_BN_CLICKED(IDC_MOVE_UP, &CEditActionDlg::OnMoveUp)
    ON_BN_CLICKED(IDC_MOVE_DOWN, &CEditActionDlg::OnMoveDown)
    ON_BN_CLICKED(IDC_STATE_CONDITIONS, &CEditActionDlg::OnStateConditions)
    ON_BN_CLICKED(IDC_CHECK_OUT_CONDITIONS, &CEditActionDlg::OnCheckOutConditions)
    ON_BN_CLICKED(IDC_ADD_CONDITIONS, &CEditActionDlg::OnAddConditions)
    ON_BN_CLICKED(IDC_VARIABLES, &CEditActionDlg::OnVariables)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_TRIGGER_MENU, IDC_TRIGGER_CHECK_OUT, &CEditActionDlg::OnTriggerClicked)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_TRIGGER_ADD, IDC_TRIGGER_ADD, &CEditActionDlg::OnTriggerClicked)
    ON_NOTIFY(NM_CLICK, IDC_COMMANDS, &CEditActionDlg::OnListClick)
    ON_NOTIFY(NM_DBLCLK, IDC_COMMANDS, &CEditActionDlg::OnListDoubleClick)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CEditActionDlg::CEditActionDlg(Action *pAction, IZemVault5 *pVault, CWnd *pParent)
    : CEditorDlg(IDD_EDIT_ACTION, pParent, pAction, pVault)
{
}

void CEditActionDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMMANDS, m_list);
    DDX_Text(pDX, IDC_DESCRIPTION, msDescription);
}

// An action opens with everything it holds, also when its name is empty, so that OK never drops
// commands it did not show.
BOOL CEditActionDlg::OnInitDialog()
{
    // The base call attaches m_list through DoDataExchange and writes the still empty
    // msDescription into its field, so the columns and the action's description have to be set
    // after it.
    CDialog::OnInitDialog();
    // The label names live outside the dialog, so entries from an earlier use are cleared before
    // this action's labels are added.
    goLabelNameList().RemoveAll();
    mvInitLayout(L"CEditActionDlg", 1);
    mvRememberMinimumSize();
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, goVuskText(12, L"Type"), LVCFMT_LEFT, 150);
    m_list.InsertColumn(1, goVuskText(13, L"Content"), LVCFMT_LEFT, 600);

    SetDlgItemText(IDC_ACTION_NAME, mpOwner->moGetName());
    SetDlgItemText(IDC_DESCRIPTION, mpOwner->moGetDescription());
    int iFlags = mpOwner->miGetTriggerFlags();
    for (const Trigger &trigger : gTriggers) {
        bool bSet = (iFlags & trigger.iFlag) != 0;
        mvCheck(trigger.iCheckId, bSet);
        mvEnable(trigger.iDependentId, bSet);
    }
    if (iFlags & e_TriggerMenu)
        SetDlgItemText(IDC_MENU_TEXT, mpOwner->moGetMenuText());
    // Null entries are skipped without using up a row, so iRow counts inserted rows and not
    // positions in mCommands.
    int iRow = 0;
    for (POSITION pos = mpOwner->mCommands.GetHeadPosition(); pos;) {
        Cmd *pCmd = mpOwner->mCommands.GetNext(pos);
        if (!pCmd)
            continue;
        mvInsertRow(iRow++, pCmd);
        if (pCmd->miGetType() == e_CmdLabel && !pCmd->moGetText().IsEmpty())
            goLabelNameList().AddTail(pCmd->moGetText());
    }
    // Nothing is selected yet; OnListClick enables these buttons once the selection allows them.
    for (int iId : {IDC_REMOVE, IDC_ACTION_EDIT, IDC_MOVE_UP, IDC_MOVE_DOWN})
        mvEnable(iId, FALSE);

    mvPostLayout();
    mvCreateSizeGrip(m_grip);
    return TRUE;
}

// The pointer goes in as item data and mpRowCommand reads it back. The row does not own the
// command, so deleting a row leaves the Cmd alive.
void CEditActionDlg::mvInsertRow(int iRow, Cmd *pCmd)
{
    m_list.InsertItem(iRow, pCmd->moGetName());
    m_list.SetItemText(iRow, 1, pCmd->moGetText());
    m_list.SetItemData(iRow, reinterpret_cast<DWORD_PTR>(pCmd));
}

void CEditActionDlg::OnTriggerClicked(UINT nId)
{
    for (const Trigger &trigger : gTriggers)
        if (trigger.iCheckId == static_cast<int>(nId))
            mvEnable(trigger.iDependentId, mbChecked(trigger.iCheckId));
}

bool CEditActionDlg::mbUsableSelection(int &iFirst, int &nCount) const
{
    iFirst = m_list.GetNextItem(-1, LVNI_SELECTED);
    nCount = 0;
    if (iFirst < 0)
        return false;
    for (int iRow = iFirst; iRow >= 0; iRow = m_list.GetNextItem(iRow, LVNI_SELECTED)) {
        // With rows 2, 3 and 5 selected, the third pass expects 2 + 2 = 4, finds 5 and returns
        // false. nCount is then 2, so callers must not use it on failure.
        if (iRow != iFirst + nCount)
            return false;
        nCount++;
    }
    return true;
}

void CEditActionDlg::OnListClick(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    int iFirst = 0, nCount = 0;
    bool bUsable = mbUsableSelection(iFirst, nCount);
    for (int iId : {IDC_REMOVE, IDC_MOVE_UP, IDC_MOVE_DOWN})
        mvEnable(iId, bUsable);
    mvEnable(IDC_ACTION_EDIT, bUsable && nCount == 1);
}

void CEditActionDlg::OnListDoubleClick(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    OnEditCommand();
}

// False covers both a COM error and a false from the command's own editor. OnAddCommand deletes
// the new command in either case, while OnEditCommand ignores the result and reads the text again.
bool CEditActionDlg::mbEditCommand(Cmd *pCmd)
{
    pCmd->mvSetVault(mpVault);
    try {
        return pCmd->mbEdit(this);
    } catch (const _com_error &error) {
        gvShowComError(this, error);
        return false;
    }
}

void CEditActionDlg::OnAddCommand()
{
    CSelectCmdDlg choice(this);
    if (choice.DoModal() != IDOK)
        return;
    Cmd *pCmd = goCreateCmd(choice.miChosenType, mpOwner);
    if (!pCmd)
        return;
    if (!mbEditCommand(pCmd)) {
        delete pCmd;
        return;
    }
    // The new row goes below the first selected one, or to the end when nothing is selected.
    int iSelected = m_list.GetNextItem(-1, LVNI_SELECTED);
    mvInsertRow(iSelected >= 0 ? iSelected + 1 : m_list.GetItemCount(), pCmd);
    mAdded.insert(pCmd);
}

void CEditActionDlg::OnEditCommand()
{
    int iRow = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (iRow < 0)
        return;
    Cmd *pCmd = mpRowCommand(iRow);
    mbEditCommand(pCmd);
    m_list.SetItemText(iRow, 1, pCmd->moGetText());
}

// A command that Add... made and Remove takes away again never reached the action: it goes at once.
void CEditActionDlg::OnRemoveCommand()
{
    std::vector<int> rows;
    for (int iRow = m_list.GetNextItem(-1, LVNI_SELECTED); iRow >= 0; iRow = m_list.GetNextItem(iRow, LVNI_SELECTED)) {
        Cmd *pCmd = mpRowCommand(iRow);
        pCmd->mvSetRemoved(1);
        if (pCmd->miGetType() == e_CmdLabel)
            removeLabelName(pCmd->moGetText());
        rows.push_back(iRow);
    }
    // Bottom up, because deleting a row shifts those below it: for rows 1 and 3, deleting 1 first
    // would turn 3 into 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Cmd *pCmd = mpRowCommand(*it);
        m_list.DeleteItem(*it);
        // A command that the action already had is only marked as removed here; it stays in
        // mCommands until OnOK deletes it.
        if (mAdded.erase(pCmd))
            delete pCmd;
    }
}

void CEditActionDlg::mvMoveSelection(int iDelta)
{
    int iFirst = 0, nCount = 0;
    if (!mbUsableSelection(iFirst, nCount))
        return;
    // A block at the edge stays where it is: with rows 3 and 4 of 5 selected, 3 + 2 reaches 5 and
    // moving down is refused.
    if ((iDelta < 0 && iFirst == 0) || (iDelta > 0 && iFirst + nCount >= m_list.GetItemCount()))
        return;
    // The pointers are saved first, since deleting a row loses its item data. Moving rows 2 and 3
    // up deletes 3, then 2, and inserts the same commands at 1 and 2.
    std::vector<Cmd *> moved;
    for (int i = 0; i < nCount; i++)
        moved.push_back(mpRowCommand(iFirst + i));
    for (int i = nCount - 1; i >= 0; i--)
        m_list.DeleteItem(iFirst + i);
    for (int i = 0; i < nCount; i++) {
        int iRow = iFirst + iDelta + i;
        mvInsertRow(iRow, moved[i]);
        // The inserted rows are new and start unselected; selecting them again lets the next click
        // move the same block.
        m_list.SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_list.SetFocus();
}

void CEditActionDlg::OnMoveUp()
{
    mvMoveSelection(-1);
}

void CEditActionDlg::OnMoveDown()
{
    mvMoveSelection(1);
}

void CEditActionDlg::OnVariables()
{
    // This temporary command only lends its editor: it never gets a row or a place in mCommands,
    // and it ends with this method.
    CmdSetVar setVar(mpOwner);
    setVar.mvSetVault(mpVault);
    setVar.mbEdit(this);
}

// The condition dialogs write back whatever button closed them: after Cancel their members still
// hold the values they were given.
void CEditActionDlg::OnStateConditions()
{
    CStateCondDlg dlg(mpOwner->msStatePath, mpOwner->miStateId, mpOwner->mbStateAfter, mpVault, this);
    dlg.DoModal();
    mpOwner->msStatePath = dlg.msPath;
    mpOwner->miStateId = dlg.miStateId;
    mpOwner->mbStateAfter = dlg.miActivation == 0;
}

void CEditActionDlg::OnCheckOutConditions()
{
    CLockCondDlg dlg(mpOwner->msCheckOutPath, mpOwner->miCheckOutKind, mpOwner->mbCheckOutAfter, this);
    dlg.DoModal();
    mpOwner->msCheckOutPath = dlg.msPath;
    mpOwner->miCheckOutKind = dlg.miKind;
    mpOwner->mbCheckOutAfter = dlg.miActivation == 0;
}

void CEditActionDlg::OnAddConditions()
{
    CAddCondDlg dlg(mpOwner->msAddPath, mpOwner->mbAddAfter, this);
    dlg.DoModal();
    mpOwner->msAddPath = dlg.msPath;
    mpOwner->mbAddAfter = dlg.miActivation == 0;
}

void CEditActionDlg::OnOK()
{
    CString sName = moItemText(IDC_ACTION_NAME);
    CString sMenuText = moItemText(IDC_MENU_TEXT);
    CString sDescription = moItemText(IDC_DESCRIPTION);
    if (sName.IsEmpty()) {
        miMessage(goVuskText(14, L"Name is missing"), gszVuskCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Checked before anything is written, so that a refused OK and then Cancel change nothing.
    bool bMenu = mbChecked(IDC_TRIGGER_MENU);
    if (bMenu && sMenuText.IsEmpty()) {
        miMessage(goVuskText(15, L"Menu command is missing"), gszVuskCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    mpOwner->mvSetName(sName);
    mpOwner->mvSetDescription(sDescription);
    if (bMenu)
        mpOwner->mvSetMenuText(sMenuText);
    // The flags are rebuilt from the check boxes alone, so the bits in gTriggers are the only ones
    // that OK can store.
    int iFlags = 0;
    for (const Trigger &trigger : gTriggers)
        if (mbChecked(trigger.iCheckId))
            iFlags |= trigger.iFlag;
    mpOwner->mvSetTriggerFlags(iFlags);

    // Collected before any delete: a command marked as removed is deleted only when no row still
    // shows it, so no row is left with a dangling pointer.
    std::set<Cmd *> rowCommands;
    for (int iRow = 0; iRow < m_list.GetItemCount(); iRow++)
        rowCommands.insert(mpRowCommand(iRow));
    CList<Cmd *, Cmd *> &commands = mpOwner->mCommands;
    for (POSITION pos = commands.GetHeadPosition(); pos;) {
        Cmd *pCmd = commands.GetNext(pos);
        if (pCmd && pCmd->mbIsRemoved() && !rowCommands.count(pCmd))
            delete pCmd;
    }
    // RemoveAll drops only the pointers. The list is refilled in row order, and the set keeps a
    // command from entering it twice.
    commands.RemoveAll();
    std::set<Cmd *> appended;
    for (int iRow = 0; iRow < m_list.GetItemCount(); iRow++) {
        Cmd *pCmd = mpRowCommand(iRow);
        if (pCmd && appended.insert(pCmd).second)
            commands.AddTail(pCmd);
    }
    // The action holds the added commands now, so they are no longer this dialog's to delete.
    mAdded.clear();
    CDialog::OnOK();
}

// What Add... made never reaches the action after a Cancel.
void CEditActionDlg::OnCancel()
{
    for (Cmd *pCmd : mAdded)
        delete pCmd;
    mAdded.clear();
    CDialog::OnCancel();
}


void CEditActionDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE also arrives while the window is being created, before OnInitDialog has set up the
    // layout.
    if (!mbIsStrWndInitialized())
        return;
    const CDPIHelper &dpi = *CDPIHelper::get();
    int m = dpi.scaleX(10);
    for (int iId : {IDC_ADD, IDC_REMOVE, IDC_ACTION_EDIT, IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_VARIABLES})
        mvPlaceCtrl(iId, cx - m, false);
    // These three keep their size and hang from the bottom edge. At 96 DPI and a client height of
    // 400, OK ends at 340, Cancel at 365 and Help at 390.
    mvPlaceCtrl(IDCANCEL, cx - m, false, -1, cy - dpi.scaleY(35));
    mvPlaceCtrl(IDC_HELP_BUTTON, cx - m, false, -1, cy - m);
    mvPlaceCtrl(IDOK, cx - m, false, -1, cy - dpi.scaleY(60));
    // The list keeps its left and top edges and grows with the window, leaving 95 scaled units on
    // the right for the button column.
    mvPlaceCtrl(IDC_COMMANDS, cx - dpi.scaleX(95), true, -1, cy - m);
    for (int iId : {IDC_ACTION_NAME, IDC_DESCRIPTION, IDC_ACTIVATION})
        mvPlaceCtrl(iId, cx - m, true);
    mvPlaceCtrl(IDC_MENU_TEXT, cx - 2 * m, true);
    mvUpdateFixedCtrls(cx, cy);
    mvRedrawAll();
}
