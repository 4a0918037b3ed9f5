#pragma once
// The size box in the bottom-right corner of a resizable dialog: drawn with the visual style's
// status-bar gripper when there is one, else by hand. Dragging it sizes the parent.
#include <afxwin.h>

class SizeGrip : public CStatic
{
public:
    SizeGrip() = default;
    ~SizeGrip() override;

    // Loads the theme library; with bMeasure also takes the gripper's size. False without the
    // library or, when measuring, without its functions.
    bool mbLoadTheme(bool bMeasure);
    // After the window is created: the theme's gripper when it measures, else dots or ridges.
    void mvChooseDrawing();

    int miGetWidth() const { return m_nWidth; }
    int miGetHeight() const { return m_nHeight; }

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnNcHitTest(CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    bool mbDrawThemed(HDC dc, const RECT &client);
    static void mvDrawDot(HDC dc, int x, int y, COLORREF shadow, COLORREF highlight);
    static void mvDrawRidges(HDC dc, const RECT &client);

    bool m_bClassic = true;
    HMODULE m_hTheme = nullptr;
    int m_nWidth = 14;
    int m_nHeight = 14;
};
