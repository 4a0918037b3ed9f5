/*
 * Pins down the text that each date style and time mode produces, and the results for dates that
 * cannot be formatted. Most tests fill a table of DateCase rows and hand it to expectFormats,
 * which formats each row and names its style and mode on failure. The last two tests check the
 * zero date and the helpers for single date parts.
 */
#include <DateFormat.h>

#include <gtest/gtest.h>

namespace {

DATE date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0)
{
    // The third member is the day of the week, which the conversion ignores, so zero will do.
    SYSTEMTIME st = {year, month, 0, day, hour, minute, second, 0};
    DATE d = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &d));
    return d;
}

struct DateCase {
    unsigned long style, mode;
    DATE when;
    const wchar_t *text;
};

template <size_t N>
void expectFormats(const DateCase (&cases)[N])
{
    for (const DateCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " mode " << c.mode);
        // A fresh string for each row keeps an earlier result from passing for a later one.
        Str text;
        EXPECT_TRUE(gsFormatDate(text, c.when, c.style, c.mode));
        EXPECT_STREQ(c.text, text);
    }
}

TEST(FormatDate, EveryStyle)
{
    // Month 3, day 5 and hour 13 differ, so swapped fields or a wrong clock show up. Adding 100 to
    // a short style gives the four-digit year: 1 yields 03/05/24 and 101 yields 03/05/2024. Mode 2
    // drops the time from styles such as 109 and 121, yet style 8 keeps the long form with its
    // time.
    DATE march = date(2024, 3, 5, 13, 5, 9);
    const DateCase cases[] = {
        {0, 0, march, L"Mar 05 2024 01:05 PM"},
        {100, 2, march, L"Mar 05 2024"},
        {1, 2, march, L"03/05/24"},
        {2, 2, march, L"24.03.05"},
        {3, 2, march, L"05/03/24"},
        {4, 2, march, L"05.03.24"},
        {5, 2, march, L"05-03-24"},
        {6, 2, march, L"05 Mar 24"},
        {7, 2, march, L"Mar 05, 24"},
        {10, 2, march, L"03-05-24"},
        {11, 2, march, L"24/03/05"},
        {12, 2, march, L"240305"},
        {101, 2, march, L"03/05/2024"},
        {102, 2, march, L"2024.03.05"},
        {103, 2, march, L"05/03/2024"},
        {104, 2, march, L"05.03.2024"},
        {105, 2, march, L"05-03-2024"},
        {106, 2, march, L"05 Mar 2024"},
        {107, 2, march, L"Mar 05, 2024"},
        {109, 0, march, L"Mar 05 2024 01:05:09:000 PM"},
        {109, 2, march, L"Mar 05 2024"},
        {110, 2, march, L"03-05-2024"},
        {111, 2, march, L"2024/03/05"},
        {112, 2, march, L"20240305"},
        {113, 0, march, L"05 March 2024 13:05:09:000"},
        {113, 2, march, L"05 March 2024"},
        {120, 2, march, L"2024-03-05"},
        {121, 0, march, L"2024-03-05 13:05:09.000"},
        {121, 2, march, L"2024-03-05"},
        {8, 2, march, L"05 March 2024 13:05:09:000"},
        {122, 0, march, L"05 March 2024 13:05:09:000"},
        {1, 2, date(2005, 12, 31), L"12/31/05"},
    };
    expectFormats(cases);
}

TEST(FormatDate, TwelveHourClockAroundNoonAndMidnight)
{
    // Hour 0 and hour 12 both print as 12, and only the suffix tells them apart: 00:30 is 12:30
    // AM, 12:59 is 12:59 PM, and 13:05 becomes 01:05 PM.
    const DateCase cases[] = {
        {100, 0, date(2024, 3, 5, 12, 0), L"Mar 05 2024 12:00 PM"},
        {100, 0, date(2024, 3, 5, 0, 0), L"Mar 05 2024 12:00 AM"},
        {100, 0, date(2024, 3, 5, 0, 30), L"Mar 05 2024 12:30 AM"},
        {100, 0, date(2024, 3, 5, 11, 59), L"Mar 05 2024 11:59 AM"},
        {100, 0, date(2024, 3, 5, 12, 59), L"Mar 05 2024 12:59 PM"},
        {100, 0, date(2024, 3, 5, 13, 5), L"Mar 05 2024 01:05 PM"},
        {109, 0, date(2024, 3, 5, 23, 59, 59), L"Mar 05 2024 11:59:59:000 PM"},
        {109, 0, date(2024, 3, 5, 0, 0, 1), L"Mar 05 2024 12:00:01:000 AM"},
    };
    expectFormats(cases);
}

TEST(FormatDate, TimeModesAppendOnlyToDateOnlyStyles)
{
    DATE when = date(2024, 3, 5, 8, 4, 3);
    // For style 101, mode 1 appends hours, minutes and seconds, mode 3 stops at minutes, and modes
    // 0 and 7 add nothing. Styles 109 and 121 already carry a time and must not get a second one.
    const DateCase cases[] = {
        {101, 1, when, L"03/05/2024 08:04:03"},
        {101, 3, when, L"03/05/2024 08:04"},
        {101, 0, when, L"03/05/2024"},
        {101, 7, when, L"03/05/2024"},
        {109, 1, when, L"Mar 05 2024 08:04:03:000 AM"},
        {121, 3, when, L"2024-03-05 08:04:03.000"},
    };
    expectFormats(cases);
}

TEST(FormatDate, DateZeroLeavesTheResult)
{
    Str text(L"before");
    // Zero counts as no date, although automation could convert it to 30 December 1899.
    EXPECT_FALSE(gsFormatDate(text, 0, 106, 2));
    EXPECT_STREQ(L"before", text);
}

TEST(FormatDate, Parts)
{
    DATE when = date(2005, 9, 1, 12, 0);
    // The year comes back as a number, so 2005 gives 5 without a leading zero.
    EXPECT_EQ(5, gnTwoDigitYear(when));
    EXPECT_STREQ(L"PM", gsAmPm(when));
    EXPECT_STREQ(L"AM", gsAmPm(date(2005, 9, 1, 0, 0)));
    EXPECT_STREQ(L"September", gsMonthName(when));
    EXPECT_STREQ(L"Sep", gsMonthAbbrev(when));
    // Beyond the last date automation can convert.
    EXPECT_EQ(-1, gnTwoDigitYear(1e9));
    EXPECT_STREQ(L"", gsMonthName(1e9));
    EXPECT_STREQ(L"AM", gsAmPm(1e9));
}

} // namespace
