/*
 * Hosts the options dialog of one output format. The format code is looked up in a table that
 * yields the dialog class and the help topic; OnInitDialog creates that dialog, gives it the vault
 * and, when m_show is set, places it as a child and grows the host around it. OK and Reset All are
 * passed on to it, and a failed validation keeps the host open. mvSaveWithoutWindow drives the
 * same kind of object without a window: vault, load, then save. A format without a table row
 * leaves m_options null, so the handlers test it first.
 */
#include "CAdvancedConvOpDlg.h"
#include "CConvOpACISDlg.h"
#include "CConvOpDWG_DXFDlg.h"
#include "CConvOpIGESDlg.h"
#include "CConvOpPDFDlg.h"
#include "CConvOpParasolidDlg.h"
#include "CConvOpPictovaDlg.h"
#include "CConvOpSTEPDlg.h"
#include "CConvOpSTLDlg.h"
#include "CConvOpTifPsdDlg.h"
#include "CConvOpVRMLDlg.h"
#include "HarnockStrings.h"
#include <CDPIHelper.h>
#include <DefaultFileGuard.h>

namespace
{
// Gives every options class the same function signature, so that the table can hold a plain
// pointer to it. The caller owns the new dialog.
template <class Dialog>
CConvOpDlg *create(IUnknown *task, const CString &displayName, CWnd *parent)
{
    return new Dialog(task, displayName, parent);
}

struct OptionsKind
{
    unsigned long formats[2]; // a second code 0: one format only
    CConvOpDlg *(*create)(IUnknown *, const CString &, CWnd *);
    const wchar_t *helpTopic;
};

// Codes that share a class share its option names.
const OptionsKind kOptionsKinds[] = {
    {{3, 0}, create<CConvOpACISDlg>, L"ConvOpACISDlg"},
    {{5, 0}, create<CConvOpPDFDlg>, L"ConvOpPDFDlg"},
    {{6, 20}, create<CConvOpTifPsdDlg>, L"ConvOpTifPsdDlg"},
    {{8, 9}, create<CConvOpDWG_DXFDlg>, L"ConvOpDWG_DXFDlg"},
    {{10, 0}, create<CConvOpPictovaDlg>, L"ConvOpPictovaDlg"},
    {{13, 0}, create<CConvOpIGESDlg>, L"ConvOpIGESDlg"},
    {{16, 17}, create<CConvOpParasolidDlg>, L"ConvOpParasolidDlg"},
    {{18, 0}, create<CConvOpSTEPDlg>, L"ConvOpStepDlg"},
    {{19, 0}, create<CConvOpSTLDlg>, L"ConvOpSTLDlg"},
    {{22, 0}, create<CConvOpVRMLDlg>, L"ConvOpVRMLDlg"},
};

// Returns the row for a format code, or null. A row's second code is compared only when it is not
// 0, so format 0 finds nothing, while 9 finds the row {8, 9}.
const OptionsKind *kindOf(unsigned long format)
{
    for (const OptionsKind &kind : kOptionsKinds)
        if (kind.formats[0] == format || (kind.formats[1] != 0 && kind.formats[1] == format))
            return &kind;
    return nullptr;
}

// "STL (*.stl)" gives "STL"; a name without "(" gives nothing.
CString formatNameOf(const CString &displayName)
{
    int bracket = displayName.Find(L'(');
    if (bracket < 0)
        return CString();
    CString name = displayName.Left(bracket);
    return name.Trim();
}
} // namespace

IMPLEMENT_DYNAMIC(CAdvancedConvOpDlg, CDialog)

BEGIN_MESSAGE_MAP(CAdvancedConvOpDlg, CDialog)
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_HOST_RESET_ALL, &CAdvancedConvOpDlg::OnResetAll)
    ON_BN_CLICKED(IDC_HOST_HELP, &CAdvancedConvOpDlg::OnHelp)
END_MESSAGE_MAP()

CAdvancedConvOpDlg::CAdvancedConvOpDlg(IUnknown *task, unsigned long format, const CString &displayName,
                                       IZemVault5 *vault, CWnd *parent, BYTE show)
    : CDialog(IDD, parent), m_format(format), m_task(task), m_vault(vault), m_displayName(displayName), m_show(show)
{
}

CAdvancedConvOpDlg::~CAdvancedConvOpDlg() = default;

CConvOpDlg *CAdvancedConvOpDlg::moCreateOptionsDialog()
{
    const OptionsKind *kind = kindOf(m_format);
    return kind ? kind->create(m_task, m_displayName, this) : nullptr;
}

const wchar_t *CAdvancedConvOpDlg::mpszHelpTopic(unsigned long format)
{
    const OptionsKind *kind = kindOf(format);
    return kind ? kind->helpTopic : L"AdvancedConvOpDlg";
}

BOOL CAdvancedConvOpDlg::OnInitDialog()
{
    BOOL result = CDialog::OnInitDialog();
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    CString caption;
    caption.Format(gsHarnockText(22, L"Advanced Scripting Options (%s)"), formatNameOf(m_displayName));
    SetWindowText(caption);
    mbInitStrWnd(this, L"AdvancedConvOpDlg", e_strWndLocalise, L"", L"", L"");
    for (int id : {IDOK, IDCANCEL, IDC_HOST_HELP})
        mvFixCtrl(id, e_anchorRight | e_anchorBottom);
    mvFixCtrl(IDC_HOST_RESET_ALL, e_anchorLeft | e_anchorBottom);
    // The vault has to be set before mvPlaceOptions, because the options may need it as soon as
    // their controls are filled.
    m_options.reset(moCreateOptionsDialog());
    if (m_options)
        m_options->mvSetVault(m_vault);
    if (m_options && m_show)
        mvPlaceOptions();
    return result;
}

// The options take the frame's place; the host grows by what they need beyond it.
void CAdvancedConvOpDlg::mvPlaceOptions()
{
    m_options->mbCreateChild(this);
    m_options->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_options->ShowWindow(SW_SHOW);
    CRect host, options, frame;
    GetWindowRect(&host);
    m_options->GetWindowRect(&options);
    GetDlgItem(IDC_HOST_FRAME)->GetWindowRect(&frame);
    // Only the difference between options and frame is added: a host 500 wide with a frame of 460
    // and options of 520 becomes 560, or the scaled 480 if that is larger. The height has no such
    // minimum.
    int width = std::max(host.Width() + options.Width() - frame.Width(), CDPIHelper::get()->scaleX(480));
    int height = host.Height() + options.Height() - frame.Height();
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Also reached when mvPlaceOptions or the options dialog resizes the host; the buttons then move
// to their anchors.
void CAdvancedConvOpDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    mvUpdateFixedCtrls();
}

void CAdvancedConvOpDlg::OnOK()
{
    if (m_options)
    {
        // The options save or refuse first; after a refusal the host stays open with the user's
        // entries.
        m_options->OnOK();
        if (m_options->mbValidationFailed())
            return;
    }
    CDialog::OnOK();
}

void CAdvancedConvOpDlg::OnResetAll()
{
    if (m_options)
        m_options->mvLoadSettings(true);
}

void CAdvancedConvOpDlg::OnHelp()
{
    StrWnd::mzbShowHelp(static_cast<HWND>(nullptr), mpszHelpTopic(m_format), L"Harnock", 0);
}

void CAdvancedConvOpDlg::mvSaveWithoutWindow()
{
    // A new object starts from its initial values, so an option the task does not hold is written
    // back with that value.
    m_options.reset(moCreateOptionsDialog());
    if (!m_options)
        return;
    m_options->mvSetVault(m_vault);
    m_options->mvLoadSettings(false);
    // A value the task holds but that could not be read is left as it is, with the others.
    if (m_options->mbLoadFailed())
        return;
    m_options->OnOK();
}
