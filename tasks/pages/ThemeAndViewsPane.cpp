/*
 * Edits the theme path and the views that a task stores for one pane, and shows the path expanded
 * below its field. The view buttons only display images; the selection itself is the bit mask
 * m_selectedViews, so the code that changes the mask also changes the images. OnInitDialog fills
 * the button table and sets defaults, which mvLoadFromTask then overrides, so the window has to
 * exist before loading. mvSaveToTask reads the boxes and the path from the controls and the views
 * from the mask.
 */
#include "ThemeAndViewsPane.h"
#include "HarnockStrings.h"
#include "TaskValues.h"
#include "VaultPathPatterns.h"
#include <afxcmn.h>
#include <DefaultFileGuard.h>
#include <WorkflowIcons.h>

namespace
{
// A control may belong to several groups: the view buttons are in kButtonsGroup to be enabled or
// disabled, and in kViewsGroup to be moved or hidden with the rest.
const int kThemeGroup = 4;
const int kViewsGroup = 2;
const int kButtonsGroup = 1;
const wchar_t kThemeFile[] = L"theme.xml";

// The bit is the view's mask in the stored value. Bits do not follow the button order (the first
// button has 16, the second 4), so neither can be computed from the other.
struct ViewKind
{
    unsigned long bit;
    const wchar_t *image, *selectedImage;
};

// In the order of the button ids.
const ViewKind kViews[] = {
    {16, L"PNG_VIEW_ORIENT_TOP", L"PNG_VIEW_TOP"},
    {4, L"PNG_VIEW_ORIENT_FRONT", L"PNG_VIEW_FRONT"},
    {32, L"PNG_VIEW_ORIENT_BOTTOM", L"PNG_VIEW_BOTTOM"},
    {128, L"PNG_VIEW_ORIENT_RIGHT", L"PNG_VIEW_RIGHT"},
    {256, L"PNG_VIEW_ORIENT_ISOMETRIC", L"PNG_VIEW_ISOMETRIC"},
    {512, L"PNG_VIEW_ORIENT_DIMETRIC", L"PNG_VIEW_DIMETRIC"},
    {1024, L"PNG_VIEW_ORIENT_TRIMETRIC", L"PNG_VIEW_TRIMETRIC"},
    {64, L"PNG_VIEW_ORIENT_LEFT", L"PNG_VIEW_LEFT"},
    {8, L"PNG_VIEW_ORIENT_BACK", L"PNG_VIEW_BACK"},
};

long readLong(const _variant_t &value)
{
    // The conversion works on a copy, so the caller's variant keeps its type.
    _variant_t number(value);
    number.ChangeType(VT_I4);
    return number.lVal;
}
} // namespace

IMPLEMENT_DYNAMIC(ThemeAndViewsPane, CDialog)

BEGIN_MESSAGE_MAP(ThemeAndViewsPane, CDialog)
END_MESSAGE_MAP()

ThemeAndViewsPane::ThemeAndViewsPane(const Layout &layout, IZemVault5 *vault, BYTE launchMode, CWnd *parent)
    : CDialog(layout.templateId, parent), m_layout(layout), m_vault(vault), m_launchMode(launchMode)
{
    // The rich edit class has to be registered before the dialog is created from its template, or
    // creating that control fails.
    AfxInitRichEdit2(); // the theme path's control class
}

ThemeAndViewsPane::~ThemeAndViewsPane()
{
    for (auto &[id, bitmap] : m_bitmaps)
        DeleteObject(bitmap);
}

void ThemeAndViewsPane::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
    m_pattern.mvDDX_Control(pDX, m_layout.themePath);
}

BOOL ThemeAndViewsPane::OnInitDialog()
{
    BOOL result = CDialog::OnInitDialog();
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    mbInitStrWnd(this, L"AsmPartTemplateDlg", e_strWndLocalise, L"", L"", L"");
    gvAddVaultPathPattern(m_pattern, this);
    for (int id : {m_layout.themeLabel, m_layout.themePath, m_layout.themeMenu, m_layout.example, m_layout.themeCheck,
                   m_layout.themeGroup})
        mvAddControl(kThemeGroup, id);
    // These defaults stand when the task holds no checks value.
    CheckDlgButton(m_layout.themeCheck, BST_CHECKED);
    CheckDlgButton(m_layout.views3D, BST_CHECKED);
    CheckDlgButton(m_layout.primaryViews, BST_UNCHECKED);
    CheckDlgButton(m_layout.viewsCheck, BST_CHECKED);
    for (int id : {m_layout.viewsLabel, m_layout.views3D, m_layout.primaryViews})
        mvAddControl(kViewsGroup, id);
    if (m_launchMode)
    {
        mbShowCtrl(m_layout.themeCheck, FALSE);
        mbShowCtrl(m_layout.viewsCheck, FALSE);
    }
    for (int i = 0; i < 9; ++i)
    {
        // Control ids, table rows and tooltip texts run in step: for i = 1 the button is firstView
        // + 1 with bit 4, the front images and text 502.
        ViewButton button = {m_layout.firstView + i, kViews[i].bit, kViews[i].image, kViews[i].selectedImage,
                             501u + i};
        m_viewButtons.emplace(button.id, button);
    }
    for (const auto &[id, button] : m_viewButtons)
    {
        mvAddControl(kButtonsGroup, id);
        mvAddControl(kViewsGroup, id);
        mbAddToolTip(id, TSS_internal(button.tooltipId, L"AsmPartTemplateDlg", L"Harnock", L"View"));
        GetDlgItem(id)->ModifyStyle(0, BS_BITMAP);
        mvShowViewImage(button, false);
    }
    mvAddControl(kViewsGroup, m_layout.viewsCheck);
    mvAddControl(kViewsGroup, m_layout.viewsGroup);
    return result;
}

void ThemeAndViewsPane::mvShowViewImage(const ViewButton &button, bool selected)
{
    HBITMAP image = ghLoadWorkflowPngImage(selected ? button.selectedImage : button.image, 3);
    // The new image is set before the old one is deleted, so the button does not refer to a freed
    // bitmap. BM_SETIMAGE returns the image shown until now.
    HBITMAP old = reinterpret_cast<HBITMAP>(
        SendDlgItemMessage(button.id, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
    HBITMAP &kept = m_bitmaps[button.id];
    // Only a handle that this pane loaded and recorded is deleted; any other image the button
    // returns is left alone.
    if (kept && kept == old)
        DeleteObject(old);
    kept = image;
}

void ThemeAndViewsPane::mvLoadFromTask(IUnknown *task)
{
    _variant_t value;
    if (gbGetTaskValue(task, m_layout.themePathKey, &value))
    {
        value.ChangeType(VT_BSTR);
        CString path(value.bstrVal);
        // The field shows only the folder: "<VaultPath>\Themes\theme.xml" appears as
        // "<VaultPath>\Themes\", and mvSaveToTask appends the file name again.
        path.Replace(kThemeFile, L"");
        m_pattern.mvSetText(path);
    }
    if (gbGetTaskValue(task, m_layout.checksKey, &value))
    {
        // A value of 13 (1 + 4 + 8) ticks both allow-change boxes and the 3D views and leaves the
        // primary views unticked.
        long checks = readLong(value);
        CheckDlgButton(m_layout.themeCheck, (checks & e_themeMayChange) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_layout.views3D, (checks & e_3DViews) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_layout.primaryViews, (checks & e_primaryViews) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_layout.viewsCheck, (checks & e_viewsMayChange) ? BST_CHECKED : BST_UNCHECKED);
        m_mayChange = (checks & (e_themeMayChange | e_viewsMayChange)) != 0;
        bool theme = (checks & e_themeMayChange) != 0, views = (checks & e_viewsMayChange) != 0;
        // A group is hidden only when exactly one of the two is open to the user. With neither
        // open both stay visible, and mbUserMayChange tells the owner so.
        if (m_launchMode && theme && !views)
        {
            mvShowGroup(kViewsGroup, SW_HIDE);
        }
        else if (m_launchMode && !theme && views)
        {
            CRect themeBox;
            GetDlgItem(m_layout.themeGroup)->GetWindowRect(&themeBox);
            // The views move up by the height of the theme box less 7: a box 60 high gives -53.
            mvMoveGroup(kViewsGroup, 0, 7 - themeBox.Height());
            mvShowGroup(kThemeGroup, SW_HIDE);
        }
    }
    if (gbGetTaskValue(task, m_layout.primaryViewsKey, &value))
    {
        m_selectedViews = static_cast<unsigned long>(readLong(value));
        for (const auto &[id, button] : m_viewButtons)
            if (m_selectedViews & button.bit)
                mvShowViewImage(button, true);
    }
    // This comes last because, with the primary views box unticked, it clears the mask and images
    // just loaded and disables the buttons.
    OnPrimaryViews();
}

void ThemeAndViewsPane::mvSaveToTask(IUnknown *task)
{
    CString path(m_pattern.moGetText().c_str());
    path.TrimRight();
    // For "D:\Themes" the last backslash is at 2 and the last character at 8, so one is added. An
    // empty path gives -1 on both sides and stays empty, so the file name is stored alone.
    if (path.ReverseFind(L'\\') != path.GetLength() - 1)
        path += L"\\";
    gvSetTaskValue(task, m_layout.themePathKey, _variant_t((path + kThemeFile).GetString()));
    long checks = (mbChecked(m_layout.themeCheck) ? e_themeMayChange : 0) | (mbChecked(m_layout.views3D) ? e_3DViews : 0) |
                  (mbChecked(m_layout.primaryViews) ? e_primaryViews : 0) |
                  (mbChecked(m_layout.viewsCheck) ? e_viewsMayChange : 0);
    gvSetTaskValue(task, m_layout.checksKey, _variant_t(checks));
    gvSetTaskValue(task, m_layout.primaryViewsKey, _variant_t(static_cast<long>(m_selectedViews)));
}

bool ThemeAndViewsPane::mbNoViewsChosen() const
{
    bool primary = mbChecked(m_layout.primaryViews);
    // With the primary views ticked only the buttons count, whatever the 3D box says; without them
    // the 3D box alone decides.
    return (primary && m_selectedViews == 0) || (!primary && !mbChecked(m_layout.views3D));
}

void ThemeAndViewsPane::OnPrimaryViews()
{
    if (mbChecked(m_layout.primaryViews))
    {
        mvEnableGroup(kButtonsGroup, TRUE);
        return;
    }
    for (const auto &[id, button] : m_viewButtons)
        mvShowViewImage(button, false);
    // Unticking the box forgets the selection, so ticking it again starts with no view chosen.
    m_selectedViews = 0;
    mvEnableGroup(kButtonsGroup, FALSE);
}

void ThemeAndViewsPane::OnViewButton(UINT id)
{
    auto found = m_viewButtons.find(static_cast<int>(id));
    if (found == m_viewButtons.end())
        return;
    const ViewButton &button = found->second;
    // Each click flips one bit: with top and front chosen the mask is 20, a click on front leaves
    // 16, and the next click restores 20.
    m_selectedViews ^= button.bit;
    mvShowViewImage(button, (m_selectedViews & button.bit) != 0);
}

void ThemeAndViewsPane::OnVaultPathMenu()
{
    gvPushDefaultFile(L"Harnock");
    DefaultFileGuard pop;
    gvInsertVaultPathFromMenu(this, m_layout.themeMenu, m_pattern);
}

void ThemeAndViewsPane::mvOnBlobTextChanged(Blob *pBlob)
{
    // The pane was registered as the callback of m_pattern in OnInitDialog, so changes of the
    // theme path arrive here.
    gvFollowVaultPathField(this, m_layout.example, *pBlob, m_vault);
}
