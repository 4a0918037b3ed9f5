// The lowering of macro VBA to what the VBScript engine accepts, and VBA's Like.
#include <gtest/gtest.h>

#include "VbaLowering.h"

namespace {

using krdx::LoweredMacro;
using krdx::LowerVba;
using krdx::VbaLike;

// Cuts each character down to a char, which is enough for the ASCII sources and patterns shown in
// failure messages.
std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

// The lowered text is compared character by character, blanks included. A removed type clause
// leaves the blank before it, so "Dim s As String * 10" becomes "Dim s ", and a removed file mode
// leaves several. Words inside string literals and comments stay as they are, and so does a member
// call such as o.Join, while a plain Join is renamed.
TEST(VbaLowering, LowersWhatTheEngineLacksAndKeepsLiteralsAndLines)
{
    const struct {
        const wchar_t *source, *lowered;
    } cases[] = {
        {L"Dim x As String, y As New Scripting.Dictionary", L"Dim x , y "},
        {L"Private Const kName As String = \"As Long\"", L"Private Const kName  = \"As Long\""},
        {L"Function F(ByVal a As Long, b As String) As Boolean", L"Function F(ByVal a , b ) "},
        {L"Dim b() As String", L"Dim b "},
        {L"ReDim Preserve b(n) As String", L"ReDim Preserve b(n) "},
        {L"Dim s As String * 10", L"Dim s "},
        {L"For i = 1 To 3\r\nNext i", L"For i = 1 To 3\r\nNext "},
        {L"Next j, i", L"Next : Next "},
        {L"Attribute VB_Name = \"KXMacro1\"\r\nSub main()", L"\r\nSub main()"},
        {L"If a Like \"*.kdx?rt\" Then x = 1", L"If KrdxLike(a , \"*.kdx?rt\") Then x = 1"},
        {L"b = Not LCase(n) Like LCase(p) And c", L"b = Not KrdxLike(LCase(n) , LCase(p)) And c"},
        {L"s = ChrW(233) & AscW(\"a\") & Join(a, \",\")", L"s = KrdxChrW(233) & KrdxAscW(\"a\") & KrdxJoin(a, \",\")"},
        {L"s = \"ChrW(1) Like x\" ' ChrW Like", L"s = \"ChrW(1) Like x\" ' ChrW Like"},
        {L"s = o.Join(x) & Left$(t, 1)", L"s = o.Join(x) & Left(t, 1)"},
        {L"x = IIf(a, 1&, 2#)", L"x = KrdxIIf(a, 1, 2)"},
        {L"Debug.Print x", L"KrdxDebugPrint x"},
        {L"Open p & \"\\x.log\" For Append As #1", L"KrdxFileOpen 1, p & \"\\x.log\" , \"Append\"   "},
        {L"Open p For Output As n", L"KrdxFileOpen n, p , \"Output\"   "},
        {L"Print #1, \"a\"; b", L"KrdxFilePrint 1, \"a\"& b"},
        {L"Print #n,", L"KrdxFilePrint n, \"\""},
        {L"Close #1, #2", L"KrdxFileClose 1: KrdxFileClose 2"},
        {L"Close", L"KrdxFileClose 0"},
        {L"#If VBA7 Then\r\nA\r\n#Else\r\nB\r\n#End If\r\nC", L"\r\nA\r\n\r\n\r\n\r\nC"},
        {L"#If Not Win64 Then\r\nA\r\n#ElseIf VBA7 And Win64 Then\r\nB\r\n#End If", L"\r\n\r\n\r\nB\r\n"},
        {L"#Const Debugging = 0\r\n#If Debugging Then\r\nA\r\n#End If", L"\r\n\r\n\r\n"},
        {L"Private Declare PtrSafe Function SHCreateDirectoryExW Lib \"shell32\" (ByVal h As LongPtr, _\r\n"
         L"  ByVal p As LongPtr, ByVal s As LongPtr) As Long\r\nr = SHCreateDirectoryExW(0, StrPtr(d), 0)",
         L"\r\n\r\nr = SHCreateDirectoryExW(0, StrPtr(d), 0)"},
        {L"Declare Function IsRel Lib \"shlwapi\" Alias \"PathIsRelativeW\" (ByVal p As Long) As Long\r\n"
         L"If IsRel(StrPtr(p)) Then", L"\r\nIf PathIsRelativeW(StrPtr(p)) Then"},
        {L"Dim a As String, _\r\n  b As Long", L"Dim a , _\r\n  b "},
    };
    for (const auto &c : cases) {
        // All cases share the same expectations, so the trace is what tells which source failed.
        SCOPED_TRACE(Narrow(c.source));
        LoweredMacro lowered = LowerVba(c.source);
        EXPECT_EQ(L"", lowered.error);
        EXPECT_EQ(c.lowered, lowered.text);
    }
}

// Lines and columns count from 1, and the position is that of the offending word, not of its
// statement. In "  On Error GoTo Handler" the two blanks and "On Error " fill columns 1 to 11, so
// GoTo is reported at 12; in the Open case it is Input at 14. An #If left open is reported at the
// last line, here 2, not where it began.
TEST(VbaLowering, ConstructsThatCannotBeLoweredFailWithTheirPosition)
{
    const struct {
        const wchar_t *source;
        long line, column;
    } cases[] = {
        {L"Sub main()\r\n  On Error GoTo Handler\r\nEnd Sub", 2, 12},
        {L"Sub main()\r\nHandler:\r\nEnd Sub", 2, 1},
        {L"Sub main()\r\n    GoTo Done\r\nEnd Sub", 2, 5},
        {L"Sub main()\r\n  Resume Next\r\nEnd Sub", 2, 3},
        {L"Sub F(Optional x)\r\nEnd Sub", 1, 7},
        {L"Type Point\r\n  x As Long\r\nEnd Type", 1, 1},
        {L"Declare Function GetTickCount Lib \"kernel32\" () As Long", 1, 1},
        {L"Sub main()\r\n  Open p For Input As #1\r\nEnd Sub", 2, 14},
        {L"Line Input #1, s", 1, 1},
        {L"Option Compare Text", 1, 1},
        {L"#If VBA7 Then\r\nA", 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Narrow(c.source));
        LoweredMacro lowered = LowerVba(c.source);
        EXPECT_NE(L"", lowered.error);
        EXPECT_EQ(c.line, lowered.line);
        EXPECT_EQ(c.column, lowered.column);
    }
}

// The pattern has to cover the whole text and case counts. A # stands for exactly one digit, so
// "Sheet12" fails against "Sheet#". An empty pattern does not match "Part", whereas * matches even
// an empty text.
TEST(VbaLowering, LikeMatchesAsVbaDoes)
{
    // In the longest case * takes "x", [pad] takes the "p" after ".kdx" and the last * takes "rt".
    const struct {
        const wchar_t *text, *pattern;
        bool match;
    } cases[] = {
        {L"Sheet1", L"Sheet*", true},     {L"Sheet1", L"sheet*", false},  {L"Sheet12", L"Sheet#", false},
        {L"Sheet1", L"Sheet#", true},     {L"abc", L"a?c", true},         {L"ac", L"a?c", false},
        {L"b", L"[a-c]", true},           {L"d", L"[!a-c]", true},        {L"b", L"[!a-c]", false},
        {L"", L"*", true},                {L"x.kdxprt", L"*.kdx[pad]*", true}, {L"Part", L"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.match, VbaLike(c.text, c.pattern)) << Narrow(c.text) << " Like " << Narrow(c.pattern);
}

} // namespace
