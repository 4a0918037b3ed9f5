/*
 * Writes a DATE in a numbered style and gives single parts of it as text. Each entry point splits
 * the date into DateParts on its own; gsFormatDate lets formatStyle write the style's text, learns
 * through dateOnly whether that style leaves the time out, and only then adds the time that
 * timeMode asks for. Nothing is shared between calls, and the names come from fixed English
 * tables.
 */
#include "DateFormat.h"

namespace {

const wchar_t *const monthNames[12] = {L"January", L"February", L"March", L"April", L"May", L"June",
    L"July", L"August", L"September", L"October", L"November", L"December"};
const wchar_t *const monthAbbrevs[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul",
    L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

// The date's calendar parts; each is -1 when the date cannot be converted.
struct DateParts {
    explicit DateParts(DATE date)
    {
        SYSTEMTIME st;
        // The -1 defaults below are set before this body runs, so a failed conversion leaves every
        // part at -1.
        if (!VariantTimeToSystemTime(date, &st))
            return;
        year = st.wYear;
        month = st.wMonth;
        day = st.wDay;
        hour = st.wHour;
        minute = st.wMinute;
        second = st.wSecond;
    }
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
};

// Midnight is 12 AM and noon 12 PM.
int hour12(int hour)
{
    if (hour == 0)
        return 12;
    return hour > 12 ? hour - 12 : hour;
}

const wchar_t *monthText(const wchar_t *const (&names)[12], int month)
{
    // Month 3 reads index 2. Months outside 1 to 12, such as the -1 of an unconverted date, give
    // an empty string instead of an index outside the table.
    return month >= 1 && month <= 12 ? names[month - 1] : L"";
}

// The style's text; sets dateOnly for the styles that carry no time of their own.
Str formatStyle(DATE date, unsigned long style, unsigned long timeMode, bool &dateOnly)
{
    DateParts p(date);
    int yy = p.year < 0 ? -1 : p.year % 100;
    Str ampm = gsAmPm(date);
    const wchar_t *mon = monthText(monthAbbrevs, p.month);
    const wchar_t *month = monthText(monthNames, p.month);
    bool timeless = timeMode == 2;
    Str s;
    // Assumed for every style; the cases that handle the time themselves turn it off, so that
    // gsFormatDate does not add a second time.
    dateOnly = true;
    switch (style) {
    case 0:
    case 100:
        dateOnly = false;
        // For 14:07 on 5 March 2024 this writes Mar 05 2024 02:07 PM, or only Mar 05 2024 in time
        // mode 2.
        if (timeless)
            s.mvFormat(L"%s %02d %04d", mon, p.day, p.year);
        else
            s.mvFormat(L"%s %02d %04d %02d:%02d %s", mon, p.day, p.year, hour12(p.hour), p.minute, ampm.mpGetText());
        break;
    case 1: s.mvFormat(L"%02d/%02d/%02d", p.month, p.day, yy); break;
    case 2: s.mvFormat(L"%02d.%02d.%02d", yy, p.month, p.day); break;
    case 3: s.mvFormat(L"%02d/%02d/%02d", p.day, p.month, yy); break;
    case 4: s.mvFormat(L"%02d.%02d.%02d", p.day, p.month, yy); break;
    case 5: s.mvFormat(L"%02d-%02d-%02d", p.day, p.month, yy); break;
    case 6: s.mvFormat(L"%02d %s %02d", p.day, mon, yy); break;
    case 7: s.mvFormat(L"%s %02d, %02d", mon, p.day, yy); break;
    case 10: s.mvFormat(L"%02d-%02d-%02d", p.month, p.day, yy); break;
    case 11: s.mvFormat(L"%02d/%02d/%02d", yy, p.month, p.day); break;
    case 12: s.mvFormat(L"%02d%02d%02d", yy, p.month, p.day); break;
    case 101: s.mvFormat(L"%02d/%02d/%04d", p.month, p.day, p.year); break;
    case 102: s.mvFormat(L"%04d.%02d.%02d", p.year, p.month, p.day); break;
    case 103: s.mvFormat(L"%02d/%02d/%04d", p.day, p.month, p.year); break;
    case 104: s.mvFormat(L"%02d.%02d.%04d", p.day, p.month, p.year); break;
    case 105: s.mvFormat(L"%02d-%02d-%04d", p.day, p.month, p.year); break;
    case 106: s.mvFormat(L"%02d %s %04d", p.day, mon, p.year); break;
    case 107: s.mvFormat(L"%s %02d, %04d", mon, p.day, p.year); break;
    case 109:
        dateOnly = false;
        // The parts hold no milliseconds, so the 000 here and in the styles below is fixed text.
        if (timeless)
            s.mvFormat(L"%s %02d %04d", mon, p.day, p.year);
        else
            s.mvFormat(L"%s %02d %04d %02d:%02d:%02d:000 %s", mon, p.day, p.year, hour12(p.hour), p.minute,
                p.second, ampm.mpGetText());
        break;
    case 110: s.mvFormat(L"%02d-%02d-%04d", p.month, p.day, p.year); break;
    case 111: s.mvFormat(L"%04d/%02d/%02d", p.year, p.month, p.day); break;
    case 112: s.mvFormat(L"%04d%02d%02d", p.year, p.month, p.day); break;
    case 113:
        dateOnly = false;
        if (timeless)
            s.mvFormat(L"%02d %s %04d", p.day, month, p.year);
        else
            s.mvFormat(L"%02d %s %04d %02d:%02d:%02d:000", p.day, month, p.year, p.hour, p.minute, p.second);
        break;
    // Writes the date alone, so a time appears only when mode 1 or 3 makes gsFormatDate add it.
    case 120: s.mvFormat(L"%04d-%02d-%02d", p.year, p.month, p.day); break;
    case 121:
        dateOnly = false;
        if (timeless)
            s.mvFormat(L"%04d-%02d-%02d", p.year, p.month, p.day);
        else
            s.mvFormat(L"%04d-%02d-%02d %02d:%02d:%02d.000", p.year, p.month, p.day, p.hour, p.minute, p.second);
        break;
    default:
        // An unlisted style takes the day-first form of style 113, with the time in every time
        // mode.
        dateOnly = false;
        s.mvFormat(L"%02d %s %04d %02d:%02d:%02d:000", p.day, month, p.year, p.hour, p.minute, p.second);
        break;
    }
    return s;
}

} // namespace

bool gsFormatDate(Str &result, DATE date, unsigned long style, unsigned long timeMode)
{
    // Only exactly zero is turned away; 0.5, noon on the same day, is written.
    if (date == 0)
        return false;
    bool dateOnly = false;
    Str text = formatStyle(date, style, timeMode, dateOnly);
    // Style 112 in mode 3 gives 20240305 followed by 14:07. In modes other than 1 and 3 time stays
    // empty and the text is unchanged.
    if (dateOnly) {
        DateParts p(date);
        Str time;
        if (timeMode == 1)
            time.mvFormat(L" %02d:%02d:%02d", p.hour, p.minute, p.second);
        else if (timeMode == 3)
            time.mvFormat(L" %02d:%02d", p.hour, p.minute);
        text += time;
    }
    result = text;
    return true;
}

int gnTwoDigitYear(DATE date)
{
    DateParts p(date);
    return p.year < 0 ? -1 : p.year % 100;
}

Str gsAmPm(DATE date)
{
    DateParts p(date);
    return p.hour >= 12 ? L"PM" : L"AM";
}

Str gsMonthName(DATE date)
{
    return monthText(monthNames, DateParts(date).month);
}

Str gsMonthAbbrev(DATE date)
{
    return monthText(monthAbbrevs, DateParts(date).month);
}
