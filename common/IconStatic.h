// A static control that paints a small banner: one icon at its left and a caption beside it, both
// aligned to the bottom, on a filled background. The owner sets the content with mvSetIcon.
#pragma once

#include <afxcmn.h>

class IconStatic : public CStatic
{
public:
    IconStatic() = default;
    ~IconStatic() override;

    // Keeps the caption, a copy of the icon (none for null), its size, the text offset (the band is
    // the icon height less it; -1 none), the caption's x (negative: icon width + 2) and the font
    // (not owned; null: the control's own). Repaints the control and the parent under it.
    void mvSetIcon(const CString &caption, HICON hIcon, int iconWidth, int iconHeight, int textOffset, int textX,
                   CFont *pFont);

    // Where the icon was last painted, in client coordinates; callers hit-test clicks against it.
    RECT mrIconRect = {};

protected:
    afx_msg void OnPaint();
    // The same painting into a device context the caller gives (WM_PRINTCLIENT).
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void mvPaint(HDC dc);

    CImageList m_imageList;
    CString m_caption;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    CFont *m_pFont = nullptr;
    int m_textOffset = -1;
    int m_textX = -1;
    bool m_noIcon = true;
};

// 1 on Windows NT 5.x (XP and Server 2003), otherwise 2; measured once per process.
int giOsStyleGeneration();
