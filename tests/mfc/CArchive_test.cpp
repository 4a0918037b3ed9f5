/*
 * Pins down the bytes CArchive writes and reads for numbers and strings, and how it buffers,
 * closes and fails. Most tests run over a MemoryFile: stored collects what a writing callback
 * produces, while loadString and loadCause feed given bytes to a reader and return the string or
 * the exception's cause. Expected bytes are spelled out by hand, so a change that altered writing
 * and reading alike would still be caught. The last test repeats the round trip through a real
 * file.
 */
#include "MemoryFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::vector<BYTE> stored(const std::function<void(CArchive &)> &write)
{
    MemoryFile file;
    {
        // The archive buffers its output, so it must go out of scope before the file's bytes are
        // taken.
        CArchive ar(&file, CArchive::store);
        write(ar);
    }
    return file.Bytes();
}

std::vector<BYTE> concat(std::vector<BYTE> head, const std::vector<BYTE> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The UTF-16LE bytes of n letters 'x'.
std::vector<BYTE> letters(size_t n)
{
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < n; ++i) {
        bytes.push_back('x');
        bytes.push_back(0);
    }
    return bytes;
}

// Returns the cause of the archive exception that read raises, or -1 if it raises none. Other
// exception types are not caught here and fail the test.
int loadCause(std::vector<BYTE> bytes, const std::function<void(CArchive &)> &read)
{
    MemoryFile file(std::move(bytes));
    CArchive ar(&file, CArchive::load);
    try {
        read(ar);
    } catch (CArchiveException *e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

CString loadString(std::vector<BYTE> bytes)
{
    MemoryFile file(std::move(bytes));
    CArchive ar(&file, CArchive::load);
    CString s;
    ar >> s;
    return s;
}

} // namespace

TEST(CArchive, StringGoldenBytes)
{
    // A wide string starts with FF FE FF, then its length in characters: one byte up to 254, after
    // an FF two bytes, after a further FF FF four. 65534 as two bytes would be FE FF, the same
    // pair that follows the first FF of the marker, so it already takes the four-byte form.
    struct Case
    {
        int length;
        std::vector<BYTE> prefix;
    } cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        CString s(L'x', c.length);
        std::vector<BYTE> expected = concat(c.prefix, letters(static_cast<size_t>(c.length)));
        EXPECT_EQ(expected, stored([&](CArchive &ar) { ar << s; })) << c.length;
        EXPECT_TRUE(loadString(expected) == s) << c.length;
    }
    EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00}), stored([](CArchive &ar) { ar << CString(L"AB"); }));
}

TEST(CArchive, NumbersGoldenBytes)
{
    std::vector<BYTE> bytes = stored([](CArchive &ar) {
        ar << static_cast<BYTE>(0x81) << static_cast<WORD>(0x1234) << -5 << static_cast<LONG>(7) << static_cast<DWORD>(0xA0B0C0D0)
           << 1.5f << 1.5 << static_cast<LONGLONG>(-2) << true << L'A';
    });
    // Values are stored little-endian with no tags or padding: 1 + 2 + 4 + 4 + 4 + 4 + 8 + 8 + 1 +
    // 2 = 38 bytes. -5 becomes FB FF FF FF.
    EXPECT_EQ((std::vector<BYTE>{0x81, 0x34, 0x12, 0xFB, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 0xD0, 0xC0, 0xB0, 0xA0,
                                 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,
                                 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x41, 0x00}),
              bytes);

    MemoryFile file(bytes);
    CArchive ar(&file, CArchive::load);
    BYTE by;
    WORD w;
    int i;
    LONG l;
    DWORD dw;
    float f;
    double d;
    LONGLONG ll;
    bool b;
    wchar_t ch;
    // With no tags in the data, the reader must ask for the same types in the same order.
    ar >> by >> w >> i >> l >> dw >> f >> d >> ll >> b >> ch;
    EXPECT_EQ(0x81, by);
    EXPECT_EQ(0x1234, w);
    EXPECT_EQ(-5, i);
    EXPECT_EQ(7, l);
    EXPECT_EQ(0xA0B0C0D0, dw);
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(1.5, d);
    EXPECT_EQ(-2, ll);
    EXPECT_TRUE(b);
    EXPECT_EQ(L'A', ch);
    EXPECT_TRUE(ar.IsBufferEmpty());
}

TEST(CArchive, NarrowStringsReadBack)
{
    // Without the wide marker the length counts single bytes, with the same escapes: 255 is FF,
    // then FF 00.
    EXPECT_STREQ(L"abc", loadString({0x03, 'a', 'b', 'c'}));
    EXPECT_STREQ(L"", loadString({0x00}));
    std::vector<BYTE> narrow255 = {0xFF, 0xFF, 0x00};
    narrow255.insert(narrow255.end(), 255, 'n');
    EXPECT_TRUE(loadString(narrow255) == CString(L'n', 255));
    std::vector<BYTE> narrow65535 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    narrow65535.insert(narrow65535.end(), 65535, 'n');
    EXPECT_EQ(65535, loadString(narrow65535).GetLength());
    // The expected text is converted by CString too, so it follows the machine's code page.
    EXPECT_STREQ(CString("\xE9"), loadString({0x01, 0xE9}));
}

TEST(CArchive, TruncatedInputRaisesEndOfFile)
{
    const std::vector<BYTE> full = {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42, 0x00};
    // Cuts 0 to 3 lose part of the marker or the length, cuts 4 to 7 part of the characters. The
    // full eight bytes would load, so the loop stops before them.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        std::vector<BYTE> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(CArchiveException::endOfFile, loadCause(part, [](CArchive &ar) {
                      CString s;
                      ar >> s;
                  })) << cut;
    }
    EXPECT_EQ(CArchiveException::endOfFile, loadCause({1, 2, 3}, [](CArchive &ar) {
                  int i;
                  ar >> i;
              }));
    EXPECT_EQ(CArchiveException::endOfFile, loadCause({1, 2, 3, 4, 5, 6, 7}, [](CArchive &ar) {
                  double d;
                  ar >> d;
              }));
}

// Only an archive exception satisfies loadCause, so running out of memory on a huge length would
// fail these checks. In the wide case FF and FF FF lead to the four-byte length FE FF FF 7F, with
// a single character behind it.
TEST(CArchive, LengthsBeyondTheDataFailWithoutAllocating)
{
    // Wide 0x7FFFFFFE characters, narrow 0xFFFFFFFE bytes: a few bytes follow.
    EXPECT_EQ(CArchiveException::endOfFile, loadCause({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 0x41, 0x00}, [](CArchive &ar) {
                  CString s;
                  ar >> s;
              }));
    EXPECT_EQ(CArchiveException::endOfFile, loadCause({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'}, [](CArchive &ar) {
                  CString s;
                  ar >> s;
              }));
    // An eight-byte length above INT_MAX is refused outright.
    EXPECT_EQ(CArchiveException::genericException,
              loadCause({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0}, [](CArchive &ar) {
                  // Seven FF bytes use up the one-, two- and four-byte lengths; the eight bytes
                  // after them read 0x80000000, one more than INT_MAX.
                  CString s;
                  ar >> s;
              }));
}

TEST(CArchive, WritesGoToTheFileInBufferSizedChunks)
{
    MemoryFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(ar.IsStoring());
    EXPECT_FALSE(ar.IsLoading());
    EXPECT_EQ(&file, ar.GetFile());
    std::vector<BYTE> data(5000, 0x5A);
    ar.Write(data.data(), static_cast<UINT>(data.size()));
    // The buffer holds 4096 bytes: a full chunk goes out at once, and 5000 - 4096 = 904 stay until
    // Flush.
    EXPECT_EQ((std::vector<UINT>{4096}), file.WriteSizes());
    ar.Flush();
    EXPECT_EQ((std::vector<UINT>{4096, 904}), file.WriteSizes());
    ar << 1;
    // Close writes out the four buffered bytes and detaches the file.
    ar.Close();
    EXPECT_EQ((std::vector<UINT>{4096, 904, 4}), file.WriteSizes());
    EXPECT_EQ(nullptr, ar.GetFile());
    EXPECT_EQ(data.size() + 4, file.Bytes().size());
}

TEST(CArchive, WrongDirectionRaises)
{
    MemoryFile file({1, 2, 3, 4});
    CArchive loading(&file, CArchive::load);
    try {
        loading << 1;
        FAIL();
    } catch (CArchiveException *e) {
        EXPECT_EQ(CArchiveException::readOnly, e->m_cause);
        e->Delete();
    }
    MemoryFile out;
    CArchive storing(&out, CArchive::store);
    try {
        int i;
        storing >> i;
        FAIL();
    } catch (CArchiveException *e) {
        EXPECT_EQ(CArchiveException::writeOnly, e->m_cause);
        e->Delete();
    }
}

TEST(CArchive, ClosingALoadGivesUnreadBytesBack)
{
    MemoryFile file({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    {
        CArchive ar(&file, CArchive::load);
        int i;
        ar >> i;
        EXPECT_EQ(1, i);
        // The first read takes the whole 12-byte file into the buffer though only 4 bytes are
        // used. On closing, the archive seeks back over the other 8, and 12 - 8 = 4.
        EXPECT_EQ(12u, file.GetPosition());
    }
    EXPECT_EQ(4u, file.GetPosition());
}

TEST(CArchive, ExceptionMessage)
{
    wchar_t text[64];
    CArchiveException eof(CArchiveException::endOfFile);
    EXPECT_TRUE(eof.GetErrorMessage(text, 64));
    EXPECT_STREQ(L"Unexpected file format.", text);
    CArchiveException readOnly(CArchiveException::readOnly, L"actions.acn");
    EXPECT_TRUE(readOnly.GetErrorMessage(text, 64));
    EXPECT_STREQ(L"Unable to write to actions.acn, it is read-only.", text);
}

TEST(CArchive, RoundTripThroughAFileOnDisk)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    CString path = CString(dir) + L"mfc_archive.bin";
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << -3302 << 2;
        for (int i = 0; i < 2; ++i)
            ar << CString(L'a' + i, 3000);
        // Close first, so that bytes still buffered count in the length. Each string takes 6
        // prefix bytes (3000 needs the two-byte length) and 6000 for its characters: 8 + 2 * 6006
        // = 12020.
        ar.Close();
        EXPECT_EQ(8u + 2 * (6 + 6000), file.GetLength());
    }
    {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        EXPECT_STREQ(path, ar.m_strFileName);
        int marker, count;
        ar >> marker >> count;
        EXPECT_EQ(-3302, marker);
        ASSERT_EQ(2, count);
        CString s;
        ar >> s;
        EXPECT_TRUE(s == CString(L'a', 3000));
        ar >> s;
        EXPECT_TRUE(s == CString(L'b', 3000));
        // Both strings are used up, so one more number must hit the end of the file.
        try {
            ar >> count;
            FAIL();
        } catch (CArchiveException *e) {
            EXPECT_EQ(CArchiveException::endOfFile, e->m_cause);
            wchar_t text[256];
            e->GetErrorMessage(text, 256);
            EXPECT_STREQ(L"Unexpected file format.", text);
            e->Delete();
        }
    }
    // The blocks above have closed their files by now; one still open could block the deletion.
    DeleteFileW(path);
}
