#include "CmdLineQuoting.h"

#include <algorithm>

#include <wchar.h>
#include <wctype.h>

#include "CmdReading.h"
#include "ShellProgram.h"
#include "VuskText.h"

void gvJoinNeighbours(std::vector<CmdLinePiece> &pieces)
{
    std::vector<CmdLinePiece> joined;
    for (const CmdLinePiece &piece : pieces) {
        if (piece.sText.IsEmpty() && !piece.bValue)
            continue;
        if (joined.empty() || joined.back().bValue != piece.bValue) {
            joined.push_back(piece);
            continue;
        }
        // Values joined are a whole path only where each is.
        joined.back().bWholePath = joined.back().bWholePath && piece.bWholePath;
        joined.back().bLiteral = joined.back().bLiteral && piece.bLiteral;
        joined.back().sText += piece.sText;
        if (joined.back().sUndefinedName.IsEmpty())
            joined.back().sUndefinedName = piece.sUndefinedName;
    }
    pieces.swap(joined);
}

bool gbIsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

namespace
{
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
        while (i < sText.GetLength() && gbIsBlank(sText[i]))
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
        while (iEnd < sText.GetLength() && !gbIsBlank(sText[iEnd]) && sText[iEnd] != L'/')
            iEnd++;
        CString sSwitch = sText.Mid(i + 1, iEnd - i - 1);
        if (!isKnownCmdSwitch(sSwitch))
            return false;
        bStripQuotes |= sSwitch.CompareNoCase(L"s") == 0;
        i = iEnd;
    }
}

CString goPercentRefusal(const CString &sValue)
{
    CString sMessage;
    sMessage.Format(goVuskText(221, L"Error, the value '%s' holds a '%%' sign, which a batch file does not receive as it "
                                    L"is: nothing was run."),
                    static_cast<const wchar_t *>(sValue));
    return sMessage;
}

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
            return goPercentRefusal(piece.sText);
    }
    return sMessage;
}

namespace
{
// The program that the quoted text at the start of the line names, a path with a blank; empty when
// there is none. The quotes are those of sShape, the line as the administrator wrote it; sLine is
// the line with its values, which name the program.
CString quotedProgramWithBlank(const CString &sShape, const CString &sLine, const CString &sFolder)
{
    int iClose = sShape.Find(L'"', 1);
    if (sShape.Left(1) != L"\"" || iClose < 0)
        return CString();
    CString sName = sLine.Mid(1, iClose - 1);
    if (sName.FindOneOf(L" \t") < 0)
        return CString();
    return ShellProgram::goFindFileOfCmd(sName, sFolder);
}

// cmd keeps the quotes of a line like "C:\Program Files\tool.exe" -x: two quotes, the first at the
// start, a blank and no special character between them, and a program between them.
bool isQuotedProgramLine(const CString &sShape, const CString &sLine, const CString &sFolder)
{
    if (quotedProgramWithBlank(sShape, sLine, sFolder).IsEmpty())
        return false;
    int iClose = sShape.Find(L'"', 1);
    return sShape.Find(L'"', iClose + 1) < 0 && sShape.Mid(1, iClose - 1).FindOneOf(L"&<>()@^|") < 0;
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

bool gbStripQuotesAsCmdDoes(std::vector<CmdLinePiece> &pieces, bool bSwitchS, const CString &sFolder)
{
    if (pieces.empty() || pieces.front().bValue)
        return false;
    CString &sFirst = pieces.front().sText;
    int iStart = 0;
    while (iStart < sFirst.GetLength() && gbIsBlank(sFirst[iStart]))
        iStart++;
    if (iStart >= sFirst.GetLength() || sFirst[iStart] != L'"')
        return false;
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
        return false;
    bool bBreaksPath = !quotedProgramWithBlank(sShape.Mid(iStart), sLine.Mid(iStart), sFolder).IsEmpty();
    sFirst = sFirst.Mid(iStart + 1);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        int iLast = it->bValue ? -1 : it->sText.ReverseFind(L'"');
        if (iLast >= 0) {
            it->sText.Delete(iLast);
            break;
        }
    }
    return bBreaksPath;
}

CString goRefusalOfBrokenPath(const std::vector<CmdLinePiece> &pieces, const CString &sText)
{
    CString sMessage;
    for (const CmdLinePiece &piece : pieces)
        if (piece.bValue) {
            sMessage.Format(goVuskText(255, L"Error, cmd takes away the first and the last quote of the line '%s' (it "
                                            L"holds more quotes than those of the program's path, or a sign such as ( "
                                            L"or & between them), so that the path ends at its first blank: the line "
                                            L"cannot run as written, whatever its values hold: nothing was run. Give "
                                            L"cmd /s and put the whole line in quotes once more (/s /c \"\"C:\\...\\"
                                            L"tool.exe\" ...\")."),
                            static_cast<const wchar_t *>(sText));
            break;
        }
    return sMessage;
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

// A value inside the program's quotes, with cmd inside its own or not; true where cmd is not, so
// that carets keep cmd from acting on the value's signs.
bool appendInsideQuotes(CString &sOut, const CString &sValue, bool bQuoteFollows, ArgumentRules rules,
                        QuoteState state)
{
    if (state.bCmd == state.bProgram) {
        appendQuotedValue(sOut, sValue, bQuoteFollows, rules, state.bNameSigns);
        return false;
    }
    appendEscapedValue(sOut, sValue, bQuoteFollows, state.bNameSigns);
    return true;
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
                       QuoteState &state, bool &bEscaped)
{
    QuoteState closed = state;
    int iQuoteAhead = quoteAhead(sNext, rules, closed);
    CString sClosing = goReopenQuotes(sOut, state);
    if (iQuoteAhead > 0 && sNext.Left(iQuoteAhead) != sClosing)
        return -1;
    if (iQuoteAhead > 0) {
        bEscaped = appendInsideQuotes(sOut, sValue, quoteAhead(sNext.Mid(iQuoteAhead), rules, state) > 0, rules, state);
        return iQuoteAhead;
    }
    bEscaped = appendInsideQuotes(sOut, sValue, true, rules, state);
    sOut += sClosing;
    state = closed;
    return 0;
}

// Appends the value for the state the text before it leaves; returns how many signs of the text
// after it the value took, or -1 when no spelling of the value fits there. bEscaped: the value
// stands outside cmd's quotes inside the program's.
int appendValue(CString &sOut, const CString &sValue, const CString &sNext, ArgumentRules rules, QuoteState &state,
                bool &bEscaped)
{
    int iQuoteAhead = quoteAhead(sNext, rules, state);
    bEscaped = false;
    if (state.bProgram) {
        bEscaped = appendInsideQuotes(sOut, sValue, iQuoteAhead > 0, rules, state);
        state.iClosing = 0;
        return 0;
    }
    if (isPlainWord(sValue, iQuoteAhead > 0, state.bNameSigns)) {
        sOut += sValue;
        state.iClosing = 0;
        return 0;
    }
    if (state.iClosing)
        return appendJoiningValue(sOut, sValue, sNext, rules, state, bEscaped);
    // The value's own quotes, of the kind of the quote that follows it, if one does: a closing
    // quote right before an opening one would read as a literal quote, so the value's quote stays
    // open into the quoted text that follows, in place of that text's opening quote.
    bool bProgramOnly = iQuoteAhead == 2;
    doubleTrailingBackslashes(sOut);
    sOut += bProgramOnly ? L"^\"" : L"\"";
    // The value's own opening quote already stands inside any name that could span it.
    QuoteState inside = {bProgramOnly ? state.bCmd : !state.bCmd, true};
    if (iQuoteAhead > 0) {
        bEscaped =
            appendInsideQuotes(sOut, sValue, quoteAhead(sNext.Mid(iQuoteAhead), rules, inside) > 0, rules, inside);
        inside.bNameSigns = state.bNameSigns;
        state = inside;
        return iQuoteAhead;
    }
    bEscaped = appendInsideQuotes(sOut, sValue, true, rules, inside);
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
int commonPrefixLength(const CString &sFirst, const CString &sSecond)
{
    int i = 0;
    while (i < sFirst.GetLength() && i < sSecond.GetLength() && sFirst[i] == sSecond[i])
        i++;
    return i;
}
} // namespace

SecondReading goSecondReadingOfValues(const CString &sLine, const std::vector<int> &valueAt, size_t iValues)
{
    SecondReading reading = {std::vector<bool>(iValues, false), std::vector<bool>(iValues, false)};
    CmdReading first, second;
    bool bPercentBefore = false;
    for (int k = 0; k < sLine.GetLength(); k++) {
        wchar_t c = sLine[k];
        int iValue = valueAt[k];
        bPercentBefore |= iValue < 0 && c == L'%';
        if (!first.mbHands(c))
            continue;
        bool bEscaped = second.bCaret;
        bool bHanded = second.mbHands(c);
        bool bActedOn = !bHanded || (!bEscaped && !second.bQuoted && wcschr(L"&|<>()", c));
        if (iValue >= 0) {
            reading.changed[iValue] = reading.changed[iValue] || bActedOn;
            reading.percentBefore[iValue] = reading.percentBefore[iValue] || bPercentBefore;
        }
    }
    return reading;
}

std::vector<int> goValueAt(int iLength, const std::vector<CmdLineSpan> &spans)
{
    // A later value that joins the quoted text before it may take back the end of an earlier one.
    std::vector<int> valueAt(iLength, -1);
    for (const CmdLineSpan &span : spans)
        for (int k = span.iStart; k < span.iEnd && k < iLength; k++)
            valueAt[k] = span.iPiece;
    return valueAt;
}

CString goQuoteCmdLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules, CString &sRefusal,
                       std::vector<CmdLineSpan> &spans)
{
    CString sOut;
    QuoteState state;
    state.bNameSigns = holdsNameSigns(pieces, rules);
    spans.clear();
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
        // Inside the administrator's quotes, for cmd and the program alike.
        bool bInTextQuotes = state.bCmd && state.bProgram, bEscaped = false;
        iTaken = appendValue(sOut, piece.sText, bLast ? CString() : pieces[i + 1].sText, rules, state, bEscaped);
        if (iTaken < 0) {
            sRefusal.Format(goVuskText(222, L"Error, the value '%s' stands between a quote that ends quoted text and "
                                            L"one that begins it again, which cmd and the program read differently, "
                                            L"so that it cannot reach the program as it is: nothing was run."),
                            static_cast<const wchar_t *>(piece.sText));
            return CString();
        }
        spans.push_back({commonPrefixLength(sBefore, sOut), sOut.GetLength(), static_cast<int>(i), bEscaped, bInTextQuotes});
        if (rules == ArgumentRules::e_BatchFile)
            state.second = secondReadingOf(sOut);
    }
    if (rules != ArgumentRules::e_BatchFile)
        return sOut;
    // cmd reads a batch file's line twice; a value reaches the batch as it is only where both
    // readings take it alike and no percent sign of the text stands before it.
    SecondReading second = goSecondReadingOfValues(sOut, goValueAt(sOut.GetLength(), spans), pieces.size());
    for (const CmdLineSpan &span : spans) {
        const CString &sValue = pieces[span.iPiece].sText;
        if (second.percentBefore[span.iPiece])
            sRefusal.Format(goVuskText(224, L"Error, the value '%s' follows a '%%' sign in the line of a batch file, "
                                            L"which cmd may read with the value once more: nothing was run."),
                            static_cast<const wchar_t *>(sValue));
        else if (second.changed[span.iPiece])
            sRefusal.Format(goVuskText(223, L"Error, the value '%s' stands where cmd, which reads a batch file's line "
                                            L"twice, does not read it alike both times, so that it cannot reach the "
                                            L"batch file as it is: nothing was run."),
                            static_cast<const wchar_t *>(sValue));
        if (!sRefusal.IsEmpty())
            return CString();
    }
    return sOut;
}

CString goCmdParametersOf(const CmdSwitches &switches, const CString &sQuotedLine)
{
    CString sParameters = switches.sOthers.IsEmpty() ? CString() : switches.sOthers + L" ";
    sParameters += L"/S /";
    sParameters += switches.cRun;
    return sParameters + L" \"" + sQuotedLine + L"\"";
}
