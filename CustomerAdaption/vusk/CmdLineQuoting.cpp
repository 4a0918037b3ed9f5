#include "CmdLineQuoting.h"

#include <wchar.h>
#include <wctype.h>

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
    static const wchar_t *const pszKnown[] = {L"a",    L"d",     L"q",    L"s",     L"u",    L"x",   L"y",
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

CString goRefusalOfLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules, bool bSwitchesTaken,
                        const CString &sText)
{
    CString sMessage;
    for (const CmdLinePiece &piece : pieces) {
        if (!piece.bValue)
            continue;
        if (rules == ArgumentRules::e_CmdItself && !bSwitchesTaken) {
            sMessage.Format(goVuskText(220, L"Error, the parameters '%s' of cmd do not begin with cmd's switches and "
                                            L"/C or /K, so that cmd could read a value as a switch: nothing was run."),
                            static_cast<const wchar_t *>(sText));
            return sMessage;
        }
        // The batch reads its arguments for percent signs once more; no spelling of the value passes
        // both readings unchanged under every cmd.
        if (rules == ArgumentRules::e_BatchFile && piece.sText.Find(L'%') >= 0) {
            sMessage.Format(goVuskText(221, L"Error, the value '%s' holds a '%%' sign, which a batch file does not "
                                            L"receive as it is: nothing was run."),
                            static_cast<const wchar_t *>(piece.sText));
            return sMessage;
        }
    }
    return sMessage;
}

namespace
{
// cmd keeps the quotes of a line like "C:\Program Files\tool.exe" -x: two quotes, the first at the
// start, a blank and no special character between them, and a program between them. The quotes and
// special characters are those of sShape, the line as the administrator wrote it; sLine is the
// line with its values, which name the program.
bool isQuotedProgramLine(const CString &sShape, const CString &sLine)
{
    if (sShape.IsEmpty() || sShape[0] != L'"')
        return false;
    int iClose = sShape.Find(L'"', 1);
    if (iClose < 0 || sShape.Find(L'"', iClose + 1) >= 0 || sShape.Mid(1, iClose - 1).FindOneOf(L"&<>()@^|") >= 0)
        return false;
    CString sName = sLine.Mid(1, iClose - 1);
    if (sName.Find(L' ') < 0 && sName.Find(L'\t') < 0)
        return false;
    wchar_t szFound[MAX_PATH];
    DWORD dwLength = SearchPathW(nullptr, sName, L".exe", MAX_PATH, szFound, nullptr);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return false;
    DWORD dwAttributes = GetFileAttributesW(szFound);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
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

// A value inside quotes. For cmd, special characters are plain there, except that cmd still
// expands %name% (and !name! with delayed expansion): such a sign goes between quotes of its own, so
// that every name it could start or end holds a quote and names nothing; a quote of the value is
// doubled, which keeps cmd inside the quotes and gives the program one literal quote. A program
// alone reads only quotes and the backslashes before them: a quote becomes \".
void appendQuotedValue(CString &sOut, const CString &sValue, bool bQuoteFollows, ArgumentRules rules)
{
    bool bCmd = rules != ArgumentRules::e_Program;
    for (int i = 0; i < sValue.GetLength(); i++) {
        wchar_t c = sValue[i];
        if (c == L'"') {
            doubleTrailingBackslashes(sOut);
            sOut += bCmd ? L"\"\"" : L"\\\"";
        } else if (bCmd && (c == L'%' || c == L'!')) {
            appendQuote(sOut);
            (sOut += c) += L'"';
        } else
            sOut += c;
    }
    if (bQuoteFollows)
        doubleTrailingBackslashes(sOut);
}
} // namespace

void gvStripQuotesAsCmdDoes(std::vector<CmdLinePiece> &pieces, bool bSwitchS)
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
    if (!bSwitchS && isQuotedProgramLine(sShape.Mid(iStart), sLine.Mid(iStart)))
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
// Outside quotes a value that cmd and the program take as one plain word as it is stays bare.
bool isPlainWord(const CString &sValue, bool bQuoteFollows)
{
    return !sValue.IsEmpty() && sValue.FindOneOf(L" \t\"&|<>()^%!,;=") < 0 &&
           !(bQuoteFollows && sValue.Right(1) == L"\\");
}
} // namespace

CString goQuoteCmdLine(const std::vector<CmdLinePiece> &pieces, ArgumentRules rules)
{
    CString sOut;
    bool bInQuotes = false, bOpenQuoteTaken = false;
    for (size_t i = 0; i < pieces.size(); i++) {
        const CmdLinePiece &piece = pieces[i];
        if (!piece.bValue) {
            // A value's own quote already opened what this leading quote would.
            CString sText = bOpenQuoteTaken ? piece.sText.Mid(1) : piece.sText;
            bInQuotes ^= bOpenQuoteTaken;
            bOpenQuoteTaken = false;
            // A program takes a quote after an odd number of backslashes as a literal one.
            int iBackslashes = 0;
            for (int k = 0; k < sText.GetLength(); k++) {
                bool bEscaped = rules == ArgumentRules::e_Program && iBackslashes % 2 == 1;
                bInQuotes ^= sText[k] == L'"' && !bEscaped;
                iBackslashes = sText[k] == L'\\' ? iBackslashes + 1 : 0;
            }
            sOut += sText;
            continue;
        }
        bool bQuoteFollows = i + 1 < pieces.size() && !pieces[i + 1].bValue && pieces[i + 1].sText.Left(1) == L"\"";
        if (bInQuotes)
            appendQuotedValue(sOut, piece.sText, bQuoteFollows, rules);
        else if (isPlainWord(piece.sText, bQuoteFollows))
            sOut += piece.sText;
        else {
            // A closing quote right before an opening one would read as a literal quote: the
            // value's quote stays open into the quoted text that follows.
            appendQuote(sOut);
            appendQuotedValue(sOut, piece.sText, !bQuoteFollows, rules);
            if (bQuoteFollows)
                bOpenQuoteTaken = true;
            else
                sOut += L'"';
        }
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
