// The parameters of the shell command, as cmd.exe or the started program will parse them: the text
// an administrator wrote keeps its meaning, and every value put into it reaches the started
// program as one literal argument.
#pragma once

#include <afx.h>

#include <vector>

// A part of an expanded text: text as the administrator wrote it, or the value of a variable.
struct CmdLinePiece
{
    CString sText;
    bool bValue;
    // A value that is a whole path of the vault or the machine (the current file's, folder's and
    // root's paths, an environment or registry value): it may root a path.
    bool bWholePath = false;
    // A value read as it stands (a card value): even a text "N/A" is that text, not a missing value.
    bool bLiteral = false;
};

// Joins neighbouring pieces of one kind and drops empty text: values next to each other form one
// value, one argument.
void gvJoinNeighbours(std::vector<CmdLinePiece> &pieces);

// Removes a leading "/c " switch; true when there was one.
bool gbTakeCmdSwitch(std::vector<CmdLinePiece> &pieces);

// Applies what "cmd /c" does to a line that starts with a quote: unless the line is exactly one
// quoted program name with a blank and no special characters, the first and the last quote go.
void gvStripQuotesAsCmdDoes(std::vector<CmdLinePiece> &pieces);

// Who splits a line into arguments: cmd, which also reads quotes, special characters and percent
// signs, or a program itself by the runtime's rules (those of CommandLineToArgvW).
enum class ArgumentRules
{
    e_Cmd,
    e_Program,
};

// The line with every value quoted and escaped for the quote state in which cmd, or the program,
// meets it: each value reaches the program as one literal argument, or as a literal part of the
// argument the administrator's quotes make.
CString goQuoteCmdLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules = ArgumentRules::e_Cmd);

// The parameters of cmd for a line already quoted: with /S cmd strips exactly the one pair of
// quotes put around it, whatever the line holds.
CString goCmdParametersOf(const CString &sQuotedLine);
