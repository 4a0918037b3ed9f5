// Whether a path names its file from a drive or a share ("C:\..." or "\\server\..."), so that no
// search order can redirect it to a planted file of the same name.
#pragma once

#include <afx.h>

#include <cwctype>

inline bool gbIsAbsolutePath(const CString &path)
{
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.GetLength() < 3)
        return false;
    if (iswalpha(path[0]) && path[1] == L':' && separator(path[2]))
        return true;
    return separator(path[0]) && separator(path[1]);
}
