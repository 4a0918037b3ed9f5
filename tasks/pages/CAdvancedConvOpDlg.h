#pragma once
// The host of an output format's options: a modal dialog captioned with the format's name that
// shows the options dialog inside it and adds Reset All, Help, OK and Cancel; and, without any
// window, the save that keeps every option of a format complete in the task.
#include "CConvOpDlg.h"
#include <memory>

class CAdvancedConvOpDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CAdvancedConvOpDlg)
public:
    enum { IDD = IDD_ADVANCED_CONV_OP };

    CAdvancedConvOpDlg(IUnknown *task, unsigned long format, const CString &displayName, IZemVault5 *vault,
                       CWnd *parent, BYTE show);
    ~CAdvancedConvOpDlg() override;

    // The options dialog of the host's format, or null for a format without options.
    CConvOpDlg *moCreateOptionsDialog();
    // Reads what the task holds and writes every option back, the rest with its initial value.
    void mvSaveWithoutWindow();
    // The help topic of a format's options.
    static const wchar_t *mpszHelpTopic(unsigned long format);

    virtual void OnSize(UINT nType, int cx, int cy);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnResetAll();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

private:
    void mvPlaceOptions();

    unsigned long m_format;
    std::unique_ptr<CConvOpDlg> m_options;
    CComPtr<IUnknown> m_task;
    CComPtr<IZemVault5> m_vault;
    CString m_displayName;
    BYTE m_show;
};
