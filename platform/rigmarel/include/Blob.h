// Blob: a pattern edit control over a rich edit control of a dialog template.
//
// Registered patterns (tokens such as "<Filename>" and variables such as "%Name%") are shown in
// colour (tokens blue, variables green) and edited as units: the caret never stops inside one, a
// selection that touches one takes all of it, and Backspace or Delete next to one removes it whole.
// The insert menu offers every pattern; its menu path names the submenus, separated by "\", and the
// entry's text as its last part ("Variables\Alp - Ape\Alpha"); without a path the label (or the
// pattern itself) is the entry at the top level. A second text, when it differs from the label,
// stands right of the label in the entry. The menu posts its choice to the dialog as WM_COMMAND with
// an id from kBlobFirstMenuId on; the control inserts the chosen pattern at its selection.
//
// The owner's BlobCallback hears of every change of the text: typing, inserting, mvSetText and
// text that a caller replaces in the rich edit itself.
//
// Only window handles cross into the library: the data-exchange overload that takes MFC's
// CDataExchange is inline and passes the dialog's handle on.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <string>
#include "RigmarelApi.h"

class Blob;

class BlobCallback
{
public:
    virtual void mvOnBlobTextChanged(Blob *pBlob) = 0;

protected:
    ~BlobCallback() = default;
};

// The rich edit under a Blob, with the rich edit's own operations a caller needs.
class BlobRichEdit
{
public:
    HWND GetSafeHwnd() const { return m_hWnd; }
    void ReplaceSel(LPCWSTR pszText, BOOL bCanUndo = FALSE)
    {
        SendMessageW(m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(pszText));
    }
    void SetSel(long nStart, long nEnd)
    {
        CHARRANGE range = {nStart, nEnd};
        SendMessageW(m_hWnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    void GetSel(long &nStart, long &nEnd) const
    {
        CHARRANGE range = {};
        SendMessageW(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        nStart = range.cpMin;
        nEnd = range.cpMax;
    }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }

private:
    friend class Blob;
    HWND m_hWnd = nullptr;
};

const UINT kBlobFirstMenuId = 0xD000;

class RIGMAREL_API Blob
{
public:
    // Binds at once to a rich edit that exists already; null binds later (mvDDX_Control).
    explicit Blob(HWND hRichEdit = nullptr);
    ~Blob();
    Blob(const Blob &) = delete;
    Blob &operator=(const Blob &) = delete;

    // Binds to the control of the dialog on the first exchange; later exchanges change nothing.
    void mvDDX_Control(HWND hDialog, int nCtrlId);
    template <class DataExchange>
    void mvDDX_Control(DataExchange *pDX, int nCtrlId)
    {
        mvDDX_Control(pDX->m_pDlgWnd->GetSafeHwnd(), nCtrlId);
    }

    void mvSetText(LPCWSTR pszText);
    std::wstring moGetText() const;

    void mvAddPattern(LPCWSTR pszPattern, BOOL bVariable, LPCWSTR pszLabel, LPCWSTR pszSecondText,
                      LPCWSTR pszMenuPath);
    // Shows the insert menu at the button of the dialog (right of it), or, with a parent menu,
    // appends the patterns to that menu and shows it there. False when there is nothing to show.
    bool mbShowMenu(int nButtonId, HMENU hParentMenu);
    void mvRegisterCallback(BlobCallback *pCallback);
    BlobRichEdit &mroGetCtrl();

private:
    struct State;
    State *m_pState;
};
