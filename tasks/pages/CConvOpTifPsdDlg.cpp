/*
 * Edits two numbers, image type and compression, each chosen in its own combo box. The constructor
 * starts with RGB and no compression. The selection handlers write the members and
 * mvUpdateControls selects the rows that match them; DoDataExchange only attaches the boxes. The
 * two choices are handled independently of each other.
 */
#include "CConvOpTifPsdDlg.h"

namespace
{
// The last number of an entry is the value kept in the member, so the default of 1 in
// mvSetDefaults means RGB full color.
const ComboItem kImageTypes[] = {
    {48, L"Black & white (bilevel)", 0}, {49, L"RGB full color", 1}, {50, L"Gray scale", 2}};
const ComboItem kCompressions[] = {{51, L"Uncompressed", 0}, {52, L"Packbits", 1}, {53, L"Group 4 Fax", 2}};
} // namespace

IMPLEMENT_DYNAMIC(CConvOpTifPsdDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpTifPsdDlg, CConvOpDlg)
    ON_CBN_SELCHANGE(IDC_TIF_IMAGE_TYPE, &CConvOpTifPsdDlg::OnImageTypeChanged)
    ON_CBN_SELCHANGE(IDC_TIF_COMPRESSION, &CConvOpTifPsdDlg::OnCompressionChanged)
END_MESSAGE_MAP()

CConvOpTifPsdDlg::CConvOpTifPsdDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent)
{
    mvSetDefaults();
}

void CConvOpTifPsdDlg::mvSetDefaults()
{
    m_tifImageType = 1;
    m_tifCompressionScheme = 0;
}

void CConvOpTifPsdDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
        mvSetDefaults();
    map[L"TifImageType"] = moMakeBinding(VT_I4, &m_tifImageType);
    map[L"TifCompressionScheme"] = moMakeBinding(VT_I4, &m_tifCompressionScheme);
}

BOOL CConvOpTifPsdDlg::OnInitDialog()
{
    BOOL result = CConvOpDlg::OnInitDialog();
    mvInitLayout(L"ConvOpTifPsdDlg");
    // Both boxes are attached in DoDataExchange, which must have run through the base
    // initialization before they can be filled.
    mvFillCombo(m_imageTypeCombo, kImageTypes, m_tifImageType);
    mvFillCombo(m_compressionCombo, kCompressions, m_tifCompressionScheme);
    return result;
}

void CConvOpTifPsdDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TIF_IMAGE_TYPE, m_imageTypeCombo);
    DDX_Control(pDX, IDC_TIF_COMPRESSION, m_compressionCombo);
}

void CConvOpTifPsdDlg::mvUpdateControls()
{
    mvSelectComboItemByData(m_imageTypeCombo, m_tifImageType);
    mvSelectComboItemByData(m_compressionCombo, m_tifCompressionScheme);
}

void CConvOpTifPsdDlg::OnImageTypeChanged()
{
    m_tifImageType = mlSelectedData(m_imageTypeCombo, m_tifImageType);
}

void CConvOpTifPsdDlg::OnCompressionChanged()
{
    m_tifCompressionScheme = mlSelectedData(m_compressionCombo, m_tifCompressionScheme);
}
