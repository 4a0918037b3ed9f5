// Lowers the VBA of macro files to what the VBScript engine accepts, token by token, so that
// nothing inside a string literal or a comment changes and every line keeps its number:
// - "As Type" dropped from Dim, Const, parameters and function results; "Dim b()" becomes "Dim b";
// - "Next i" becomes "Next"; Attribute lines are dropped; "#If VBA7 ... #Else ... #End If" is
//   resolved (VBA7 and Win64 true);
// - Declare lines of SHCreateDirectoryExW and PathIsRelativeW bind to the host's built-ins;
// - "Open ... For Append|Output As #n", "Print #n" and "Close #n" become file built-ins;
// - Like, ChrW, AscW, Join and IIf (which the engine lacks, and whose names it keeps for itself)
//   become built-ins of other names; "Left$" and its kind lose the "$"; Debug.Print is a built-in;
// - numeric type suffixes (1&, 2#) are dropped.
// What cannot be lowered (On Error GoTo a label, GoTo, Resume, Optional, Type, Enum, Static, other
// Declares, other file statements) fails with its line and column.
#pragma once

#include <string>

namespace krdx {

struct LoweredMacro {
    std::wstring text;      // the lowered text (valid when error is empty)
    std::wstring error;     // what could not be lowered
    long line = 0;          // 1-based position of the construct
    long column = 0;
};

LoweredMacro LowerVba(const std::wstring &source);

// The names of the built-ins the lowered text calls (the host provides them).
extern const wchar_t *const kLikeBuiltin;       // KrdxLike(text, pattern)
extern const wchar_t *const kFileOpenBuiltin;   // KrdxFileOpen(number, path, mode)
extern const wchar_t *const kFilePrintBuiltin;  // KrdxFilePrint(number, text)
extern const wchar_t *const kFileCloseBuiltin;  // KrdxFileClose(number), 0 closes every file

// VBA's Like with binary comparison: * ? # [list] [!list] and ranges.
bool VbaLike(const std::wstring &text, const std::wstring &pattern);

} // namespace krdx
