/*
 * Offers five PDF output flags as check boxes. The data exchange carries them between controls and
 * members, and the base class carries them between members and task, so no message handler is
 * needed.
 */
#include "CConvOpPDFDlg.h"

IMPLEMENT_DYNAMIC(CConvOpPDFDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpPDFDlg, CConvOpDlg)
END_MESSAGE_MAP()

CConvOpPDFDlg::CConvOpPDFDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    // The members have no initialisers; a flag the task does not hold stays at the value set here.
    mvSetDefaults();
}

void CConvOpPDFDlg::mvSetDefaults()
{
    m_pdfInColor = 1;
    m_pdfEmbedFonts = 1;
    m_pdfHighQuality = 0;
    m_pdfPrintHeaderFooter = 0;
    m_pdfUsePrinterLineWeights = 1;
}

void CConvOpPDFDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    // True comes from a load with defaults; an ordinary load and OK pass false, so the current
    // flags stay.
    if (setDefaults)
        mvSetDefaults();
    map[L"PdfInColor"] = moMakeBinding(VT_BOOL, &m_pdfInColor);
    map[L"PdfEmbedFonts"] = moMakeBinding(VT_BOOL, &m_pdfEmbedFonts);
    map[L"PdfHighQuality"] = moMakeBinding(VT_BOOL, &m_pdfHighQuality);
    map[L"PdfPrintHeaderFooter"] = moMakeBinding(VT_BOOL, &m_pdfPrintHeaderFooter);
    map[L"PdfUsePrinterLineWeights"] = moMakeBinding(VT_BOOL, &m_pdfUsePrinterLineWeights);
}

BOOL CConvOpPDFDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpPDFDlg");
    return result;
}

void CConvOpPDFDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PDF_IN_COLOR, m_pdfInColor);
    DDX_Check(pDX, IDC_PDF_EMBED_FONTS, m_pdfEmbedFonts);
    DDX_Check(pDX, IDC_PDF_HIGH_QUALITY, m_pdfHighQuality);
    DDX_Check(pDX, IDC_PDF_HEADER_FOOTER, m_pdfPrintHeaderFooter);
    DDX_Check(pDX, IDC_PDF_PRINTER_LINE_WEIGHTS, m_pdfUsePrinterLineWeights);
}
