#pragma once
// Options of the DXF and DWG outputs: file version, fonts, line styles, end-point merging, splines,
// a custom map file, and the entities of a sheet-metal flat pattern in a section that opens and
// closes on its banner. OK is refused while no entity is chosen.
#include "CConvOpDlg.h"
#include <Blob.h>
#include <IconStatic.h>
#include <IconsManager.h>
#include <RefObj.h>
#include <vector>

// The sheet-metal bit mask the run passes on, from the entity options and the coplanar merge.
int giSheetMetalOptions(int geometry, int hiddenEdges, int bendLines, int sketches, int libraryFeatures,
                        int formingTools, int boundingBox, int mergeCoplanar);

class CConvOpDWG_DXFDlg : public CConvOpDlg, public BlobCallback
{
    DECLARE_DYNAMIC(CConvOpDWG_DXFDlg)
public:
    enum { IDD = IDD_CONV_OP_DWG_DXF };
    CConvOpDWG_DXFDlg(IUnknown *task, const CString &displayName, CWnd *parent);
    ~CConvOpDWG_DXFDlg() override;

    void mvBuildSettingsMap(SettingsMap &map, bool setDefaults) override;
    void mvUpdateControls() override;
    void mvOnSettingsLoaded() override {}
    void OnOK() override;
    void mvOnBlobTextChanged(Blob *pBlob) override;
    void mvShowSheetMetalGroup(bool expand, bool initial);
    // The insert shortcut: "V" while the focus is in this dialog but not in a text field.
    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnInsertMenu();
    afx_msg void OnEnableMapFileClicked();
    afx_msg void OnEntityClicked(UINT id);
    afx_msg void OnEnableMergingClicked();
    afx_msg void OnCollapsedBannerClicked();
    afx_msg void OnExpandedBannerClicked();
    afx_msg void OnVersionChanged();
    afx_msg void OnFontChanged();
    afx_msg void OnLineStyleChanged();
    void OnInsertShortcut();
    DECLARE_MESSAGE_MAP()

private:
    void mvSetInitialValues();
    void mvFollowCheckBoxes();
    void mvSetBanners();
    HICON mhTreeIcon(int key, const wchar_t *imageName);
    bool mbCursorOnIcon(IconStatic &banner, int rightInset);
    void mvFillIndexCombo(CComboBox &combo, const wchar_t *const *texts, size_t count, int index, int unset);

    int m_sheetMetalGeometry, m_sheetMetalHiddenEdges, m_sheetMetalBendLines, m_sheetMetalSketches,
        m_sheetMetalLibraryFeatures, m_sheetMetalFormingTools, m_sheetMetalBoundingBox;
    int m_sheetMetalExportAs, m_enableMapFile, m_dxfEnableEndpointMerging, m_dxfHighQuality, m_dxfSplinesExport,
        m_sheetMetalMergeCoplanar, m_sheetMetalOptions;
    CString m_mapFilePath, m_dxfEndPointMerging;
    Blob m_mapFile;
    IconStatic m_expandedBanner, m_collapsedBanner;
    CFont m_boldFont;
    RefPtr<IconsManager> m_icons;
    int m_extraHostHeight = 0;
    CComboBox m_versionCombo, m_fontCombo, m_lineStyleCombo;
    int m_dxfVersion, m_dxfFont, m_dxfLineStyle;
    std::vector<int> m_entityIds;
    bool m_resetShown = false;
};
