#pragma once
// What the assembly and part panes of the 3D PDF output share: the theme path (a vault path that
// may begin with "<VaultPath>"), which views the PDF gets (its own 3D views, primary views chosen
// on nine buttons), and whether the user who launches the task may change either.
#include <afxwin.h>
#include <atlbase.h>
#include <Blob.h>
#include <Lexmund.h>
#include <ZemVault.h>
#include <map>

class ThemeAndViewsPane : public CDialog, public BlobCallback, public StrWnd
{
    DECLARE_DYNAMIC(ThemeAndViewsPane)
public:
    // Control ids and value names of one pane; the nine view buttons follow firstView in the order
    // top, front, bottom, right, isometric, dimetric, trimetric, left, back.
    struct Layout
    {
        UINT templateId;
        int themeGroup, themeLabel, themePath, themeMenu, example, themeCheck;
        int viewsGroup, viewsLabel, views3D, primaryViews, firstView, viewsCheck;
        const wchar_t *themePathKey, *checksKey, *primaryViewsKey;
    };

    // Bits of the checks value.
    enum : long
    {
        e_themeMayChange = 1,
        e_primaryViews = 2,
        e_3DViews = 4,
        e_viewsMayChange = 8,
    };

    ThemeAndViewsPane(const Layout &layout, IZemVault5 *vault, BYTE launchMode, CWnd *parent);
    ~ThemeAndViewsPane() override;

    // Raise _com_error when a value cannot be read, converted or written.
    void mvLoadFromTask(IUnknown *task);
    void mvSaveToTask(IUnknown *task);
    bool mbUserMayChange() const { return m_mayChange; }
    // True when the PDF would get no views.
    bool mbNoViewsChosen() const;
    unsigned long mlSelectedViews() const { return m_selectedViews; }

    void mvOnBlobTextChanged(Blob *pBlob) override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnVaultPathMenu();
    afx_msg void OnPrimaryViews();
    afx_msg void OnViewButton(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    struct ViewButton
    {
        int id;
        unsigned long bit;
        const wchar_t *image, *selectedImage;
        unsigned tooltipId;
    };

    bool mbChecked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
    void mvShowViewImage(const ViewButton &button, bool selected);

    const Layout &m_layout;
    std::map<int, ViewButton> m_viewButtons;
    std::map<int, HBITMAP> m_bitmaps; // the image each button shows, deleted when it is replaced
    unsigned long m_selectedViews = 0;
    Blob m_pattern;
    CComPtr<IZemVault5> m_vault;
    BYTE m_launchMode;
    bool m_mayChange = false;
};
