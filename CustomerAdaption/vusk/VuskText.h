// Every text the dispatch add-in shows: looked up by string id in table "TS" of the default string
// file (the add-in pushes "Vusk" while it works), with the English text as default.
#pragma once

#include <afx.h>

CString goVuskText(UINT nId, const wchar_t *pszEnglish);

// The text of a BSTR from the vault; a null BSTR is an empty text.
CString goFromBstr(BSTR bs);

// The caption of every message box of the add-in.
extern const wchar_t gszVuskCaption[];
