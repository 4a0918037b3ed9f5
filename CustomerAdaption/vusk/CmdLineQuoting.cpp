#include "CmdLineQuoting.h"

#include <algorithm>

#include <wchar.h>
#include <wctype.h>

#include "ShellProgram.h"
#include "VuskText.h"

void gvJoinNeighbours(std::vector<CmdLinePiece> &pieces)
{
    std::vector<CmdLinePiece> joined;
    for (const CmdLinePiece &piece : pieces) {
        if (piece.sText.IsEmpty() && !piece.bValue)
            continue;
        if (joined.empty() || joined.back().bValue != piece.bValue)
            joined.push_back({CString(), piece.bValue});
        joined.back().sText += piece.sText;
    }
    pieces.swap(joined);
}

namespace
{
bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// A switch of cmd other than /C and /K, without its slash: one that cmd documents.
bool isKnownCmdSwitch(CString sSwitch)
{
    sSwitch.MakeLower();
    // A bare /v turns delayed expansion on, as /v:on does.
    static const wchar_t *const pszKnown[] = {L"a",    L"d",     L"q",    L"s",     L"u",    L"x",     L"y",   L"v",
                                              L"e:on", L"e:off", L"f:on", L"f:off", L"v:on", L"v:off"};
    for (const wchar_t *psz : pszKnown)
        if (sSwitch == psz)
            return true;
    // /T:fg, the colours as one or two hexadecimal digits.
    CString sColours = sSwitch.Mid(2);
    return sSwitch.Left(2) == L"t:" && !sColours.IsEmpty() && sColours.GetLength() <= 2 &&
           sColours.SpanIncluding(L"0123456789abcdef") == sColours;
}
} // namespace

bool gbTakeCmdSwitches(std::vector<CmdLinePiece> &pieces, CmdSwitches &switches)
{
    if (pieces.empty() || pieces.front().bValue)
        return false;
    const CString &sText = pieces.front().sText;
    bool bStripQuotes = false;
    for (int i = 0;;) {
        while (i < sText.GetLength() && isBlank(sText[i]))
            i++;
        if (i + 1 >= sText.GetLength() || sText[i] != L'/')
            return false;
        wchar_t cLetter = towupper(sText[i + 1]);
        if (cLetter == L'C' || cLetter == L'K') {
            // The line starts right after the letter, even without a blank; cmd skips blanks before it.
            switches.sOthers = sText.Left(i);
            switches.sOthers.Trim(L" \t");
            switches.cRun = cLetter;
            switches.bStripQuotes = bStripQuotes;
            CString sLine = sText.Mid(i + 2);
            pieces.front().sText = sLine.TrimLeft(L" \t");
            return true;
        }
        int iEnd = i + 1;
        while (iEnd < sText.GetLength() && !isBlank(sText[iEnd]) && sText[iEnd] != L'/')
            iEnd++;
        CString sSwitch = sText.Mid(i + 1, iEnd - i - 1);
        if (!isKnownCmdSwitch(sSwitch))
            return false;
        bStripQuotes |= sSwitch.CompareNoCase(L"s") == 0;
        i = iEnd;
    }
}

CString goProgramOfLine(const std::vector<CmdLinePiece> &pieces)
{
    if (pieces.empty() || pieces.front().bValue)
        return CString();
    CString sText = pieces.front().sText;
    // cmd skips these before a command's name.
    sText.TrimLeft(L" \t@;,=");
    int iEnd = sText.Left(1) == L"\"" ? sText.Find(L'"', 1) : sText.FindOneOf(L" \t&|<>()");
    if (iEnd < 0 && pieces.size() > 1)
        return CString();
    return sText.Left(1) == L"\"" ? sText.Mid(1, iEnd - 1) : iEnd < 0 ? sText : sText.Left(iEnd);
}

namespace
{
CString percentRefusal(const CString &sValue)
{
    CString sMessage;
    sMessage.Format(goVuskText(221, L"Error, the value '%s' holds a '%%' sign, which a batch file does not receive as it "
                                    L"is: nothing was run."),
                    static_cast<const wchar_t *>(sValue));
    return sMessage;
}
} // namespace

CString goRefusalOfLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules, bool bSwitchesTaken,
                        const CString &sText)
{
    CString sMessage;
    for (const CmdLinePiece &piece : pieces) {
        if (!piece.bValue)
            continue;
        if (rules == ArgumentRules::e_Unknown) {
            sMessage.Format(goVuskText(235, L"Error, the parameters '%s' hold a value, and the program that reads them "
                                            L"hands its line on by rules not known here (a launcher, or the command "
                                            L"of a file type that cmd, a batch file or a launcher runs): nothing was "
                                            L"run."),
                            static_cast<const wchar_t *>(sText));
            return sMessage;
        }
        if (rules == ArgumentRules::e_CmdItself && !bSwitchesTaken) {
            sMessage.Format(goVuskText(220, L"Error, the parameters '%s' of cmd do not begin with cmd's switches and "
                                            L"/C or /K, so that cmd could read a value as a switch: nothing was run."),
                            static_cast<const wchar_t *>(sText));
            return sMessage;
        }
        // The batch reads its arguments for percent signs once more; no spelling of the value passes
        // both readings unchanged under every cmd.
        if (rules == ArgumentRules::e_BatchFile && piece.sText.Find(L'%') >= 0)
            return percentRefusal(piece.sText);
    }
    return sMessage;
}

namespace
{
// cmd keeps the quotes of a line like "C:\Program Files\tool.exe" -x: two quotes, the first at the
// start, a blank and no special character between them, and a program between them. The quotes and
// special characters are those of sShape, the line as the administrator wrote it; sLine is the
// line with its values, which name the program.
bool isQuotedProgramLine(const CString &sShape, const CString &sLine, const CString &sFolder)
{
    if (sShape.IsEmpty() || sShape[0] != L'"')
        return false;
    int iClose = sShape.Find(L'"', 1);
    if (iClose < 0 || sShape.Find(L'"', iClose + 1) >= 0 || sShape.Mid(1, iClose - 1).FindOneOf(L"&<>()@^|") >= 0)
        return false;
    CString sName = sLine.Mid(1, iClose - 1);
    if (sName.Find(L' ') < 0 && sName.Find(L'\t') < 0)
        return false;
    return !ShellProgram::goFindFileOfCmd(sName, sFolder).IsEmpty();
}

// Backslashes reach the program as written, unless a quote follows them: then each counts twice.
// Called before a quote is written or follows, it doubles the backslashes that end the line so far,
// the administrator's before a value too.
void doubleTrailingBackslashes(CString &sOut)
{
    int iCount = 0;
    while (iCount < sOut.GetLength() && sOut[sOut.GetLength() - 1 - iCount] == L'\\')
        iCount++;
    for (int i = 0; i < iCount; i++)
        sOut += L'\\';
}

void appendQuote(CString &sOut)
{
    doubleTrailingBackslashes(sOut);
    sOut += L'"';
}

// Where the administrator's text holds a percent sign or an exclamation mark, cmd could read a name
// from the one before a value to one after it: a value without a quote in its spelling gets one of
// its signs between quotes of its own, so that no such name can span it. The sign is one that
// reads the same between quotes and outside them; -1 when the value needs none or has none.
int signToEnclose(const CString &sValue, bool bNameSigns)
{
    if (!bNameSigns || sValue.FindOneOf(L"%!\"") >= 0)
        return -1;
    for (int i = 0; i < sValue.GetLength(); i++)
        if (sValue[i] > L' ' && !wcschr(L"\\&|<>()^", sValue[i]))
            return i;
    return -1;
}

// A value inside quotes. For cmd, special characters are plain there, except that cmd still
// expands %name% (and !name! with delayed expansion): such a sign goes between quotes of its own, so
// that every name it could start or end holds a quote and names nothing; a quote of the value is
// doubled, which keeps cmd inside the quotes and gives the program one literal quote. A program
// alone reads only quotes and the backslashes before them: a quote becomes \".
void appendQuotedValue(CString &sOut, const CString &sValue, bool bQuoteFollows, ArgumentRules rules, bool bNameSigns)
{
    bool bCmd = rules != ArgumentRules::e_Program;
    int iEnclosed = signToEnclose(sValue, bCmd && bNameSigns);
    for (int i = 0; i < sValue.GetLength(); i++) {
        wchar_t c = sValue[i];
        if (c == L'"') {
            doubleTrailingBackslashes(sOut);
            sOut += bCmd ? L"\"\"" : L"\\\"";
        } else if (bCmd && (c == L'%' || c == L'!' || i == iEnclosed)) {
            appendQuote(sOut);
            (sOut += c) += L'"';
        } else
            sOut += c;
    }
    if (bQuoteFollows)
        doubleTrailingBackslashes(sOut);
}
} // namespace

void gvStripQuotesAsCmdDoes(std::vector<CmdLinePiece> &pieces, bool bSwitchS, const CString &sFolder)
{
    if (pieces.empty() || pieces.front().bValue)
        return;
    CString &sFirst = pieces.front().sText;
    int iStart = 0;
    while (iStart < sFirst.GetLength() && isBlank(sFirst[iStart]))
        iStart++;
    if (iStart >= sFirst.GetLength() || sFirst[iStart] != L'"')
        return;
    // A value reaches cmd in quotes of its own: its quotes and special characters are its text.
    CString sLine, sShape;
    for (const CmdLinePiece &piece : pieces) {
        sLine += piece.sText;
        CString sPart = piece.sText;
        if (piece.bValue)
            for (int i = 0; i < sPart.GetLength(); i++)
                if (wcschr(L"\"&<>()@^|", sPart[i]))
                    sPart.SetAt(i, L'_');
        sShape += sPart;
    }
    if (!bSwitchS && isQuotedProgramLine(sShape.Mid(iStart), sLine.Mid(iStart), sFolder))
        return;
    sFirst = sFirst.Mid(iStart + 1);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        int iLast = it->bValue ? -1 : it->sText.ReverseFind(L'"');
        if (iLast >= 0) {
            it->sText.Delete(iLast);
            return;
        }
    }
}

namespace
{
// Outside quotes a value that cmd and the program take as one plain word as it is stays bare,
// unless cmd could read it as part of a name between the administrator's signs.
bool isPlainWord(const CString &sValue, bool bQuoteFollows, bool bNameSigns)
{
    return !bNameSigns && !sValue.IsEmpty() && sValue.FindOneOf(L" \t\"&|<>()^%!,;=") < 0 &&
           !(bQuoteFollows && sValue.Right(1) == L"\\");
}

// One reading of a line by cmd: outside its quotes a caret makes the next sign plain and goes,
// and every other quote opens or closes them.
struct CmdReading
{
    bool bQuoted = false;
    bool bCaret = false;

    // Whether cmd hands the sign on.
    bool mbHands(wchar_t c)
    {
        if (bCaret) {
            bCaret = false;
            return true;
        }
        if (!bQuoted && c == L'^') {
            bCaret = true;
            return false;
        }
        bQuoted ^= c == L'"';
        return true;
    }
};

// Whether cmd and the program that gets the line are inside quotes. Outside its quotes cmd takes
// the sign after a caret as it is: a quote so escaped opens or closes nothing for cmd, but cmd
// drops the caret and hands the quote on, and the program takes it as a quote. The two can differ.
struct QuoteState
{
    bool bCmd = false;
    bool bProgram = false;
    // The length of the quote (with its caret) that ends the line so far and closed the program's
    // quotes; 0 when the line ends otherwise.
    int iClosing = 0;
    // Whether cmd reads the line and its text holds a sign that begins or ends a name.
    bool bNameSigns = false;
    // A batch file's line, read by cmd a second time as the first reading hands it on.
    CmdReading second;
};

// The second reading of a batch file's line at its end: cmd reads the line as the first reading
// hands it on.
CmdReading secondReadingOf(const CString &sLine)
{
    CmdReading first, second;
    for (int k = 0; k < sLine.GetLength(); k++)
        if (first.mbHands(sLine[k]))
            second.mbHands(sLine[k]);
    return second;
}

// cmd itself reads its own parameters and a batch file's, which the shell hands to cmd, and the
// line a program given cmd's rules hands to cmd; the line of another program reaches that program
// with its carets, as written.
bool isReadByCmd(ArgumentRules rules)
{
    return rules == ArgumentRules::e_Cmd || rules == ArgumentRules::e_CmdItself || rules == ArgumentRules::e_BatchFile;
}

// Follows the administrator's text as cmd (twice for a batch file) and the program read it. A
// caret that ends the text right before a value would make the value's first sign plain, which the
// value's own quoting does already; it is left out, so that no caret ever meets a quote of the value.
CString followText(const CString &sText, ArgumentRules rules, bool bValueFollows, QuoteState &state)
{
    CmdReading first = {state.bCmd, false};
    int iBackslashes = 0;
    for (int k = 0; k < sText.GetLength(); k++) {
        wchar_t c = sText[k];
        bool bEscaped = first.bCaret;
        if (isReadByCmd(rules) && !first.mbHands(c)) {
            if (k + 1 < sText.GetLength())
                continue;
            state.bCmd = first.bQuoted;
            return bValueFollows ? sText.Left(k) : sText;
        }
        state.iClosing = 0;
        if (rules == ArgumentRules::e_BatchFile && !state.second.mbHands(c))
            continue;
        // The program takes a quote after an odd number of backslashes as a literal one; cmd,
        // which knows no backslashes, opens or closes its quotes there.
        bool bQuote = c == L'"', bLiteral = bQuote && iBackslashes % 2 == 1;
        if (bQuote && !bLiteral) {
            state.bProgram = !state.bProgram;
            state.iClosing = state.bProgram ? 0 : bEscaped ? 2 : 1;
        }
        iBackslashes = c == L'\\' ? iBackslashes + 1 : 0;
    }
    state.bCmd = isReadByCmd(rules) ? first.bQuoted : state.bProgram;
    return sText;
}

// How many signs at the start of the text after a value make a quote that the program reads right
// there: a quote, or, where cmd is outside its quotes, a quote behind a caret.
int quoteAhead(const CString &sNext, ArgumentRules rules, QuoteState state)
{
    if (sNext.Left(1) == L"\"")
        return 1;
    return isReadByCmd(rules) && !state.bCmd && sNext.Left(2) == L"^\"" ? 2 : 0;
}

// A value inside the program's quotes while cmd is outside its own: every sign that cmd would act
// on goes behind a caret; a quote of the value reaches the program doubled, which keeps it inside
// its quotes, while cmd opens and closes its own on the pair and stays outside (Wine's cmd would
// keep a caret before a quote there); a percent sign or an exclamation mark goes between quotes of
// its own, as inside quotes.
void appendEscapedValue(CString &sOut, const CString &sValue, bool bQuoteFollows, bool bNameSigns)
{
    int iEnclosed = signToEnclose(sValue, bNameSigns);
    for (int i = 0; i < sValue.GetLength(); i++) {
        wchar_t c = sValue[i];
        if (c == L'"') {
            doubleTrailingBackslashes(sOut);
            sOut += L"\"\"";
        } else if (c == L'%' || c == L'!' || i == iEnclosed) {
            appendQuote(sOut);
            (sOut += c) += L'"';
        } else if (wcschr(L"&|<>()^", c))
            (sOut += L'^') += c;
        else
            sOut += c;
    }
    if (bQuoteFollows)
        doubleTrailingBackslashes(sOut);
}

// A value inside the program's quotes, with cmd inside its own or not.
void appendInsideQuotes(CString &sOut, const CString &sValue, bool bQuoteFollows, ArgumentRules rules,
                        QuoteState state)
{
    if (state.bCmd == state.bProgram)
        appendQuotedValue(sOut, sValue, bQuoteFollows, rules, state.bNameSigns);
    else
        appendEscapedValue(sOut, sValue, bQuoteFollows, state.bNameSigns);
}

// Takes back the quote that ends the line and closed the program's quotes, so that a value joins the
// quoted text before it: a quote of its own right after that one would read as a literal quote.
// The backslashes before the quote counted twice; they no longer do. Returns the quote.
CString goReopenQuotes(CString &sOut, QuoteState &state)
{
    CString sClosing = sOut.Right(state.iClosing);
    sOut.Truncate(sOut.GetLength() - state.iClosing);
    int iBackslashes = 0;
    while (iBackslashes < sOut.GetLength() && sOut[sOut.GetLength() - 1 - iBackslashes] == L'\\')
        iBackslashes++;
    sOut.Truncate(sOut.GetLength() - iBackslashes / 2);
    state.bProgram = true;
    state.bCmd ^= sClosing == L"\"";
    state.iClosing = 0;
    return sClosing;
}

// Appends a value that joins the quoted text before it, then closes the quotes again as that text
// did; a quote of the same kind that follows, opening quoted text again, joins that text too.
// Returns how many signs of the text after the value it took, or -1 when a quote of the other kind
// follows: between the two no spelling reaches cmd and the program alike.
int appendJoiningValue(CString &sOut, const CString &sValue, const CString &sNext, ArgumentRules rules,
                       QuoteState &state)
{
    QuoteState closed = state;
    int iQuoteAhead = quoteAhead(sNext, rules, closed);
    CString sClosing = goReopenQuotes(sOut, state);
    if (iQuoteAhead > 0 && sNext.Left(iQuoteAhead) != sClosing)
        return -1;
    if (iQuoteAhead > 0) {
        appendInsideQuotes(sOut, sValue, quoteAhead(sNext.Mid(iQuoteAhead), rules, state) > 0, rules, state);
        return iQuoteAhead;
    }
    appendInsideQuotes(sOut, sValue, true, rules, state);
    sOut += sClosing;
    state = closed;
    return 0;
}

// Appends the value for the state the text before it leaves; returns how many signs of the text
// after it the value took, or -1 when no spelling of the value fits there.
int appendValue(CString &sOut, const CString &sValue, const CString &sNext, ArgumentRules rules, QuoteState &state)
{
    int iQuoteAhead = quoteAhead(sNext, rules, state);
    if (state.bProgram) {
        appendInsideQuotes(sOut, sValue, iQuoteAhead > 0, rules, state);
        state.iClosing = 0;
        return 0;
    }
    if (isPlainWord(sValue, iQuoteAhead > 0, state.bNameSigns)) {
        sOut += sValue;
        state.iClosing = 0;
        return 0;
    }
    if (state.iClosing)
        return appendJoiningValue(sOut, sValue, sNext, rules, state);
    // The value's own quotes, of the kind of the quote that follows it, if one does: a closing
    // quote right before an opening one would read as a literal quote, so the value's quote stays
    // open into the quoted text that follows, in place of that text's opening quote.
    bool bProgramOnly = iQuoteAhead == 2;
    doubleTrailingBackslashes(sOut);
    sOut += bProgramOnly ? L"^\"" : L"\"";
    // The value's own opening quote already stands inside any name that could span it.
    QuoteState inside = {bProgramOnly ? state.bCmd : !state.bCmd, true};
    if (iQuoteAhead > 0) {
        appendInsideQuotes(sOut, sValue, quoteAhead(sNext.Mid(iQuoteAhead), rules, inside) > 0, rules, inside);
        inside.bNameSigns = state.bNameSigns;
        state = inside;
        return iQuoteAhead;
    }
    appendInsideQuotes(sOut, sValue, true, rules, inside);
    sOut += L'"';
    state.iClosing = 1;
    return 0;
}

// Whether cmd reads the line and the administrator's text holds a sign that begins or ends a name.
bool holdsNameSigns(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules)
{
    if (rules == ArgumentRules::e_Program)
        return false;
    for (const CmdLinePiece &piece : pieces)
        if (!piece.bValue && piece.sText.FindOneOf(L"%!") >= 0)
            return true;
    return false;
}
} // namespace

namespace
{
// Where a value's spelling stands in the quoted line; a later value that joins the quoted text
// before it may take back the end of an earlier one.
struct ValueSpan
{
    int iStart;
    int iEnd;
    const CString *pValue;
};

int commonPrefixLength(const CString &sFirst, const CString &sSecond)
{
    int i = 0;
    while (i < sFirst.GetLength() && i < sSecond.GetLength() && sFirst[i] == sSecond[i])
        i++;
    return i;
}

// cmd reads a batch file's line twice: the second reading (the batch's %*) takes the line as the
// first hands it on, without the carets the first dropped, so that a quote the first met behind a
// caret opens or closes quotes there. The quoting serves the first reading; a value reaches the
// batch as it is only where the second acts on none of its signs either (drops no caret, meets
// no special sign outside its quotes) and no percent sign of the text stands before it, since
// cmd may read the handed line for percent signs once more (Wine's cmd does). The value that
// does not, or none; bPercent tells which of the two it is.
const CString *valueReadOtherwiseTwice(const CString &sLine, const std::vector<ValueSpan> &spans, bool &bPercent)
{
    std::vector<const CString *> valueAt(sLine.GetLength(), nullptr);
    for (const ValueSpan &span : spans)
        for (int k = span.iStart; k < span.iEnd && k < sLine.GetLength(); k++)
            valueAt[k] = span.pValue;
    CmdReading first, second;
    bool bPercentBefore = false;
    for (int k = 0; k < sLine.GetLength(); k++) {
        wchar_t c = sLine[k];
        bPercentBefore |= !valueAt[k] && c == L'%';
        if (!first.mbHands(c))
            continue;
        bool bEscaped = second.bCaret;
        bool bHanded = second.mbHands(c);
        bool bActedOn = !bHanded || (!bEscaped && !second.bQuoted && wcschr(L"&|<>()", c));
        if (valueAt[k] && (bActedOn || bPercentBefore)) {
            bPercent = bPercentBefore;
            return valueAt[k];
        }
    }
    return nullptr;
}
} // namespace

CString goQuoteCmdLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules, CString &sRefusal)
{
    CString sOut;
    QuoteState state;
    state.bNameSigns = holdsNameSigns(pieces, rules);
    std::vector<ValueSpan> spans;
    int iTaken = 0;
    for (size_t i = 0; i < pieces.size(); i++) {
        const CmdLinePiece &piece = pieces[i];
        bool bLast = i + 1 == pieces.size();
        if (!piece.bValue) {
            sOut += followText(piece.sText.Mid(iTaken), rules, !bLast, state);
            iTaken = 0;
            continue;
        }
        CString sBefore = sOut;
        iTaken = appendValue(sOut, piece.sText, bLast ? CString() : pieces[i + 1].sText, rules, state);
        if (iTaken < 0) {
            sRefusal.Format(goVuskText(222, L"Error, the value '%s' stands between a quote that ends quoted text and "
                                            L"one that begins it again, which cmd and the program read differently, "
                                            L"so that it cannot reach the program as it is: nothing was run."),
                            static_cast<const wchar_t *>(piece.sText));
            return CString();
        }
        spans.push_back({commonPrefixLength(sBefore, sOut), sOut.GetLength(), &piece.sText});
        if (rules == ArgumentRules::e_BatchFile)
            state.second = secondReadingOf(sOut);
    }
    bool bPercent = false;
    const CString *pChanged =
        rules == ArgumentRules::e_BatchFile ? valueReadOtherwiseTwice(sOut, spans, bPercent) : nullptr;
    if (pChanged && bPercent)
        sRefusal.Format(goVuskText(224, L"Error, the value '%s' follows a '%%' sign in the line of a batch file, "
                                        L"which cmd may read with the value once more: nothing was run."),
                        static_cast<const wchar_t *>(*pChanged));
    else if (pChanged)
        sRefusal.Format(goVuskText(223, L"Error, the value '%s' stands where cmd, which reads a batch file's line "
                                        L"twice, does not read it alike both times, so that it cannot reach the "
                                        L"batch file as it is: nothing was run."),
                        static_cast<const wchar_t *>(*pChanged));
    return pChanged ? CString() : sOut;
}

CString goCmdParametersOf(const CmdSwitches &switches, const CString &sQuotedLine)
{
    CString sParameters = switches.sOthers.IsEmpty() ? CString() : switches.sOthers + L" ";
    sParameters += L"/S /";
    sParameters += switches.cRun;
    return sParameters + L" \"" + sQuotedLine + L"\"";
}

namespace
{
// How a value of cmd's line reaches what its own command runs: in the line's first command, whose
// program the line is quoted for; there too through cmd inside cmd, which reads the same text
// again where the line holds no sign that readings take otherwise; read once more or handed on (a command after &, &&, || or |, in
// parentheses, one a pipe runs in a child cmd, or that call, if or cmd inside cmd runs), through
// start as well, whose Wine split and joins the arguments again; or by a reader not known here.
enum class Reach
{
    e_Direct,
    e_DirectTwice,
    e_Reread,
    e_RereadByStart,
    e_Unknown,
};

// A sign of cmd's line as cmd reads it. bActive: the administrator's sign outside cmd's quotes and
// not after a caret, which cmd acts on. bUnsure: before it the line holds a sign that another
// reading takes otherwise than cmd's first (a caret outside quotes, a backslash before a quote, a
// quote that closes and one that opens right after it).
struct LineSign
{
    wchar_t c;
    int iValue;
    bool bActive;
    bool bUnsure;
};

std::vector<LineSign> signsOf(const std::vector<CmdLinePiece> &pieces)
{
    std::vector<LineSign> signs;
    CmdReading reading;
    bool bUnsure = false;
    wchar_t cBefore = 0;
    for (size_t iPiece = 0; iPiece < pieces.size(); iPiece++) {
        const CString &sText = pieces[iPiece].sText;
        for (int k = 0; k < sText.GetLength(); k++) {
            wchar_t c = sText[k];
            if (pieces[iPiece].bValue) {
                // The value's own signs are quoted to be plain, its backslashes before a quote too.
                signs.push_back({c, static_cast<int>(iPiece), false, bUnsure});
                cBefore = 0;
                continue;
            }
            bool bWasQuoted = reading.bQuoted, bEscaped = reading.bCaret;
            if (!reading.mbHands(c)) {
                bUnsure = true;
                continue;
            }
            bool bActive = !bEscaped && !bWasQuoted;
            if (c == L'"' && !bEscaped && (cBefore == L'\\' || (cBefore == L'"' && !bWasQuoted)))
                bUnsure = true;
            signs.push_back({c, -1, bActive || (c == L'"' && !bEscaped), bUnsure});
            cBefore = c;
        }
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

// cmd's own commands that take their arguments as cmd hands them on and run nothing.
const std::initializer_list<const wchar_t *> gPlainCommands = {
    L"echo", L"cd", L"chdir", L"copy", L"move", L"del", L"erase", L"md", L"mkdir", L"rd", L"rmdir",
    L"ren", L"rename", L"type", L"pushd", L"dir"};

// Reads cmd's line command by command and tells each value how it reaches its reader.
class CommandReader
{
public:
    CommandReader(const std::vector<LineSign> &signs, size_t iValues, bool bQuotedForBatch, const CString &sFolder)
        : mSigns(signs), mReaches(iValues, Reach::e_Direct), mBatch(iValues, false), msFolder(sFolder),
          mbQuotedForBatch(bQuotedForBatch)
    {
    }

    void mvReadLine(bool bInFirstCommand)
    {
        size_t i = 0;
        mvReadSequence(i, Reach::e_Direct, bInFirstCommand);
        mvMark(i, mSigns.size(), Reach::e_Unknown);
    }

    Reach mGetReach(int iValue) const { return mReaches[iValue]; }
    bool mbEndsInBatch(int iValue) const { return mBatch[iValue]; }

private:
    bool mbActive(size_t i, const wchar_t *pszSigns) const
    {
        return i < mSigns.size() && mSigns[i].iValue < 0 && mSigns[i].bActive && wcschr(pszSigns, mSigns[i].c);
    }

    // Commands joined by &, &&, || and |, up to the end or the ) that closes a group.
    void mvReadSequence(size_t &i, Reach reach, bool bInFirstCommand)
    {
        for (bool bFirst = true;; bFirst = false) {
            size_t iStart = i;
            mvReadCommand(i, bFirst ? reach : Reach::e_Reread, bFirst && bInFirstCommand);
            // What stands after a group or a command read only in part is not known.
            size_t iEnd = mEndOfCommand(i);
            mvMark(i, iEnd, Reach::e_Unknown);
            i = iEnd;
            if (i >= mSigns.size() || mbActive(i, L")"))
                return;
            // Windows runs each side of a pipe in a child cmd that reads it once more.
            bool bPipe = mSigns[i].c == L'|' && !mbActive(i + 1, L"|");
            if (bPipe)
                mvMark(iStart, i, Reach::e_Reread, true);
            i += mbActive(i + 1, mSigns[i].c == L'&' ? L"&" : L"|") ? 2 : 1;
        }
    }

    // One command from i; bArguments: the command's program is already read (a batch file's line).
    void mvReadCommand(size_t &i, Reach reach, bool bArguments)
    {
        if (bArguments) {
            mvReadArguments(i, reach, false);
            return;
        }
        while (mbActive(i, L" \t;,=@"))
            i++;
        if (mbActive(i, L"("))
            return mvReadGroup(i);
        if (i >= mSigns.size() || mbActive(i, L"&|)"))
            return;
        size_t iWord = i;
        bool bValue = false;
        CString sWord = mReadWord(i, bValue);
        // The first command's program is cmd's own to find, as the line is quoted for it.
        if (bValue)
            return mvMarkCommand(iWord, i, reach == Reach::e_Direct ? reach : Reach::e_Unknown);
        if (holdsKeyword(sWord, {L"call"}))
            return mvReadCommand(i, Reach::e_Reread, false);
        if (holdsKeyword(sWord, {L"if"}))
            return mvReadIf(i);
        if (holdsKeyword(sWord, {L"start"}))
            return mvReadStart(i, iWord);
        if (holdsKeyword(sWord, {L"for", L"rem", L"set"})) {
            // for runs its command once for each item, with items a value may make; rem and set
            // take the rest as they like.
            mvMark(iWord, mSigns.size(), Reach::e_Unknown);
            i = mSigns.size();
            return;
        }
        if (holdsKeyword(sWord, gPlainCommands))
            return mvReadArguments(i, reach, false);
        CString sFile = ShellProgram::goFindFileOfCmd(sWord, msFolder);
        ShellProgram program(sFile, L"open");
        if (sFile.IsEmpty() && reach == Reach::e_Direct)
            return mvReadArguments(i, reach, false);
        if (!program.mbFound())
            return mvMarkCommand(iWord, i, Reach::e_Unknown);
        if (program.mbIsCmd())
            return mvReadCmdItself(i, iWord, reach);
        // The line is quoted for a program or a batch file named as such, but for a batch file only
        // where the line is quoted by its rules; a shortcut or a document the shell opens reaches its
        // program only through another reading.
        bool bDirect = ShellProgram::mbIsProgramPath(sFile) &&
                       (!program.mbIsBatchFile() || (reach == Reach::e_Direct && mbQuotedForBatch));
        mvReadArguments(i, bDirect ? reach : Reach::e_Reread, program.mbIsBatchFile());
    }

    void mvReadArguments(size_t &i, Reach reach, bool bBatch)
    {
        size_t iEnd = mEndOfCommand(i);
        mvMark(i, iEnd, reach, false, bBatch);
        i = iEnd;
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
        bool bValue = false;
        size_t iWord = i;
        CString sWord = mReadWord(i, bValue);
        for (const wchar_t *pszPrefix : {L"/i", L"not"})
            if (!bValue && sWord.CompareNoCase(pszPrefix) == 0) {
                iWord = i;
                sWord = mReadWord(i, bValue);
            }
        if (!bValue && holdsKeyword(sWord, {L"exist", L"defined", L"errorlevel", L"cmdextversion"}))
            mvReadOperand(i);
        else {
            // A comparison: an operand, == or a comparing word, an operand.
            i = iWord;
            mvReadOperand(i);
            while (mbActive(i, L" \t"))
                i++;
            if (mbActive(i, L"=") && mbActive(i + 1, L"="))
                i += 2;
            else if (!holdsKeyword(mReadWord(i, bValue), {L"equ", L"neq", L"lss", L"leq", L"gtr", L"geq"}) || bValue)
                return mvMarkCommand(iWord, i, Reach::e_Unknown);
            mvReadOperand(i);
        }
        mvReadCommand(i, Reach::e_Reread, false);
        size_t iElse = i;
        if (mReadWord(iElse, bValue).CompareNoCase(L"else") == 0 && !bValue) {
            i = iElse;
            mvReadCommand(i, Reach::e_Reread, false);
        }
    }

    void mvReadOperand(size_t &i)
    {
        size_t iStart = i;
        bool bValue = false;
        mReadWord(i, bValue);
        mvMark(iStart, i, Reach::e_Reread);
    }

    // start ["title"] [/options] program arguments: the program found as the shell finds it.
    void mvReadStart(size_t &i, size_t iWord)
    {
        bool bValue = false;
        while (mbActive(i, L" \t"))
            i++;
        if (mbActive(i, L"\""))
            mReadWord(i, bValue);
        for (;;) {
            while (mbActive(i, L" \t"))
                i++;
            if (bValue || !mbActive(i, L"/"))
                break;
            // /d, /node and /affinity take the word after them.
            if (holdsKeyword(mReadWord(i, bValue), {L"/d", L"/node", L"/affinity"}))
                mReadWord(i, bValue);
        }
        if (bValue)
            return mvMarkCommand(iWord, i, Reach::e_Unknown);
        size_t iProgram = i;
        CString sProgram = mReadWord(i, bValue);
        ShellProgram program(sProgram, L"open");
        if (bValue || sProgram.IsEmpty() || !program.mbFound() || program.mbIsCmd())
            return mvMarkCommand(iProgram, i, Reach::e_Unknown);
        mvReadArguments(i, Reach::e_RereadByStart, program.mbIsBatchFile());
    }

    // cmd inside cmd reads its line once more; with /s, or a line that begins with a quote, it may
    // take quotes away.
    void mvReadCmdItself(size_t &i, size_t iWord, Reach reach)
    {
        bool bValue = false;
        for (;;) {
            while (mbActive(i, L" \t"))
                i++;
            if (!mbActive(i, L"/"))
                return mvMarkCommand(iWord, i, Reach::e_Unknown);
            size_t iSwitch = i;
            CString sSwitch = mReadWord(i, bValue);
            if (bValue || sSwitch.CompareNoCase(L"/s") == 0 || sSwitch.GetLength() < 2)
                return mvMarkCommand(iWord, i, Reach::e_Unknown);
            wchar_t cLetter = towupper(sSwitch[1]);
            if (cLetter == L'C' || cLetter == L'K') {
                i = iSwitch + 2;
                while (mbActive(i, L" \t"))
                    i++;
                if (i < mSigns.size() && mSigns[i].c == L'"')
                    return mvMarkCommand(iWord, i, Reach::e_Unknown);
                return mvReadCommand(i, reach == Reach::e_Direct ? Reach::e_DirectTwice : Reach::e_Reread, false);
            }
        }
    }

    // A word as cmd takes a command's name or an operand: quoted text and what joins it, up to a
    // blank or a sign that ends it.
    CString mReadWord(size_t &i, bool &bValue)
    {
        while (mbActive(i, L" \t"))
            i++;
        CString sWord;
        bool bQuoted = false;
        for (; i < mSigns.size(); i++) {
            const LineSign &sign = mSigns[i];
            if (!bQuoted && sign.iValue < 0 && sign.bActive && wcschr(L" \t,;=&|<>()", sign.c))
                break;
            bValue |= sign.iValue >= 0;
            if (sign.iValue < 0 && sign.c == L'"' && sign.bActive)
                bQuoted = !bQuoted;
            else
                sWord += sign.c;
        }
        return sWord;
    }

    // The end of the command from i: a &, | or, in a group, a ) that cmd acts on.
    size_t mEndOfCommand(size_t i) const
    {
        while (i < mSigns.size() && !mbActive(i, miGroups ? L"&|)" : L"&|"))
            i++;
        return i;
    }

    void mvMarkCommand(size_t iFrom, size_t &i, Reach reach)
    {
        i = mEndOfCommand(i);
        mvMark(iFrom, i, reach);
    }

    // Marks the values between; a later reading only makes a reach less sure.
    void mvMark(size_t iFrom, size_t iTo, Reach reach, bool bOnlyDirect = false, bool bBatch = false)
    {
        for (size_t k = iFrom; k < iTo && k < mSigns.size(); k++) {
            int iValue = mSigns[k].iValue;
            if (iValue < 0 || (bOnlyDirect && mReaches[iValue] >= Reach::e_Reread))
                continue;
            mReaches[iValue] = std::max(mReaches[iValue], reach);
            mBatch[iValue] = mBatch[iValue] || bBatch;
        }
    }

    const std::vector<LineSign> &mSigns;
    std::vector<Reach> mReaches;
    std::vector<bool> mBatch;
    CString msFolder;
    bool mbQuotedForBatch;
    int miGroups = 0;
};

// A value that every reading of cmd, call, start and a batch file hands on as it is: no quote,
// caret, name sign or special sign of cmd's, and no backslash at its end that a quote could follow.
// start under Wine hands a word without blanks on bare, so parentheses only elsewhere.
bool passesEveryReading(const CString &sValue, bool bStart)
{
    for (int i = 0; i < sValue.GetLength(); i++)
        if (sValue[i] < L' ' || wcschr(bStart ? L"\"%!^&|<>()" : L"\"%!^&|<>", sValue[i]))
            return false;
    return sValue.Right(1) != L"\\";
}
} // namespace

CString goRefusalOfCommands(const std::vector<CmdLinePiece> &pieces, bool bInFirstCommand, bool bQuotedForBatch,
                            const CString &sFolder)
{
    std::vector<LineSign> signs = signsOf(pieces);
    CommandReader reader(signs, pieces.size(), bQuotedForBatch, sFolder);
    reader.mvReadLine(bInFirstCommand);
    bool bNameSigns = holdsNameSigns(pieces, ArgumentRules::e_CmdItself);
    CString sMessage;
    for (const LineSign &sign : signs) {
        if (sign.iValue < 0)
            continue;
        const CString &sValue = pieces[sign.iValue].sText;
        Reach reach = reader.mGetReach(sign.iValue);
        if (reach == Reach::e_Unknown) {
            sMessage.Format(goVuskText(239, L"Error, the value '%s' stands in a command of cmd's line whose reader is "
                                            L"not known here (for, rem or set, a value that names the program, a "
                                            L"program that leads to no file or hands its line on, cmd inside cmd "
                                            L"with /s or a quoted line): nothing was run."),
                            static_cast<const wchar_t *>(sValue));
            return sMessage;
        }
        if (reach == Reach::e_Direct || (reach == Reach::e_DirectTwice && !sign.bUnsure && !bNameSigns))
            continue;
        if (reader.mbEndsInBatch(sign.iValue) && sValue.Find(L'%') >= 0)
            return percentRefusal(sValue);
        if (sign.bUnsure || bNameSigns || !passesEveryReading(sValue, reach == Reach::e_RereadByStart)) {
            sMessage.Format(goVuskText(238, L"Error, the value '%s' stands in a command that cmd reads once more or "
                                            L"hands on (after &, &&, || or |, in parentheses, or run by call, start, "
                                            L"if or cmd inside cmd), and holds or follows a sign that such a reading "
                                            L"may take otherwise: nothing was run."),
                            static_cast<const wchar_t *>(sValue));
            return sMessage;
        }
    }
    return sMessage;
}
