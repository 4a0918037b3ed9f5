// The vault client's library of workflow and state icons, bound at run time so that a missing
// library only leaves the icons out. It is loaded from the client's installation folder only.
#pragma once

#include <afx.h>

class CImageList;

// The library's path: the client's "Location" (HKLM product key) and "Trellicon.dll".
CString goGetWorkflowIconLibraryPath();

// A PNG of the library by resource name ("PNG_FILE", ...) in a size class; 0 or null when the
// library or its entry is missing.
HBITMAP ghLoadWorkflowPngImage(const wchar_t *pszImageName, int sizeClass);
HICON ghLoadWorkflowPngIcon(const wchar_t *pszImageName, int sizeClass);
// Appends the PNG as an icon to the image list; its index, or -1 when nothing was added.
int giAddWorkflowPngIcon(CImageList *pImageList, const wchar_t *pszImageName, int sizeClass);
// A workflow icon by number: ids 400 to 950 are PNG images (image type 1 asks for an icon).
HANDLE ghLoadWorkflowIconById(int id, int imageType, UINT loadFlags, int arg4, int arg5);
