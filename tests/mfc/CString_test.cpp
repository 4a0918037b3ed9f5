/*
 * Checks CString by calling one operation at a time and comparing the text, count or index it
 * gives with a literal. The cases dwell on the edges: indexes before the start or past the end,
 * empty search text, overlapping matches, embedded nulls and conversions from narrow text. Where a
 * test changes one string several times, each expectation relies on what the preceding calls left,
 * so those lines can't be reordered. MFC exceptions arrive as pointers, and each handler that
 * catches one calls Delete on it.
 */
#include <afxwin.h>
#include <gtest/gtest.h>

#include <functional>

TEST(CString, FormatFollowsMicrosoftRules)
{
    CString s;
    // In a wide format %s takes wide text and %S narrow text. %5.2f pads 3.14 to five characters,
    // hence the blank before it, and %08X fills BEEF with zeros to eight digits.
    s.Format(L"%s|%S|%d|%5.2f|%I64d|%c|%%|%08X", L"wide", "narrow", -12, 3.14159, 1234567890123LL, L'Z', 0xBEEFu);
    EXPECT_STREQ(L"wide|narrow|-12| 3.14|1234567890123|Z|%|0000BEEF", s);
    s.AppendFormat(L"+%ls", L"more");
    EXPECT_STREQ(L"wide|narrow|-12| 3.14|1234567890123|Z|%|0000BEEF+more", s);
    CString name(L"name");
    // The CString objects go through the variable arguments without a cast, so this holds only
    // while the object itself can be read as a pointer to its characters.
    s.Format(L"[%s] [%s]", name, CString(L"temp"));
    EXPECT_STREQ(L"[name] [temp]", s);
    CString longer;
    // 3000 characters plus one give 3001, which shows that long results are not cut to some small
    // fixed buffer.
    longer.Format(L"%s%s", CString(L'x', 3000).GetString(), L"!");
    EXPECT_EQ(3001, longer.GetLength());
}

TEST(CString, ExtractionClamps)
{
    const CString s(L"abcdef");
    // Each result is computed while the table is built. A negative start counts as 0 and keeps its
    // count, so Mid(-3, 2) gives "ab"; a count beyond the end stops there, so Mid(4, 100) gives
    // "ef"; negative counts give empty text. The Span calls take the leading run only:
    // SpanExcluding(L"dx") stops at the d.
    struct Case
    {
        CString got;
        const wchar_t *expected;
    } cases[] = {
        {s.Mid(2), L"cdef"},      {s.Mid(2, 2), L"cd"},   {s.Mid(-3, 2), L"ab"}, {s.Mid(4, 100), L"ef"},
        {s.Mid(10, 2), L""},      {s.Mid(2, -1), L""},    {s.Left(3), L"abc"},   {s.Left(-1), L""},
        {s.Left(100), L"abcdef"}, {s.Right(2), L"ef"},    {s.Right(100), L"abcdef"}, {s.Right(-5), L""},
        {s.SpanIncluding(L"bac"), L"abc"}, {s.SpanExcluding(L"dx"), L"abc"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.expected, c.got);
}

TEST(CString, Searching)
{
    const CString s(L"one two one");
    EXPECT_EQ(4, s.Find(L't'));
    // The start index is where the search begins, but the result still counts from the start of
    // the string: the match at 0 is skipped and 8 returned.
    EXPECT_EQ(8, s.Find(L"one", 1));
    EXPECT_EQ(-1, s.Find(L"one", 9));
    // A start equal to the length, 11, is allowed and finds nothing.
    EXPECT_EQ(-1, s.Find(L'o', 11));
    EXPECT_EQ(-1, s.Find(L"x"));
    EXPECT_EQ(8, s.ReverseFind(L'o'));
    EXPECT_EQ(-1, s.ReverseFind(L'z'));
    EXPECT_EQ(2, s.FindOneOf(L"xe"));
    EXPECT_EQ(-1, s.FindOneOf(L"xyz"));
}

TEST(CString, ChangingReturnsCounts)
{
    CString s(L"a.b.c");
    EXPECT_EQ(2, s.Replace(L".", L"::"));
    EXPECT_STREQ(L"a::b::c", s);
    // Empty search text matches nowhere, so the string stays as it is and the count is 0.
    EXPECT_EQ(0, s.Replace(L"", L"x"));
    EXPECT_EQ(2, s.Replace(L"::", L""));
    EXPECT_STREQ(L"abc", s);
    CString overlap(L"aaa");
    // Matches don't overlap: the one at 0 uses up two characters, and the single a left over can't
    // match again.
    EXPECT_EQ(1, overlap.Replace(L"aa", L"b"));
    EXPECT_STREQ(L"ba", overlap);
    CString grow(L"xx");
    // Replacement text is not searched again. Otherwise this call, whose new text contains the
    // old, would never end.
    EXPECT_EQ(2, grow.Replace(L"x", L"xx"));
    EXPECT_STREQ(L"xxxx", grow);
    // Replacing a character with itself counts as no change, although there are four of them.
    EXPECT_EQ(0, grow.Replace(L'x', L'x'));
    EXPECT_EQ(4, grow.Replace(L'x', L'y'));

    CString r(L"banana");
    EXPECT_EQ(3, r.Remove(L'a'));
    EXPECT_STREQ(L"bnn", r);
    // Insert and Delete return the new length, not the number of characters moved: 3 + 2 = 5.
    EXPECT_EQ(5, r.Insert(1, L"AA"));
    EXPECT_STREQ(L"bAAnn", r);
    // An index past the end appends, and a negative one inserts at the front.
    EXPECT_EQ(6, r.Insert(100, L'!'));
    EXPECT_STREQ(L"bAAnn!", r);
    EXPECT_EQ(7, r.Insert(-4, L'<'));
    EXPECT_STREQ(L"<bAAnn!", r);
    EXPECT_EQ(4, r.Delete(2, 3));
    EXPECT_STREQ(L"<bn!", r);
    EXPECT_EQ(2, r.Delete(2, 100));
    EXPECT_STREQ(L"<b", r);
    // Deleting past the end removes nothing and returns the unchanged length 2, while index -1 is
    // taken as 0 and removes the first character.
    EXPECT_EQ(2, r.Delete(5));
    EXPECT_EQ(1, r.Delete(-1));
    EXPECT_STREQ(L"b", r);
}

TEST(CString, TrimAndCase)
{
    // Every change starts from a fresh copy of the same text. Trimming with the set " \t\r" leaves
    // "\r\n" at the end, because the last character, \n, is not in the set and stops the trim
    // before it reaches \r.
    struct Case
    {
        std::function<void(CString &)> change;
        const wchar_t *expected;
    } cases[] = {
        {[](CString &s) { s.Trim(); }, L"x y"},
        {[](CString &s) { s.TrimLeft(); }, L"x y \r\n"},
        {[](CString &s) { s.TrimRight(); }, L" \t x y"},
        {[](CString &s) { s.Trim(L" \t\r"); }, L"x y \r\n"},
        {[](CString &s) { s.TrimLeft(L' '); }, L"\t x y \r\n"},
        {[](CString &s) { s.MakeUpper(); }, L" \t X Y \r\n"},
        {[](CString &s) { s.MakeReverse(); }, L"\n\r y x \t "},
    };
    for (const Case &c : cases) {
        CString s(L" \t x y \r\n");
        c.change(s);
        EXPECT_STREQ(c.expected, s);
    }
    CString all(L"   ");
    EXPECT_TRUE(all.Trim().IsEmpty());
    EXPECT_STREQ(L"mixed", CString(L"MiXeD").MakeLower());
}

TEST(CString, Compare)
{
    EXPECT_EQ(0, CString(L"Abc").CompareNoCase(L"aBC"));
    // Compare goes by character value, so A (65) sorts before a (97).
    EXPECT_LT(CString(L"Abc").Compare(L"abc"), 0);
    EXPECT_GT(CString(L"b").Compare(L"abc"), 0);
    EXPECT_TRUE(CString(L"x") == L"x");
    EXPECT_TRUE(L"y" != CString(L"x"));
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
    EXPECT_STREQ(L"ab!c", CString(L"a") + L"b" + L'!' + CString(L"c"));
}

TEST(CString, TokenizeWalksTokensAndEndsWithMinusOne)
{
    CString s(L",,one,,two;three,");
    int pos = 0;
    EXPECT_STREQ(L"one", s.Tokenize(L",;", pos));
    // The position passes the delimiter that ended the token: "one" ends at 4, the comma is at 5,
    // so the next search starts at 6 and skips the second comma.
    EXPECT_EQ(6, pos);
    EXPECT_STREQ(L"two", s.Tokenize(L",;", pos));
    EXPECT_STREQ(L"three", s.Tokenize(L",;", pos));
    // The last comma is at 16, so the position is now 17, the length. Only the next call finds no
    // token and sets -1.
    EXPECT_EQ(17, pos);
    EXPECT_STREQ(L"", s.Tokenize(L",;", pos));
    EXPECT_EQ(-1, pos);

    pos = 2;
    // With no delimiters the rest of the string from the position on is one token, leading commas
    // or not.
    EXPECT_STREQ(L"one,,two;three,", s.Tokenize(L"", pos));
    pos = 0;
    EXPECT_STREQ(L"", CString(L",,,").Tokenize(L",", pos));
    EXPECT_EQ(-1, pos);
}

TEST(CString, BufferAccess)
{
    CString s(L"abc");
    wchar_t *p = s.GetBuffer(10);
    wcscpy(p, L"longer text");
    s.ReleaseBuffer();
    EXPECT_STREQ(L"longer text", s);
    p = s.GetBuffer();
    p[2] = L'\0';
    // Without a length, ReleaseBuffer measures up to the first null, here the one just written at
    // index 2.
    s.ReleaseBuffer();
    EXPECT_STREQ(L"lo", s);
    p = s.GetBufferSetLength(4);
    p[2] = L'n';
    p[3] = L'g';
    // An explicit length wins over what is in the buffer: four characters were set, and the g at
    // index 3 is dropped.
    s.ReleaseBuffer(3);
    EXPECT_STREQ(L"lon", s);
    EXPECT_EQ(3, s.GetLength());
}

TEST(CString, NarrowTextConvertsThroughThreadCodePage)
{
    CString s("caf\xE9");
    // The expected text is converted with the same code page, so the test does not depend on which
    // one the thread has.
    wchar_t expected[8];
    MultiByteToWideChar(CP_THREAD_ACP, 0, "caf\xE9", -1, expected, 8);
    EXPECT_STREQ(expected, s);
    EXPECT_STREQ(L"ab", CString("abc", 2));
    EXPECT_TRUE(CString(static_cast<const char *>(nullptr)).IsEmpty());
}

TEST(CString, OutOfRangeThrowsInvalidArg)
{
    CString s(L"ab");
    // Reading at the index equal to the length yields the terminating null, but writing there is
    // refused.
    EXPECT_EQ(L'\0', s.GetAt(2));
    try {
        s.SetAt(2, L'x');
        FAIL();
    } catch (CInvalidArgException *e) {
        e->Delete();
    }
    // -1 is what Tokenize leaves after the last token, so calling it once more without resetting
    // the position throws.
    int pos = -1;
    try {
        s.Tokenize(L",", pos);
        FAIL();
    } catch (CException *e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CInvalidArgException)));
        e->Delete();
    }
}

TEST(CString, AutomationStrings)
{
    // The explicit length keeps the null inside the text. The comparison below covers 6 bytes,
    // three characters of two bytes each, so it looks past that null.
    CString s(L"b\0c", 3);
    BSTR bstr = s.AllocSysString();
    EXPECT_EQ(3u, SysStringLen(bstr));
    EXPECT_EQ(0, memcmp(L"b\0c", bstr, 6));
    // SetSysString takes the address because it replaces the string; only the BSTR left in the
    // variable is freed at the end.
    CString(L"other").SetSysString(&bstr);
    EXPECT_STREQ(L"other", bstr);
    SysFreeString(bstr);
}
