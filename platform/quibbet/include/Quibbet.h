// Quibbet: the vault client's message boxes with buttons of the caller's own.
//
// The box shows the caption, an icon (none for null), the text (static id 0xFFFF, as a system
// message box has it), one push button per button record in the list's order (the control id is
// the record's result id) and, when a help text is given, a Help button (id kQuibbetHelpId) whose
// tooltip is the help tip ("¤Title\nBody": the part after ¤ up to the line feed is the tip's title).
// Help sends WM_HELP to the owner, as a system message box does. The box returns the result id of
// the pressed button; Escape or closing the box returns IDCANCEL when a button has that id, else the
// first button's id; -1 when no box could be shown.
//
// Only window handles and plain texts cross into the library: the overload with the add-ins'
// argument list (an owner window object and an MFC list of MsgBoxButton records) is inline.
#pragma once

#include <windows.h>
#include <vector>

#ifdef QUIBBET_BUILD
#define QUIBBET_API __declspec(dllexport)
#else
#define QUIBBET_API __declspec(dllimport)
#endif

const int kQuibbetHelpId = 0x7FFE;

struct QuibbetButton
{
    LPCWSTR pszText;
    int nResultId;
};

// nDefaultButton counts from 1; bSound plays the system's message sound when the box opens.
QUIBBET_API int giMessageBox(HWND hOwner, LPCWSTR pszCaption, LPCWSTR pszText, HICON hIcon,
                             const QuibbetButton *pButtons, int nButtons, int nDefaultButton, bool bSound,
                             LPCWSTR pszHelpText, LPCWSTR pszHelpTip);

// The add-ins' argument list: owner window object, caption, text, icon, button list, then (null,
// null, default button, sound, help text, help tip, null, null, null, null, 6, null, 0, null). The
// list is walked as an MFC list (GetHeadPosition, GetNext) of records with msText and miResultId.
template <class Wnd, class ButtonList>
int giMessageBox(Wnd *pOwner, LPCWSTR pszCaption, LPCWSTR pszText, HICON hIcon, ButtonList *pButtons, void *,
                 void *, int nDefaultButton, bool bSound, LPCWSTR pszHelpText, LPCWSTR pszHelpTip, void *, void *,
                 void *, void *, int, void *, int, void *)
{
    std::vector<QuibbetButton> buttons;
    if (pButtons)
        for (auto pos = pButtons->GetHeadPosition(); pos;) {
            const auto &record = pButtons->GetNext(pos);
            buttons.push_back(QuibbetButton{record.msText, record.miResultId});
        }
    return giMessageBox(pOwner ? pOwner->GetSafeHwnd() : nullptr, pszCaption, pszText, hIcon, buttons.data(),
                        static_cast<int>(buttons.size()), nDefaultButton, bSound, pszHelpText, pszHelpTip);
}

#if __has_include(<afxstr.h>)
#include <afxstr.h>

// One button of a box, kept by the caller in a CList<MsgBoxButton>.
struct MsgBoxButton
{
    bool mbFirstFlag = false;
    CString msText;
    CString msSecondText;
    INT64 mlReserved1 = 0;
    int miResultId = IDCANCEL;
    bool mbSecondFlag = false;
    INT64 mlReserved2 = 0;
};
#endif
