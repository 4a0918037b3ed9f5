/*
 * Declares the PDF options dialog, whose state is five flags shared by the data exchange and the
 * settings map.
 */
#pragma once
// Options of the Adobe PDF output: five check boxes.
#include "CConvOpDlg.h"

class CConvOpPDFDlg : public CConvOpDlg
{
    DECLARE_DYNAMIC(CConvOpPDFDlg)
public:
    enum { IDD = IDD_CONV_OP_PDF };
    CConvOpPDFDlg(IUnknown *task, const CString &displayName, CWnd *parent);

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    // Nothing is left to do here, since the data exchange covers all five flags.
    void mvUpdateControls() override {}
    void mvOnSettingsLoaded() override {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    DECLARE_MESSAGE_MAP()

private:
    void mvSetDefaults();

    int m_pdfInColor, m_pdfEmbedFonts, m_pdfHighQuality, m_pdfPrintHeaderFooter, m_pdfUsePrinterLineWeights;
};
