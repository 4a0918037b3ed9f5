// The editor of a shell execute: a command line for the command processor (mode 1), or a verb,
// a file and parameters (mode 0), and whether the action waits for it.
#pragma once

#include "TextEditorDlg.h"

class CShellDlg : public CTextEditorDlg
{
public:
    CShellDlg(const CString &sVerb, const CString &sFile, const CString &sParameters, int iHalt, int iMode,
              Action *pOwner, IZemVault5 *pVault, CWnd *pParent);

    int miHalt;
    CString msFile;
    CString msParameters;
    CString msVerb;
    int miMode;

    // The command line of stored parameters: without a leading "/c " (in any case).
    static CString moCommandLineOf(const CString &sParameters);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnModeChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvEnableModeControls(bool bCommandLine);

    CComboBox m_verbs;
    CMenuButton m_commandLineMenu;
};
