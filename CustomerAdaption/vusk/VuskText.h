// Every text the dispatch add-in shows: looked up by string id in table "TS" of the default string
// file (the add-in pushes "Vusk" while it works), with the English text as default.
//
// One id names one text. Id 178 is "Block START", the text the editor gives a loop's start; "OK to
// All" therefore has an id of its own, 192, so that a translated string file can word the two apart.
#pragma once

#include <afx.h>

CString goVuskText(UINT nId, const wchar_t *pszEnglish);

// The text of a BSTR from the vault; a null BSTR is an empty text.
CString goFromBstr(BSTR bs);

// The caption of every message box of the add-in.
extern const wchar_t gszVuskCaption[];
