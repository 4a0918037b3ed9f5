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
    // The name whose reference gave the value "N/A" because nothing of that name is defined (cmd's
    // own names, such as COMSPEC, are not the add-in's); empty otherwise.
    CString sUndefinedName;
};

// Joins neighbouring pieces of one kind and drops empty text: values next to each other form one
// value, one argument.
void gvJoinNeighbours(std::vector<CmdLinePiece> &pieces);

// cmd's own switches, up to the /C or /K after which the rest is the line it runs.
struct CmdSwitches
{
    // The other switches as written, blanks around them trimmed.
    CString sOthers;
    // 'C' or 'K'.
    wchar_t cRun = L'C';
    // /S: the line's first and last quote go whatever the line holds.
    bool bStripQuotes = false;
};

// Takes cmd's switches up to and with its /C or /K from the start of the line, as cmd reads them: any
// case, blanks or nothing between them. False, the pieces untouched, when the administrator's text
// does not begin so: a value or a switch this list does not know comes first, or there is no /C or
// /K (cmd reads a switch even inside quotes, so a value could then be one).
bool gbTakeCmdSwitches(std::vector<CmdLinePiece> &pieces, CmdSwitches &switches);

// Applies what cmd does to the line after its /C or /K when it starts with a quote: with /S, or
// unless the line is exactly one quoted program name with a blank and no special characters, the
// first and the last quote go. cmd looks for the program in sFolder, as goFindFileOfCmd does. True
// when the quotes that went held a program's path with a blank, which then ends at the blank.
bool gbStripQuotesAsCmdDoes(std::vector<CmdLinePiece> &pieces, bool bSwitchS, const CString &sFolder);

// Why a line whose quotes cmd took away from a program's path cannot run as written, when it holds
// a value; empty otherwise. sText is the line as written.
CString goRefusalOfBrokenPath(const std::vector<CmdLinePiece> &pieces, const CString &sText);

// Who reads a line: cmd (the line after its /C), cmd's own parameters (its switches, /C or /K and
// such a line), a batch file (such a line, which cmd reads once more in the batch, percent signs
// too), or a program that splits it itself by the runtime's rules (those of CommandLineToArgvW), or a
// reader whose reading is not known, which takes no value.
enum class ArgumentRules
{
    e_Cmd,
    e_CmdItself,
    e_BatchFile,
    e_Program,
    e_Unknown,
};

// Why the values of a line cannot reach its reader as they are, or empty: cmd's parameters that do
// not begin with its switches and /C or /K while they hold a value, or a value with a percent sign
// for a batch file. sText is the line as written.
CString goRefusalOfLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules, bool bSwitchesTaken,
                        const CString &sText);

// Where the spelling of a value (the piece iPiece) stands in a quoted line: iStart to iEnd.
struct CmdLineSpan
{
    int iStart;
    int iEnd;
    int iPiece;
    // Outside cmd's quotes while inside the program's (after a \" or ^" of the line), where only
    // carets keep cmd from acting on the value's signs.
    bool bEscaped = false;
    // Inside the quotes of the administrator's text, for cmd and the program alike.
    bool bInTextQuotes = false;
};

// For every sign of a quoted line of iLength signs, the piece whose spelling it belongs to, or -1
// for the administrator's text.
std::vector<int> goValueAt(int iLength, const std::vector<CmdLineSpan> &spans);

// The line with every value quoted and escaped for the quote state in which cmd, or the program,
// meets it: each value reaches the program as one literal argument, or as a literal part of the
// argument the administrator's quotes make; spans tell where each value's spelling stands. Empty,
// with sRefusal saying why, when a value stands where no spelling of it can reach the program as
// it is; for a batch file, also where cmd's second reading would act on a sign of it or a percent
// sign of the line stands before it.
CString goQuoteCmdLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules, CString &sRefusal,
                       std::vector<CmdLineSpan> &spans);

// cmd's line quoted, then read as it will run, command by command (joined by &, &&, || and |,
// groups in parentheses, call, if, start and cmd inside cmd): each value is told every reading it
// meets. A value may hold a sign that a reading acts on only in a command the reader has read as
// cmd does, whose name it found as cmd finds it; in any other, or after it, only a value without
// such signs passes; a value where cmd takes what to run is refused. Empty, with sRefusal saying
// why, when a value cannot reach its reader as it is. bInFirstCommand: the line is a batch file's
// parameters; bQuoteRuleKnown: a quote that begins the line is cmd's own to take (not so for a
// launcher's line). cmd looks for programs in sFolder first.
CString goReadCmdLine(const std::vector<CmdLinePiece> &pieces, bool bInFirstCommand, bool bQuoteRuleKnown,
                      const CString &sFolder, CString &sRefusal);

// The parameters of cmd for a line already quoted: the other switches as written, then with /S cmd
// strips exactly the one pair of quotes put around the line, whatever it holds.
CString goCmdParametersOf(const CmdSwitches &switches, const CString &sQuotedLine);
