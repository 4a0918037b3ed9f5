/*
 * Runs the page that chooses an output format, the output path, the configurations, sheets or 3D
 * PDF content to convert, and the version of the source. After OnInitDialog has built the windows,
 * mlLoadFromTask fills them from the task and mlSaveToTask writes them back. The selected format
 * steers the layout through OnFormatChanged. At launch the page shrinks to what the user may still
 * decide, and mbNeedsLaunchPrompt tells whether anything is left to ask. m_loading and
 * m_tabAreaCollapsed keep a group's space from being taken away or given back twice.
 */
#include "CConversionSettingsPageDlg.h"
#include "CAdvancedConvOpDlg.h"
#include "HarnockStrings.h"
#include "OutputFormatNames.h"
#include "OutputPathPatterns.h"
#include "SharedListIcons.h"
#include "TaskValues.h"
#include <CDPIHelper.h>
#include <DefaultFileGuard.h>
#include <VaultErrorTexts.h>
#include <WorkflowIcons.h>
#include <shellapi.h>
#include <uxtheme.h>

namespace
{
// The numbers follow the layout from top to bottom, and mvCollapseGroup moves groups with higher
// numbers. A new group needs a number that fits its place, and the comparisons there must still
// hold.
enum : int
{
    e_formatGroup = 1,
    e_pathGroup = 2,
    e_confsSheetsGroup = 3,
    e_pdfGroup = 4,
    e_sourceGroup = 5,
};

// Indexes into m_tabImages; they must match the order in which mvBuildTabs adds the pictures.
enum : int
{
    e_confsImage = 0,
    e_sheetImage = 1,
    e_assemblyImage = 2,
    e_partImage = 3,
};

constexpr int kImageUseType = 3;
constexpr int kPdfIconId = 822;
constexpr long kPdfFormat = 1;
// Gap in pixels between the tab control's frame and a pane.
constexpr int kTabMargin = 7;

// The formats whose options are saved, in the order they are saved.
constexpr long kOptionsFormats[] = {5, 10, 22, 3, 16, 17, 13, 18, 19, 20, 6, 9, 8};

// "SourceRefs" bits.
constexpr long kAsBuilt = 1;
// Saving sets either this bit or kAsBuilt. Loading tests kAsBuilt alone, so a value with neither
// bit reads as latest.
constexpr long kLatest = 2;
constexpr long kSourceMayChange = 4;

// Panes get the tab-page background where the theme library offers it.
void gvEnableTabTexture(std::initializer_list<CWnd *> panes)
{
    HMODULE theme = LoadLibraryW(L"uxtheme.dll");
    if (!theme)
        return;
    using EnableTexture = HRESULT(WINAPI *)(HWND, DWORD);
    // Looked up at run time, so the panes simply keep their plain background when the function is
    // not there.
    auto enable = reinterpret_cast<EnableTexture>(GetProcAddress(theme, "EnableThemeDialogTexture"));
    if (enable)
        for (CWnd *pane : panes)
            enable(pane->GetSafeHwnd(), ETDT_ENABLETAB);
    // Released only after the last call through enable, whose address lies in the library.
    FreeLibrary(theme);
}

// Appends one format row. The code travels in the row's item data, from which it is read back
// later; the row number does not stand for it. A code missing from the name table still gets a
// row, with an empty text and no shell icon.
void gvAddFormatItem(CComboBoxEx &combo, long code, bool select)
{
    auto known = OutputFormatNames().find(code);
    CString name = known == OutputFormatNames().end() ? CString() : known->second;
    int image = -1;
    if (name.Find(L"(*") >= 0) {
        SHFILEINFOW info = {};
        // SHGFI_USEFILEATTRIBUTES makes the shell go by the extension alone, so no such file has
        // to exist. If the call fails, image stays -1.
        if (SHGetFileInfoW(gsFormatExtension(name), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                           SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX))
            image = info.iIcon;
    }
    // The 3D PDF row takes its own icon in place of the one the shell may have given for the
    // extension.
    if (code == kPdfFormat) {
        HIMAGELIST images = reinterpret_cast<HIMAGELIST>(combo.SendMessage(CBEM_GETIMAGELIST));
        image = giSharedListIcon(images, L"3D PDF",
                                 [] { return static_cast<HICON>(ghLoadWorkflowIconById(kPdfIconId, 1, 0x8000, 0, 0)); });
    }
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
    item.iItem = combo.GetCount();
    // The structure wants a non-const pointer, but inserting only reads the text.
    item.pszText = const_cast<wchar_t *>(name.GetString());
    item.iImage = item.iSelectedImage = image;
    item.lParam = code;
    int row = combo.InsertItem(&item);
    if (select)
        combo.SetCurSel(row);
}

long ReadLong(const _variant_t &value)
{
    // Converts a copy, so the caller's value keeps its type. A value that cannot become a number
    // throws _com_error, which mlLoadFromTask catches.
    _variant_t number(value);
    number.ChangeType(VT_I4);
    return number.lVal;
}
} // namespace

IMPLEMENT_DYNAMIC(CConversionSettingsPageDlg, CDialog)

BEGIN_MESSAGE_MAP(CConversionSettingsPageDlg, CDialog)
    ON_BN_CLICKED(IDC_CONV_OPTIONS, &CConversionSettingsPageDlg::OnConversionOptions)
    ON_CBN_SELCHANGE(IDC_CONV_FORMAT, &CConversionSettingsPageDlg::OnFormatChanged)
    ON_NOTIFY(TCN_SELCHANGE, IDC_CONV_TABS, &CConversionSettingsPageDlg::OnTabChanged)
    ON_NOTIFY(TCN_SELCHANGING, IDC_CONV_TABS, &CConversionSettingsPageDlg::OnTabChanging)
    ON_NOTIFY(TCN_SELCHANGE, IDC_CONV_PDF_TABS, &CConversionSettingsPageDlg::OnPdfTabChanged)
    ON_NOTIFY(TCN_SELCHANGING, IDC_CONV_PDF_TABS, &CConversionSettingsPageDlg::OnPdfTabChanging)
    ON_BN_CLICKED(IDC_CONV_PATH_MENU, &CConversionSettingsPageDlg::OnPatternMenu)
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(e_queryLeavePdfTab, &CConversionSettingsPageDlg::OnQueryLeavePdfTab)
    ON_MESSAGE(e_getFormatIndex, &CConversionSettingsPageDlg::OnGetFormatIndex)
END_MESSAGE_MAP()

CConversionSettingsPageDlg::CConversionSettingsPageDlg(IZemVault5 *vault, IUnknown *task, BYTE mode, CWnd *parent)
    : CDialog(IDD, parent), m_pattern(nullptr), m_confs(mode, parent), m_sheets(mode, parent),
      m_asm(vault, mode, parent), m_part(vault, mode, parent), m_task(task), m_mode(mode), m_vault(vault),
      m_parent(parent)
{
    AfxInitRichEdit2(); // the output path's control class
}

CConversionSettingsPageDlg::~CConversionSettingsPageDlg() = default;

// Decides both whether the options button is enabled and whether OnConversionOptions opens
// anything. The -1 of a missing selection is not in the list and gives false.
bool CConversionSettingsPageDlg::mbHasOptions(long format)
{
    for (long code : kOptionsFormats)
        if (code == format)
            return true;
    return false;
}

void CConversionSettingsPageDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    m_pattern.mvDDX_Control(pDX, IDC_CONV_PATH);
    DDX_Control(pDX, IDC_CONV_FORMAT, m_formats);
    DDX_Control(pDX, IDC_CONV_TABS, m_tabs);
    DDX_Control(pDX, IDC_CONV_PDF_TABS, m_pdfTabs);
}

BOOL CConversionSettingsPageDlg::OnInitDialog()
{
    BOOL result = CDialog::OnInitDialog();
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, L"ConversionSettingsPageDlg", 1, L"", L"", L"");
    mvFillFormats();
    gvAddPathTokens(m_pattern);
    // Without the vault's variables the field still takes the tokens.
    try {
        gvGetVaultVariableNames(m_vault, m_variableNames);
    } catch (const _com_error &) {
        m_variableNames.RemoveAll();
    }
    gvAddVariablesMenu(m_pattern, m_variableNames);
    m_pattern.mvRegisterCallback(this);
    CheckRadioButton(IDC_CONV_AS_BUILT, IDC_CONV_LATEST, IDC_CONV_LATEST);
    // Creates the four pane windows, so it has to precede the texture call and the mvAddControl
    // calls that take them.
    mvBuildTabs();
    gvEnableTabTexture({&m_confs, &m_sheets, &m_asm, &m_part});
    for (int id : {IDC_CONV_FORMAT_LABEL, IDC_CONV_FORMAT, IDC_CONV_OPTIONS})
        mvAddControl(e_formatGroup, id);
    for (int id : {IDC_CONV_PATH_LABEL, IDC_CONV_PATH, IDC_CONV_PATH_MENU, IDC_CONV_EXAMPLE})
        mvAddControl(e_pathGroup, id);
    // Each pane joins the group of its tab control, so that the area is shown, hidden and moved as
    // one.
    mvAddControl(e_confsSheetsGroup, IDC_CONV_TABS);
    mvAddControl(e_confsSheetsGroup, &m_confs);
    mvAddControl(e_confsSheetsGroup, &m_sheets);
    mvAddControl(e_pdfGroup, IDC_CONV_PDF_TABS);
    mvAddControl(e_pdfGroup, &m_asm);
    mvAddControl(e_pdfGroup, &m_part);
    for (int id : {IDC_CONV_SOURCE_GROUP, IDC_CONV_AS_BUILT, IDC_CONV_LATEST, IDC_CONV_SOURCE_ALLOW})
        mvAddControl(e_sourceGroup, id);
    // The output path belongs to launch only; otherwise its space is closed up. This has to wait
    // until the groups are filled, because collapsing moves the controls of the later ones.
    if (mbLaunch())
        mvOnBlobTextChanged(&m_pattern);
    else
        mvCollapseGroup(e_pathGroup, true);
    return result;
}

void CConversionSettingsPageDlg::mvFillFormats()
{
    SHFILEINFOW info = {};
    auto systemIcons = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON));
    // SHGFI_ICON also hands over an icon that the caller must destroy. The image list belongs to
    // the system and must not be destroyed.
    if (info.hIcon)
        DestroyIcon(info.hIcon);
    m_formats.SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(systemIcons));
    // Only outside launch is there a row for code 0, and it starts selected. It shifts the others:
    // code 5 is row 5 here but row 4 at launch, another reason to go by item data.
    if (!mbLaunch())
        gvAddFormatItem(m_formats, 0, true);
    for (long code = 1; code <= 22; ++code)
        gvAddFormatItem(m_formats, code, false);
}

void CConversionSettingsPageDlg::mvBuildTabs()
{
    int size = CDPIHelper::get()->getDesiredBitmapImageSz(kImageUseType);
    m_tabImages.Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 0);
    for (const wchar_t *png : {L"PNG_CONFIG_SELECTED", L"PNG_SHEET", L"PNG_ASSEMBLY", L"PNG_PART"})
        giAddWorkflowPngIcon(&m_tabImages, png, kImageUseType);
    // A tab control does not own its image list, so m_tabImages has to live as long as both
    // controls.
    m_tabs.SetImageList(&m_tabImages);
    m_pdfTabs.SetImageList(&m_tabImages);
    // The pane's address is kept with the tab, and mpPaneOfTab gets it back. Tabs can thus be
    // removed or reordered without any code relying on fixed positions.
    m_tabs.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 0, gsHarnockText(55, L"Configurations"), e_confsImage,
                      reinterpret_cast<LPARAM>(&m_confs));
    m_tabs.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 1, gsHarnockText(56, L"Sheets"), e_sheetImage,
                      reinterpret_cast<LPARAM>(&m_sheets));
    m_confs.Create(CConfsTemplateDlg::IDD, this);
    m_sheets.Create(CSheetsTemplateDlg::IDD, this);
    m_pdfTabs.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 0, gsHarnockText(147, L"Assembly"), e_assemblyImage,
                         reinterpret_cast<LPARAM>(&m_asm));
    m_pdfTabs.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 1, gsHarnockText(146, L"Part"), e_partImage,
                         reinterpret_cast<LPARAM>(&m_part));
    m_asm.Create(CAsmTemplateDlg::IDD, this);
    m_part.Create(CPartTemplateDlg::IDD, this);
    // Placing needs the pane windows as well as a first tab, whose height is measured.
    mvPlacePanes(m_tabs, m_confs, m_sheets);
    mvPlacePanes(m_pdfTabs, m_asm, m_part);
}

// The panes sit inside the tab control's frame, below its tabs, above it in the z-order.
void CConversionSettingsPageDlg::mvPlacePanes(CTabCtrl &tabs, CWnd &shown, CWnd &hidden)
{
    CRect area, tab;
    tabs.GetWindowRect(&area);
    tabs.GetItemRect(0, &tab);
    // The panes are children of the page, so the frame is turned from screen into page
    // coordinates. Of the tab only the height is used: a frame top of 100 and a tab 20 high put
    // the panes at 127.
    ScreenToClient(&area);
    int left = area.left + kTabMargin;
    int top = area.top + tab.Height() + kTabMargin;
    const UINT flags = SWP_NOSIZE | SWP_NOACTIVATE;
    ::SetWindowPos(shown.GetSafeHwnd(), HWND_TOP, left, top, 0, 0, flags | SWP_SHOWWINDOW);
    ::SetWindowPos(hidden.GetSafeHwnd(), HWND_TOP, left, top, 0, 0, flags | SWP_HIDEWINDOW);
}

long CConversionSettingsPageDlg::mlSelectedFormat() const
{
    // Gives -1 both before the combo box exists and when no row is selected; 0 can be a real code
    // and would not do as a sign for that.
    int row = m_formats.GetSafeHwnd() ? m_formats.GetCurSel() : CB_ERR;
    return row == CB_ERR ? -1 : static_cast<long>(m_formats.GetItemData(row));
}

// Gets code and text of the selected row together. On false both outputs keep what the caller put
// in, such as the -1 of mvOnBlobTextChanged. A text longer than the buffer is cut.
bool CConversionSettingsPageDlg::mbGetSelectedFormat(long &code, CString &text) const
{
    if (!m_formats.GetSafeHwnd())
        return false;
    int row = m_formats.GetCurSel();
    if (row == CB_ERR)
        return false;
    wchar_t buffer[260] = L"";
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_LPARAM;
    item.iItem = row;
    item.pszText = buffer;
    item.cchTextMax = _countof(buffer);
    if (!m_formats.SendMessage(CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return false;
    code = static_cast<long>(item.lParam);
    text = buffer;
    return true;
}

// Needs the windows made by OnInitDialog. The format is selected first because the panes and the
// layout depend on it; the launch choices come last because they collapse groups of the finished
// layout.
HRESULT CConversionSettingsPageDlg::mlLoadFromTask(IUnknown *task, unsigned long sourceKinds)
{
    try {
        m_sourceKinds = sourceKinds;
        m_sheetsTabAlone = FALSE;
        _variant_t value;
        bool formatFound = false;
        int row = CB_ERR;
        if (gbGetTaskValue(task, TaskValue::FileFormat, &value)) {
            if (value.vt == VT_BSTR) {
                // The task may hold the format as text or as a number. Text is looked up among the
                // rows from the start and has to match one in full, apart from case.
                row = static_cast<int>(m_formats.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                             reinterpret_cast<LPARAM>(value.bstrVal)));
            } else if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4))) {
                // Converted, not read raw: a narrower type leaves the rest of the 32 bits undefined.
                for (int i = 0; i < m_formats.GetCount() && row == CB_ERR; ++i)
                    if (static_cast<long>(m_formats.GetItemData(i)) == value.lVal)
                        row = i;
            }
            formatFound = row != CB_ERR;
        }
        // An unknown format falls back to the first row, but formatFound stays false, so that at
        // launch the format group is still offered.
        m_formats.SetCurSel(formatFound ? row : 0);
        long format = mlSelectedFormat();
        m_sheets.mvSetFormat(format);
        m_sheets.mvLoadFromTask(task);
        m_confs.mvSetFormat(format);
        m_confs.mvLoadFromTask(task);
        m_asm.mvLoadFromTask(task);
        m_part.mvLoadFromTask(task);
        // Runs while m_loading is still set, so that unneeded groups are hidden without moving
        // anything. mvLoadLaunchChoices can then collapse each of them exactly once.
        OnFormatChanged();
        m_loading = false;

        // Without a stored value the latest version is used and the source may be changed, which
        // is 2 | 4 = 6.
        long sourceRefs = kLatest | kSourceMayChange;
        if (gbGetTaskValue(task, TaskValue::SourceRefs, &value))
            sourceRefs = ReadLong(value);
        CheckRadioButton(IDC_CONV_AS_BUILT, IDC_CONV_LATEST, (sourceRefs & kAsBuilt) ? IDC_CONV_AS_BUILT : IDC_CONV_LATEST);
        if (sourceRefs & kSourceMayChange)
            CheckDlgButton(IDC_CONV_SOURCE_ALLOW, BST_CHECKED);
        if (!mbLaunch())
            return S_OK;

        // A task without this value counts as one that asks for the output path.
        bool promptOutput = true;
        if (gbGetTaskValue(task, TaskValue::PromptOutput, &value)) {
            _variant_t flag(value);
            flag.ChangeType(VT_BOOL);
            promptOutput = flag.boolVal != VARIANT_FALSE;
        }
        if (gbGetTaskValue(task, TaskValue::OutputPath, &value)) {
            value.ChangeType(VT_BSTR);
            m_pattern.mvSetText(value.bstrVal);
        }
        mvLoadLaunchChoices(format, formatFound, promptOutput, (sourceRefs & kSourceMayChange) != 0);
        // The format change above ran before the stored path was set, so the example is worked out
        // again.
        mvOnBlobTextChanged(&m_pattern);
        return S_OK;
    } catch (const _com_error &e) {
        mvLayOutAfterFailedLoad();
        gvShowErrorMessage(e.Error());
        return e.Error();
    }
}

// A load stopped before the layout still leaves one tab area, a selected format and the options
// button of that format.
void CConversionSettingsPageDlg::mvLayOutAfterFailedLoad()
{
    // Once m_loading is cleared the layout has been done, and a later failure in the load must not
    // redo it.
    if (!m_loading)
        return;
    if (m_formats.GetCurSel() == CB_ERR)
        m_formats.SetCurSel(0);
    OnFormatChanged();
    m_loading = false;
}

// Goes through the parts of the page: one that is already settled loses its space, one that is
// open sets m_launchChoice, which makes mbNeedsLaunchPrompt answer true. The tab area is judged
// last and by the format.
void CConversionSettingsPageDlg::mvLoadLaunchChoices(long format, bool formatFound, bool promptOutput,
                                                     bool sourceOffered)
{
    // Whether the source may be changed is the task's setting; the user who launches sees only its
    // effect.
    mbShowCtrl(IDC_CONV_SOURCE_ALLOW, FALSE);
    if (formatFound)
        mvCollapseGroup(e_formatGroup, true);
    else
        m_launchChoice = true;
    if (promptOutput)
        m_launchChoice = true;
    else
        mvCollapseGroup(e_pathGroup, true);
    if (sourceOffered)
        m_launchChoice = true;
    else
        mvCollapseGroup(e_sourceGroup, true);
    if (format == kPdfFormat) {
        mvNarrowPdfTabs();
        return;
    }
    // The multi permissions count only for certain formats: configurations for 10, sheets for 5
    // and 10. With nothing but the multi permission for sheets, format 5 keeps the area and format
    // 3 collapses it.
    bool confs = m_confs.mbUserMayChangeConfs() || (m_confs.mbUserMayChangeMulti() && format == 10);
    bool sheets = m_sheets.mbUserMayChangeSheets() || (m_sheets.mbUserMayChangeMulti() && (format == 5 || format == 10));
    if (!confs && !sheets)
        mvCollapseGroup(e_confsSheetsGroup, true);
}

// Only the 3D PDF panes of the kinds of files selected stay offered.
void CConversionSettingsPageDlg::mvNarrowPdfTabs()
{
    bool assembly = m_asm.mbUserMayChange(), part = m_part.mbUserMayChange();
    bool hasAssembly = (m_sourceKinds & e_sourceAssembly) != 0, hasPart = (m_sourceKinds & e_sourcePart) != 0;
    // With both panes permitted, the kinds of files decide. Parts alone remove the assembly tab
    // and bring the part pane forward, assemblies alone remove the part tab, both kinds keep both
    // tabs, and neither collapses the area.
    if (assembly && part) {
        if (!hasAssembly && !hasPart) {
            mvCollapseGroup(e_pdfGroup, true);
            assembly = part = false;
        } else {
            if (!hasAssembly) {
                mvRemovePaneTab(m_pdfTabs, &m_asm);
                mvSelectPaneTab(m_pdfTabs, &m_part);
                m_part.ShowWindow(SW_SHOW);
                m_asm.ShowWindow(SW_HIDE);
            }
            if (!hasPart)
                mvRemovePaneTab(m_pdfTabs, &m_part);
        }
    } else if (!assembly && !part) {
        mvCollapseGroup(e_pdfGroup, true);
    } else if (assembly && hasAssembly) {
        mvSelectPaneTab(m_pdfTabs, &m_asm);
        mvRemovePaneTab(m_pdfTabs, &m_part);
        m_asm.ShowWindow(SW_SHOW);
    } else if (part && hasPart) {
        // The part tab is selected before the assembly tab goes, so the selection never rests on a
        // tab being deleted.
        mvSelectPaneTab(m_pdfTabs, &m_part);
        m_asm.ShowWindow(SW_HIDE);
        mvRemovePaneTab(m_pdfTabs, &m_asm);
        m_part.ShowWindow(SW_SHOW);
        // The format change hid the area while the assembly tab stood selected.
        m_pdfTabs.ShowWindow(SW_SHOW);
    } else {
        // The one permitted pane is for a kind of file that was not selected, so nothing is
        // offered.
        mvCollapseGroup(e_pdfGroup, true);
        assembly = part = false;
    }
    m_asmOffered = assembly;
    m_partOffered = part;
}

bool CConversionSettingsPageDlg::mbNeedsLaunchPrompt() const
{
    if (m_launchChoice)
        return true;
    // For 3D PDF the permissions alone are not enough; mvNarrowPdfTabs has also weighed the kinds
    // of files. This makes the answer valid only after a load.
    if (mlSelectedFormat() == kPdfFormat)
        return m_asmOffered || m_partOffered;
    return m_confs.mbUserMayChangeConfs() || m_sheets.mbUserMayChangeSheets();
}

HRESULT CConversionSettingsPageDlg::mlSaveToTask(IUnknown *task)
{
    try {
        long format = mlSelectedFormat();
        // Each format in the list gets an options object without a window, so the options of all
        // 13 are written and not just those of the selected format.
        for (long code : kOptionsFormats) {
            CAdvancedConvOpDlg options(task, code, CString(), m_vault, this, 0);
            options.mvSaveWithoutWindow();
        }
        gvSetTaskValue(task, TaskValue::FileFormat, _variant_t(format, VT_I4));
        // Exactly one of the two version bits is written, with the permission added on top: latest
        // with changes allowed gives 6, as built without gives 1.
        long sourceRefs = IsDlgButtonChecked(IDC_CONV_AS_BUILT) == BST_CHECKED ? kAsBuilt : kLatest;
        if (IsDlgButtonChecked(IDC_CONV_SOURCE_ALLOW) == BST_CHECKED)
            sourceRefs |= kSourceMayChange;
        gvSetTaskValue(task, TaskValue::SourceRefs, _variant_t(sourceRefs, VT_I4));
        if (mbLaunch()) {
            CString path(m_pattern.moGetText().c_str());
            gvSetTaskValue(task, TaskValue::OutputPath, _variant_t(path.GetString()));
            CString secondary;
            _variant_t value;
            // The second path has no field on this page, so it is taken from the task. Both paths
            // are searched, or variables used only in the second would be missing from the stored
            // list.
            if (gbGetTaskValue(task, TaskValue::OutputPath2, &value)) {
                value.ChangeType(VT_BSTR);
                secondary = value.bstrVal;
            }
            CString used = gsUsedVariables(m_variableNames, path, secondary, m_usedNames);
            gvSetTaskValue(task, TaskValue::UsedVariables, _variant_t(used.GetString()));
        }
        m_sheets.mvSaveToTask(task);
        m_confs.mvSaveToTask(task);
        m_asm.mvSaveToTask(task);
        m_part.mvSaveToTask(task);
        return S_OK;
    } catch (const _com_error &e) {
        // The error goes back to the caller without a message, unlike in the load. Values written
        // before the failure are not taken back here.
        return e.Error();
    }
}

void CConversionSettingsPageDlg::OnConversionOptions()
{
    long code = 0;
    CString text;
    if (!mbGetSelectedFormat(code, text) || !mbHasOptions(code))
        return;
    CAdvancedConvOpDlg options(m_task, code, text, m_vault, this, 1);
    options.DoModal();
}

void CConversionSettingsPageDlg::OnPatternMenu()
{
    m_pattern.mbShowMenu(IDC_CONV_PATH_MENU, nullptr);
}

// While the page is laid out by a load the groups are only hidden; the load collapses them.
void CConversionSettingsPageDlg::mvRemoveGroup(int group)
{
    // Groups 3 and 4 share one place and thus one flag. If the space is already gone, a second
    // collapse would shrink the page and lift the source group again, so the group is merely
    // hidden.
    if (!m_loading && !m_tabAreaCollapsed)
        mvCollapseGroup(group, true);
    else
        mvShowGroup(group, SW_HIDE);
}

void CConversionSettingsPageDlg::mvBringBackGroup(int group)
{
    // The page grows only if the space had been taken away; otherwise showing the controls is
    // enough.
    if (!m_loading && m_tabAreaCollapsed)
        mvCollapseGroup(group, false);
    else
        mvShowGroup(group, SW_SHOW);
}

// Lays the page out for the selected format. It serves the user's choice in the combo box, the
// load and the recovery from a failed load, and relies on m_loading to tell whether groups may be
// collapsed.
void CConversionSettingsPageDlg::OnFormatChanged()
{
    long format = mlSelectedFormat();
    if (format == kPdfFormat)
        mvShowPdfPane();
    else
        mvShowConfsOrSheets(format);
    m_sheets.mvSetFormat(format);
    m_confs.mvSetFormat(format);
    GetDlgItem(IDC_CONV_OPTIONS)->EnableWindow(mbHasOptions(format));
    if (mbLaunch()) {
        mvOnBlobTextChanged(&m_pattern);
        // The parent is told last, when the page already has its new layout and size.
        if (m_parent)
            m_parent->SendMessage(e_formatChanged, 0, 0);
    }
}

void CConversionSettingsPageDlg::mvShowPdfPane()
{
    // The other group is hidden, not collapsed, because the 3D PDF area takes over its space.
    mvShowGroup(e_confsSheetsGroup, SW_HIDE);
    bool assembly = m_asm.mbUserMayChange(), part = m_part.mbUserMayChange();
    if (mbLaunch() && !assembly && !part) {
        mvRemoveGroup(e_pdfGroup);
        return;
    }
    mvBringBackGroup(e_pdfGroup);
    // With parts as the only models, the part pane is shown even if the assembly tab is the
    // selected one.
    bool partsOnly = (m_sourceKinds & e_sourcePart) && !(m_sourceKinds & e_sourceAssembly);
    bool showAssembly = mpPaneOfTab(m_pdfTabs, m_pdfTabs.GetCurSel()) == &m_asm && !partsOnly;
    bool noModels = !(m_sourceKinds & (e_sourceAssembly | e_sourcePart));
    // At launch the area goes again if the pane about to be shown is not permitted or no models
    // were selected. Having just been brought back, it can be collapsed once more without changing
    // the size twice.
    if (mbLaunch() && (!(showAssembly ? assembly : part) || noModels)) {
        mvRemoveGroup(e_pdfGroup);
        return;
    }
    // Both panes belong to the group and lie on the same spot, so one of them has to be hidden
    // after the group was shown.
    m_asm.ShowWindow(showAssembly ? SW_SHOW : SW_HIDE);
    m_part.ShowWindow(showAssembly ? SW_HIDE : SW_SHOW);
}

void CConversionSettingsPageDlg::mvShowConfsOrSheets(long format)
{
    bool confs = m_confs.mbUserMayChangeConfs(), confsMulti = m_confs.mbUserMayChangeMulti();
    bool sheets = m_sheets.mbUserMayChangeSheets(), sheetsMulti = m_sheets.mbUserMayChangeMulti();
    bool offered = true;
    if (mbLaunch() && !confs && !confsMulti && !sheets && !sheetsMulti) {
        mvRemoveGroup(e_confsSheetsGroup);
        offered = false;
    }
    if (offered) {
        mvBringBackGroup(e_confsSheetsGroup);
        int count = m_tabs.GetItemCount();
        // Remembers which pane was in front before the tabs are rebuilt, because deleting them
        // loses the selection. With a single tab m_sheetsTabAlone tells which one it is.
        bool showConfs = (count > 1 && mpPaneOfTab(m_tabs, m_tabs.GetCurSel()) == &m_confs)
            || (count == 1 && !m_sheetsTabAlone);
        if (mbLaunch()) {
            // At launch the permitted tabs can change with the format, so they are rebuilt each
            // time. With only the multi permission for configurations, format 10 gives one tab and
            // format 5 gives none.
            m_tabs.DeleteAllItems();
            if (sheets || (sheetsMulti && (format == 5 || format == 10))) {
                m_tabs.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 0, gsHarnockText(56, L"Sheets"), e_sheetImage,
                                  reinterpret_cast<LPARAM>(&m_sheets));
                m_tabs.SetCurSel(0);
                m_sheetsTabAlone = TRUE;
            }
            if (confs || (confsMulti && format == 10)) {
                // Also inserted at position 0, which pushes a Sheets tab to second place and keeps
                // Configurations first.
                m_tabs.InsertItem(TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 0, gsHarnockText(55, L"Configurations"),
                                  e_confsImage, reinterpret_cast<LPARAM>(&m_confs));
                m_tabs.SetCurSel(0);
                m_sheetsTabAlone = FALSE;
            }
            count = m_tabs.GetItemCount();
            // No tab is left for this format, so the area brought back above is removed again.
            if (count == 0) {
                mvRemoveGroup(e_confsSheetsGroup);
                offered = false;
            } else if (count == 1) {
                showConfs = !m_sheetsTabAlone;
            } else {
                // Both tabs are there, so the pane that was in front before is selected again
                // instead of the tab inserted last.
                mvSelectPaneTab(m_tabs, showConfs ? static_cast<CWnd *>(&m_confs) : &m_sheets);
            }
        }
        if (offered) {
            m_confs.ShowWindow(showConfs ? SW_SHOW : SW_HIDE);
            m_sheets.ShowWindow(showConfs ? SW_HIDE : SW_SHOW);
        }
    }
    mvShowGroup(e_pdfGroup, SW_HIDE);
    m_confs.InvalidateRect(nullptr, TRUE);
    m_sheets.InvalidateRect(nullptr, TRUE);
}

// Takes a group's space out of the page or gives it back. It keeps no record of whether that was
// already done, so a repeated call with the same arguments would shift and resize again; callers
// have to guard against that.
void CConversionSettingsPageDlg::mvCollapseGroup(int group, bool collapse)
{
    CRect page;
    GetWindowRect(&page);
    auto heightOf = [this](int id) {
        CRect rect;
        GetDlgItem(id)->GetWindowRect(&rect);
        return rect;
    };
    // Heights are measured from the windows themselves. A hidden window keeps its rectangle, so
    // bringing a group back yields the height that was taken away.
    int height = 0;
    switch (group) {
    case e_formatGroup: height = heightOf(IDC_CONV_OPTIONS).bottom - heightOf(IDC_CONV_FORMAT_LABEL).top; break;
    case e_pathGroup: height = heightOf(IDC_CONV_EXAMPLE).bottom - heightOf(IDC_CONV_PATH_LABEL).top; break;
    case e_confsSheetsGroup: height = heightOf(IDC_CONV_TABS).Height(); break;
    case e_pdfGroup: height = heightOf(IDC_CONV_PDF_TABS).Height(); break;
    default: height = heightOf(IDC_CONV_SOURCE_GROUP).Height(); break;
    }
    // Collapsing a path group 60 high gives -60: groups 3, 4 and 5 move up by 60 and a page 500
    // high becomes 440. For the source group nothing moves and only the page shrinks.
    int delta = collapse ? -height : height;
    if (group == e_confsSheetsGroup || group == e_pdfGroup)
        m_tabAreaCollapsed = collapse;
    // Groups 3 and 4 share one place: neither moves when the other goes or comes back, only the
    // source row below them.
    if (group < e_confsSheetsGroup)
        for (int later = group + 1; later <= e_sourceGroup; ++later)
            mvMoveGroup(later, 0, delta);
    else if (group < e_sourceGroup)
        mvMoveGroup(e_sourceGroup, 0, delta);
    mvShowGroup(group, collapse ? SW_HIDE : SW_SHOW);
    SetWindowPos(nullptr, 0, 0, page.Width(), page.Height() + delta, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives null for tab -1, which is what GetCurSel returns without a selection. The stored address
// is read back as a CWnd pointer, so CWnd has to be the first base of the pane classes.
CWnd *CConversionSettingsPageDlg::mpPaneOfTab(CTabCtrl &tabs, int tab)
{
    TCITEMW item = {};
    item.mask = TCIF_PARAM;
    if (tab < 0 || !tabs.GetItem(tab, &item))
        return nullptr;
    return reinterpret_cast<CWnd *>(item.lParam);
}

// Gives -1 for a pane whose tab was removed; selecting or removing that pane then does nothing.
int CConversionSettingsPageDlg::miTabOfPane(CTabCtrl &tabs, CWnd *pane)
{
    for (int tab = 0; tab < tabs.GetItemCount(); ++tab)
        if (mpPaneOfTab(tabs, tab) == pane)
            return tab;
    return -1;
}

void CConversionSettingsPageDlg::mvSelectPaneTab(CTabCtrl &tabs, CWnd *pane)
{
    int tab = miTabOfPane(tabs, pane);
    // SetCurSel sends no change notification, so the pane handlers do not run and callers show and
    // hide the panes themselves.
    if (tab >= 0)
        tabs.SetCurSel(tab);
}

void CConversionSettingsPageDlg::mvRemovePaneTab(CTabCtrl &tabs, CWnd *pane)
{
    int tab = miTabOfPane(tabs, pane);
    if (tab < 0)
        return;
    // Read before the deletion, after which the indexes no longer match. If the selected tab
    // itself goes, the first remaining one is selected.
    int selected = tabs.GetCurSel();
    tabs.DeleteItem(tab);
    if (selected == tab || tabs.GetCurSel() < 0)
        tabs.SetCurSel(0);
}

void CConversionSettingsPageDlg::OnTabChanging(NMHDR *, LRESULT *pResult)
{
    if (CWnd *pane = mpPaneOfTab(m_tabs, m_tabs.GetCurSel()))
        pane->ShowWindow(SW_HIDE);
    *pResult = 0;
}

void CConversionSettingsPageDlg::OnTabChanged(NMHDR *, LRESULT *pResult)
{
    CWnd *shown = mpPaneOfTab(m_tabs, m_tabs.GetCurSel());
    CWnd *other = shown == &m_confs ? static_cast<CWnd *>(&m_sheets) : &m_confs;
    // SW_SHOWNA shows the pane without activating it, so the focus stays on the tab control.
    if (shown)
        shown->ShowWindow(SW_SHOWNA);
    other->ShowWindow(SW_HIDE);
    *pResult = 0;
}

void CConversionSettingsPageDlg::OnPdfTabChanging(NMHDR *, LRESULT *pResult)
{
    *pResult = 0;
    CWnd *leaving = mpPaneOfTab(m_pdfTabs, m_pdfTabs.GetCurSel());
    if (!leaving)
        return;
    // A pane left without any chosen view asks for confirmation. Any answer but yes sets the
    // result to 1, which makes the tab control keep its tab and leaves the pane visible.
    bool noViews = leaving == &m_asm ? m_asm.mbNoViewsChosen() : m_part.mbNoViewsChosen();
    if (noViews) {
        gvPushDefaultFile(L"Harnock");
        DefaultFileGuard pop;
        CString question = gsHarnockText(186, L"Are you sure you don't want to specify view(s) to publish at this time?");
        CString caption = gsHarnockText(188, L"KADRIX VORN Administration");
        if (::MessageBoxW(m_hWnd, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            *pResult = 1;
            return;
        }
    }
    leaving->ShowWindow(SW_HIDE);
}

void CConversionSettingsPageDlg::OnPdfTabChanged(NMHDR *, LRESULT *pResult)
{
    CWnd *shown = mpPaneOfTab(m_pdfTabs, m_pdfTabs.GetCurSel());
    CWnd *other = shown == &m_asm ? static_cast<CWnd *>(&m_part) : &m_asm;
    if (shown)
        shown->ShowWindow(SW_SHOWNA);
    other->ShowWindow(SW_HIDE);
    *pResult = 0;
}

// Sends the page the notification a tab control would send, so that the handlers in the message
// map also serve switches that come from outside the control. The answer is the handler's result,
// 1 for a refused change.
void CConversionSettingsPageDlg::mvSendTabNotification(int tabId, UINT code, LRESULT *result)
{
    NMHDR header = {};
    header.hwndFrom = GetDlgItem(tabId)->GetSafeHwnd();
    header.idFrom = static_cast<UINT_PTR>(tabId);
    header.code = code;
    LRESULT answer = SendMessage(WM_NOTIFY, static_cast<WPARAM>(tabId), reinterpret_cast<LPARAM>(&header));
    if (result)
        *result = answer;
}

void CConversionSettingsPageDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    // A 3D PDF area removed at launch stays away: its pane was not offered.
    bool pdfArea = (m_pdfTabs.GetStyle() & WS_VISIBLE) != 0;
    // A status of 0 means that the window itself is being shown, not that its parent changed size.
    // The area is tested by its own style bit, because IsWindowVisible would also depend on the
    // page, which is not visible yet at this point.
    if (bShow && nStatus == 0 && mlSelectedFormat() == kPdfFormat && pdfArea)
        mvSendTabNotification(IDC_CONV_PDF_TABS, TCN_SELCHANGE, nullptr);
}

LRESULT CConversionSettingsPageDlg::OnQueryLeavePdfTab(WPARAM, LPARAM)
{
    LRESULT result = 0;
    // Asks the same question as a change of tabs; a result other than 0 means that the user wants
    // to stay. On agreement the handler also hides the pane, and OnShowWindow brings it back when
    // the page is shown again.
    mvSendTabNotification(IDC_CONV_PDF_TABS, TCN_SELCHANGING, &result);
    return result;
}

LRESULT CConversionSettingsPageDlg::OnGetFormatIndex(WPARAM, LPARAM)
{
    // This is the row and not the format code; at launch, where code 0 has no row, the two differ
    // by one. Without a selection it is -1.
    return m_formats.GetCurSel();
}

void CConversionSettingsPageDlg::mvOnBlobTextChanged(Blob *)
{
    // Refreshes the example below the path field from the present pattern and format. It serves
    // edits of the field as well as format changes and loads. Without a selected format the code
    // stays -1 and no format text is passed on.
    long code = -1;
    CString text;
    bool selected = mbGetSelectedFormat(code, text);
    gvFollowOutputPathField(this, IDC_CONV_EXAMPLE, m_pattern, m_vault, code, selected ? &text : nullptr);
}
