#pragma once
// The "Output File Details" page of a convert task's set-up: the primary and secondary output path
// patterns with their examples, the reference to the source, what happens to an existing output,
// whether the user may change the path at launch, and the folder of the task's error logs.
#include <afxcoll.h>
#include <afxwin.h>
#include <atlbase.h>
#include <Blob.h>
#include <StrWnd.h>
#include <ZemVault.h>
#include "OutputFileDetailsResource.h"

class CConversionSettingsPageDlg;

class COutputFileDetailsPageDlg : public CDialog, public BlobCallback, public StrWnd
{
    DECLARE_DYNAMIC(COutputFileDetailsPageDlg)
public:
    enum { IDD = IDD_OUTPUT_FILE_DETAILS };

    // The conversion settings page of the same set-up (borrowed, may be null) gives the examples
    // the extension of its selected format.
    COutputFileDetailsPageDlg(IZemVault5 *pVault, IZemTaskSetup *pTask, unsigned long taskType,
                              const CConversionSettingsPageDlg *pConversionSettings, CWnd *pParent = nullptr);
    ~COutputFileDetailsPageDlg() override;

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);

    void mvOnBlobTextChanged(Blob *pBlob) override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnPrimaryPatternMenu();
    afx_msg void OnSecondaryPatternMenu();
    afx_msg void OnBrowseLogFolder();
    afx_msg void OnAdvancedScripting();
    DECLARE_MESSAGE_MAP()

private:
    // Reads the stored values in order up to the first failing read, whose code it answers.
    HRESULT mlReadValues(IZemTaskSetup *pTask, bool &replaceOutput, bool &promptOutput);

    Blob m_primary{nullptr};
    Blob m_secondary{nullptr};
    ATL::CComPtr<IZemVault5> m_pVault;
    unsigned long m_taskType;
    ATL::CComPtr<IZemTaskSetup> m_pTask;
    const CConversionSettingsPageDlg *m_pConversionSettings;
    CStringList m_vaultNames{10};
    CStringList m_usedNames{10};
};
