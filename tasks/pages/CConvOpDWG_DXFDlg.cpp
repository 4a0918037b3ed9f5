/*
 * Edits the DWG and DXF options, with a sheet-metal section that folds. mvBuildSettingsMap ties
 * each option to a field and derives the SheetMetalOptions mask from the sheet-metal fields.
 * DoDataExchange moves check boxes, radio buttons and the merging distance, while the combo boxes
 * and the map file path reach their fields through change handlers. Clicks on the geometry, map
 * file and merging boxes only enable or disable dependent controls. Folding resizes this dialog
 * and then its host. OnOK refuses to save when no enabled entity box is checked.
 */
#include "CConvOpDWG_DXFDlg.h"
#include "HarnockStrings.h"
#include "VaultPathPatterns.h"
#include <afxcmn.h>
#include <CDPIHelper.h>
#include <DefaultFileGuard.h>
#include <WorkflowIcons.h>

namespace
{
// The position in the array is the stored value, as for the fonts and line styles below: 3 is
// R2000-2002. Inserting or reordering entries would change the meaning of tasks already saved.
const wchar_t *const kVersions[] = {L"R12",       L"R13",   L"R14",   L"R2000-2002", L"R2004-2006",
                                    L"R2007-2009", L"R2010", L"R2013", L"R2018"};
const wchar_t *const kFonts[] = {L"AutoCAD STANDARD only", L"TrueType"};
const wchar_t *const kLineStyles[] = {L"AutoCAD Standard Styles", L"KADRIX Custom Styles"};

const int kSheetMetalGroup = 500; // the layout group of the section; its id is the collapsed banner's
// Shown and hidden as one group. The collapsed banner is left out because it is visible exactly
// when the group is not.
const int kSheetMetalMembers[] = {IDC_DXF_GEOMETRY,       IDC_DXF_HIDDEN_EDGES,      IDC_DXF_BEND_LINES,
                                  IDC_DXF_SKETCHES,       IDC_DXF_LIBRARY_FEATURES,  IDC_DXF_FORMING_TOOLS,
                                  IDC_DXF_BOUNDING_BOX,   IDC_DXF_ENTITIES_LABEL,    IDC_DXF_MULTI_BODY_LABEL,
                                  IDC_DXF_SINGLE_FILE,    IDC_DXF_SEPARATE_FILES,    IDC_DXF_EXPANDED_BANNER,
                                  IDC_DXF_SHEET_METAL_FRAME};
const int kBoldControls[] = {IDC_DXF_VERSION_LABEL,      IDC_DXF_FONT_LABEL,         IDC_DXF_LINE_STYLE_LABEL,
                             IDC_DXF_MAP_GROUP,          IDC_DXF_MERGING_GROUP,      IDC_DXF_ENABLE_MERGING,
                             IDC_DXF_HIGH_QUALITY,       IDC_DXF_SPLINES_GROUP,      IDC_DXF_SPLINES_AS_SPLINES,
                             IDC_DXF_SPLINES_AS_POLYLINES};
const int kCollapsedIconKey = 308;
const int kExpandedIconKey = 304;

// Screen coordinates, so that rectangles of the host, this dialog and its controls can be
// subtracted from one another. The window must not be null.
CRect windowRectOf(CWnd *window)
{
    CRect rect;
    window->GetWindowRect(&rect);
    return rect;
}
} // namespace

// Packs the sheet-metal choices into one bit mask. Hidden edges, library features and forming
// tools count only together with geometry, and 16 is set when mergeCoplanar is zero. The initial
// values give 1+2+4+8+16+32+64+2048 = 2175; without geometry the same choices give 4+8+16+2048 =
// 2076.
int giSheetMetalOptions(int geometry, int hiddenEdges, int bendLines, int sketches, int libraryFeatures,
                        int formingTools, int boundingBox, int mergeCoplanar)
{
    int mask = 0;
    if (geometry)
        mask |= 1;
    if (hiddenEdges && geometry)
        mask |= 2;
    if (bendLines)
        mask |= 4;
    if (sketches)
        mask |= 8;
    if (!mergeCoplanar)
        mask |= 16;
    if (libraryFeatures && geometry)
        mask |= 32;
    if (formingTools && geometry)
        mask |= 64;
    if (boundingBox)
        mask |= 2048;
    return mask;
}

// The range entry needs consecutive ids from IDC_DXF_GEOMETRY to IDC_DXF_BOUNDING_BOX; another
// control's id between them would reach OnEntityClicked too.
IMPLEMENT_DYNAMIC(CConvOpDWG_DXFDlg, CConvOpDlg)

BEGIN_MESSAGE_MAP(CConvOpDWG_DXFDlg, CConvOpDlg)
    ON_BN_CLICKED(IDC_DXF_MAP_FILE_MENU, &CConvOpDWG_DXFDlg::OnInsertMenu)
    ON_BN_CLICKED(IDC_DXF_ENABLE_MAP_FILE, &CConvOpDWG_DXFDlg::OnEnableMapFileClicked)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_DXF_GEOMETRY, IDC_DXF_BOUNDING_BOX, &CConvOpDWG_DXFDlg::OnEntityClicked)
    ON_BN_CLICKED(IDC_DXF_ENABLE_MERGING, &CConvOpDWG_DXFDlg::OnEnableMergingClicked)
    ON_STN_CLICKED(IDC_DXF_COLLAPSED_BANNER, &CConvOpDWG_DXFDlg::OnCollapsedBannerClicked)
    ON_STN_CLICKED(IDC_DXF_EXPANDED_BANNER, &CConvOpDWG_DXFDlg::OnExpandedBannerClicked)
    ON_CBN_SELCHANGE(IDC_OPT_VERSION, &CConvOpDWG_DXFDlg::OnVersionChanged)
    ON_CBN_SELCHANGE(IDC_DXF_FONT, &CConvOpDWG_DXFDlg::OnFontChanged)
    ON_CBN_SELCHANGE(IDC_DXF_LINE_STYLE, &CConvOpDWG_DXFDlg::OnLineStyleChanged)
END_MESSAGE_MAP()

CConvOpDWG_DXFDlg::CConvOpDWG_DXFDlg(IUnknown *task, const CString &displayName, CWnd *parent)
    : CConvOpDlg(task, displayName, IDD, parent), m_icons(new IconsManager)
{
    // Has to happen before the window is created: a dialog whose template names an unregistered
    // control class fails to create.
    AfxInitRichEdit2(); // the map file field's control class
    mvSetInitialValues();
    LOGFONTW font = {};
    font.lfHeight = CDPIHelper::get()->getZELQLogFontHeight(8);
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(font.lfFaceName, L"Segoe UI");
    m_boldFont.CreateFontIndirect(&font);
}

CConvOpDWG_DXFDlg::~CConvOpDWG_DXFDlg() = default;

// Used by the constructor and by Reset All, so a new object and a reset one hold the same values.
// It touches fields only; the controls have to be brought into line separately.
void CConvOpDWG_DXFDlg::mvSetInitialValues()
{
    m_dxfVersion = 3;
    m_dxfFont = 0;
    m_dxfLineStyle = 0;
    m_dxfEnableEndpointMerging = 0;
    m_dxfEndPointMerging.Empty();
    m_dxfHighQuality = 0;
    m_dxfSplinesExport = 0;
    m_enableMapFile = 0;
    m_mapFilePath.Empty();
    m_sheetMetalGeometry = m_sheetMetalHiddenEdges = m_sheetMetalBendLines = m_sheetMetalSketches = 1;
    m_sheetMetalLibraryFeatures = m_sheetMetalFormingTools = m_sheetMetalBoundingBox = 1;
    m_sheetMetalMergeCoplanar = 0;
    m_sheetMetalExportAs = 0;
}

void CConvOpDWG_DXFDlg::mvBuildSettingsMap(SettingsMap &map, bool setDefaults)
{
    if (setDefaults)
    {
        mvSetInitialValues();
        if (m_hWnd)
        {
            // SetCurSel sends no CBN_SELCHANGE, so fields and combo boxes are set side by side.
            // The positions must match the values in mvSetInitialValues. Without a window there is
            // nothing to select.
            m_versionCombo.SetCurSel(3);
            m_fontCombo.SetCurSel(0);
            m_lineStyleCombo.SetCurSel(0);
        }
        // Tells the next mvUpdateControls that a reset took place; other calls of that method
        // change nothing.
        m_resetShown = true;
    }
    // The mask is derived from the fields as they stand now. A sheet-metal field changed later
    // reaches it only when the map is built again.
    m_sheetMetalOptions = giSheetMetalOptions(m_sheetMetalGeometry, m_sheetMetalHiddenEdges, m_sheetMetalBendLines,
                                              m_sheetMetalSketches, m_sheetMetalLibraryFeatures,
                                              m_sheetMetalFormingTools, m_sheetMetalBoundingBox,
                                              m_sheetMetalMergeCoplanar);
    map[L"Dxf_Version"] = moMakeBinding(VT_I4, &m_dxfVersion);
    map[L"Dxf_Font"] = moMakeBinding(VT_I4, &m_dxfFont);
    map[L"Dxf_Line_Style"] = moMakeBinding(VT_I4, &m_dxfLineStyle);
    map[L"Dxf_Enable_Endpoint_Merging"] = moMakeBinding(VT_BOOL, &m_dxfEnableEndpointMerging);
    map[L"Dxf_End_Point_Merging"] = moMakeBinding(VT_LPWSTR, &m_dxfEndPointMerging);
    map[L"Dxf_High_Quality"] = moMakeBinding(VT_BOOL, &m_dxfHighQuality);
    map[L"Dxf_Splines_Export"] = moMakeBinding(VT_I4, &m_dxfSplinesExport);
    map[L"EnableMapFile"] = moMakeBinding(VT_I4, &m_enableMapFile);
    map[L"MapFilePath"] = moMakeBinding(VT_LPWSTR, &m_mapFilePath);
    map[L"SheetMetalGeometry"] = moMakeBinding(VT_I4, &m_sheetMetalGeometry);
    map[L"SheetMetalHiddenEdges"] = moMakeBinding(VT_I4, &m_sheetMetalHiddenEdges);
    map[L"SheetMetalBendLines"] = moMakeBinding(VT_I4, &m_sheetMetalBendLines);
    map[L"SheetMetalSketches"] = moMakeBinding(VT_I4, &m_sheetMetalSketches);
    map[L"SheetMetalLibraryFeatures"] = moMakeBinding(VT_I4, &m_sheetMetalLibraryFeatures);
    map[L"SheetMetalFormingTools"] = moMakeBinding(VT_I4, &m_sheetMetalFormingTools);
    map[L"SheetMetalBoundingBox"] = moMakeBinding(VT_I4, &m_sheetMetalBoundingBox);
    map[L"SheetMetalMergeCoplanar"] = moMakeBinding(VT_I4, &m_sheetMetalMergeCoplanar);
    map[L"SheetMetalExportAs"] = moMakeBinding(VT_I4, &m_sheetMetalExportAs);
    map[L"SheetMetalOptions"] = moMakeBinding(VT_I4, &m_sheetMetalOptions);
}

// Only after Reset All: the defaults are in the controls now, the field and the dependent
// controls follow them.
void CConvOpDWG_DXFDlg::mvUpdateControls()
{
    if (!m_resetShown)
        return;
    m_resetShown = false;
    m_mapFile.mvSetText(m_mapFilePath);
    // Reads the check boxes, not the fields, so the controls must show the defaults by now.
    mvFollowCheckBoxes();
}

// The combo boxes and the map file field are only attached here; their values do not pass through
// this exchange. Each radio group is addressed by its first button, and its field holds the
// zero-based position in the group.
void CConvOpDWG_DXFDlg::DoDataExchange(CDataExchange *pDX)
{
    CConvOpDlg::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_DXF_GEOMETRY, m_sheetMetalGeometry);
    DDX_Check(pDX, IDC_DXF_HIDDEN_EDGES, m_sheetMetalHiddenEdges);
    DDX_Check(pDX, IDC_DXF_BEND_LINES, m_sheetMetalBendLines);
    DDX_Check(pDX, IDC_DXF_SKETCHES, m_sheetMetalSketches);
    DDX_Check(pDX, IDC_DXF_LIBRARY_FEATURES, m_sheetMetalLibraryFeatures);
    DDX_Check(pDX, IDC_DXF_FORMING_TOOLS, m_sheetMetalFormingTools);
    DDX_Check(pDX, IDC_DXF_BOUNDING_BOX, m_sheetMetalBoundingBox);
    DDX_Check(pDX, IDC_DXF_ENABLE_MAP_FILE, m_enableMapFile);
    DDX_Radio(pDX, IDC_DXF_SINGLE_FILE, m_sheetMetalExportAs);
    DDX_Check(pDX, IDC_DXF_ENABLE_MERGING, m_dxfEnableEndpointMerging);
    DDX_Check(pDX, IDC_DXF_HIGH_QUALITY, m_dxfHighQuality);
    DDX_Text(pDX, IDC_DXF_MERGING_DISTANCE, m_dxfEndPointMerging);
    DDX_Radio(pDX, IDC_DXF_SPLINES_AS_SPLINES, m_dxfSplinesExport);
    DDX_Control(pDX, IDC_DXF_EXPANDED_BANNER, m_expandedBanner);
    DDX_Control(pDX, IDC_DXF_COLLAPSED_BANNER, m_collapsedBanner);
    DDX_Control(pDX, IDC_OPT_VERSION, m_versionCombo);
    DDX_Control(pDX, IDC_DXF_FONT, m_fontCombo);
    DDX_Control(pDX, IDC_DXF_LINE_STYLE, m_lineStyleCombo);
    m_mapFile.mvDDX_Control(pDX, IDC_DXF_MAP_FILE);
}

BOOL CConvOpDWG_DXFDlg::OnInitDialog()
{
    // Comes first because the banners, combo boxes and map file field used below must already be
    // attached through DoDataExchange.
    BOOL result = CConvOpDlg::OnInitDialog();
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, L"ConvOpDWG_DXFDlg", e_strWndLocalise, L"", L"", L"");
    gvAddVaultPathPattern(m_mapFile, this);
    m_mapFile.mvSetText(m_mapFilePath);
    m_entityIds = {IDC_DXF_GEOMETRY,         IDC_DXF_HIDDEN_EDGES,  IDC_DXF_BEND_LINES,  IDC_DXF_SKETCHES,
                   IDC_DXF_LIBRARY_FEATURES, IDC_DXF_FORMING_TOOLS, IDC_DXF_BOUNDING_BOX};
    // The group has to be complete before mvShowSheetMetalGroup hides it, or a control left out
    // would stay visible in the closed section.
    for (int id : kSheetMetalMembers)
        mvAddControl(kSheetMetalGroup, id);
    // SetFont passes only the handle on, so m_boldFont has to live as long as these controls; that
    // is why it is a member.
    for (int id : kBoldControls)
        GetDlgItem(id)->SetFont(&m_boldFont);
    mvSetBanners();
    mvShowSheetMetalGroup(false, true);
    mvFillIndexCombo(m_versionCombo, kVersions, std::size(kVersions), m_dxfVersion, 3);
    mvFillIndexCombo(m_fontCombo, kFonts, std::size(kFonts), m_dxfFont, 0);
    mvFillIndexCombo(m_lineStyleCombo, kLineStyles, std::size(kLineStyles), m_dxfLineStyle, 0);
    mvFollowCheckBoxes();
    return result;
}

// The combo boxes hold indices: -1 shows the default item but stays -1 until the user picks one.
void CConvOpDWG_DXFDlg::mvFillIndexCombo(CComboBox &combo, const wchar_t *const *texts, size_t count, int index,
                                         int unset)
{
    // Position and stored index agree only while the combo box does not sort its items.
    for (size_t i = 0; i < count; ++i)
        combo.AddString(texts[i]);
    combo.SetCurSel(index == -1 ? unset : index);
}

// Brings the dependent controls into line by running the click handlers as if each leading box had
// just been clicked.
void CConvOpDWG_DXFDlg::mvFollowCheckBoxes()
{
    OnEntityClicked(IDC_DXF_GEOMETRY);
    OnEnableMapFileClicked();
    OnEnableMergingClicked();
}

HICON CConvOpDWG_DXFDlg::mhTreeIcon(int key, const wchar_t *imageName)
{
    // A reference into the cache, so the assignment below stores the icon for later calls. An icon
    // that failed to load stays null and is tried again.
    HICON &icon = m_icons->maIcons[key];
    if (!icon)
        icon = ghLoadWorkflowPngIcon(imageName, 3);
    return icon;
}

void CConvOpDWG_DXFDlg::mvSetBanners()
{
    int size = CDPIHelper::get()->getDesiredBitmapImageSize(3, 0);
    HICON collapsed = mhTreeIcon(kCollapsedIconKey, L"PNG_TREE_COLLAPSED");
    HICON expanded = mhTreeIcon(kExpandedIconKey, L"PNG_TREE_EXPANDED");
    CString caption = gsHarnockText(493, L"DWG\\DXF conversion of Sheet-Metal Flat-Pattern");
    caption.Trim();
    m_collapsedBanner.mvSetIcon(caption, collapsed, size, size, -1, size + 6, &m_boldFont);
    m_expandedBanner.mvSetIcon(caption, expanded, size, size, -1, size, &m_boldFont);
}

// Opens or closes the sheet-metal section and fits the heights to it. This dialog ends at its last
// visible control: the frame when open, the collapsed banner when closed. The first call, from
// OnInitDialog, only measures the host; later calls resize it.
void CConvOpDWG_DXFDlg::mvShowSheetMetalGroup(bool expand, bool initial)
{
    mvShowGroup(kSheetMetalGroup, expand ? SW_SHOW : SW_HIDE);
    CRect frame = moGetCtrlPos(IDC_DXF_SHEET_METAL_FRAME);
    CRect banner = moGetCtrlPos(IDC_DXF_COLLAPSED_BANNER);
    // The banner takes the frame's top left corner, so that the closed section starts where the
    // open one does.
    mvSetCtrlPos(IDC_DXF_COLLAPSED_BANNER, CRect(frame.TopLeft(), banner.Size()));
    mbShowCtrl(IDC_DXF_COLLAPSED_BANNER, !expand);

    CRect dialog = windowRectOf(this);
    CRect last = windowRectOf(GetDlgItem(expand ? IDC_DXF_SHEET_METAL_FRAME : IDC_DXF_COLLAPSED_BANNER));
    // Both values are screen coordinates: a dialog top of 100 and a last bottom edge of 420 give a
    // height of 320.
    int height = last.bottom - dialog.top;
    SetWindowPos(nullptr, 0, 0, dialog.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    CWnd *host = GetParent();
    // The parent is resized only if it has the host's frame and Reset All button.
    if (host && host->GetDlgItem(IDC_HOST_FRAME) && host->GetDlgItem(IDC_HOST_RESET_ALL))
    {
        int buttonHeight = windowRectOf(host->GetDlgItem(IDC_HOST_RESET_ALL)).Height();
        CRect hostRect = windowRectOf(host);
        // The part of the host that is neither frame nor button row stays constant. A host of 400
        // with a frame of 250 and buttons of 25 leaves 125; options 600 high then need 125 + 25 +
        // 600 = 750, the same height that mvPlaceOptions works out.
        if (initial)
            m_extraHostHeight = hostRect.Height() - windowRectOf(host->GetDlgItem(IDC_HOST_FRAME)).Height() - buttonHeight;
        else
            host->SetWindowPos(nullptr, 0, 0, hostRect.Width(), m_extraHostHeight + buttonHeight + height,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The host's buttons moved with it: repaint it all, this dialog with it.
    CWnd *repainted = host ? host : this;
    repainted->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// A static control's click message carries no position, so the cursor is read and converted to the
// banner's coordinates. The inset narrows the sensitive area: an icon from 0 to 24 with an inset
// of 8 answers for 0 to 15, since PtInRect leaves out the right edge.
bool CConvOpDWG_DXFDlg::mbCursorOnIcon(IconStatic &banner, int rightInset)
{
    CPoint cursor;
    GetCursorPos(&cursor);
    banner.ScreenToClient(&cursor);
    CRect icon(banner.mrIconRect);
    icon.right -= rightInset;
    return icon.PtInRect(cursor) != FALSE;
}

void CConvOpDWG_DXFDlg::OnCollapsedBannerClicked()
{
    if (mbCursorOnIcon(m_collapsedBanner, 8))
        mvShowSheetMetalGroup(true, false);
}

void CConvOpDWG_DXFDlg::OnExpandedBannerClicked()
{
    if (mbCursorOnIcon(m_expandedBanner, 0))
        mvShowSheetMetalGroup(false, false);
}

void CConvOpDWG_DXFDlg::OnInsertMenu()
{
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    gvInsertVaultPathFromMenu(this, IDC_DXF_MAP_FILE_MENU, m_mapFile);
}

// The key is taken only when it acts, and never from a text field: "v" stays typeable everywhere.
BOOL CConvOpDWG_DXFDlg::PreTranslateMessage(MSG *pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'V' && m_enableMapFile && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
    {
        // GetKeyState returns a negative value while a key is down. With a modifier the key is
        // passed on, so Ctrl+V keeps its usual meaning.
        bool modifier = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 ||
                        GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0;
        // The control with the focus is asked what it is: edit and rich edit controls answer with
        // DLGC_HASSETSEL.
        bool inText = (::SendMessageW(pMsg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0;
        if (!modifier && !inText)
        {
            OnInsertShortcut();
            return TRUE;
        }
    }
    return CConvOpDlg::PreTranslateMessage(pMsg);
}

void CConvOpDWG_DXFDlg::OnInsertShortcut()
{
    if (m_enableMapFile)
        OnInsertMenu();
}

void CConvOpDWG_DXFDlg::mvOnBlobTextChanged(Blob *pBlob)
{
    gvFollowVaultPathField(this, IDC_DXF_MAP_FILE_EXAMPLE, *pBlob, m_vault);
    // The path is copied at every change because DoDataExchange does not transfer it; without this
    // line the saved path would be the loaded one.
    m_mapFilePath = pBlob->moGetText().c_str();
}

void CConvOpDWG_DXFDlg::OnEnableMapFileClicked()
{
    // The box is asked directly, since a click alone does not update m_enableMapFile.
    BOOL enabled = IsDlgButtonChecked(IDC_DXF_ENABLE_MAP_FILE) == BST_CHECKED;
    GetDlgItem(IDC_DXF_MAP_FILE)->EnableWindow(enabled);
    GetDlgItem(IDC_DXF_MAP_FILE_MENU)->EnableWindow(enabled);
}

// The entities that belong to the geometry are offered only with it.
void CConvOpDWG_DXFDlg::OnEntityClicked(UINT id)
{
    if (id != IDC_DXF_GEOMETRY)
        return;
    BOOL geometry = IsDlgButtonChecked(IDC_DXF_GEOMETRY) == BST_CHECKED;
    // The boxes keep their check marks while disabled, so switching geometry back on restores the
    // earlier choice. They are the same three that giSheetMetalOptions counts only with geometry.
    for (int dependent : {IDC_DXF_LIBRARY_FEATURES, IDC_DXF_FORMING_TOOLS, IDC_DXF_HIDDEN_EDGES})
        GetDlgItem(dependent)->EnableWindow(geometry);
}

void CConvOpDWG_DXFDlg::OnEnableMergingClicked()
{
    BOOL merging = IsDlgButtonChecked(IDC_DXF_ENABLE_MERGING) == BST_CHECKED;
    GetDlgItem(IDC_DXF_MERGING_DISTANCE)->EnableWindow(merging);
    GetDlgItem(IDC_DXF_HIGH_QUALITY)->EnableWindow(merging);
}

void CConvOpDWG_DXFDlg::OnVersionChanged()
{
    // Together with the two handlers below, this is how a choice in a combo box reaches its field.
    // Until the user picks something, a loaded -1 is kept.
    m_dxfVersion = m_versionCombo.GetCurSel();
}

void CConvOpDWG_DXFDlg::OnFontChanged()
{
    m_dxfFont = m_fontCombo.GetCurSel();
}

void CConvOpDWG_DXFDlg::OnLineStyleChanged()
{
    m_dxfLineStyle = m_lineStyleCombo.GetCurSel();
}

// A checked box counts only while enabled; boxes of the closed section count.
void CConvOpDWG_DXFDlg::OnOK()
{
    // The list is filled in OnInitDialog, so a save without a window skips the test, which needs
    // real controls.
    if (!m_entityIds.empty())
    {
        bool chosen = false;
        for (int id : m_entityIds)
        {
            CWnd *box = GetDlgItem(id);
            // With geometry cleared, a checked but disabled hidden edges box is not enough; bend
            // lines, sketches or the bounding box would be.
            chosen = chosen || (box && IsDlgButtonChecked(id) == BST_CHECKED && box->IsWindowEnabled());
        }
        if (!chosen)
        {
            // Set before returning, so that the host can find out about the refusal; the base
            // class, which does the saving, is not reached.
            m_validationFailed = 1;
            gvPushDefaultFile(L"Harnock");
            DefaultFileGuard pop;
            ::MessageBoxW(m_hWnd, gsHarnockText(192, L"Please select at least one entity to proceed with conversion."),
                       gsHarnockText(188, L"KADRIX VORN Administration"), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    CConvOpDlg::OnOK();
}
