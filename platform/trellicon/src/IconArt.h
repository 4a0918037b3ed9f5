// The drawings of the workflow icons, on a 16 by 16 grid that the caller scales to the icon's size.
#pragma once

#include <windows.h>
#include <gdiplus.h>

namespace trellicon {

// Draws the named image; false for a name that has no drawing.
bool gbDrawIcon(const wchar_t *pszName, Gdiplus::Graphics &g);

// Draws the numbered image; false for a number that has no drawing.
bool gbDrawIconById(int nId, Gdiplus::Graphics &g);

} // namespace trellicon
