// The line of the shell command's command-line mode, as cmd.exe will parse it: the text an
// administrator wrote keeps its meaning, and every value put into it reaches the started program
// as one literal argument.
#pragma once

#include <afx.h>

#include <vector>

// A part of a line: text as written, or the value of a variable.
struct CmdLinePiece
{
    CString sText;
    bool bValue;
};

// Removes a leading "/c " switch; true when there was one.
bool gbTakeCmdSwitch(std::vector<CmdLinePiece> &pieces);

// Applies what "cmd /c" does to a line that starts with a quote: unless the line is exactly one
// quoted program name with a blank and no special characters, the first and the last quote go.
void gvStripQuotesAsCmdDoes(std::vector<CmdLinePiece> &pieces);

// The line with every value quoted and escaped for the quote state in which cmd meets it.
CString goQuoteCmdLine(const std::vector<CmdLinePiece> &pieces);

// The parameters of cmd for a line already quoted: with /S cmd strips exactly the one pair of
// quotes put around it, whatever the line holds.
CString goCmdParametersOf(const CString &sQuotedLine);
