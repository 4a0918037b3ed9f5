// The abstract command of an action. Each command type has its own class; the stream form of a
// command is its type id, its one-line text and then the fields of its class.
#pragma once

#include <afx.h>
#include <afxwin.h>
#include <atlbase.h>

#include "ZemVault.h"

class Action;
class ActionData;

enum CmdTypeId
{
    e_CmdSetVar = 0,
    e_CmdEditBox = 1,
    e_CmdLabel = 2,
    e_CmdOkMsgBox = 3,
    e_CmdAllDocuments = 4,
    e_CmdEndAllDocuments = 5,
    e_CmdComboBox = 6,
    e_CmdYesNoBox = 7,
    e_CmdJump = 8,
    e_CmdRegistry = 9,
    e_CmdWait = 10,
    e_CmdDeleteFile = 11,
    e_CmdShell = 12,
    e_CmdGenerateFile = 13,
    e_CmdCreateFolder = 14,
    e_CmdMoveFolder = 15,
    e_CmdMoveFile = 16,
    e_CmdLockFile = 17,
    e_CmdUnlockFile = 18,
    e_CmdCopyFile = 19,
    e_CmdAllConfigs = 20,
    e_CmdEndAllConfigs = 21,
    e_CmdCancel = 22,
    e_CmdGetFile = 23,
    e_CmdSendMsg = 24,
    e_CmdSetCardVar = 25,
};

class Cmd
{
public:
    virtual ~Cmd() = default;
    Cmd(const Cmd &) = delete;
    Cmd &operator=(const Cmd &) = delete;

    // Overridables, in the order of the command's table of operations.
    virtual CString moGetName() const;
    virtual CString moGetDescription() const;
    // Opens the command's editor; true when the user confirmed and the fields and the text were
    // taken back. Commands without settings of their own keep their text.
    virtual bool mbEdit(CWnd *pParent);
    // Storing writes the type id and the text; loading reads the text only, since the action
    // has read the type id to create the command.
    virtual void Serialize(CArchive &ar);
    virtual bool mbExecute(ActionData &run) = 0;
    virtual void mvReset() {}

    // Attributes
    int miGetType() const { return miType; }
    CString moGetText() const { return msText; }
    bool mbIsRemoved() const { return miRemoved != 0; }
    void mvSetRemoved(int iRemoved) { miRemoved = iRemoved; }
    Action *mpGetOwner() const { return mpOwner; }
    // The editor hands each command the vault before it opens the command's editor.
    void mvSetVault(IZemVault5 *pVault) { mpVault = pVault; }
    IZemVault5 *mpGetVault() const { return mpVault; }

protected:
    // The name and the description are looked up by string id when they are asked for, so that
    // reading thousands of stored commands costs no text lookups; a null description is empty.
    Cmd(Action *pOwner, CmdTypeId type, UINT nNameId, const wchar_t *pszName, UINT nDescriptionId = 0,
        const wchar_t *pszDescription = nullptr);

    CString msText;

private:
    ATL::CComPtr<IZemVault5> mpVault;
    int miType;
    UINT mnNameId;
    const wchar_t *mpszName;
    UINT mnDescriptionId;
    const wchar_t *mpszDescription;
    int miRemoved = 0;
    Action *mpOwner;
};
