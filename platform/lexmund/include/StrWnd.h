// StrWnd: the second base of dialogs and commands. It binds to a window under a layout key and
// gives it localised texts, anchored controls, control groups, tooltips, a remembered size and help.
//
// Only window handles cross into the library: the overloads that take a window object (CWnd or any
// class with GetSafeHwnd) are inline and pass its handle on.
//
// Anchor flags (mvFixCtrl): the edges of the parent's client area that a control keeps its
// distance to.
//   1 left, 2 top, 4 right, 8 bottom. Left and right: the control grows in width; right alone: it
//   moves with the right edge; left alone or neither: it stays. The same for top and bottom.
//   16 the control's position and width follow the parent's width proportionally (a row of fields
//      that share the width), instead of the left and right edges.
//   32 the id is a group number: every control of the group is anchored with the other flags.
// So 15 stretches with the window, 12 keeps to the bottom-right corner, 9 to the bottom-left,
// 6 to the top-right, 13 stretches in width at the bottom, 7 stretches in width at the top,
// 50 spreads a group's row across the width, 58 also stretches it in height.
// A control anchored by its window keeps its distances to its own parent (a control inside a tab
// control follows the tab control). mvUpdateFixedCtrls applies the anchors after a resize; controls
// moved through StrWnd take their new place as the one to keep.
//
// Flags of mbInitStrWnd: 1 localises the window's texts: the caption from id 0 and every control's
// text from its control id, in the table named after the layout key (or the given table) of the
// default string file (or the given string file); ids the table lacks keep their template text.
// The three texts name the string file, the table and the help topic; empty texts take the default
// string file, the layout key and the layout key. The window's Help button (the standard help
// command, 57671) opens that topic in the help of the string file's module (see mzbShowHelp); when
// there is no such help the command goes on to the window.
//
// Window sizes (mvFlushWindowSize) are kept per layout key under
// HKCU\Software\Kadrix\Applications\Malvetta Enterprise\Lexmund\Layouts\<key>, values "Width" and
// "Height" (REG_DWORD, pixels of the window rectangle). A window without a layout key stores nothing.
//
// Help (mzbShowHelp): the topic <topic>.htm of the module's help file <module>.chm in the client's
// language folder (the machine's "LangDir", else <installation folder>Lang\, then <language>\),
// else in its GB folder.
#pragma once

#include <windows.h>
#include "LexmundApi.h"

enum e_strWndAnchor
{
    e_anchorLeft = 0x01,
    e_anchorTop = 0x02,
    e_anchorRight = 0x04,
    e_anchorBottom = 0x08,
    e_anchorScaleX = 0x10,
    e_anchorGroup = 0x20,
};

enum e_strWndInit
{
    e_strWndLocalise = 0x01,
};

class LEXMUND_API StrWnd
{
public:
    StrWnd();
    virtual ~StrWnd();
    StrWnd(const StrWnd &) = delete;
    StrWnd &operator=(const StrWnd &) = delete;

    // Binding
    bool mbInitStrWnd(HWND hWnd, LPCWSTR pszLayoutKey, int nFlags, LPCWSTR pszStringFile, LPCWSTR pszTable,
                      LPCWSTR pszHelpTopic);
    template <class Wnd>
    bool mbInitStrWnd(Wnd *pWnd, LPCWSTR pszLayoutKey, int nFlags, LPCWSTR pszStringFile, LPCWSTR pszTable,
                      LPCWSTR pszHelpTopic)
    {
        return mbInitStrWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr, pszLayoutKey, nFlags, pszStringFile, pszTable,
                            pszHelpTopic);
    }
    bool mbIsStrWndInitialized() const;
    void mvDeInitialize();
    HWND mhGetStrWnd() const;

    // Anchoring
    void mvFixCtrl(int nCtrlIdOrGroup, int nAnchor);
    void mvFixCtrl(HWND hCtrl, int nAnchor);
    template <class Wnd>
    void mvFixCtrl(Wnd *pCtrl, int nAnchor)
    {
        mvFixCtrl(pCtrl ? pCtrl->GetSafeHwnd() : nullptr, nAnchor);
    }
    // The bound window's new client size, or -1 and -1 for its current one.
    void mvUpdateFixedCtrls(int cx = -1, int cy = -1);

    // Control positions, in the bound window's client coordinates
    RECT moGetCtrlPos(int nCtrlId) const;
    void mvSetCtrlPos(int nCtrlId, const RECT &rc, BOOL bRepaint = TRUE);
    // Gives a label the width and as many lines as its text needs (at least nMinLines), keeping the
    // corner named by anchor flags (left or right, top or bottom) in place.
    void mvAutoSizeCtrl(int nCtrlId, int nWidth, int nMinLines, int nKeepCorner);

    // Groups
    void mvAddControl(int nGroup, int nCtrlId);
    void mvAddControl(int nGroup, HWND hCtrl);
    template <class Wnd>
    void mvAddControl(int nGroup, Wnd *pCtrl)
    {
        mvAddControl(nGroup, pCtrl ? pCtrl->GetSafeHwnd() : nullptr);
    }
    void mvShowGroup(int nGroup, int nCmdShow);
    void mvEnableGroup(int nGroup, BOOL bEnable);
    void mvMoveGroup(int nGroup, int dx, int dy);

    // Single controls
    bool mbEnableCtrl(int nCtrlId, BOOL bEnable);
    bool mbShowCtrl(int nCtrlId, BOOL bShow);
    bool mbAddToolTip(int nCtrlId, LPCWSTR pszText);

    // True stores the window's size under the layout key, false restores the stored size.
    void mvFlushWindowSize(BOOL bStore);

    static bool mzbShowHelp(HWND hParent, LPCWSTR pszTopic, LPCWSTR pszModule, int nReserved);
    template <class Wnd>
    static bool mzbShowHelp(Wnd *pParent, LPCWSTR pszTopic, LPCWSTR pszModule, int nReserved)
    {
        return mzbShowHelp(pParent ? pParent->GetSafeHwnd() : nullptr, pszTopic, pszModule, nReserved);
    }

private:
    struct State;
    State *m_pState;
};
