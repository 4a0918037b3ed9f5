#pragma once
// An edit control laid over one cell of a list so that the cell's text is typed in place. The
// edited value gives the starting text and takes what was typed: after a pause in typing, on
// Enter and when the editor loses the focus.
#include <afxwin.h>

class FocusEdit;

// The value that a FocusEdit edits.
class FocusEditValue
{
public:
    virtual void mvSetValue(FocusEdit *pEdit, const CString &text) = 0;
    virtual CString msGetValue(FocusEdit *pEdit) = 0;
    virtual bool mbIsReadOnly(FocusEdit *pEdit) = 0;
    // True swallows a typed character.
    virtual bool mbFilterChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    // True swallows a key-down.
    virtual bool mbHandleKey(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual bool mbHasBorder();
    virtual bool mbIsMultiLine();
    // After the editor processed a paste.
    virtual void mvOnPaste();

protected:
    ~FocusEditValue() = default;
};

// The number of "WM_GET_HWNDCLASSNAME", registered when the module is loaded.
extern const UINT WM_GET_HWNDCLASSNAME;

class FocusEdit : public CEdit
{
    DECLARE_DYNAMIC(FocusEdit)
public:
    // The id the editor posts itself (WM_COMMAND) to take the focus once the opening click is done.
    static constexpr UINT FocusCommandId = 900;
    static constexpr UINT_PTR IdleTimerId = 100;
    static constexpr UINT IdleDelay = 500;

    FocusEdit() = default;
    ~FocusEdit() override;

    // Opens the editor over the rectangle (the parent's client coordinates); false when its
    // window could not be created.
    bool mbBeginEdit(FocusEditValue *pValue, const RECT &rect, CWnd *pParent, UINT nID, bool bApplyAfterIdle,
                     bool bWiden, bool bApplyOnClose);
    // Closes the editor once, handing its text to the value when apply-on-close is set.
    void mvCommit();

    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    afx_msg void OnChange();
    afx_msg void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
    afx_msg void OnKillFocus(CWnd *pNewWnd);
    afx_msg void OnFocusCommand();
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg LRESULT OnGetHwndClassName(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    CString msGetText() const;

    FocusEditValue *m_pValue = nullptr;
    bool m_bApplyAfterIdle = true;
    bool m_bApplyOnClose = true;
    bool m_bClosing = true;
    // An Esc that the value handled: the close that follows applies nothing.
    bool m_bDiscard = false;
    UINT_PTR m_nTimer = 0;
    // Sees the class-name requests this thread sends while the editor's window exists.
    HHOOK m_hSendHook = nullptr;
};
