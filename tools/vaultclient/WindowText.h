// The text of a window (a caption, a control's text), as the client prints it.
#pragma once
#include <windows.h>
#include <string>

inline std::wstring WindowText(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}
