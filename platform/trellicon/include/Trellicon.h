// Trellicon: the vault client's workflow and state icons, drawn for the screen's resolution.
//
// Images are named ("PNG_FILE", "PNG_FOLDER_VAULT", "PNG_CHECK_MARK", "PNG_TREE_EXPANDED", ...;
// names compare without regard to case) or numbered. The size class is an image use type of the
// client's controls (e_vornImageUseType of Rigmarel: 2 buttons and card lists, 3 lists, 4 large
// icons); its size at 96 dots per inch is scaled for the screen. Every call makes a new handle that
// the caller owns and destroys; the shared-image load flag (LR_SHARED) is accepted and changes
// nothing. Unknown names and ids give null.
//
// Numbered images: 400 to 950 are the PNG images (442 script, 822 3D PDF document, 851 unknown
// file); the others are the stock icons of the client (120 open offline folder, 121 and 126 vault
// folder, 122 grey folder, 123 open grey folder, 124 shared overlay, 125 offline folder, 127 unknown
// file, 128 computer, 130 link, 131 workflow, 257 printer, 314 previous state, 986 shortcut arrow).
//
// Callers bind the exports at run time by name (GetProcAddress); the types below are theirs.
#pragma once

#include <windows.h>

using PfnLoadWfPngImageAsPerDpi = HBITMAP (*)(LPCWSTR pszName, int nSizeClass);
using PfnLoadWfPngImageIconAsPerDpi = HICON (*)(LPCWSTR pszName, int nSizeClass);
// Image type IMAGE_BITMAP or IMAGE_ICON; cx and cy in pixels, 0 for the list size.
using PfnLoadWfIconImpl = HANDLE (*)(int nId, int nImageType, UINT nLoadFlags, int cx, int cy);
using PfnLoadWfPngImageIconImpl = HICON (*)(int nId, UINT nLoadFlags, int cx, int cy);
using PfnLoadWfPngImageImpl = HANDLE (*)(int nId, UINT nLoadFlags, int cx, int cy);

#ifdef TRELLICON_BUILD
extern "C" {
__declspec(dllexport) HBITMAP ghLoadWFPNGImageAsPerDPI(LPCWSTR pszName, int nSizeClass);
__declspec(dllexport) HICON ghLoadWFPngImageIconAsPerDPI(LPCWSTR pszName, int nSizeClass);
__declspec(dllexport) HANDLE ghLoadWfIconImpl(int nId, int nImageType, UINT nLoadFlags, int cx, int cy);
__declspec(dllexport) HICON ghLoadWfPNGImageIconImpl(int nId, UINT nLoadFlags, int cx, int cy);
__declspec(dllexport) HANDLE ghLoadWfPNGImageImpl(int nId, UINT nLoadFlags, int cx, int cy);
}
#endif
