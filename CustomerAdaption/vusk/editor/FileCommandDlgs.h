// The editors of the commands whose settings are texts and switches: label, OK message box and
// the file and folder commands.
#pragma once

#include "TextEditorDlg.h"

class CLabelDlg : public CTextEditorDlg
{
public:
    CLabelDlg(const CString &sLabel, CWnd *pParent);
    // Holds the name to show at first and the edited one after OK; the exchange lets an empty name
    // through.
    CString msLabel;

protected:
    // The standard OK: the exchange takes the name back and offers it to later jumps.
    void DoDataExchange(CDataExchange *pDX) override;
};

// Adds nothing to the base's behaviour: the constructor ties msMessage to its control and the base
// does the rest.
class COKMsgBoxDlg : public CTextEditorDlg
{
public:
    COKMsgBoxDlg(const CString &sMessage, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msMessage;
};

class CDeleteFileDlg : public CTextEditorDlg
{
public:
    CDeleteFileDlg(const CString &sPath, int iFromVault, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msPath;
    // Tied to the check box IDC_DELETE_FROM_VAULT by the constructor, and kept as an int rather
    // than a bool.
    int miFromVault;
};

class CCreateFolderDlg : public CTextEditorDlg
{
public:
    CCreateFolderDlg(const CString &sPath, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msPath;
};

class CMoveFolderDlg : public CTextEditorDlg
{
public:
    // Both paths are CStrings in a row, so the compiler won't notice if old and new are swapped.
    CMoveFolderDlg(const CString &sOld, const CString &sNew, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msOld;
    CString msNew;
};

class CMoveFileDlg : public CTextEditorDlg
{
public:
    CMoveFileDlg(const CString &sOld, const CString &sNew, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msOld;
    CString msNew;
};

class CLockFileDlg : public CTextEditorDlg
{
public:
    CLockFileDlg(const CString &sPath, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msPath;
};

class CUnlockFileDlg : public CTextEditorDlg
{
public:
    // The comment precedes the owner, but the overwrite switch follows the vault.
    CUnlockFileDlg(const CString &sPath, const CString &sComment, Action *pOwner, IZemVault5 *pVault,
                   int iOverwriteLatest, CWnd *pParent);
    CString msPath;
    CString msComment;
    int miOverwriteLatest;
};

class CCopyFileDlg : public CTextEditorDlg
{
public:
    // The source is tied to the first field and the new name to the second, in parameter order.
    CCopyFileDlg(const CString &sSource, const CString &sNewName, Action *pOwner, IZemVault5 *pVault,
                 CWnd *pParent);
    CString msSource;
    CString msNewName;
};

class CGetFileDlg : public CTextEditorDlg
{
public:
    // The flag goes in as a bool but comes back as a radio index: true becomes miChoice 0, so a
    // caller must test for 0 to get "missing only" back.
    CGetFileDlg(const CString &sPath, bool bMissingOnly, Action *pOwner, IZemVault5 *pVault, CWnd *pParent);
    CString msPath;
    int miChoice; // 0 if missing, 1 if missing or older

protected:
    // Needed for the radio pair, which the constructor doesn't register as it does the path.
    void DoDataExchange(CDataExchange *pDX) override;
};
