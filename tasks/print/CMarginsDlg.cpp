/*
 * Edits the margin, header and footer settings of a print task, each made of a type from 0 to 2
 * and a group of text fields. A load reads the task into the members, pushes them to the controls
 * and then sets which fields are enabled. A save writes the members, so UpdateData(TRUE) must have
 * run after the user's last typing. The nine radio handlers go through mvSetType, which keeps the
 * type member and the enabled fields in step.
 */
#include "CMarginsDlg.h"
#include "ComBoundary.h"
#include "HarnockStringScope.h"
#include "PrintValues.h"
#include "TaskValues.h"

IMPLEMENT_DYNAMIC(CMarginsDlg, CDialog)

BEGIN_MESSAGE_MAP(CMarginsDlg, CDialog)
    ON_BN_CLICKED(IDC_PRINTER_MARGINS, &CMarginsDlg::OnPrinterMargins)
    ON_BN_CLICKED(IDC_PROMPT_MARGINS, &CMarginsDlg::OnPromptMargins)
    ON_BN_CLICKED(IDC_FIXED_MARGINS, &CMarginsDlg::OnFixedMargins)
    ON_BN_CLICKED(IDC_NO_HEADER, &CMarginsDlg::OnNoHeader)
    ON_BN_CLICKED(IDC_PROMPT_HEADER, &CMarginsDlg::OnPromptHeader)
    ON_BN_CLICKED(IDC_FIXED_HEADER, &CMarginsDlg::OnFixedHeader)
    ON_BN_CLICKED(IDC_NO_FOOTER, &CMarginsDlg::OnNoFooter)
    ON_BN_CLICKED(IDC_PROMPT_FOOTER, &CMarginsDlg::OnPromptFooter)
    ON_BN_CLICKED(IDC_FIXED_FOOTER, &CMarginsDlg::OnFixedFooter)
END_MESSAGE_MAP()

CMarginsDlg::CMarginsDlg(CWnd *pParent) : CDialog(IDD, pParent)
{
}

void CMarginsDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    // DDX_Radio numbers the buttons of a group from 0 in tab order, so that order has to match the
    // 0, 1 and 2 that the click handlers store.
    DDX_Radio(pDX, IDC_PRINTER_MARGINS, m_nMarginType);
    DDX_Radio(pDX, IDC_NO_HEADER, m_nHeaderType);
    DDX_Radio(pDX, IDC_NO_FOOTER, m_nFooterType);
    DDX_Text(pDX, IDC_MARGIN_TOP, m_fTop);
    DDX_Text(pDX, IDC_MARGIN_BOTTOM, m_fBottom);
    DDX_Text(pDX, IDC_MARGIN_LEFT, m_fLeft);
    DDX_Text(pDX, IDC_MARGIN_RIGHT, m_fRight);
    DDX_Text(pDX, IDC_HEADER_LEFT, m_sHeaderLeft);
    DDX_Text(pDX, IDC_HEADER_CENTER, m_sHeaderCenter);
    DDX_Text(pDX, IDC_HEADER_RIGHT, m_sHeaderRight);
    DDX_Text(pDX, IDC_FOOTER_LEFT, m_sFooterLeft);
    DDX_Text(pDX, IDC_FOOTER_CENTER, m_sFooterCenter);
    DDX_Text(pDX, IDC_FOOTER_RIGHT, m_sFooterRight);
}

BOOL CMarginsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HarnockStringScope strings;
    mbInitStrWnd(this, L"MarginsDlg", 1, L"", L"", L"");
    // Needed even when no load follows: the types start at 0, so all the text fields have to start
    // out disabled.
    mvEnableControls();
    return TRUE;
}

// A type the task does not hold (S_FALSE) asks the user at launch; a failing read ends the load
// before the controls are refreshed.
HRESULT CMarginsDlg::mlLoadFromTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        const struct { const wchar_t *name; int *member; } types[] = {
            {L"__printer_margintype", &m_nMarginType},
            {L"__printer_headertype", &m_nHeaderType},
            {L"__printer_footertype", &m_nFooterType},
        };
        const struct { const wchar_t *name; float *member; } margins[] = {
            {L"__printer_margintop", &m_fTop}, {L"__printer_marginbottom", &m_fBottom},
            {L"__printer_marginright", &m_fRight}, {L"__printer_marginleft", &m_fLeft},
        };
        const struct { const wchar_t *name; CString *member; } sections[] = {
            {L"__printer_headerleft", &m_sHeaderLeft}, {L"__printer_headercenter", &m_sHeaderCenter},
            {L"__printer_headerright", &m_sHeaderRight}, {L"__printer_footerleft", &m_sFooterLeft},
            {L"__printer_footercenter", &m_sFooterCenter}, {L"__printer_footerright", &m_sFooterRight},
        };
        HRESULT hr = S_OK;
        // Every read puts its result into the shared hr, which the loops test again after the
        // FAILED check. The variant is emptied first so that one value cannot carry over to the
        // next.
        auto read = [&](const wchar_t *name, ATL::CComVariant &value) {
            value.Clear();
            hr = glReadTaskValue(task, false, name, &value);
            return hr;
        };
        ATL::CComVariant value;
        for (const auto &type : types) {
            if (FAILED(read(type.name, value)))
                return hr;
            if (hr == S_OK)
                *type.member = glTaskLong(value);
            else if (hr == S_FALSE)
                *type.member = 1;
        }
        // Unlike the types, a margin or section text that is not stored keeps what the member
        // held, 0 or empty on a new page.
        for (const auto &margin : margins) {
            if (FAILED(read(margin.name, value)))
                return hr;
            if (hr == S_OK)
                *margin.member = gfTaskFloat(value);
        }
        for (const auto &section : sections) {
            if (FAILED(read(section.name, value)))
                return hr;
            if (hr == S_OK)
                *section.member = gsTaskText(value);
        }
        UpdateData(FALSE);
        mvEnableControls();
        // This is the answer to the last read, so a good load returns S_FALSE when the right
        // footer text is not stored.
        return hr;
    });
}

// All thirteen values are written whatever the types are, so margins and texts in disabled fields
// are kept for a later switch back to type 2.
HRESULT CMarginsDlg::mlSaveToTask(IZemTaskSetup *pTask)
{
    return glCallGuarded([&] {
        ATL::CComPtr<IZemTaskSetup> task(pTask);
        return glWriteTaskValues(task, false, {
            {L"__printer_margintype", ATL::CComVariant(static_cast<long>(m_nMarginType), VT_I4)},
            {L"__printer_headertype", ATL::CComVariant(static_cast<long>(m_nHeaderType), VT_I4)},
            {L"__printer_footertype", ATL::CComVariant(static_cast<long>(m_nFooterType), VT_I4)},
            {L"__printer_margintop", ATL::CComVariant(m_fTop)},
            {L"__printer_marginbottom", ATL::CComVariant(m_fBottom)},
            {L"__printer_marginleft", ATL::CComVariant(m_fLeft)},
            {L"__printer_marginright", ATL::CComVariant(m_fRight)},
            {L"__printer_headerleft", ATL::CComVariant(m_sHeaderLeft.GetString())},
            {L"__printer_headercenter", ATL::CComVariant(m_sHeaderCenter.GetString())},
            {L"__printer_headerright", ATL::CComVariant(m_sHeaderRight.GetString())},
            {L"__printer_footerleft", ATL::CComVariant(m_sFooterLeft.GetString())},
            {L"__printer_footercenter", ATL::CComVariant(m_sFooterCenter.GetString())},
            {L"__printer_footerright", ATL::CComVariant(m_sFooterRight.GetString())},
        });
    });
}

void CMarginsDlg::mvEnableControls()
{
    if (!m_hWnd)
        return;
    // Each group's fields are addressed as a run of ids from first to last, so those ids must be
    // consecutive with no other control among them. With header type 2 the three header fields are
    // enabled; with 0 or 1 they are disabled.
    const struct { int type; int first; int last; } groups[] = {
        {m_nMarginType, IDC_MARGIN_TOP, IDC_MARGIN_RIGHT},
        {m_nHeaderType, IDC_HEADER_LEFT, IDC_HEADER_RIGHT},
        {m_nFooterType, IDC_FOOTER_LEFT, IDC_FOOTER_RIGHT},
    };
    for (const auto &group : groups)
        for (int id = group.first; id <= group.last; ++id)
            mbEnableCtrl(id, group.type == 2);
}

// The reference picks which of the three type members changes. UpdateData is not called here, so
// text typed but not yet read stays in the controls.
void CMarginsDlg::mvSetType(int &type, int value)
{
    type = value;
    mvEnableControls();
}

void CMarginsDlg::OnPrinterMargins() { mvSetType(m_nMarginType, 0); }
void CMarginsDlg::OnPromptMargins() { mvSetType(m_nMarginType, 1); }
void CMarginsDlg::OnFixedMargins() { mvSetType(m_nMarginType, 2); }
void CMarginsDlg::OnNoHeader() { mvSetType(m_nHeaderType, 0); }
void CMarginsDlg::OnPromptHeader() { mvSetType(m_nHeaderType, 1); }
void CMarginsDlg::OnFixedHeader() { mvSetType(m_nHeaderType, 2); }
void CMarginsDlg::OnNoFooter() { mvSetType(m_nFooterType, 0); }
void CMarginsDlg::OnPromptFooter() { mvSetType(m_nFooterType, 1); }
void CMarginsDlg::OnFixedFooter() { mvSetType(m_nFooterType, 2); }
