// cmd's line read as it will run, command by command: how each value of it reaches its reader.
#include "CmdLineQuoting.h"

#include <algorithm>

#include <wchar.h>
#include <wctype.h>

#include "CmdReading.h"
#include "ShellProgram.h"
#include "VuskText.h"

namespace
{
// How a value of cmd's line reaches what its own command runs: in the line's first command, whose
// program the line is quoted for; there too through cmd inside cmd, which reads the handed text
// again; read once more or handed on (a command after &, &&, || or |, in parentheses, one a pipe
// runs in a child cmd, or that call, if or cmd inside cmd runs), through start as well, whose Wine
// split and joins the arguments again; in a command that for runs; where no reading of the reader
// reached it (in or after a command it does not read as cmd does), which every sign starts at; there
// where a command may begin; in cmd's own grammar (if's condition, for's words, start's title and
// switches, cmd's switches, a redirection's target), where cmd may take a value for one of its
// words; or where cmd takes what to run. The order is the join: where two readings reach a sign,
// the later one holds, which refuses every sign the earlier one does (start's reading, which lets
// parentheses pass, before the reading once more, which does not).
enum class Reach
{
    e_Direct,
    e_DirectTwice,
    e_RereadByStart,
    e_Reread,
    e_UnderFor,
    e_Unread,
    e_UnreadCommand,
    e_IfCondition,
    e_ForWords,
    e_StartSwitches,
    e_CmdSwitches,
    e_RedirectionTarget,
    e_Program,
};

// A sign of the line that runs, as cmd's first reading takes it. bActive: outside cmd's quotes and
// not after a caret, which cmd acts on (a quote not after a caret always). iValue: the piece whose
// spelling it belongs to, or -1 for the administrator's text. cUnsure: the last sign of the
// administrator's before it that another reading takes otherwise than cmd's first (a caret outside
// quotes, a quote after a backslash, a quote that closes and one that opens right after it), or 0.
struct LineSign
{
    wchar_t c;
    int iValue;
    bool bActive;
    wchar_t cUnsure;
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
        signs.push_back({c, iValue, (!bEscaped && !bWasQuoted) || (c == L'"' && !bEscaped), cUnsure});
        cBefore = iValue < 0 ? c : 0;
    }
    return signs;
}

bool holdsKeyword(const CString &sWord, std::initializer_list<const wchar_t *> keywords)
{
    for (const wchar_t *psz : keywords)
        if (sWord.CompareNoCase(psz) == 0)
            return true;
    return false;
}

// cmd's own words: its commands (one that takes its arguments as cmd hands them on and runs
// nothing, one that runs a command, or another), which it takes also where a sign is glued to the
// name, and the words of if's condition (/i and not before it, a test, a comparing word).
enum class CmdWord
{
    e_None,
    e_Plain,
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
    {L"echo", CmdWord::e_Plain},        {L"cd", CmdWord::e_Plain},          {L"chdir", CmdWord::e_Plain},
    {L"copy", CmdWord::e_Plain},        {L"move", CmdWord::e_Plain},        {L"del", CmdWord::e_Plain},
    {L"erase", CmdWord::e_Plain},       {L"md", CmdWord::e_Plain},          {L"mkdir", CmdWord::e_Plain},
    {L"rd", CmdWord::e_Plain},          {L"rmdir", CmdWord::e_Plain},       {L"ren", CmdWord::e_Plain},
    {L"rename", CmdWord::e_Plain},      {L"type", CmdWord::e_Plain},        {L"pushd", CmdWord::e_Plain},
    {L"dir", CmdWord::e_Plain},         {L"call", CmdWord::e_Runs},         {L"if", CmdWord::e_Runs},
    {L"start", CmdWord::e_Runs},        {L"for", CmdWord::e_Runs},          {L"assoc", CmdWord::e_Command},
    {L"break", CmdWord::e_Command},     {L"cls", CmdWord::e_Command},       {L"color", CmdWord::e_Command},
    {L"date", CmdWord::e_Command},      {L"dpath", CmdWord::e_Command},     {L"endlocal", CmdWord::e_Command},
    {L"exit", CmdWord::e_Command},      {L"ftype", CmdWord::e_Command},     {L"goto", CmdWord::e_Command},
    {L"keys", CmdWord::e_Command},      {L"mklink", CmdWord::e_Command},    {L"path", CmdWord::e_Command},
    {L"pause", CmdWord::e_Command},     {L"popd", CmdWord::e_Command},      {L"prompt", CmdWord::e_Command},
    {L"rem", CmdWord::e_Command},       {L"set", CmdWord::e_Command},       {L"setlocal", CmdWord::e_Command},
    {L"shift", CmdWord::e_Command},     {L"time", CmdWord::e_Command},      {L"title", CmdWord::e_Command},
    {L"ver", CmdWord::e_Command},       {L"verify", CmdWord::e_Command},    {L"vol", CmdWord::e_Command},
    {L"/i", CmdWord::e_IfPrefix},       {L"not", CmdWord::e_IfPrefix},      {L"exist", CmdWord::e_IfTest},
    {L"defined", CmdWord::e_IfTest},    {L"errorlevel", CmdWord::e_IfTest}, {L"cmdextversion", CmdWord::e_IfTest},
    {L"equ", CmdWord::e_Comparison},    {L"neq", CmdWord::e_Comparison},    {L"lss", CmdWord::e_Comparison},
    {L"leq", CmdWord::e_Comparison},    {L"gtr", CmdWord::e_Comparison},    {L"geq", CmdWord::e_Comparison},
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
    return kind == CmdWord::e_Plain || kind == CmdWord::e_Runs || kind == CmdWord::e_Command;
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
};

// Reads cmd's line command by command and tells each sign how it reaches its reader: a sign stays
// unread until a reading of the command it stands in reaches it.
class CmdLineReader
{
public:
    // inTextQuotes: for each value, whether it stands inside the administrator's quotes.
    CmdLineReader(const std::vector<LineSign> &signs, const std::vector<bool> &inTextQuotes, bool bQuotedForBatch,
                  const CString &sFolder)
        : mSigns(signs), mInTextQuotes(inTextQuotes), mReaches(signs.size(), Reach::e_Unread),
          mBatch(signs.size(), false), msFolder(sFolder), mbQuotedForBatch(bQuotedForBatch)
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
        mvMarkUnreadCommandStarts(bInFirstCommand);
    }

    Reach mGetReach(size_t iSign) const { return mReaches[iSign]; }
    bool mbEndsInBatch(size_t iSign) const { return mBatch[iSign]; }
    // The line's first command starts a batch file that cmd finds for it.
    bool mbStartsBatch() const { return mbFirstIsBatch; }

private:
    bool mbActive(size_t i, const wchar_t *pszSigns) const
    {
        return i < mSigns.size() && mSigns[i].bActive && wcschr(pszSigns, mSigns[i].c);
    }

    // Commands joined by &, &&, || and |, up to the end or the ) that closes a group.
    void mvReadSequence(size_t &i, Reach reach, bool bInFirstCommand)
    {
        for (bool bFirst = true;; bFirst = false) {
            size_t iStart = i;
            mvReadCommand(i, bFirst ? reach : Reach::e_Reread, bFirst && bInFirstCommand);
            // What stands after a group or a command read only in part stays unread.
            i = mEndOfCommand(i);
            if (i >= mSigns.size() || mbActive(i, L")"))
                return;
            bool bPipe = mSigns[i].c == L'|' && !mbActive(i + 1, L"|");
            if (bPipe)
                mvRereadPipeSide(iStart, i);
            i += mbActive(i + 1, mSigns[i].c == L'&' ? L"&" : L"|") ? 2 : 1;
        }
    }

    // One command from i; bArguments: the command's program is already read (a batch file's line).
    void mvReadCommand(size_t &i, Reach reach, bool bArguments)
    {
        if (bArguments)
            return mvReadArguments(i, reach, false);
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
        if (name.bValue)
            return mvMarkName(iWord, i);
        if (!name.bExact)
            return mvStop(i);
        CmdWord kind = kindOfWord(name.sText);
        if (name.sText.CompareNoCase(L"call") == 0)
            return mvReadCommand(i, Reach::e_Reread, false);
        if (name.sText.CompareNoCase(L"if") == 0)
            return mvReadIf(i);
        if (name.sText.CompareNoCase(L"start") == 0)
            return mvReadStart(i);
        // for runs its command once for each item, with items a value may make.
        if (name.sText.CompareNoCase(L"for") == 0) {
            mvMark(i, mSigns.size(), Reach::e_UnderFor);
            mvMarkValues(i, mSigns.size(), Reach::e_ForWords, false);
            return mvStop(i);
        }
        if (kind == CmdWord::e_Plain)
            return mvReadArguments(i, reach, false);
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
        mvReadArguments(i, bDirect ? reach : Reach::e_Reread, program.mbIsBatchFile());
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

    void mvReadArguments(size_t &i, Reach reach, bool bBatch)
    {
        size_t iEnd = mEndOfCommand(i);
        mvMark(i, iEnd, reach, bBatch);
        mvMarkRedirectionTargets(i, iEnd);
        i = iEnd;
    }

    // A redirection's target (>, >>, <, 2>&): cmd opens a file or a handle a value names.
    void mvMarkRedirectionTargets(size_t iFrom, size_t iTo)
    {
        for (size_t k = iFrom; k < iTo;) {
            if (!mbActive(k, L"<>")) {
                k++;
                continue;
            }
            while (mbActive(k, L"<>&"))
                k++;
            size_t iTarget = k;
            mReadWord(k);
            mvMarkValues(iTarget, k, Reach::e_RedirectionTarget, false);
        }
    }

    // In what the reader did not read, or for runs, a value may stand where cmd takes what to run:
    // every value of a command before a word that names a program, or one of cmd's commands that
    // runs none, is refused whatever it holds. for's own words up to its do (its options and set)
    // begin no command, but ('…') and (`…`) there run one. bProgramNamed: the line continues a
    // command whose program is named already.
    void mvMarkUnreadCommandStarts(bool bProgramNamed)
    {
        bool bSeeking = !bProgramNamed, bFirst = !bProgramNamed, bFor = false, bTitleNext = false;
        for (size_t i = 0; i < mSigns.size();) {
            if (mSkipLeadingSigns(i) > i) {
                i = mSkipLeadingSigns(i);
                continue;
            }
            if (mbActive(i, L"&|()")) {
                bool bRunsInFor = mbActive(i, L"(") && i + 1 < mSigns.size() && wcschr(L"'`", mSigns[i + 1].c);
                if (!bFor || bRunsInFor || mbActive(i, L"&|"))
                    bSeeking = bFirst = true, bFor = false;
                i++;
                continue;
            }
            if (mbActive(i, L"<>")) {
                while (mbActive(i, L"<>&"))
                    i++;
                mReadWord(i);
                continue;
            }
            size_t iWord = i;
            Word word = mReadWord(i);
            // start takes its first quoted text for a title.
            bool bTitle = bTitleNext && word.sSpelling.Left(1) == L"\"";
            bTitleNext = false;
            if (!bSeeking || bTitle)
                continue;
            if (word.bValue) {
                if (!bFor)
                    mvMarkUnreadValues(iWord, i);
                continue;
            }
            bFor = bFor || (bFirst && startsWithCommand(word.sSpelling, L"for"));
            bTitleNext = startsWithCommand(word.sSpelling, L"start");
            bFirst = false;
            if (bFor) {
                if (word.sText.CompareNoCase(L"do") == 0)
                    bFor = false, bFirst = true;
                continue;
            }
            bSeeking = !mbRunsNothingAfter(word.sSpelling);
        }
    }

    void mvMarkUnreadValues(size_t iFrom, size_t iTo)
    {
        for (size_t k = iFrom; k < iTo; k++)
            if (mSigns[k].iValue >= 0 && (mReaches[k] == Reach::e_Unread || mReaches[k] == Reach::e_UnderFor))
                mReaches[k] = Reach::e_UnreadCommand;
    }

    // The name of a word glued to a sign (start/wait, call"…") begins with one of cmd's commands.
    static bool startsWithCommand(const CString &sWord, const wchar_t *pszCommand)
    {
        int iLength = static_cast<int>(wcslen(pszCommand));
        return sWord.Left(iLength).CompareNoCase(pszCommand) == 0 &&
               (sWord.GetLength() == iLength || !iswalnum(sWord[iLength]));
    }

    // Whether what follows the word (as it stands) in its command is that command's arguments, not a
    // command cmd takes: the word names a program cmd finds (not cmd), or one of cmd's own commands
    // that runs nothing (echo, echo., set); after call, start, if and for cmd may still take a
    // command, as after a name that leads to no program.
    bool mbRunsNothingAfter(const CString &sWord) const
    {
        for (const auto &word : gCmdWords) {
            if (!isCommand(word.kind) || !startsWithCommand(sWord, word.pszWord))
                continue;
            if (word.kind != CmdWord::e_Runs)
                return true;
            // call"prog" and the like name the program right after the command.
            CString sRest = sWord.Mid(static_cast<int>(wcslen(word.pszWord)));
            return !sRest.IsEmpty() && mbNamesProgram(sRest);
        }
        return mbNamesProgram(sWord);
    }

    bool mbNamesProgram(CString sName) const
    {
        // cmd runs a name that ends in dots as without them.
        sName.Remove(L'"');
        CString sFile = ShellProgram::goFindFileOfCmd(sName.TrimRight(L"."), msFolder);
        if (sFile.IsEmpty())
            return false;
        ShellProgram program(sFile, L"open");
        return program.mbFound() && !program.mbIsCmd();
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
        while (mbActive(i, L" \t"))
            i++;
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

    // start ["title"] [/options] program arguments: the program found as the shell finds it.
    void mvReadStart(size_t &i)
    {
        while (mbActive(i, L" \t"))
            i++;
        size_t iTitle = i;
        if (i < mSigns.size() && mSigns[i].c == L'"' && mReadWord(i).bValue) {
            mvMarkValues(iTitle, i, Reach::e_StartSwitches, false);
            return mvStop(i);
        }
        for (;;) {
            while (mbActive(i, L" \t"))
                i++;
            if (!mbActive(i, L"/"))
                break;
            // /d, /node and /affinity take the word after them.
            size_t iOption = i;
            Word option = mReadWord(i);
            if (option.bValue || (holdsKeyword(option.sText, {L"/d", L"/node", L"/affinity"}) && mReadWord(i).bValue)) {
                mvMarkValues(iOption, i, Reach::e_StartSwitches, false);
                return mvStop(i);
            }
        }
        // Wine's start finds the program of a name that begins with semicolons as without them.
        while (mbActive(i, L";"))
            i++;
        size_t iProgram = i;
        Word name = mReadWord(i);
        if (name.bValue)
            return mvMarkName(iProgram, i);
        ShellProgram program(name.sText, L"open");
        if (!name.bExact || !program.mbFound() || program.mbIsCmd())
            return mvStop(i);
        mvReadArguments(i, Reach::e_RereadByStart, program.mbIsBatchFile());
    }

    // cmd inside cmd reads its line once more; with /s, or a line that begins with a quote, it may
    // take quotes away.
    void mvReadCmdItself(size_t &i, Reach reach)
    {
        for (;;) {
            while (mbActive(i, L" \t"))
                i++;
            size_t iSwitch = i;
            bool bSwitch = mbActive(i, L"/");
            Word option = mReadWord(i);
            // cmd looks for its switches in the whole line, quoted text too.
            mvMarkValues(iSwitch, i, Reach::e_CmdSwitches, true);
            if (!bSwitch || option.bValue || option.sText.CompareNoCase(L"/s") == 0 || option.sText.GetLength() < 2)
                return mvStop(i);
            wchar_t cLetter = towupper(option.sText[1]);
            if (cLetter == L'C' || cLetter == L'K') {
                i = iSwitch + 2;
                while (mbActive(i, L" \t"))
                    i++;
                if (i < mSigns.size() && mSigns[i].c == L'"')
                    return mvStop(i);
                return mvReadCommand(i, reach == Reach::e_Direct ? Reach::e_DirectTwice : Reach::e_Reread, false);
            }
        }
    }

    // A word as cmd takes a command's name or an operand: quoted text and what joins it, up to a
    // blank or a sign that ends it.
    Word mReadWord(size_t &i)
    {
        while (mbActive(i, L" \t"))
            i++;
        Word word;
        bool bQuoted = false;
        int iQuotes = 0;
        bool bOpensQuoted = i < mSigns.size() && mSigns[i].c == L'"' && mSigns[i].bActive;
        for (; i < mSigns.size(); i++) {
            const LineSign &sign = mSigns[i];
            if (!bQuoted && sign.bActive && wcschr(L" \t,;=&|<>()", sign.c))
                break;
            word.bValue |= sign.iValue >= 0;
            word.sSpelling += sign.c;
            if (sign.c == L'"' && sign.bActive) {
                bQuoted = !bQuoted;
                iQuotes++;
            } else
                word.sText += sign.c;
        }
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

    // The signs between as a reading reaches them; where another reading reached a sign already,
    // the less sure of the two holds.
    void mvMark(size_t iFrom, size_t iTo, Reach reach, bool bBatch = false)
    {
        for (size_t k = iFrom; k < iTo && k < mSigns.size(); k++) {
            mReaches[k] = mReaches[k] == Reach::e_Unread ? reach : std::max(mReaches[k], reach);
            mBatch[k] = mBatch[k] || bBatch;
        }
    }

    // A value in cmd's own grammar, where cmd may take it for one of its words; one the administrator
    // quoted is an operand there, unless bQuotedToo.
    void mvMarkValues(size_t iFrom, size_t iTo, Reach grammar, bool bQuotedToo)
    {
        for (size_t k = iFrom; k < iTo && k < mSigns.size(); k++) {
            int iValue = mSigns[k].iValue;
            if (iValue >= 0 && (bQuotedToo || !mInTextQuotes[iValue]))
                mReaches[k] = std::max(mReaches[k], grammar);
        }
    }

    // Windows runs each side of a pipe in a child cmd that reads it once more; a sign no reading
    // reached stays unread.
    void mvRereadPipeSide(size_t iFrom, size_t iTo)
    {
        for (size_t k = iFrom; k < iTo; k++)
            mReaches[k] = std::max(mReaches[k], Reach::e_Reread);
    }

    const std::vector<LineSign> &mSigns;
    const std::vector<bool> &mInTextQuotes;
    std::vector<Reach> mReaches;
    std::vector<bool> mBatch;
    CString msFolder;
    bool mbQuotedForBatch;
    bool mbFirstIsBatch = false;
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
// on, or follows one of the line); as one not read (it holds such a sign, or one that splits or
// expands it); as one in cmd's grammar, or where cmd takes what to run, whatever it holds; as one
// where a command may begin in a line not read (where it holds no sign, as a program's name).
enum class Refusal
{
    e_None,
    e_ReadAgain,
    e_NotRead,
    e_Grammar,
    e_Program,
    e_CommandNotRead,
};

// Each reach, the signs its readings act on in a value (cmd's, with parentheses but for start's
// reading, whose Wine split hands a word without blanks on bare; and those that split or expand a
// value taken bare: a blank in a line not read, also for's other separators and wildcards under
// for), its refusal and the place its box names.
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
    {Reach::e_UnderFor, true, L" ,;=*?", Refusal::e_NotRead, 244, L"a command that for runs"},
    {Reach::e_Unread, true, L" ", Refusal::e_NotRead, 245, L"a line the add-in cannot read"},
    {Reach::e_UnreadCommand, true, L" ", Refusal::e_CommandNotRead, 245, L"a line the add-in cannot read"},
    {Reach::e_IfCondition, true, L"", Refusal::e_Grammar, 248, L"the condition of if"},
    {Reach::e_ForWords, true, L"", Refusal::e_Grammar, 249, L"the options, set or command of for"},
    {Reach::e_StartSwitches, true, L"", Refusal::e_Grammar, 250, L"the title or switches of start"},
    {Reach::e_CmdSwitches, true, L"", Refusal::e_Grammar, 251, L"the switches of cmd"},
    {Reach::e_RedirectionTarget, true, L"", Refusal::e_Grammar, 252, L"the target of a redirection"},
    {Reach::e_Program, true, L"", Refusal::e_Program, 0, L""},
};

static_assert(std::size(gReachRules) == static_cast<size_t>(Reach::e_Program) + 1, "a row for each reach, in order");

const auto &ruleOf(Reach reach)
{
    return gReachRules[static_cast<size_t>(reach)];
}

CString refusalOfValue(const CString &sValue, Reach reach, wchar_t cUnsure, wchar_t cNameSign, bool bChanged)
{
    CString sMessage;
    const auto &rule = ruleOf(reach);
    CString sSign = goSignOf(sValue, rule.bParentheses, rule.pszSplitting);
    Refusal refusal = rule.refusal;
    // A value with no sign where a command may begin in a line not read may name the program.
    if (refusal == Refusal::e_CommandNotRead)
        refusal = sSign.IsEmpty() ? Refusal::e_Program : Refusal::e_NotRead;
    if (refusal == Refusal::e_Grammar) {
        sMessage.Format(goVuskText(247, L"Error, the value '%s' stands in %s, where cmd may take a value for one of its "
                                        L"own words (/i, not, exist, equ, in, do, /wait, /c) whatever it holds: "
                                        L"nothing was run. Quote the value (\"%%V%%\") where it is a text or a path, or "
                                        L"keep values out of that place."),
                        static_cast<const wchar_t *>(sValue),
                        static_cast<const wchar_t *>(goVuskText(rule.nPlace, rule.pszPlace)));
        return sMessage;
    }
    if (refusal == Refusal::e_Program) {
        sMessage.Format(goVuskText(239, L"Error, the value '%s' stands where cmd takes what to run (a value names the "
                                        L"program): nothing was run. Name the program in the shell command's "
                                        L"program field, where it is found and read as any program."),
                        static_cast<const wchar_t *>(sValue));
        return sMessage;
    }
    if (refusal == Refusal::e_None || (sSign.IsEmpty() && refusal == Refusal::e_NotRead))
        return sMessage;
    if (refusal == Refusal::e_NotRead) {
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
    if (!sSign.IsEmpty() && (reach != Reach::e_DirectTwice || bChanged)) {
        sMessage.Format(goVuskText(238, L"Error, the value '%s' holds %s and stands in a command that cmd reads once "
                                        L"more or hands on (after &, &&, || or |, in parentheses, or run by call, "
                                        L"start, if or cmd inside cmd), which may take it otherwise: nothing was run. "
                                        L"Move the value into the line's first command, or run the program directly "
                                        L"(mode 0)."),
                        static_cast<const wchar_t *>(sValue), static_cast<const wchar_t *>(sSign));
        return sMessage;
    }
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
        CmdLineReader reader(signs, inTextQuotes, rules == ArgumentRules::e_BatchFile, sFolder);
        reader.mvReadLine(bInFirstCommand, bQuoteRuleKnown);
        // The reading in which a launcher's cmd keeps the line's first quote, where that is the one
        // that runs the administrator's program.
        CmdLineReader kept(signs, inTextQuotes, false, sFolder);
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
        wchar_t cNameSign = nameSignOf(pieces);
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
            if (reach < Reach::e_UnderFor && reach != Reach::e_Direct && reader.mbEndsInBatch(k) &&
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
        return sLine;
    }
}
