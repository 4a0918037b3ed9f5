/*
 * Checks an in-memory CFile whose bytes go in and out as hex text. Cases fill it through mbLoadHex
 * or Write, move its position with Seek, Read and SetLength, and compare the outcome with
 * moSaveHex, which gives the whole content wherever the position stands. Content and position are
 * the state that the calls share, so the order of calls within a case matters. Failures surface
 * either as a false result from loading or as MFC exceptions, which a helper turns into a cause
 * code.
 */
#include <gtest/gtest.h>

#include <memory>

#include "HexStringFile.h"

namespace
{
// The cause of the file exception an operation raises, or -1 when it raises none.
template <class F> int fileExceptionCause(F operation, CString *psFileName = nullptr)
{
    try {
        operation();
    } catch (CFileException *e) {
        // MFC throws a pointer that the catcher must release with Delete, so the cause and the
        // name are copied out first.
        int cause = e->m_cause;
        if (psFileName)
            *psFileName = e->m_strFileName;
        e->Delete();
        return cause;
    }
    return -1;
}

CString bytesOf(HexStringFile &file)
{
    return file.moSaveHex();
}
} // namespace

TEST(HexStringFile, SavesUpperCaseAndLoadsEitherCase)
{
    HexStringFile file;
    const BYTE bytes[] = {0x00, 0xAB, 0x10};
    file.Write(bytes, sizeof(bytes));
    EXPECT_STREQ(L"00AB10", file.moSaveHex());

    HexStringFile loaded;
    ASSERT_TRUE(loaded.mbLoadHex(L"00ab10"));
    EXPECT_EQ(3u, loaded.GetLength());
    EXPECT_EQ(0u, loaded.GetPosition());
    BYTE read[4] = {};
    // Asking for 4 bytes when 3 are left gives a short count, not an exception.
    EXPECT_EQ(3u, loaded.Read(read, 4));
    EXPECT_EQ(0, memcmp(read, bytes, 3));
}

TEST(HexStringFile, RejectsTextsThatAreNotPairsOfDigits)
{
    // Decoding goes pair by pair and stops at the first bad one: "0102G1" keeps 01 and 02, and
    // "ABC" keeps AB because C has no partner. Null is refused, while an empty text is valid empty
    // content.
    const struct
    {
        const wchar_t *text;
        bool ok;
        const wchar_t *kept;
    } cases[] = {
        {nullptr, false, L""},
        {L"ABC", false, L"AB"},
        {L"GG", false, L""},
        {L"0102G1", false, L"0102"},
        {L"", true, L""},
        {L"fF", true, L"FF"},
    };
    for (const auto &c : cases) {
        HexStringFile file;
        EXPECT_EQ(c.ok, file.mbLoadHex(c.text)) << (c.text ? c.text : L"(null)");
        EXPECT_STREQ(c.kept, bytesOf(file)) << (c.text ? c.text : L"(null)");
    }
}

// A reader keeps what was whole before the damage.
TEST(HexStringFile, FailedLoadLeavesWhatWasDecodedReadableFromTheStart)
{
    for (const wchar_t *text : {L"0102GG", L"01020"}) {
        HexStringFile file;
        ASSERT_FALSE(file.mbLoadHex(text)) << text;
        EXPECT_EQ(0u, file.GetPosition()) << text;
        BYTE b[3] = {};
        EXPECT_EQ(2u, file.Read(b, 3)) << text;
        EXPECT_EQ(1, b[0]) << text;
        EXPECT_EQ(2, b[1]) << text;
    }
}

TEST(HexStringFile, SeeksInsideTheContentOnly)
{
    HexStringFile file;
    // The name set here is the one each badSeek exception below must carry.
    ASSERT_TRUE(file.Open(L"actions", CFile::modeReadWrite));
    ASSERT_TRUE(file.mbLoadHex(L"01020304"));
    EXPECT_EQ(3u, file.Seek(3, CFile::begin));
    EXPECT_EQ(1u, file.Seek(-2, CFile::current));
    EXPECT_EQ(2u, file.Seek(-2, CFile::end));

    // Every row starts from position 2, since a refused seek must not move it: 3 from current
    // would be 5. With 4 bytes the last valid position is 3, so even the end itself, 4, is
    // refused. An origin of 3 is none of begin, current and end.
    const struct
    {
        LONGLONG offset;
        UINT from;
    } bad[] = {{0, CFile::end}, {4, CFile::begin}, {-1, CFile::begin}, {0, 3}, {3, CFile::current}};
    for (const auto &c : bad) {
        CString sName;
        EXPECT_EQ(CFileException::badSeek, fileExceptionCause([&] { file.Seek(c.offset, c.from); }, &sName))
            << c.offset << " from " << c.from;
        EXPECT_STREQ(L"actions", sName);
    }
    EXPECT_EQ(2u, file.GetPosition());
}

TEST(HexStringFile, ReadsNoFurtherThanTheLength)
{
    HexStringFile file;
    ASSERT_TRUE(file.mbLoadHex(L"010203"));
    BYTE buf[8];
    EXPECT_EQ(2u, file.Read(buf, 2));
    EXPECT_EQ(1u, file.Read(buf, 8));
    EXPECT_EQ(0u, file.Read(buf, 8));
}

TEST(HexStringFile, ReadsNothingAfterTheLengthIsCutBelowThePosition)
{
    HexStringFile file;
    ASSERT_TRUE(file.mbLoadHex(L"0102030405060708"));
    BYTE buf[8];
    EXPECT_EQ(6u, file.Read(buf, 6));
    // The position was 6 and the length is now 4; an unsigned 4 - 6 would wrap to a huge
    // remainder, so Read has to handle this case.
    file.SetLength(4);
    EXPECT_EQ(0u, file.Read(buf, 8));
    EXPECT_EQ(L"01020304", std::wstring(file.moSaveHex().GetString()));
}

TEST(HexStringFile, WritesAtThePositionAndGrows)
{
    HexStringFile file;
    std::vector<BYTE> big(5000, 0x5A);
    file.Write(big.data(), static_cast<UINT>(big.size()));
    EXPECT_EQ(5000u, file.GetLength());
    file.Seek(1, CFile::begin);
    const BYTE b = 0x11;
    file.Write(&b, 1);
    EXPECT_EQ(5000u, file.GetLength());
    EXPECT_STREQ(L"5A115A", bytesOf(file).Left(6));

    file.SetLength(2);
    EXPECT_STREQ(L"5A11", bytesOf(file));
    file.SetLength(6000);
    EXPECT_EQ(6000u, file.GetLength());
}

TEST(HexStringFile, DuplicateCopiesContentAndPosition)
{
    HexStringFile file;
    ASSERT_TRUE(file.mbLoadHex(L"A1B2C3"));
    BYTE b;
    file.Read(&b, 1);
    // The caller owns the duplicate. It starts at position 1, so its first read gives B2.
    std::unique_ptr<CFile> copy(file.Duplicate());
    EXPECT_EQ(1u, copy->GetPosition());
    EXPECT_EQ(1u, copy->Read(&b, 1));
    EXPECT_EQ(0xB2, b);
    EXPECT_STREQ(L"A1B2C3", static_cast<HexStringFile *>(copy.get())->moSaveHex());
}

TEST(HexStringFile, NullFileNameRaisesInvalidArgument)
{
    HexStringFile file;
    bool bRaised = false;
    // CInvalidArgException is no CFileException, so fileExceptionCause would let it through.
    try {
        file.SetFilePath(nullptr);
    } catch (CInvalidArgException *e) {
        bRaised = true;
        e->Delete();
    }
    EXPECT_TRUE(bRaised);
}
