// Saves what a window shows on the screen as a PNG file, for a person to look at.
#pragma once
#include <windows.h>
#include <string>

// Copies the window's rectangle from the screen; needs a real display driver (under the null
// driver the screen holds nothing). Returns false when the picture could not be written.
bool SaveWindowPicture(HWND hwnd, const std::wstring &pngPath);

// Carries out this thread's messages for a while, so that a window has drawn itself (and its
// children, which draw on messages of their own) before its picture is taken.
void LetWindowsDraw(int milliseconds);
