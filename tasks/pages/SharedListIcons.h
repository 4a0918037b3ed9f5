#pragma once
// The shell's system image list belongs to the process: an icon appended to it stays until the
// process ends. A page that shows an icon of its own in that list appends it once and finds it
// again at its next opening, so that the list does not grow with every opening.
#include <windows.h>
#include <commctrl.h>
#include <functional>

// The index of the icon known by the key in the list, appended (and the loaded icon freed) the
// first time; -1 when the icon cannot be loaded or appended, and then it is tried again next time.
int giSharedListIcon(HIMAGELIST list, const wchar_t *key, const std::function<HICON()> &load);
