// An in-memory dialog template (DLGTEMPLATE with its items), so that a test builds its dialog the
// way a resource template would.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace makerlibs_test {

class DialogTemplate
{
public:
    // Size and positions are in dialog units; the font is "MS Shell Dlg" 8 pt.
    DialogTemplate(DWORD style, short cx, short cy, const wchar_t *pszCaption);

    // A control of a window class ("BUTTON", "EDIT", "STATIC", "RichEdit20W", ...).
    void mvAdd(const wchar_t *pszClass, int nId, const wchar_t *pszText, DWORD style, short x, short y, short cx,
               short cy);

    // A modeless dialog; the parameter reaches WM_INITDIALOG.
    HWND mhCreate(HWND hParent, DLGPROC proc, LPARAM lParam) const;

private:
    void mvAlign();
    void mvWord(WORD w);
    void mvText(const wchar_t *psz);

    std::vector<WORD> m_words;
};

} // namespace makerlibs_test
