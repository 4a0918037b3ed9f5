/*
 * Lets the user pick a message's recipients from one list box that holds groups and users
 * together, told apart by a text prefix. Opening fills the box from the vault's names and selects
 * those the command already holds; OK is enabled only while something is selected. At OK the
 * prefixes are read back to sort the selected entries into the command's two lists, which are
 * emptied first.
 */
#include "SendMsgDlg.h"

#include <vector>

#include "VuskText.h"

BEGIN_MESSAGE_MAP(SendMsgDlg, CEditorDlg)
    ON_BN_CLICKED(IDOK, &SendMsgDlg::OnClickedOk)
    ON_LBN_SELCHANGE(IDC_RECIPIENTS, &SendMsgDlg::OnSelChangeRecipients)
END_MESSAGE_MAP()

SendMsgDlg::SendMsgDlg(OwnedStringList *pUsers, OwnedStringList *pGroups, const CStringList *pAllUsers,
                       const CStringList *pAllGroups, CString sSubject, CString sMessage, CWnd *pParent)
    : CEditorDlg(IDD_SEND_MSG, pParent), msMessage(sMessage), msSubject(sSubject), mpUsers(pUsers),
      mpGroups(pGroups), mpAllUsers(pAllUsers), mpAllGroups(pAllGroups)
{
}

BOOL SendMsgDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_recipients.SubclassDlgItem(IDC_RECIPIENTS, this);
    mvInitLayout(L"SendMsgDlg", 1);
    // Both calls run before their results are combined: inside the || a selected group would keep
    // the users from being listed.
    bool bGroups = mbFillRecipients(*mpGroups, *mpAllGroups, goVuskText(424, L"Group:"));
    bool bUsers = mbFillRecipients(*mpUsers, *mpAllUsers, goVuskText(423, L"User:"));
    SetDlgItemText(IDC_SUBJECT, msSubject);
    SetDlgItemText(IDC_MESSAGE, msMessage);
    mvEnable(IDOK, bGroups || bUsers);
    return TRUE;
}

bool SendMsgDlg::mbFillRecipients(OwnedStringList &chosen, const CStringList &all, const CString &sPrefix)
{
    for (POSITION pos = all.GetHeadPosition(); pos;)
        m_recipients.AddString(sPrefix + all.GetNext(pos));
    bool bSelected = false;
    for (POSITION pos = chosen.GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the entry's own position is kept for RemoveAt. The list owns
        // its names, hence the delete.
        POSITION current = pos;
        CString *pName = chosen.GetNext(pos);
        if (!all.Find(*pName)) {
            delete pName;
            chosen.RemoveAt(current);
            continue;
        }
        int iEntry = m_recipients.FindStringExact(-1, sPrefix + *pName);
        if (iEntry != LB_ERR) {
            m_recipients.SetSel(iEntry, TRUE);
            bSelected = true;
        }
    }
    return bSelected;
}

void SendMsgDlg::OnSelChangeRecipients()
{
    mvEnable(IDOK, m_recipients.GetSelCount() > 0);
}

// An entry belongs to the list its leading prefix names: a user may be called "XGroup:Y".
void SendMsgDlg::OnClickedOk()
{
    msSubject = moItemText(IDC_SUBJECT);
    msMessage = moItemText(IDC_MESSAGE);
    CString sUserPrefix = goVuskText(423, L"User:");
    CString sGroupPrefix = goVuskText(424, L"Group:");
    mpUsers->mvDeleteAll();
    mpGroups->mvDeleteAll();
    int nSelected = m_recipients.GetSelCount();
    // GetSelCount gives LB_ERR (-1) for a single-selection box; a negative count becomes an empty
    // vector here.
    std::vector<int> entries(nSelected > 0 ? nSelected : 0);
    if (nSelected > 0)
        m_recipients.GetSelItems(nSelected, entries.data());
    // With the default texts, "Group:Sales" gives the group "Sales", while "User:XGroup:Y" fails
    // the group test and gives the user "XGroup:Y".
    for (int iEntry : entries) {
        CString sEntry;
        m_recipients.GetText(iEntry, sEntry);
        if (sEntry.Left(sGroupPrefix.GetLength()) == sGroupPrefix)
            mpGroups->mvAppend(sEntry.Mid(sGroupPrefix.GetLength()));
        else if (sEntry.Left(sUserPrefix.GetLength()) == sUserPrefix)
            mpUsers->mvAppend(sEntry.Mid(sUserPrefix.GetLength()));
    }
    EndDialog(IDOK);
}
