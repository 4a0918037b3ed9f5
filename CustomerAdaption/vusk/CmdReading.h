// What the quoting of cmd's line and its reader share: one reading of a line by cmd, and how its
// second reading takes each value.
#pragma once

#include <afx.h>

#include <vector>

bool gbIsBlank(wchar_t c);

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

// How cmd's second reading of a line (a batch file's %*, cmd inside cmd) takes each value: the
// second reading takes the line as the first hands it on, without the carets the first dropped,
// so that a quote the first met behind a caret opens or closes quotes there. A value reaches its
// reader as it is only where the second acts on none of its signs either (drops no caret, meets no
// special sign outside its quotes); cmd may also read the handed line for percent signs once more
// (Wine's cmd does), so a percent sign of the text before a value is noted too.
struct SecondReading
{
    std::vector<bool> changed;
    std::vector<bool> percentBefore;
};

SecondReading goSecondReadingOfValues(const CString &sLine, const std::vector<int> &valueAt, size_t iValues);

// The box of a value with a percent sign for a batch file.
CString goPercentRefusal(const CString &sValue);
