// cmd's line read as it will run, command by command: how each value of it reaches its reader.
#include "CmdLineQuoting.h"

#include <algorithm>

#include <wchar.h>
#include <wctype.h>

#include "CmdReading.h"
#include "CmdSupport.h"
#include "ShellProgram.h"
#include "VuskText.h"

namespace
{
// How a value of cmd's line reaches what its own command runs: in the line's first command, whose
// program the line is quoted for; there too through cmd inside cmd, which reads the handed text
// again; read once more or handed on (a command after &, &&, || or |, in parentheses, one a pipe
// runs in a child cmd, or that call, if or cmd inside cmd runs), through start as well, whose Wine
// split and joins the arguments again; in the command that for runs, whose text cmd expands once
// more for each item; in for's set, which for splits into items, where for's variable keeps each
// item whole (in quotes, with ~ where the item keeps its own), or where it does not; where no
// reading of the reader reached it (in or after a command it does not read whole, or that a child
// cmd reads otherwise); in cmd's own grammar (if's condition, for's words, start's title and switches, cmd's switches, a
// redirection's target, the handle number before a redirection), where cmd may take a value for one
// of its words; in a redirection's file name, which a sign of a path leads elsewhere; or where cmd
// takes what to run. The order is the join (gReachRules): where two readings reach a sign, the
// later one holds, which refuses every sign the earlier one does (start's reading, which lets
// parentheses pass, before the reading once more, which does not).
enum class Reach
{
    e_Direct,
    e_DirectTwice,
    e_RereadByStart,
    e_Reread,
    e_ForCommand,
    e_UnderForQuoted,
    e_UnderFor,
    e_Unread,
    e_RedirectionFile,
    e_IfCondition,
    e_ForWords,
    e_StartSwitches,
    e_CmdSwitches,
    e_RedirectionTarget,
    e_RedirectionHandle,
    e_Program,
};

Reach joined(Reach a, Reach b)
{
    return std::max(a, b);
}

// A sign of the line that runs, as cmd's first reading takes it. bActive: outside cmd's quotes and
// not after a caret, which cmd acts on (a quote not after a caret always). iValue: the piece whose
// spelling it belongs to, or -1 for the administrator's text. cUnsure: the last sign of the
// administrator's before it that another reading takes otherwise than cmd's first (a caret outside
// quotes, a quote after a backslash, a quote that closes and one that opens right after it), or 0.
// iAt: where the sign stands in the line cmd reads first. bInQuotes: inside cmd's quotes.
struct LineSign
{
    wchar_t c;
    int iValue;
    bool bActive;
    wchar_t cUnsure;
    size_t iAt;
    bool bInQuotes;
};

std::vector<LineSign> signsOf(const CString &sLine, const std::vector<int> &valueAt)
{
    std::vector<LineSign> signs;
    CmdReading reading;
    wchar_t cUnsure = 0, cBefore = 0;
    for (int k = 0; k < sLine.GetLength(); k++) {
        wchar_t c = sLine[k];
        int iValue = valueAt[k];
        bool bWasQuoted = reading.bQuoted, bEscaped = reading.bCaret;
        if (!reading.mbHands(c)) {
            if (iValue < 0)
                cUnsure = c;
            continue;
        }
        if (iValue < 0 && c == L'"' && !bEscaped && (cBefore == L'\\' || (cBefore == L'"' && !bWasQuoted)))
            cUnsure = c;
        signs.push_back({c, iValue, (!bEscaped && !bWasQuoted) || (c == L'"' && !bEscaped), cUnsure,
                         static_cast<size_t>(k), bWasQuoted});
        cBefore = iValue < 0 ? c : 0;
    }
    return signs;
}

// cmd's own words: its commands (one that takes its arguments as cmd hands them on and runs
// nothing, one of those that acts on files, one that runs a command, or another, whose arguments
// the reader does not read), which it takes also where a sign is glued to the name, and the words
// of if's condition (/i and not before it, a test, a comparing word).
enum class CmdWord
{
    e_None,
    e_Plain,
    e_File,
    e_Runs,
    e_Command,
    e_IfPrefix,
    e_IfTest,
    e_Comparison,
};

const struct
{
    const wchar_t *pszWord;
    CmdWord kind;
} gCmdWords[] = {
    {L"echo", CmdWord::e_Plain},        {L"set", CmdWord::e_Plain},         {L"title", CmdWord::e_Plain},
    {L"ver", CmdWord::e_Plain},         {L"vol", CmdWord::e_Plain},         {L"cls", CmdWord::e_Plain},
    {L"color", CmdWord::e_Plain},       {L"verify", CmdWord::e_Plain},      {L"setlocal", CmdWord::e_Plain},
    {L"endlocal", CmdWord::e_Plain},    {L"popd", CmdWord::e_Plain},        {L"cd", CmdWord::e_File},
    {L"chdir", CmdWord::e_File},        {L"copy", CmdWord::e_File},         {L"move", CmdWord::e_File},
    {L"del", CmdWord::e_File},          {L"erase", CmdWord::e_File},        {L"md", CmdWord::e_File},
    {L"mkdir", CmdWord::e_File},        {L"rd", CmdWord::e_File},           {L"rmdir", CmdWord::e_File},
    {L"ren", CmdWord::e_File},          {L"rename", CmdWord::e_File},       {L"type", CmdWord::e_File},
    {L"pushd", CmdWord::e_File},        {L"dir", CmdWord::e_File},          {L"call", CmdWord::e_Runs},
    {L"if", CmdWord::e_Runs},           {L"start", CmdWord::e_Runs},        {L"for", CmdWord::e_Runs},
    {L"assoc", CmdWord::e_Command},     {L"break", CmdWord::e_Command},     {L"choice", CmdWord::e_Command},
    {L"ctty", CmdWord::e_Command},      {L"date", CmdWord::e_Command},      {L"dpath", CmdWord::e_Command},
    {L"exit", CmdWord::e_Command},      {L"ftype", CmdWord::e_Command},     {L"goto", CmdWord::e_Command},
    {L"help", CmdWord::e_Command},      {L"keys", CmdWord::e_Command},      {L"label", CmdWord::e_Command},
    {L"mklink", CmdWord::e_Command},    {L"more", CmdWord::e_Command},      {L"path", CmdWord::e_Command},
    {L"pause", CmdWord::e_Command},     {L"prompt", CmdWord::e_Command},    {L"rem", CmdWord::e_Command},
    {L"shift", CmdWord::e_Command},     {L"time", CmdWord::e_Command},      {L"/i", CmdWord::e_IfPrefix},
    {L"not", CmdWord::e_IfPrefix},      {L"exist", CmdWord::e_IfTest},      {L"defined", CmdWord::e_IfTest},
    {L"errorlevel", CmdWord::e_IfTest}, {L"cmdextversion", CmdWord::e_IfTest}, {L"equ", CmdWord::e_Comparison},
    {L"neq", CmdWord::e_Comparison},    {L"lss", CmdWord::e_Comparison},    {L"leq", CmdWord::e_Comparison},
    {L"gtr", CmdWord::e_Comparison},    {L"geq", CmdWord::e_Comparison},
};

CmdWord kindOfWord(const CString &sWord)
{
    for (const auto &word : gCmdWords)
        if (sWord.CompareNoCase(word.pszWord) == 0)
            return word.kind;
    return CmdWord::e_None;
}

bool isCommand(CmdWord kind)
{
    return kind == CmdWord::e_Plain || kind == CmdWord::e_File || kind == CmdWord::e_Runs || kind == CmdWord::e_Command;
}

// A name spelt so that cmd reads it as the reader does: one whole quoted text, or letters, digits
// and the signs of a path, never ending in a dot (cmd and Windows drop it), and no name of cmd's
// own commands with a sign glued to it (start/wait, echo., cd\).
bool isExactName(const CString &sName, bool bQuoted)
{
    if (sName.IsEmpty() || sName.Right(1) == L".")
        return false;
    if (bQuoted)
        return sName.Find(L'"') < 0;
    for (int i = 0; i < sName.GetLength(); i++)
        if (!iswalnum(sName[i]) && !wcschr(L"\\:.-_~", sName[i]))
            return false;
    for (const auto &word : gCmdWords) {
        int iLength = static_cast<int>(wcslen(word.pszWord));
        if (isCommand(word.kind) && sName.GetLength() > iLength && sName.Left(iLength).CompareNoCase(word.pszWord) == 0 &&
            !iswalnum(sName[iLength]))
            return false;
    }
    return true;
}

bool isDigits(const CString &sText)
{
    return !sText.IsEmpty() && sText.SpanIncluding(L"0123456789") == sText;
}

// A command's name or an operand as cmd reads it, up to a blank or a sign that ends it.
struct Word
{
    CString sText;
    // The word as it stands, its quotes too.
    CString sSpelling;
    // A value stands in it.
    bool bValue = false;
    // One whole quoted text, or a word without a quote, as isExactName reads it.
    bool bExact = false;
    // Holds a quote that cmd acts on.
    bool bQuoted = false;
    // The administrator's text as cmd hands it on, its quotes taken off, and the values in it.
    std::vector<CmdLinePiece> pieces;
    // The administrator's text holds a separator of a path: a backslash but one that makes a quote
    // literal for the program (\"), or a slash after the word's first letter (not a switch's).
    bool bSeparator = false;
    // The administrator's text holds a percent sign, which cmd takes for for's variable; bare: one
    // outside quotes, where cmd splits the item put there at its blanks.
    bool bForVariable = false;
    bool bForVariableBare = false;
    // The file of a redirection, a path whatever it holds.
    bool bRedirection = false;
};

// The items that for's variables stand for in a command, each as pieces of text and values: the
// items of each set around the command, split as for splits them.
using ForItems = std::vector<std::vector<CmdLinePiece>>;

// The pieces of the text from a to b: a value's part stays a value.
std::vector<CmdLinePiece> slice(const std::vector<CmdLinePiece> &pieces, int a, int b)
{
    std::vector<CmdLinePiece> part;
    int iAt = 0;
    for (const CmdLinePiece &piece : pieces) {
        int iEnd = iAt + piece.sText.GetLength();
        int iFrom = std::max(a, iAt), iTo = std::min(b, iEnd);
        if (iFrom < iTo || (iAt == iEnd && a <= iAt && iAt <= b)) {
            part.push_back(piece);
            part.back().sText = piece.sText.Mid(iFrom - iAt, std::max(iTo - iFrom, 0));
        }
        iAt = iEnd;
    }
    return part;
}

// What for /f's variables take from a line: each token between delimiters, and the rest of the line
// from each token on (a token of *).
void addTokens(const std::vector<CmdLinePiece> &line, const CString &sDelimiters, ForItems &items)
{
    const CString sText = goTextOf(line);
    auto isDelimiter = [&](int k) { return wcschr(sDelimiters, sText[k]) != nullptr; };
    for (int a = 0; a < sText.GetLength(); a++) {
        if (isDelimiter(a) || (a > 0 && !isDelimiter(a - 1)))
            continue;
        int b = a;
        while (b < sText.GetLength() && !isDelimiter(b))
            b++;
        items.push_back(slice(line, a, b));
        items.push_back(slice(line, a, sText.GetLength()));
    }
}

// A name whose text before its first value is one of cmd's commands that take their arguments as
// cmd hands them on, or act on files, with a sign glued to it (echo.%V%, cd\%V%): the value is an
// argument of that command, not what runs.
bool isGluedToCommand(const Word &name)
{
    if (!name.bValue || name.bQuoted || name.pieces.empty() || name.pieces[0].bValue)
        return false;
    const CString &sText = name.pieces[0].sText;
    int iLength = 0;
    while (iLength < sText.GetLength() && iswalnum(sText[iLength]))
        iLength++;
    CmdWord kind = kindOfWord(sText.Left(iLength));
    return iLength < sText.GetLength() && (kind == CmdWord::e_Plain || kind == CmdWord::e_File);
}

// A command the reader read whole: its name (the program's as written, or cmd's own command's) and
// the words of its arguments and of its redirections' targets, in their order.
struct ReadCommand
{
    CString sName;
    CmdWord kind;
    std::vector<Word> arguments;
    ForItems forItems;
};

// Reads cmd's line as cmd splits it into commands, and tells each sign how it reaches its reader:
// a sign stays unread until a reading of the command it stands in reaches it. A text that a child
// cmd reads again (the line of cmd inside cmd, the command of for /f's set) is read by a reader of
// its own over the signs as the child reads them.
class CmdLineReader
{
public:
    // pieces: the line's text and values; inTextQuotes: for each value, whether it stands inside the
    // administrator's quotes; cNameSign: a % or ! of the administrator's text, or 0.
    CmdLineReader(const std::vector<LineSign> &signs, const std::vector<CmdLinePiece> &pieces,
                  const std::vector<bool> &inTextQuotes, bool bQuotedForBatch, const CString &sFolder,
                  wchar_t cNameSign)
        : mSigns(signs), mPieces(pieces), mInTextQuotes(inTextQuotes), mReaches(signs.size(), Reach::e_Unread),
          mReached(signs.size(), false), mBatch(signs.size(), false), msFolder(sFolder),
          mbQuotedForBatch(bQuotedForBatch), mcNameSign(cNameSign)
    {
    }

    // bInFirstCommand: the line continues a command whose program is read already (a batch file's
    // parameters). bQuoteRuleKnown: a quote that begins the line is read as cmd takes it.
    void mvReadLine(bool bInFirstCommand, bool bQuoteRuleKnown)
    {
        size_t i = 0;
        while (mbActive(i, L" \t"))
            i++;
        // A launcher's cmd may keep or take away the line's first and last quote: none of it is read.
        bool bRead = bQuoteRuleKnown || i >= mSigns.size() || mSigns[i].c != L'"';
        i = 0;
        if (bRead)
            mvReadSequence(i, Reach::e_Direct, bInFirstCommand);
    }

    Reach mGetReach(size_t iSign) const { return mReaches[iSign]; }
    bool mbEndsInBatch(size_t iSign) const { return mBatch[iSign]; }
    // The line's first command starts a batch file that cmd finds for it.
    bool mbStartsBatch() const { return mbFirstIsBatch; }
    // The commands read whole, in the order cmd meets them.
    const std::vector<ReadCommand> &moCommands() const { return mCommands; }
    // The values that stand in the line without a sign (empty ones), each where it stands in the
    // text read, so that the words they stand in hold them.
    void mvSetEmptyValues(const std::vector<std::pair<size_t, int>> &emptyValues) { mEmptyValues = emptyValues; }

private:
    bool mbActive(size_t i, const wchar_t *pszSigns) const
    {
        return i < mSigns.size() && mSigns[i].bActive && wcschr(pszSigns, mSigns[i].c);
    }

    void mvSkipBlanks(size_t &i) const
    {
        while (mbActive(i, L" \t"))
            i++;
    }

    // Commands joined by &, &&, || and |, up to the end or the ) that closes a group. Windows runs
    // each side of a pipe in a child cmd that reads it once more.
    void mvReadSequence(size_t &i, Reach reach, bool bInFirstCommand)
    {
        bool bPipeSide = false;
        for (bool bFirst = true;; bFirst = false) {
            size_t iStart = i;
            mvReadCommand(i, bFirst ? reach : Reach::e_Reread, bFirst && bInFirstCommand);
            // What stands after a group or a command read only in part stays unread.
            i = mEndOfCommand(i);
            bool bPipe = i < mSigns.size() && mbActive(i, L"|") && !mbActive(i + 1, L"|");
            if (bPipe || bPipeSide)
                mvRaise(iStart, i, Reach::e_Reread);
            if (i >= mSigns.size() || mbActive(i, L")"))
                return;
            bPipeSide = bPipe;
            i += mbActive(i + 1, mSigns[i].c == L'&' ? L"&" : L"|") ? 2 : 1;
        }
    }

    // One command from i; bArguments: the command's program is already read (a batch file's line).
    void mvReadCommand(size_t &i, Reach reach, bool bArguments)
    {
        if (bArguments)
            return mvReadArguments(i, reach, false, CString(), CmdWord::e_None);
        i = mSkipLeadingSigns(i);
        if (mbActive(i, L"("))
            return mvReadGroup(i);
        if (i >= mSigns.size() || mbActive(i, L"&|)"))
            return;
        size_t iWord = i;
        // A redirection before the name: cmd takes the name after it, which this reader does not.
        if (mbActive(i, L"<>"))
            return mvStop(i);
        Word name = mReadWord(i);
        if (isGluedToCommand(name))
            return mvReadGluedCommand(iWord, name, i, reach);
        if (mbRunsAValue(iWord, i, name))
            return;
        if (!name.bExact)
            return mvReadGluedCommand(iWord, name, i, reach);
        CmdWord kind = kindOfWord(name.sText);
        if (name.sText.CompareNoCase(L"call") == 0)
            return mvReadCommand(i, Reach::e_Reread, false);
        if (name.sText.CompareNoCase(L"if") == 0)
            return mvReadIf(i);
        if (name.sText.CompareNoCase(L"start") == 0)
            return mvReadStart(i);
        if (name.sText.CompareNoCase(L"for") == 0)
            return mvReadFor(i);
        if (name.sText.CompareNoCase(L"set") == 0 && !mbReadsSet(i))
            return mvStop(i);
        if (kind == CmdWord::e_Plain || kind == CmdWord::e_File)
            return mvReadArguments(i, reach, false, name.sText, kind);
        CString sFile = ShellProgram::goFindFileOfCmd(name.sText, msFolder);
        ShellProgram program(sFile, L"open");
        // Another of cmd's own commands, or a name that leads to no program this reader knows.
        if (sFile.IsEmpty() || !program.mbFound() || isCommand(kind))
            return mvStop(i);
        if (program.mbIsCmd())
            return mvReadCmdItself(i, reach);
        // The line is quoted for a program or a batch file named as such, but for a batch file only
        // where the line is quoted by its rules; a shortcut or a document the shell opens reaches its
        // program only through another reading.
        bool bDirect = ShellProgram::mbIsProgramPath(sFile) &&
                       (!program.mbIsBatchFile() || (reach == Reach::e_Direct && mbQuotedForBatch));
        if (reach == Reach::e_Direct && iWord == mFirstName())
            mbFirstIsBatch = program.mbIsBatchFile() && ShellProgram::mbIsProgramPath(sFile);
        mvReadArguments(i, bDirect ? reach : Reach::e_Reread, program.mbIsBatchFile(), name.sText, kind);
    }

    // A name of cmd's own commands with a sign glued to it (echo., cd\, title:x): cmd takes the
    // letters and digits it begins with for the command, the rest for its arguments. Such a name of
    // a command that runs one (start/wait, call"…", if/i), or any other, is not read.
    void mvReadGluedCommand(size_t iWord, const Word &name, size_t &i, Reach reach)
    {
        int iLength = 0;
        while (iLength < name.sText.GetLength() && iswalnum(name.sText[iLength]))
            iLength++;
        CString sCommand = name.sText.Left(iLength);
        CmdWord kind = kindOfWord(sCommand);
        bool bRead = !name.bQuoted && (kind == CmdWord::e_Plain || kind == CmdWord::e_File) &&
                     (sCommand.CompareNoCase(L"set") != 0 || mbReadsSet(iWord + iLength));
        if (!bRead)
            return mvStop(i);
        i = iWord + iLength;
        mvReadArguments(i, reach, false, sCommand, kind);
    }

    // What runs here: whether the word that names what a command starts becomes, once cmd has
    // expanded it, a value (refused whatever it holds) or for's variable (its set's values are then
    // refused, each item naming what runs). Every place that finds a program asks it; after such a
    // word nothing is read.
    bool mbRunsAValue(size_t iWord, size_t &i, const Word &name)
    {
        if (name.bValue) {
            mvMarkName(iWord, i);
            return true;
        }
        if (!name.bForVariable)
            return false;
        mbForVariableRuns = true;
        mvStop(i);
        return true;
    }

    // set reads its name up to the first =: a value there, or a line where a name set may be read
    // again (the administrator's % or !, which call or delayed expansion reads after set ran), is
    // not read.
    bool mbReadsSet(size_t i) const
    {
        if (mcNameSign)
            return false;
        for (size_t iEnd = mEndOfCommand(i); i < iEnd && mSigns[i].c != L'='; i++)
            if (mSigns[i].iValue >= 0)
                return false;
        return true;
    }

    // The blanks, ;, =, comma and @ that cmd skips before a command, from i.
    size_t mSkipLeadingSigns(size_t i) const
    {
        while (mbActive(i, L" \t;,=@"))
            i++;
        return i;
    }

    // Where the line's first command's name begins.
    size_t mFirstName() const { return mSkipLeadingSigns(0); }

    // The arguments of a command up to its end, its redirections too; the command is noted with its
    // words.
    void mvReadArguments(size_t &i, Reach reach, bool bBatch, const CString &sName, CmdWord kind)
    {
        size_t iEnd = mEndOfCommand(i);
        mvMark(i, iEnd, reach, bBatch);
        ReadCommand command = {sName, kind, {}, mForItems};
        for (size_t k = i; k < iEnd;) {
            if (mbActive(k, L"<>")) {
                command.arguments.push_back(mReadRedirection(k));
                continue;
            }
            size_t iWord = k;
            Word word = mReadWord(k);
            if (k == iWord) {
                k++;
                continue;
            }
            if (!word.sSpelling.IsEmpty())
                command.arguments.push_back(word);
        }
        mCommands.push_back(command);
        i = iEnd;
    }

    // A redirection (>, >>, <, 2>&) from its sign, to the end of its target: cmd opens a file or a
    // handle a value names, and takes digits right before the sign for a handle's number where they
    // begin a word (echo %V%>, not echo.%V%>).
    Word mReadRedirection(size_t &k)
    {
        if (mbHandleValueBefore(k))
            mvMarkValues(k - 1, k, Reach::e_RedirectionHandle, true);
        while (mbActive(k, L"<>&"))
            k++;
        size_t iTarget = k;
        Word target = mReadWord(k);
        target.bRedirection = true;
        mvMarkValues(iTarget, k, Reach::e_RedirectionTarget, false);
        // A value that is one step of the file's name: a sign of a path or one no name holds leads
        // cmd to another file or none.
        for (size_t m = iTarget; m < k; m++) {
            int iValue = mSigns[m].iValue;
            if (iValue >= 0 && !mPieces[iValue].bWholePath && wcschr(L"\\/:*?<>|\"", mSigns[m].c)) {
                mvMarkValues(iTarget, k, Reach::e_RedirectionFile, true);
                break;
            }
        }
        return target;
    }

    // A value of digits alone right before the redirection's sign at k, which cmd takes for a
    // handle's number unless a letter, digit or dot of the administrator's is glued before it.
    bool mbHandleValueBefore(size_t k) const
    {
        if (k == 0 || mSigns[k - 1].iValue < 0 || !isDigits(mPieces[mSigns[k - 1].iValue].sText))
            return false;
        size_t iFirst = k - 1;
        while (iFirst > 0 && mSigns[iFirst - 1].iValue == mSigns[k - 1].iValue)
            iFirst--;
        if (iFirst == 0 || mSigns[iFirst - 1].iValue >= 0)
            return true;
        wchar_t cBefore = mSigns[iFirst - 1].c;
        return !iswalnum(cBefore) && cBefore != L'.';
    }

    void mvReadGroup(size_t &i)
    {
        i++;
        miGroups++;
        mvReadSequence(i, Reach::e_Reread, false);
        miGroups--;
        if (mbActive(i, L")"))
            i++;
    }

    // if [/i] [not] and its condition, then the command it runs, and one after else.
    void mvReadIf(size_t &i)
    {
        size_t iCondition = i;
        bool bRead = mbReadCondition(i);
        if (bRead)
            mvMark(iCondition, i, Reach::e_Reread);
        // A value may spell one of the condition's words (/i, not, exist, equ): only one the
        // administrator quoted is an operand.
        mvMarkValues(iCondition, i, Reach::e_IfCondition, false);
        if (!bRead)
            return mvStop(i);
        mvReadCommand(i, Reach::e_Reread, false);
        size_t iElse = i;
        Word otherwise = mReadWord(iElse);
        if (!otherwise.bValue && otherwise.sText.CompareNoCase(L"else") == 0) {
            i = iElse;
            mvReadCommand(i, Reach::e_Reread, false);
        }
    }

    // if's condition: a test of a name, a file or a number, or a comparison.
    bool mbReadCondition(size_t &i)
    {
        size_t iWord = i;
        Word word = mReadWord(i);
        // /i, then not, each at most once.
        for (const auto &prefix : gCmdWords)
            if (prefix.kind == CmdWord::e_IfPrefix && !word.bValue && word.sText.CompareNoCase(prefix.pszWord) == 0) {
                iWord = i;
                word = mReadWord(i);
            }
        if (!word.bValue && kindOfWord(word.sText) == CmdWord::e_IfTest) {
            mReadWord(i);
            return true;
        }
        i = iWord;
        return mbReadComparison(i);
    }

    // An operand, == or a comparing word, an operand.
    bool mbReadComparison(size_t &i)
    {
        mReadWord(i);
        mvSkipBlanks(i);
        if (mbActive(i, L"=") && mbActive(i + 1, L"="))
            i += 2;
        else {
            Word comparison = mReadWord(i);
            if (comparison.bValue || kindOfWord(comparison.sText) != CmdWord::e_Comparison)
                return false;
        }
        mReadWord(i);
        return true;
    }

    // for [/d | /r [folder] | /l | /f [options]] %x in (set) do commands: for runs its commands once
    // for each item of the set, which a child cmd makes from the command in for /f's ('…') or (`…`).
    // A value in for's own words, or one outside the administrator's quotes in the set or the
    // command, is refused whatever it holds, but for a quoted value in /r's folder, which is a path.
    // Where the command begins with for's variable, the items name what runs; where the reader
    // does not read the command up to for's variable, the items are refused as not read. The
    // command's paths judge each item of the set where for's variable stands in them.
    void mvReadFor(size_t &i)
    {
        size_t iWords = i;
        ForWords words;
        if (!mbReadForWords(i, words)) {
            mvMarkValues(iWords, i, Reach::e_ForWords, true);
            return mvStop(i);
        }
        // cmd reads for's own words: their percent signs are no variable left unread.
        mvMark(iWords, i, Reach::e_Direct);
        mvMarkValues(iWords, words.iFolder, Reach::e_ForWords, true);
        mvMarkValues(words.iFolderEnd, i, Reach::e_ForWords, true);
        mvReadFolder(words);
        size_t iOpen = i, iClose = iOpen + 1;
        while (iClose < mSigns.size() && !mbActive(iClose, L")"))
            iClose++;
        if (iClose >= mSigns.size())
            return mvStop(i);
        size_t iCommand = iOpen + 1, iCommandEnd = iClose;
        // cmd skips commas, semicolons and equal signs before the set as it skips blanks.
        while (mbActive(iCommand, L" \t,;="))
            iCommand++;
        while (iCommandEnd > iCommand && mbActive(iCommandEnd - 1, L" \t"))
            iCommandEnd--;
        bool bOpensCommand = iCommand < iCommandEnd && wcschr(L"'`", mSigns[iCommand].c);
        bool bCommand = bOpensCommand && iCommandEnd - iCommand >= 2 && mSigns[iCommandEnd - 1].c == mSigns[iCommand].c;
        // A command whose quote does not close is read by for as it is not here.
        if (bOpensCommand && !bCommand)
            return mvStop(i);
        ForItems items;
        if (bCommand) {
            mvMarkValues(iOpen, iCommand + 1, Reach::e_ForWords, true);
            mvMarkValues(iCommandEnd - 1, iClose + 1, Reach::e_ForWords, true);
            // A value there follows for's variable of the line: it is refused, and no output of the
            // command is one of the add-in's values.
            mvReadChild(iCommand + 1, iCommandEnd - 1, Reach::e_Reread);
        } else {
            mvMark(iOpen, iClose + 1, Reach::e_UnderForQuoted);
            mvMarkValues(iOpen, iClose + 1, Reach::e_ForWords, false);
            items = mReadSetItems(iOpen + 1, iClose, words);
        }
        i = iClose + 1;
        size_t iDo = i;
        Word word = mReadWord(i);
        mvMarkValues(iDo, i, Reach::e_ForWords, true);
        if (word.bValue || word.sText.CompareNoCase(L"do") != 0)
            return mvStop(i);
        bool bVariableRan = mbForVariableRuns;
        mbForVariableRuns = false;
        size_t iBody = i, iOuterItems = mForItems.size();
        mForItems.insert(mForItems.end(), items.begin(), items.end());
        // The command for runs is the rest of the line, or of its group, with every & and | in it.
        mvReadSequence(i, Reach::e_ForCommand, false);
        mForItems.resize(iOuterItems);
        mvRaise(iBody, i, Reach::e_ForCommand);
        mvMarkValues(iBody, i, Reach::e_ForWords, false);
        if (mbSplitsItems(iBody, i, !words.bLines))
            mvMark(iOpen, iClose + 1, Reach::e_UnderFor);
        if (mbSplitsItems(iBody, i, false))
            mvMark(words.iFolder, words.iFolderEnd, Reach::e_UnderFor);
        if (mbForVariableRuns)
            mvMarkValues(iOpen, iClose + 1, Reach::e_Program, true);
        else if (mbForVariableUnread(iBody, i))
            mvMarkValues(iOpen, iClose + 1, Reach::e_Unread, true);
        mbForVariableRuns = mbForVariableRuns || bVariableRan;
    }

    // What for's words tell how its set is read: /f's lines and their delimiters, whether
    // usebackq makes a quoted item a file's name, and where /r's folder stands.
    struct ForWords
    {
        bool bLines = false;
        bool bBackQuotes = false;
        CString sDelimiters = L" \t";
        size_t iFolder = 0, iFolderEnd = 0;
        Word folder;
    };

    // for's switches, its variable and in, up to the ( of its set; false where for's grammar is not
    // met or a value stands there, but in /r's folder.
    bool mbReadForWords(size_t &i, ForWords &words)
    {
        words.iFolder = words.iFolderEnd = i;
        for (;;) {
            mvSkipBlanks(i);
            size_t iWord = i;
            Word word = mReadWord(i);
            if (word.bValue)
                return false;
            if (word.sText.GetLength() == 2 && mbActive(iWord, L"%"))
                break;
            CString sSwitch = word.sText;
            sSwitch.MakeLower();
            // /r takes a folder and /f its options, unless for's variable follows at once.
            bool bTakesWord = sSwitch == L"/r" || sSwitch == L"/f";
            if (!bTakesWord && sSwitch != L"/d" && sSwitch != L"/l")
                return false;
            words.bLines |= sSwitch == L"/f";
            mvSkipBlanks(i);
            if (!bTakesWord || mbActive(i, L"%"))
                continue;
            size_t iTaken = i;
            Word taken = mReadWord(i);
            if (sSwitch == L"/f" && taken.bValue)
                return false;
            if (sSwitch == L"/f")
                mvReadOptions(taken.sText, words);
            else {
                words.iFolder = iTaken;
                words.iFolderEnd = i;
                words.folder = taken;
            }
        }
        Word in = mReadWord(i);
        mvSkipBlanks(i);
        return !in.bValue && in.sText.CompareNoCase(L"in") == 0 && mbActive(i, L"(");
    }

    // for /f's options: usebackq, and the delimiters after delims= up to a blank, the blank too
    // (it is one where delims= ends the options).
    static void mvReadOptions(CString sOptions, ForWords &words)
    {
        sOptions.MakeLower();
        words.bBackQuotes = sOptions.Find(L"usebackq") >= 0;
        int iDelimiters = sOptions.Find(L"delims=");
        if (iDelimiters >= 0)
            words.sDelimiters += sOptions.Mid(iDelimiters + 7).SpanExcluding(L" ");
    }

    // A quoted value in /r's folder is the path of the folder that for walks.
    void mvReadFolder(const ForWords &words)
    {
        if (!words.folder.bValue)
            return;
        mvMark(words.iFolder, words.iFolderEnd, Reach::e_UnderForQuoted);
        mvMarkValues(words.iFolder, words.iFolderEnd, Reach::e_ForWords, false);
        mCommands.push_back({L"for", CmdWord::e_File, {words.folder}, mForItems});
    }

    // The items of for's set between iFrom and iTo as for splits them (at blanks, commas, semicolons
    // and equal signs outside quotes): for /f's string gives its tokens; a file that for /f reads,
    // and an item that holds a separator of a path, is a path of its own.
    ForItems mReadSetItems(size_t iFrom, size_t iTo, const ForWords &words)
    {
        ForItems items;
        for (size_t k = iFrom; k < iTo;) {
            size_t iItem = k;
            Word item = mReadWord(k);
            if (k == iItem) {
                k++;
                continue;
            }
            if (words.bLines && !words.bBackQuotes && item.sSpelling.Left(1) == L"\"") {
                addTokens(item.pieces, words.sDelimiters, items);
                continue;
            }
            if (words.bLines || item.bSeparator)
                mCommands.push_back({L"for", CmdWord::e_File, {item}, mForItems});
            items.push_back(item.pieces);
        }
        return items;
    }

    // Whether cmd splits an item at its blanks and separators where for's variable stands in the
    // command for runs: outside quotes, or, where the items keep their quotes (a plain for's quoted
    // item), without the ~ that takes them away.
    bool mbSplitsItems(size_t iFrom, size_t iTo, bool bItemsQuoted) const
    {
        for (size_t k = iFrom; k < iTo; k++) {
            bool bTilde = k + 1 < mSigns.size() && mSigns[k + 1].c == L'~';
            if (mSigns[k].iValue < 0 && mSigns[k].c == L'%' && (!mSigns[k].bInQuotes || (bItemsQuoted && !bTilde)))
                return true;
        }
        return false;
    }

    // A percent sign of the administrator's in the command for runs that no reading reached: for's
    // variable may stand where the reader cannot tell what it does.
    bool mbForVariableUnread(size_t iFrom, size_t iTo) const
    {
        for (size_t k = iFrom; k < iTo; k++)
            if (!mReached[k] && mSigns[k].iValue < 0 && mSigns[k].c == L'%')
                return true;
        return false;
    }

    // start [/options] ["title"] [/options] program arguments: the program found as the shell finds
    // it; cmd takes the first quoted word among the switches for the title. A value in the title or
    // /d's folder passes only in the administrator's quotes.
    void mvReadStart(size_t &i)
    {
        for (bool bTitle = false;;) {
            mvSkipBlanks(i);
            size_t iTitle = i;
            if (!bTitle && i < mSigns.size() && mSigns[i].c == L'"') {
                bTitle = true;
                mReadWord(i);
                mvMark(iTitle, i, Reach::e_RereadByStart);
                mvMarkValues(iTitle, i, Reach::e_StartSwitches, false);
                continue;
            }
            if (!mbActive(i, L"/"))
                break;
            // /d, /node and /affinity take the word after them.
            size_t iOption = i;
            Word option = mReadWord(i);
            if (option.bValue) {
                mvMarkValues(iOption, i, Reach::e_StartSwitches, true);
                return mvStop(i);
            }
            if (option.sText.CompareNoCase(L"/d") == 0) {
                size_t iFolder = i;
                mReadWord(i);
                mvMark(iFolder, i, Reach::e_RereadByStart);
                mvMarkValues(iFolder, i, Reach::e_StartSwitches, false);
            } else if (option.sText.CompareNoCase(L"/node") == 0 || option.sText.CompareNoCase(L"/affinity") == 0) {
                size_t iNumber = i;
                if (mReadWord(i).bValue) {
                    mvMarkValues(iNumber, i, Reach::e_StartSwitches, true);
                    return mvStop(i);
                }
            }
        }
        // Wine's start finds the program of a name that begins with semicolons as without them.
        while (mbActive(i, L";"))
            i++;
        size_t iProgram = i;
        Word name = mReadWord(i);
        if (mbRunsAValue(iProgram, i, name))
            return;
        ShellProgram program(name.sText, L"open");
        if (!name.bExact || !program.mbFound() || program.mbIsCmd())
            return mvStop(i);
        mvReadArguments(i, Reach::e_RereadByStart, program.mbIsBatchFile(), name.sText, CmdWord::e_None);
    }

    // cmd inside cmd: its switches (glued or apart), then with /c or /k its line, which it reads
    // once more as the first reading hands it on; with /s, or a line that begins with a quote, it
    // may take quotes away, and that line is not read.
    void mvReadCmdItself(size_t &i, Reach reach)
    {
        for (;;) {
            mvSkipBlanks(i);
            size_t iSwitch = i;
            if (!mbActive(i, L"/")) {
                mReadWord(i);
                mvMarkValues(iSwitch, i, Reach::e_CmdSwitches, true);
                return mvStop(i);
            }
            for (i++; i < mSigns.size() && !mbActive(i, L" \t/&|<>()"); i++)
                ;
            // cmd looks for its switches in the whole line, quoted text too.
            mvMarkValues(iSwitch, i, Reach::e_CmdSwitches, true);
            bool bValue = false;
            CString sSwitch;
            for (size_t k = iSwitch + 1; k < i; k++) {
                bValue |= mSigns[k].iValue >= 0;
                sSwitch += mSigns[k].c;
            }
            if (bValue || sSwitch.IsEmpty() || sSwitch.CompareNoCase(L"s") == 0)
                return mvStop(i);
            wchar_t cLetter = towupper(sSwitch[0]);
            if (cLetter == L'C' || cLetter == L'K') {
                i = iSwitch + 2;
                mvSkipBlanks(i);
                if (i < mSigns.size() && mSigns[i].c == L'"')
                    return mvReadQuotedCmdLine(i);
                size_t iEnd = mEndOfCommand(i);
                mvReadChild(i, iEnd, reach == Reach::e_Direct ? Reach::e_DirectTwice : Reach::e_Reread);
                i = iEnd;
                return;
            }
        }
    }

    // A line of cmd inside cmd that begins with a quote, which cmd may take away with the line's
    // last: not read, but a value or for's variable in its first word, read without that quote,
    // names what runs.
    void mvReadQuotedCmdLine(size_t &i)
    {
        size_t iFirst = i + 1, iEnd = iFirst;
        mvStop(i);
        Word first = mReadWord(iEnd);
        mbRunsAValue(iFirst, iEnd, first);
    }

    // A text that a child cmd reads again as the first reading hands it on (a caret the first kept
    // acts there, a ^& it handed on joins two commands), by a reader of its own: what that reader
    // reaches joins the reaches here, what it does not stays unread, and a value sign it acts on
    // (drops or splits at) is read once more.
    void mvReadChild(size_t iFrom, size_t iTo, Reach reach)
    {
        CString sText;
        std::vector<int> valueAt;
        for (size_t k = iFrom; k < iTo; k++) {
            sText += mSigns[k].c;
            valueAt.push_back(mSigns[k].iValue);
        }
        std::vector<LineSign> signs = signsOf(sText, valueAt);
        // Where each of the child's signs stands here; its own iAt, where it stands in the line.
        std::vector<size_t> at;
        for (LineSign &sign : signs) {
            at.push_back(iFrom + sign.iAt);
            sign.cUnsure = sign.cUnsure ? sign.cUnsure : mSigns[at.back()].cUnsure;
            sign.iAt = mSigns[at.back()].iAt;
        }
        CmdLineReader child(signs, mPieces, mInTextQuotes, false, msFolder, mcNameSign);
        child.mEmptyValues = mEmptyValues;
        child.mForItems = mForItems;
        size_t i = 0;
        child.mvReadSequence(i, reach, false);
        for (size_t m = 0; m < signs.size(); m++) {
            size_t k = at[m];
            if (!child.mReached[m])
                continue;
            mvJoin(k, child.mReaches[m]);
            mBatch[k] = mBatch[k] || child.mBatch[m];
            if (signs[m].iValue >= 0 && signs[m].bActive && wcschr(L"&|<>()", signs[m].c))
                mvJoin(k, Reach::e_Reread);
        }
        mCommands.insert(mCommands.end(), child.mCommands.begin(), child.mCommands.end());
        mbForVariableRuns = mbForVariableRuns || child.mbForVariableRuns;
    }

    // A word as cmd takes a command's name or an operand: quoted text and what joins it, up to a
    // blank or a sign that ends it.
    Word mReadWord(size_t &i) const
    {
        mvSkipBlanks(i);
        Word word;
        bool bQuoted = false;
        int iQuotes = 0;
        bool bOpensQuoted = i < mSigns.size() && mSigns[i].c == L'"' && mSigns[i].bActive;
        int iPieceValue = -2;
        // A piece from the sign on: a value as it is (its spelling reaches the program as it is), or
        // the administrator's text; or an empty value that stands at iAt without a sign of its own.
        auto begin = [&](int iValue) {
            word.pieces.push_back(iValue >= 0 ? mPieces[iValue] : CmdLinePiece{CString(), false});
            iPieceValue = iValue;
        };
        auto takeEmptyValues = [&](size_t iAt) {
            for (const auto &empty : mEmptyValues)
                if (empty.first == iAt)
                    begin(empty.second);
        };
        for (; i < mSigns.size(); i++) {
            const LineSign &sign = mSigns[i];
            if (!bQuoted && sign.bActive && wcschr(L" \t,;=&|<>()", sign.c))
                break;
            takeEmptyValues(sign.iAt);
            word.bValue |= sign.iValue >= 0;
            if (sign.iValue < 0 && sign.c == L'%') {
                word.bForVariable = true;
                word.bForVariableBare |= !bQuoted;
            }
            bool bQuoteNext = i + 1 < mSigns.size() && mSigns[i + 1].c == L'"';
            word.bSeparator |= sign.iValue < 0 && ((sign.c == L'\\' && !bQuoteNext) ||
                                                   (sign.c == L'/' && !word.sText.IsEmpty()));
            word.sSpelling += sign.c;
            // An empty value's quotes make a piece of it too.
            if (sign.iValue != iPieceValue && (sign.iValue >= 0 || !(sign.c == L'"' && sign.bActive)))
                begin(sign.iValue);
            if (sign.c == L'"' && sign.bActive) {
                bQuoted = !bQuoted;
                iQuotes++;
                continue;
            }
            word.sText += sign.c;
            if (sign.iValue < 0)
                word.pieces.back().sText += sign.c;
        }
        if (!word.sSpelling.IsEmpty())
            takeEmptyValues(i < mSigns.size() ? mSigns[i].iAt : mSigns.back().iAt + 1);
        word.bQuoted = iQuotes > 0;
        bool bWholeQuoted = bOpensQuoted && iQuotes == 2 && mSigns[i - 1].c == L'"';
        word.bExact = iQuotes == 0 ? isExactName(word.sText, false) : bWholeQuoted && isExactName(word.sText, true);
        return word;
    }

    // The end of the command from i: a &, | or, in a group, a ) that cmd acts on; a & right after
    // a redirection's sign (2>&1) names a handle.
    size_t mEndOfCommand(size_t i) const
    {
        for (; i < mSigns.size(); i++) {
            if (!mbActive(i, miGroups ? L"&|)" : L"&|"))
                continue;
            if (mSigns[i].c == L'&' && i > 0 && mbActive(i - 1, L"<>"))
                continue;
            break;
        }
        return i;
    }

    // A value in the name of what cmd runs: refused whatever it holds; the rest of the line is not
    // read.
    void mvMarkName(size_t iFrom, size_t &i)
    {
        mvMark(iFrom, i, Reach::e_Program);
        mvStop(i);
    }

    // Reads no more of the line: what follows stays unread.
    void mvStop(size_t &i) const { i = mSigns.size(); }

    // The one join of two readings of a sign.
    void mvJoin(size_t k, Reach reach)
    {
        mReaches[k] = mReached[k] ? joined(mReaches[k], reach) : reach;
        mReached[k] = true;
    }

    // The signs between as a reading reaches them.
    void mvMark(size_t iFrom, size_t iTo, Reach reach, bool bBatch = false)
    {
        for (size_t k = iFrom; k < iTo && k < mSigns.size(); k++) {
            mvJoin(k, reach);
            mBatch[k] = mBatch[k] || bBatch;
        }
    }

    // Another reading of the signs between that a reading reached (a pipe's side, for's command);
    // a sign none reached stays unread.
    void mvRaise(size_t iFrom, size_t iTo, Reach reach)
    {
        for (size_t k = iFrom; k < iTo && k < mSigns.size(); k++)
            if (mReached[k])
                mvJoin(k, reach);
    }

    // A value in cmd's own grammar, where cmd may take it for one of its words; one the administrator
    // quoted is an operand there, unless bQuotedToo.
    void mvMarkValues(size_t iFrom, size_t iTo, Reach grammar, bool bQuotedToo)
    {
        for (size_t k = iFrom; k < iTo && k < mSigns.size(); k++) {
            int iValue = mSigns[k].iValue;
            if (iValue >= 0 && (bQuotedToo || !mInTextQuotes[iValue]))
                mvJoin(k, grammar);
        }
    }

    const std::vector<LineSign> &mSigns;
    const std::vector<CmdLinePiece> &mPieces;
    const std::vector<bool> &mInTextQuotes;
    std::vector<Reach> mReaches;
    std::vector<bool> mReached;
    std::vector<bool> mBatch;
    std::vector<ReadCommand> mCommands;
    std::vector<std::pair<size_t, int>> mEmptyValues;
    // The items of the sets of the fors whose command is read.
    ForItems mForItems;
    CString msFolder;
    bool mbQuotedForBatch;
    wchar_t mcNameSign;
    bool mbFirstIsBatch = false;
    bool mbForVariableRuns = false;
    int miGroups = 0;
};

// The first sign of a value that cmd acts on outside its quotes or expands, or a control sign,
// named for a box; empty when it has none. Parentheses count only where bParentheses.
CString goCmdSignOf(const CString &sValue, bool bParentheses)
{
    for (int i = 0; i < sValue.GetLength(); i++) {
        if (sValue[i] < L' ')
            return goVuskText(242, L"a control sign");
        if (wcschr(bParentheses ? L"\"%!^&|<>()" : L"\"%!^&|<>", sValue[i]))
            return CString(L"'") + sValue[i] + L"'";
    }
    return CString();
}

// The first sign of a value that some reading of cmd, call, start or a batch file acts on, named
// for a box; empty when it has none. start under Wine hands a word without blanks on bare, so
// parentheses count only where bParentheses. szSplitting: the signs that split or expand the value
// where a reading takes it bare (gReachRules), named after the others.
CString goSignOf(const CString &sValue, bool bParentheses, const wchar_t *szSplitting)
{
    CString sSign = goCmdSignOf(sValue, bParentheses);
    if (!sSign.IsEmpty())
        return sSign;
    if (sValue.Right(1) == L"\\")
        return goVuskText(243, L"a backslash at its end");
    const int iSplit = sValue.FindOneOf(szSplitting);
    if (iSplit < 0)
        return CString();
    return sValue[iSplit] == L' ' ? goVuskText(246, L"a blank") : CString(L"'") + sValue[iSplit] + L"'";
}

// How a reach refuses a value: never; as one read once more (the value holds a sign a reading acts
// on, or follows one of the line); as one that for runs (it holds such a sign, or one that splits or
// expands it); as one no reading reached, whatever it holds; as one step of a file's name (it holds
// a sign of a path or one no name holds); as one in cmd's grammar, as the digits of a handle, or
// where cmd takes what to run, whatever it holds.
enum class Refusal
{
    e_None,
    e_ReadAgain,
    e_NotRead,
    e_Unread,
    e_FileName,
    e_Grammar,
    e_Handle,
    e_Program,
};

// Each reach, the signs its readings act on in a value (cmd's, with parentheses but for start's
// reading, whose Wine split hands a word without blanks on bare; and those that split or expand a
// value taken bare: a blank in a line not read, wildcards in for's set, whose quoted items keep
// their blanks and separators), its refusal and the place its box names.
const struct
{
    Reach reach;
    bool bParentheses;
    const wchar_t *pszSplitting;
    Refusal refusal;
    UINT nPlace;
    const wchar_t *pszPlace;
} gReachRules[] = {
    {Reach::e_Direct, true, L"", Refusal::e_None, 0, L""},
    {Reach::e_DirectTwice, true, L"", Refusal::e_ReadAgain, 0, L""},
    {Reach::e_RereadByStart, false, L"", Refusal::e_ReadAgain, 0, L""},
    {Reach::e_Reread, true, L"", Refusal::e_ReadAgain, 0, L""},
    {Reach::e_ForCommand, true, L"", Refusal::e_NotRead, 244, L"a command that for runs"},
    {Reach::e_UnderForQuoted, true, L"*?", Refusal::e_NotRead, 244, L"a command that for runs"},
    {Reach::e_UnderFor, true, L" ,;=*?", Refusal::e_NotRead, 244, L"a command that for runs"},
    {Reach::e_Unread, true, L" ", Refusal::e_Unread, 245, L"a line the add-in cannot read"},
    {Reach::e_RedirectionFile, true, L"\\/:*?", Refusal::e_FileName, 0, L""},
    {Reach::e_IfCondition, true, L"", Refusal::e_Grammar, 248, L"the condition of if"},
    {Reach::e_ForWords, true, L"", Refusal::e_Grammar, 249, L"the options, set or command of for"},
    {Reach::e_StartSwitches, true, L"", Refusal::e_Grammar, 250, L"the title or switches of start"},
    {Reach::e_CmdSwitches, true, L"", Refusal::e_Grammar, 251, L"the switches of cmd"},
    {Reach::e_RedirectionTarget, true, L"", Refusal::e_Grammar, 252, L"the target of a redirection"},
    {Reach::e_RedirectionHandle, true, L"", Refusal::e_Handle, 256, L"the handle number before a redirection"},
    {Reach::e_Program, true, L"", Refusal::e_Program, 0, L""},
};

static_assert(std::size(gReachRules) == static_cast<size_t>(Reach::e_Program) + 1, "a row for each reach, in order");

const auto &ruleOf(Reach reach)
{
    return gReachRules[static_cast<size_t>(reach)];
}

// A box's text with the value and one more text in it.
CString formatted(UINT nId, const wchar_t *pszEnglish, const CString &sValue, const CString &sOther)
{
    CString sMessage;
    sMessage.Format(goVuskText(nId, pszEnglish), static_cast<const wchar_t *>(sValue),
                    static_cast<const wchar_t *>(sOther));
    return sMessage;
}

CString refusalOfValue(const CString &sValue, Reach reach, wchar_t cUnsure, wchar_t cNameSign, bool bChanged)
{
    CString sMessage;
    const auto &rule = ruleOf(reach);
    CString sSign = goSignOf(sValue, rule.bParentheses, rule.pszSplitting);
    Refusal refusal = rule.refusal;
    // No partial reading decides that a value is safe where the reader did not read whole.
    if (refusal == Refusal::e_Unread && sSign.IsEmpty())
        return formatted(258, L"Error, the value '%s' stands in %s, where the add-in cannot tell how cmd takes it "
                              L"(cmd may take it for a command, a program or one of its own words): nothing was "
                              L"run. Run the program directly (mode 0, the program in the program field), or write "
                              L"the line so that the add-in reads it (cmd's commands apart from their arguments, no "
                              L"sign glued to their names).",
                         sValue, goVuskText(rule.nPlace, rule.pszPlace));
    if (refusal == Refusal::e_FileName && !sSign.IsEmpty())
        return formatted(257, L"Error, the value '%s' stands in the file name of a redirection and holds %s, which "
                              L"leads cmd to another file or to none: nothing was run. Keep such signs out of the "
                              L"value, or name the file in the line.",
                         sValue, sSign);
    if (refusal == Refusal::e_Grammar)
        return formatted(247, L"Error, the value '%s' stands in %s, where cmd may take a value for one of its own "
                              L"words (/i, not, exist, equ, in, do, /wait, /c) whatever it holds: nothing was run. "
                              L"Quote the value (\"%%V%%\") where it is a text or a path, or keep values out of that "
                              L"place.",
                         sValue, goVuskText(rule.nPlace, rule.pszPlace));
    if (refusal == Refusal::e_Handle)
        return formatted(260, L"Error, the value '%s' stands in %s, where cmd takes digits for the number of a handle "
                              L"(2> is the error output) whatever they are: nothing was run. Put a blank between the "
                              L"value and the sign (tool.exe %%V%% >file), or, for echo, which would write that blank, "
                              L"glue the value to it: echo.%%V%%>file.",
                         sValue, goVuskText(rule.nPlace, rule.pszPlace));
    if (refusal == Refusal::e_Program) {
        sMessage.Format(goVuskText(239, L"Error, the value '%s' stands where cmd takes what to run (a value names the "
                                        L"program): nothing was run. Name the program in the shell command's "
                                        L"program field, where it is found and read as any program."),
                        static_cast<const wchar_t *>(sValue));
        return sMessage;
    }
    if (refusal == Refusal::e_None || (sSign.IsEmpty() && refusal == Refusal::e_NotRead))
        return sMessage;
    if (refusal == Refusal::e_NotRead || refusal == Refusal::e_Unread) {
        CString sReason = goVuskText(rule.nPlace, rule.pszPlace);
        sMessage.Format(goVuskText(241, L"Error, the value '%s' holds %s and stands in %s, where the add-in cannot "
                                        L"tell how cmd takes it: nothing was run. Run the program directly (mode 0, "
                                        L"the program in the program field), or keep such signs out of the value."),
                        static_cast<const wchar_t *>(sValue), static_cast<const wchar_t *>(sSign),
                        static_cast<const wchar_t *>(sReason));
        return sMessage;
    }
    bool bSure = !cUnsure && !cNameSign;
    if (reach == Reach::e_DirectTwice && !bChanged && bSure)
        return sMessage;
    if (!sSign.IsEmpty() && (reach != Reach::e_DirectTwice || bChanged))
        return formatted(238, L"Error, the value '%s' holds %s and stands in a command that cmd reads once more or "
                              L"hands on (after &, &&, || or |, in parentheses, or run by call, start, if or cmd "
                              L"inside cmd), which may take it otherwise: nothing was run. Move the value into the "
                              L"line's first command, or run the program directly (mode 0).",
                         sValue, sSign);
    if (bSure)
        return sMessage;
    CString sBefore = CString(L"'") + (cUnsure ? cUnsure : cNameSign) + L"'";
    sMessage.Format(goVuskText(240, L"Error, the value '%s' follows the sign %s of the line in a command that cmd "
                                    L"reads once more or hands on (after &, &&, || or |, in parentheses, or run by "
                                    L"call, start, if or cmd inside cmd), which may take the value otherwise: nothing "
                                    L"was run. Quote the value plainly (\"%%V%%\") with no such sign before it, move "
                                    L"it into the line's first command, or run the program directly (mode 0)."),
                    static_cast<const wchar_t *>(sValue), static_cast<const wchar_t *>(sBefore));
    return sMessage;
}

// Carets would keep cmd from acting on the value's signs in this reading only, and a program the line
// runs may hand its arguments to cmd once more.
CString refusalOfEscaped(const CString &sValue)
{
    CString sMessage, sSign = goCmdSignOf(sValue, true);
    if (sSign.IsEmpty())
        return sMessage;
    sMessage.Format(goVuskText(253, L"Error, the value '%s' holds %s and stands outside cmd's quotes where the program "
                                    L"reads it inside its own (after the line's \\\" or ^\"), where only carets would keep "
                                    L"cmd from acting on it, which a program that hands its line to cmd once more does "
                                    L"not keep: nothing was run. Quote the value plainly (\"%%V%%\")."),
                    static_cast<const wchar_t *>(sValue), static_cast<const wchar_t *>(sSign));
    return sMessage;
}

// A value refused that is the "N/A" of a name nothing defines: the administrator meant cmd's own
// variable (%COMSPEC%, %SystemRoot%), which the add-in expands before cmd reads the line.
CString refusalOfUndefined(const CString &sName)
{
    CString sMessage;
    sMessage.Format(goVuskText(254, L"Error, the line names '%%%s%%', which is not defined: no variable of the action, "
                                    L"standard variable or card value has that name, and the add-in expands every "
                                    L"name between percent signs before cmd reads the line: nothing was run. Write "
                                    L"the path itself, or define the variable in the action."),
                    static_cast<const wchar_t *>(sName));
    return sMessage;
}

// The first sign of the administrator's text that begins or ends a name for cmd, or 0.
wchar_t nameSignOf(const std::vector<CmdLinePiece> &pieces)
{
    for (const CmdLinePiece &piece : pieces) {
        int i = piece.bValue ? -1 : piece.sText.FindOneOf(L"%!");
        if (i >= 0)
            return piece.sText[i];
    }
    return 0;
}

// Whether the line begins with a quoted text of the administrator's with a blank (a program path
// under Program Files): a launcher's cmd either keeps its quotes and reads the line as written, or
// takes them away with the line's last, and then the path ends at its blank and names no program
// of the administrator's.
bool beginsWithQuotedPathWithBlank(const std::vector<LineSign> &signs)
{
    size_t i = 0;
    while (i < signs.size() && gbIsBlank(signs[i].c))
        i++;
    if (i >= signs.size() || signs[i].c != L'"')
        return false;
    bool bBlank = false;
    for (i++; i < signs.size() && signs[i].c != L'"'; i++) {
        if (signs[i].iValue >= 0)
            return false;
        bBlank |= gbIsBlank(signs[i].c);
    }
    return bBlank && i < signs.size();
}

// The length of a reference to for's variable at iPercent: %x, or %~, its modifiers and the
// variable, which is the letter after them or else the last of them.
int referenceLength(const CString &sText, int iPercent)
{
    const int iLength = sText.GetLength(), iTilde = iPercent + 1;
    if (iTilde >= iLength || sText[iTilde] != L'~')
        return std::min(iTilde + 1, iLength) - iPercent;
    int k = iTilde + 1;
    while (k < iLength && wcschr(L"fdpnxsatz", towlower(sText[k])))
        k++;
    if (k < iLength && iswalnum(sText[k]))
        return k + 1 - iPercent;
    return std::min(std::max(k, iTilde + 2), iLength) - iPercent;
}

// A word's pieces with each reference to for's variable in the administrator's text replaced by the
// item.
std::vector<CmdLinePiece> withItem(const std::vector<CmdLinePiece> &pieces, const std::vector<CmdLinePiece> &item)
{
    std::vector<CmdLinePiece> path;
    for (const CmdLinePiece &piece : pieces) {
        CString sText = piece.sText;
        for (int i = piece.bValue ? -1 : sText.Find(L'%'); i >= 0; i = sText.Find(L'%')) {
            path.push_back({sText.Left(i), false});
            path.insert(path.end(), item.begin(), item.end());
            sText = sText.Mid(i + referenceLength(sText, i));
        }
        path.push_back(piece);
        path.back().sText = sText;
    }
    return path;
}

// for's variable in a path stands for each item of the sets around it, judged where it stands;
// outside quotes cmd splits the item at its blanks, commas, semicolons and equal signs, and each
// part is a path of its own too. sCommand reads the path, in one of the folders.
CString refusalOfForVariable(const Word &word, const ForItems &items, const CString &sCommand, const CmdFolders &folders,
                            bool bProgramReads)
{
    for (const auto &item : items) {
        ForItems paths = {withItem(word.pieces, item)};
        if (word.bForVariableBare)
            addTokens(item, L" \t,;=", paths);
        for (const auto &path : paths) {
            CString sRefusal = goRefusalOfCommandPath(sCommand, path, folders, bProgramReads);
            if (!sRefusal.IsEmpty())
                return sRefusal;
        }
    }
    return CString();
}

bool changesFolder(const ReadCommand &command)
{
    for (const wchar_t *pszName : {L"cd", L"chdir", L"pushd"})
        if (command.sName.CompareNoCase(pszName) == 0)
            return true;
    return false;
}

// The folders a cd, chdir or pushd names (cd takes its words with the blanks between them), one for
// each item of for's variable there; false where the add-in cannot tell them (a set it does not
// know, a wildcard that cmd expands, a name cmd expands itself, a relative folder in for's loop,
// which goes deeper each round).
bool foldersNamed(const ReadCommand &command, std::vector<CString> &named)
{
    std::vector<CmdLinePiece> folder;
    bool bForVariable = false;
    for (const Word &word : command.arguments) {
        if (word.bRedirection || word.sText.CompareNoCase(L"/d") == 0)
            continue;
        if (!folder.empty())
            folder.push_back({L" ", false});
        folder.insert(folder.end(), word.pieces.begin(), word.pieces.end());
        bForVariable = bForVariable || word.bForVariable;
    }
    if (std::any_of(folder.begin(), folder.end(), [](const CmdLinePiece &piece) { return !piece.sUndefinedName.IsEmpty(); }))
        return false;
    if (folder.empty())
        return true;
    if (!bForVariable)
        named.push_back(goTextOf(folder));
    else
        for (const auto &item : command.forItems)
            named.push_back(goTextOf(withItem(folder, item)));
    return (!bForVariable || !command.forItems.empty()) &&
           std::none_of(named.begin(), named.end(), [&](const CString &sFolder) {
               return sFolder.FindOneOf(L"*?%!") >= 0 || (!command.forItems.empty() && !goIsFullPath(sFolder));
           });
}

// Where cmd may read the line's relative paths: where it starts, and where each cd, chdir or pushd
// of the line takes it from any folder before it.
CmdFolders foldersOfLine(const std::vector<ReadCommand> &commands, const CString &sFolder)
{
    constexpr size_t kMostFolders = 64;
    CmdFolders folders{{sFolder}};
    for (const ReadCommand &command : commands) {
        if (!changesFolder(command))
            continue;
        std::vector<CString> named;
        if (!foldersNamed(command, named))
            folders.bUnknown = true;
        const size_t nBefore = folders.folders.size();
        for (size_t iFrom = 0; iFrom < nBefore && !folders.bUnknown; iFrom++)
            for (const CString &sNamed : named) {
                CString sFull = goPathInFolder(folders.folders[iFrom], sNamed);
                folders.bUnknown = folders.bUnknown || sFull.IsEmpty() || folders.folders.size() == kMostFolders;
                if (!folders.bUnknown &&
                    std::none_of(folders.folders.begin(), folders.folders.end(),
                                 [&](const CString &sKnown) { return sKnown.CompareNoCase(sFull) == 0; }))
                    folders.folders.push_back(sFull);
            }
    }
    return folders;
}

// Why a value takes a path of the line elsewhere, by the rule of the file commands' paths: in an
// argument of cmd's commands that act on files, a redirection's file, or a word of any command read
// where the administrator's text makes a path, for's variable there standing for each item of its
// sets; empty when none does. cmd starts in sFolder.
CString refusalOfPaths(const std::vector<ReadCommand> &commands, const CString &sFolder)
{
    const CmdFolders folders = foldersOfLine(commands, sFolder);
    for (const ReadCommand &command : commands)
        for (const Word &word : command.arguments) {
            if (command.kind != CmdWord::e_File && !word.bSeparator && !word.bRedirection)
                continue;
            const CString sCommand = word.bRedirection ? CString() : command.sName;
            // cmd's own commands read Unicode; the others may be programs (more, choice, label).
            const bool bProgramReads =
                (command.kind == CmdWord::e_None || command.kind == CmdWord::e_Command) && !word.bRedirection;
            CString sRefusal;
            if (word.bForVariable)
                sRefusal = refusalOfForVariable(word, command.forItems, sCommand, folders, bProgramReads);
            if (sRefusal.IsEmpty())
                sRefusal = goRefusalOfCommandPath(sCommand, word.pieces, folders, bProgramReads);
            if (!sRefusal.IsEmpty())
                return sRefusal;
        }
    return CString();
}

bool holdsPercent(const std::vector<CmdLinePiece> &pieces, CString &sRefusal)
{
    for (const CmdLinePiece &piece : pieces)
        if (piece.bValue && piece.sText.Find(L'%') >= 0) {
            sRefusal = goPercentRefusal(piece.sText);
            return true;
        }
    return false;
}
} // namespace

CString goReadCmdLine(const std::vector<CmdLinePiece> &pieces, bool bInFirstCommand, bool bQuoteRuleKnown,
                      const CString &sFolder, CString &sRefusal)
{
    ArgumentRules rules = bInFirstCommand ? ArgumentRules::e_BatchFile : ArgumentRules::e_Cmd;
    for (;;) {
        std::vector<CmdLineSpan> spans;
        CString sLine = goQuoteCmdLine(pieces, rules, sRefusal, spans);
        if (!sRefusal.IsEmpty())
            return CString();
        std::vector<int> valueAt = goValueAt(sLine.GetLength(), spans);
        std::vector<LineSign> signs = signsOf(sLine, valueAt);
        std::vector<bool> inTextQuotes(pieces.size(), false), escaped(pieces.size(), false);
        for (const CmdLineSpan &span : spans) {
            inTextQuotes[span.iPiece] = span.bInTextQuotes;
            escaped[span.iPiece] = span.bEscaped;
        }
        wchar_t cNameSign = nameSignOf(pieces);
        CmdLineReader reader(signs, pieces, inTextQuotes, rules == ArgumentRules::e_BatchFile, sFolder, cNameSign);
        std::vector<std::pair<size_t, int>> emptyValues;
        for (const CmdLineSpan &span : spans)
            if (span.iStart == span.iEnd)
                emptyValues.push_back({static_cast<size_t>(span.iStart), span.iPiece});
        reader.mvSetEmptyValues(emptyValues);
        reader.mvReadLine(bInFirstCommand, bQuoteRuleKnown);
        // The reading in which a launcher's cmd keeps the line's first quote, where that is the one
        // that runs the administrator's program.
        CmdLineReader kept(signs, pieces, inTextQuotes, false, sFolder, cNameSign);
        bool bKept = !bQuoteRuleKnown && beginsWithQuotedPathWithBlank(signs);
        if (bKept)
            kept.mvReadLine(bInFirstCommand, true);
        bKept = bKept && !kept.mbStartsBatch();
        // A batch file that the line starts reads it once more, as when the shell starts it: the line
        // is quoted again for it.
        if (reader.mbStartsBatch() && rules != ArgumentRules::e_BatchFile) {
            if (holdsPercent(pieces, sRefusal))
                return CString();
            rules = ArgumentRules::e_BatchFile;
            continue;
        }
        SecondReading second = goSecondReadingOfValues(sLine, valueAt, pieces.size());
        for (size_t k = 0; k < signs.size(); k++) {
            const LineSign &sign = signs[k];
            if (sign.iValue < 0)
                continue;
            const CString &sValue = pieces[sign.iValue].sText;
            Reach reach = reader.mGetReach(k);
            // A value with blanks and no other sign in the administrator's quotes is one literal there.
            if (bKept && reach == Reach::e_Unread && kept.mGetReach(k) == Reach::e_Direct && inTextQuotes[sign.iValue] &&
                goSignOf(sValue, true, L"").IsEmpty())
                reach = Reach::e_Direct;
            if (reach < Reach::e_UnderForQuoted && reach != Reach::e_Direct && reader.mbEndsInBatch(k) &&
                sValue.Find(L'%') >= 0)
                sRefusal = goPercentRefusal(sValue);
            else
                sRefusal = refusalOfValue(sValue, reach, sign.cUnsure, cNameSign, second.changed[sign.iValue]);
            if (sRefusal.IsEmpty() && escaped[sign.iValue])
                sRefusal = refusalOfEscaped(sValue);
            if (!sRefusal.IsEmpty() && !pieces[sign.iValue].sUndefinedName.IsEmpty())
                sRefusal = refusalOfUndefined(pieces[sign.iValue].sUndefinedName);
            if (!sRefusal.IsEmpty())
                return CString();
        }
        sRefusal = refusalOfPaths(reader.moCommands(), sFolder);
        return sRefusal.IsEmpty() ? sLine : CString();
    }
}
