// The editor of a send-message command: its recipients among the vault's users and groups, the
// subject and the message. The command's two name lists are edited in place.
#pragma once

#include "EditorDlg.h"
#include "StreamFields.h"

class SendMsgDlg : public CEditorDlg
{
public:
    SendMsgDlg(OwnedStringList *pUsers, OwnedStringList *pGroups, const CStringList *pAllUsers,
               const CStringList *pAllGroups, CString sSubject, CString sMessage, CWnd *pParent);

    CString GetSubject() const { return msSubject; }
    CString GetMessageText() const { return msMessage; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnClickedOk();
    afx_msg void OnSelChangeRecipients();
    DECLARE_MESSAGE_MAP()

private:
    // Lists every name with the prefix and selects the command's names; a name the vault no
    // longer has leaves the command's list. True when an entry was selected.
    bool mbFillRecipients(OwnedStringList &chosen, const CStringList &all, const CString &sPrefix);

    CString msMessage;
    CString msSubject;
    OwnedStringList *mpUsers;
    OwnedStringList *mpGroups;
    const CStringList *mpAllUsers;
    const CStringList *mpAllGroups;
    CListBox m_recipients;
};
