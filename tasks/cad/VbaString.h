#pragma once
// Values placed into VBA source. The macro file is written in the narrow code page, so every
// character above the limit becomes a ChrW call; long runs of such calls are broken into
// continued lines.
#include <afxstr.h>
#include <vector>

// The "NewUnicodeSupport" switch, read once per process: limit 127 when on (the default), 255
// when off.
bool gbNewUnicodeSupport();

// A complete VBA string expression ("a" & ChrW(233) & "b"); empty for an empty text.
CString gsToVbaString(const CString &text);

// Text for the inside of an existing VBA literal (a" & ChrW(233) & "b); empty for an empty text.
CString gsToVbaStringInQuotes(const CString &text);

// Neither function above touches quotes or line breaks. These make any text safe for them: every
// line break (CR LF, a lone CR or a lone LF) is written as vbLf joined into the literal, and
// quotes are doubled, so that no value can end a literal or a statement. The hidden texts of a
// value are those no later pass over the macro may find: the first character of each occurrence
// is written as a ChrW call, so that the value still reads the same when it runs.
using VbaHiddenTexts = std::vector<const wchar_t *>;
CString gsVbaLiteralInside(const CString &text, const VbaHiddenTexts &hidden = {});
// A complete expression; "" for an empty text.
CString gsVbaExpression(const CString &text, const VbaHiddenTexts &hidden = {});
