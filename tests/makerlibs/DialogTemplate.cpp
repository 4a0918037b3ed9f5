/*
 * Lays out a dialog template in memory as a run of WORDs. The constructor writes the header, each
 * mvAdd appends one control and raises the header's count, and mhCreate hands the buffer to
 * Windows. The order of the writes is the binary format, so none can be moved.
 */
#include "DialogTemplate.h"

namespace makerlibs_test {

DialogTemplate::DialogTemplate(DWORD style, short cx, short cy, const wchar_t *pszCaption)
{
    DLGTEMPLATE head = {};
    // DS_SETFONT announces the point size and face name written after the caption; without it they
    // would be read as part of the first control.
    head.style = style | DS_SETFONT;
    head.cx = cx;
    head.cy = cy;
    const WORD *p = reinterpret_cast<const WORD *>(&head);
    m_words.assign(p, p + sizeof(head) / sizeof(WORD));
    mvWord(0); // no menu
    mvWord(0); // the standard class
    mvText(pszCaption);
    mvWord(8);
    mvText(L"MS Shell Dlg");
}

void DialogTemplate::mvWord(WORD w)
{
    m_words.push_back(w);
}

void DialogTemplate::mvText(const wchar_t *psz)
{
    // A null text writes just the terminator, the same as an empty one.
    for (; psz && *psz; ++psz)
        m_words.push_back(static_cast<WORD>(*psz));
    m_words.push_back(0);
}

void DialogTemplate::mvAlign()
{
    // Each control must start on a DWORD boundary: after 33 words one zero is added, after 34
    // none.
    if (m_words.size() % 2)
        m_words.push_back(0);
}

void DialogTemplate::mvAdd(const wchar_t *pszClass, int nId, const wchar_t *pszText, DWORD style, short x, short y,
                           short cx, short cy)
{
    mvAlign();
    DLGITEMTEMPLATE item = {};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = static_cast<WORD>(nId);
    const WORD *p = reinterpret_cast<const WORD *>(&item);
    m_words.insert(m_words.end(), p, p + sizeof(item) / sizeof(WORD));
    mvText(pszClass);
    mvText(pszText);
    mvWord(0); // no creation data
    // The header is looked up afresh because the inserts may have moved the buffer.
    reinterpret_cast<DLGTEMPLATE *>(m_words.data())->cdit++;
}

HWND DialogTemplate::mhCreate(HWND hParent, DLGPROC proc, LPARAM lParam) const
{
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE *>(m_words.data()),
                                      hParent, proc, lParam);
}

} // namespace makerlibs_test
