/*
 * Checks the Str text class and the StrComp number and text formatter against fixed results. The
 * larger tests walk a table of inputs and expected texts, and build a fresh Str per row, so that
 * no row depends on the one before. StrComp is tested alone for padding, and then supplies the
 * values that mvSetTemplate puts into numbered places.
 */
#include <Str.h>

#include <gtest/gtest.h>

namespace {

TEST(Str, FindReturnsTheFirstIndex)
{
    const struct {
        const wchar_t *text, *find;
        // Zero-based position, or -1 when the text is not found; an empty search text is found at
        // 0, even in an empty text.
        long index;
    } cases[] = {
        {L"abcabc", L"ca", 2},
        {L"abc", L"", 0},
        {L"", L"", 0},
        {L"abc", L"abcd", -1},
        {L"abc", L"x", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "find in text of length " << wcslen(c.text));
        EXPECT_EQ(c.index, Str(c.text).mlFind(c.find));
    }
}

TEST(Str, ReplaceScansLeftToRightWithoutRescanning)
{
    // Replaced text is not searched again: "aaaa" with "aa" to "a" gives "aa" and a count of 2,
    // where a second pass would leave "a". An empty search text changes nothing and counts 0.
    const struct {
        const wchar_t *text, *find, *with, *result;
        int count;
    } cases[] = {
        {L"aaaa", L"aa", L"a", L"aa", 2},
        {L"abab", L"a", L"aa", L"aabaab", 2},
        {L"abc", L"", L"x", L"abc", 0},
        {L"abc", L"b", L"", L"ac", 1},
        {L"abc", L"x", L"y", L"abc", 0},
    };
    for (const auto &c : cases) {
        Str s(c.text);
        EXPECT_EQ(c.count, s.miReplace(c.find, c.with));
        EXPECT_STREQ(c.result, s);
    }
}

TEST(Str, ProtectedReplaceKeepsTheEscapeText)
{
    // The escape shields what follows it: in "%%1 and %1" the "%1" inside "%%1" stays and only the
    // last one becomes 5. An empty escape shields nothing, and an empty search text leaves the
    // text as it is.
    const struct {
        const wchar_t *text, *find, *with, *escape, *result;
    } cases[] = {
        {L"%%1 and %1", L"%1", L"5", L"%%", L"%%1 and 5"},
        {L"Total: %1", L"%1", L"12", L"%%", L"Total: 12"},
        {L"\n0\n%% %1", L"%1", L"7", L"%%", L"\n0\n%% 7"},
        {L"%% %1", L"%1", L"\n0\n", L"%%", L"%% \n0\n"},
        {L"%% %1", L"", L"x", L"%%", L"%% %1"},
        {L"%1", L"%1", L"x", L"", L"x"},
    };
    for (const auto &c : cases) {
        Str s(c.text);
        s.mvReplaceProtected(c.find, c.with, c.escape);
        EXPECT_STREQ(c.result, s);
    }
}

TEST(Str, FormatFollowsMicrosoftRulesAndEndsAtNul)
{
    Str s;
    // In a wide format %s takes a wide argument here; standard C would read it as a narrow string.
    s.mvFormat(L"%s=%d", L"wide", 42);
    EXPECT_STREQ(L"wide=42", s);
    // The NUL written by %c ends the text, so "cd" is dropped and the length is 2.
    s.mvFormat(L"ab%ccd", L'\0');
    EXPECT_STREQ(L"ab", s);
    EXPECT_EQ(2, s.mlGetLength());
}

TEST(Str, CopiesAreIndependent)
{
    // The source lives on the heap so that it can be deleted before the copy is read.
    Str *source = new Str(L"vault");
    Str copy(*source);
    copy += Str(L"!");
    delete source;
    EXPECT_STREQ(L"vault!", copy);
}

TEST(StrComp, NumbersAndTextsInAWidth)
{
    EXPECT_STREQ(L"42", StrComp(42L));
    // Width 0 means no padding; otherwise the third argument chooses zeros or spaces on the left.
    EXPECT_STREQ(L"-7", StrComp(-7L, 0, true));
    EXPECT_STREQ(L"00042", StrComp(42L, 5, true));
    EXPECT_STREQ(L"   42", StrComp(42L, 5, false));
    EXPECT_STREQ(L"  abc", StrComp(L"abc", 5));
    EXPECT_STREQ(L"abc", StrComp(L"abc", 0));
}

} // namespace

TEST(Str, TemplateFillsNumberedPlaces)
{
    const struct
    {
        const wchar_t *templ, *expected;
    } cases[] = {
        {L"Error setting variable %1 on file %2 across all configurations.",
         L"Error setting variable 12 on file 345 across all configurations."},
        {L"%%1 stays, %1 goes", L"%%1 stays, 12 goes"},
        {L"%2%1", L"34512"},
        {nullptr, L""},
    };
    for (const auto &c : cases) {
        Str s;
        // Places go by number, not by order: "%2%1" gives 345 and then 12, so "34512". A null
        // template gives an empty text.
        s.mvSetTemplate(c.templ, StrComp(12), StrComp(345));
        EXPECT_STREQ(c.expected, s.mpGetText());
    }
    Str three;
    three.mvSetTemplate(L"Error setting variable %1 on file %2 on configuration %3.", StrComp(1), StrComp(2),
                        StrComp(L"Default", 0));
    EXPECT_STREQ(L"Error setting variable 1 on file 2 on configuration Default.", three.mpGetText());
}

TEST(StrTest, SetTemplateNeverReadsAValueAsAPlaceholder)
{
    Str s;
    // The first value contains "%2"; filling the places one after the other would put the second
    // value inside the file name.
    s.mvSetTemplate(L"Error setting variable for file %1. %2", StrComp(L"plan%2.txt", 0),
                    StrComp(L"The file is locked. %1 %%", 0));
    EXPECT_STREQ(L"Error setting variable for file plan%2.txt. The file is locked. %1 %%", s.mpGetText());
    // The two-value form leaves a third placeholder as written.
    s.mvSetTemplate(L"%3 %1", StrComp(L"%3", 0), StrComp(2));
    EXPECT_STREQ(L"%3 %3", s.mpGetText());
    Str three;
    three.mvSetTemplate(L"%1|%2|%3", StrComp(L"%2", 0), StrComp(L"%3", 0), StrComp(L"%1", 0));
    EXPECT_STREQ(L"%2|%3|%1", three.mpGetText());
}
