// Values turned into VBA source, with the Unicode switch on (no "NewUnicodeSupport" value in the
// test prefix).
#include <VbaString.h>
#include <gtest/gtest.h>

namespace
{
struct EscapeCase
{
    const wchar_t *text;
    const wchar_t *expression;
    const wchar_t *inside;
};

const EscapeCase kCases[] = {
    {L"", L"", L""},
    {L"abc", L"\"abc\"", L"abc"},
    {L"a\u00e9b", L"\"a\" & ChrW(233) & \"b\"", L"a\" & ChrW(233) & \"b"},
    {L"\u00e9\u20ac", L"ChrW(233) & ChrW(8364)", L"\" & ChrW(233) & ChrW(8364) & \""},
    {L"\u00e9a", L"ChrW(233) & \"a\"", L"\" & ChrW(233) & \"a"},
    {L"a\u007f", L"\"a\u007f\"", L"a\u007f"},
};
} // namespace

TEST(VbaString, EscapesCharactersAboveTheLimitAsChrWCalls)
{
    ASSERT_TRUE(gbNewUnicodeSupport());
    for (const EscapeCase &c : kCases)
    {
        EXPECT_STREQ(c.expression, gsToVbaString(c.text).GetString()) << c.text;
        EXPECT_STREQ(c.inside, gsToVbaStringInQuotes(c.text).GetString()) << c.text;
    }
}

TEST(VbaString, BreaksTheLineBeforeAChrWCallAHundredCharactersOn)
{
    CString text(L'a', 120);
    text += L"\u00e9b\u00e9";
    CString expected = L"\"" + CString(L'a', 120) + L"\" & _\r\nChrW(233) & \"b\" & ChrW(233)";
    EXPECT_STREQ(expected.GetString(), gsToVbaString(text).GetString());

    // Without any ChrW call nothing is broken, however long.
    CString plain(L'x', 300);
    EXPECT_STREQ((L"\"" + plain + L"\"").GetString(), gsToVbaString(plain).GetString());

    // The search goes on 100 characters after each break.
    CString many;
    for (int i = 0; i < 60; ++i)
        many += L"\u00e9";
    CString result = gsToVbaString(many);
    EXPECT_EQ(6, result.Replace(L"_\r\n", L"_\r\n")) << result.GetString();
}

TEST(VbaString, SafeFormsDoubleQuotesAndJoinEveryKindOfLineBreak)
{
    struct Case
    {
        const wchar_t *text;
        const wchar_t *inside;
        const wchar_t *expression;
    } cases[] = {
        {L"say \"hi\"", L"say \"\"hi\"\"", L"\"say \"\"hi\"\"\""},
        {L"a\r\nb", L"a\"+vbLf+\"b", L"\"a\" & vbLf & \"b\""},
        {L"a\rb", L"a\"+vbLf+\"b", L"\"a\" & vbLf & \"b\""},
        {L"a\nb", L"a\"+vbLf+\"b", L"\"a\" & vbLf & \"b\""},
        {L"\") : Shell \"x", L"\"\") : Shell \"\"x", L"\"\"\") : Shell \"\"x\""},
        {L"", L"", L"\"\""},
    };
    for (const Case &c : cases)
    {
        EXPECT_STREQ(c.inside, gsVbaLiteralInside(c.text).GetString()) << c.text;
        EXPECT_STREQ(c.expression, gsVbaExpression(c.text).GetString()) << c.text;
    }
    // Hidden texts have their first character written as a ChrW call.
    const VbaHiddenTexts markers = {L"<", L"[", L"{"};
    EXPECT_STREQ(L"\" & ChrW(60) & \"a>\" & ChrW(91) & ChrW(123) & \"", gsVbaLiteralInside(L"<a>[{", markers).GetString());
    EXPECT_STREQ(L"ChrW(60) & \"a>\" & ChrW(91) & ChrW(123)", gsVbaExpression(L"<a>[{", markers).GetString());
    EXPECT_STREQ(L"\"\"", gsVbaExpression(L"", markers).GetString());
    EXPECT_STREQ(L"<Va> <Var\" & ChrW(60) & \"Var>", gsVbaLiteralInside(L"<Va> <Var<Var>", {L"<Var>"}).GetString());
}

// A value may hold the very text of a join: the line is broken only where the escaper joined a
// ChrW call, never inside the value's literal.
TEST(VbaString, BreaksLongLinesOnlyAtItsOwnJoins)
{
    const CString run(L'a', 120);
    struct Case
    {
        CString text;
        CString expression;
        CString inside;
    } cases[] = {
        {L"\u00e9" + run + L" & ChrW(1)", L"ChrW(233) & \"" + run + L" & ChrW(1)\"",
         L"\" & ChrW(233) & \"" + run + L" & ChrW(1)"},
        {L"\u00e9" + run + L" & ChrW\u00e9", L"ChrW(233) & \"" + run + L" & ChrW\" & _\r\nChrW(233)",
         L"\" & ChrW(233) & \"" + run + L" & ChrW\" & _\r\nChrW(233) & \""},
    };
    for (const Case &c : cases)
    {
        EXPECT_STREQ(c.expression.GetString(), gsToVbaString(c.text).GetString()) << c.text.GetString();
        EXPECT_STREQ(c.inside.GetString(), gsToVbaStringInQuotes(c.text).GetString()) << c.text.GetString();
    }
}
