/*
 * Checks CFile, its text-mode relative CStdioFile and the MFC exceptions they raise, against real
 * files in the temporary folder. A test names its file through TempPath, writes with the class
 * under test and usually compares the raw result through readBytes. Failures are examined both
 * ways they are reported: through an error object passed to Open, and through exceptions caught by
 * pointer, which the handler must release with Delete. Further tests fix the message texts and how
 * system error numbers map to causes.
 */
#include <afx.h>
#include <gtest/gtest.h>

#include <errno.h>
#include <string>

namespace {

// A fresh path in the temporary folder; the file is removed afterwards.
class TempPath
{
public:
    // Clears what an earlier run may have left behind.
    explicit TempPath(const wchar_t *name)
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        m_path = CString(dir) + name;
        DeleteFileW(m_path);
    }
    // Windows refuses to delete a file that is open without delete sharing, so a TempPath must be
    // declared before the file objects that use it; they are then destroyed, and closed, first.
    ~TempPath() { DeleteFileW(m_path); }
    // The pointer is good only while this object lives.
    operator const wchar_t *() const { return m_path; }

private:
    CString m_path;
};

// Reads through a plain CFile, which translates no line ends, so tests see the bytes that the
// text-mode class stored.
std::string readBytes(const wchar_t *path)
{
    CFile file(path, CFile::modeRead);
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    file.Read(&bytes[0], static_cast<UINT>(bytes.size()));
    return bytes;
}

// The constructor reports failure by throwing; -1 means the file opened.
int openCause(const wchar_t *path, UINT flags)
{
    try {
        CFile file(path, flags);
    } catch (CFileException *e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

} // namespace

TEST(CFile, WriteSeekReadRoundTrip)
{
    TempPath path(L"mfc_cfile.bin");
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        file.Write("hello world", 11);
        EXPECT_EQ(11u, file.GetLength());
        // Offset 6 is just past "hello ", so five bytes are overwritten and the length stays 11.
        EXPECT_EQ(6u, file.Seek(6, CFile::begin));
        file.Write("WORLD", 5);
        EXPECT_EQ(11u, file.SeekToEnd());
        EXPECT_STREQ(L"mfc_cfile.bin", file.GetFileName());
        EXPECT_STREQ(L"mfc_cfile", file.GetFileTitle());
        EXPECT_STREQ(path, file.GetFilePath());
    }
    EXPECT_EQ("hello WORLD", readBytes(path));

    // modeNoTruncate makes modeCreate keep an existing file; without it the reads below would find
    // nothing.
    CFile file(path, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate);
    char buffer[16] = {};
    EXPECT_EQ(5u, file.Read(buffer, 5));
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(11u, file.Seek(0, CFile::end));
    // Reading at the end returns 0 and raises nothing.
    EXPECT_EQ(0u, file.Read(buffer, 5));
    file.SetLength(4);
    EXPECT_EQ(4u, file.GetLength());
    file.Close();
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);
    EXPECT_EQ("hell", readBytes(path));
}

TEST(CFile, OpenFailuresCarryTheCause)
{
    TempPath missing(L"mfc_missing_file.bin");
    CFileException error;
    CFile file;
    // Given an error object, Open fills it and returns FALSE instead of raising as the constructor
    // does.
    EXPECT_FALSE(file.Open(missing, CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error.m_lOsError);
    EXPECT_STREQ(missing, error.m_strFileName);

    EXPECT_EQ(CFileException::fileNotFound, openCause(missing, CFile::modeRead));
    // A missing folder is told apart from a missing file.
    EXPECT_EQ(CFileException::badPath, openCause(L"C:\\no such folder\\x\\y.bin", CFile::modeRead));

    TempPath locked(L"mfc_locked.bin");
    // holder keeps the file open without sharing, so the second open collides. It is destroyed
    // before locked, which can then delete the file.
    CFile holder(locked, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    EXPECT_EQ(CFileException::sharingViolation, openCause(locked, CFile::modeRead));
}

TEST(CFile, ExceptionMessages)
{
    struct Case
    {
        int cause;
        const wchar_t *name;
        const wchar_t *expected;
    } cases[] = {
        {CFileException::fileNotFound, L"a.txt", L"a.txt was not found."},
        {CFileException::accessDenied, L"a.txt", L"Access to a.txt was denied."},
        {CFileException::badSeek, L"a.txt", L"Seek failed on a.txt"},
        {CFileException::diskFull, nullptr, L"Disk full while accessing an unnamed file."},
        {CFileException::endOfFile, L"a.txt", L"An attempt was made to access a.txt past its end."},
        {CFileException::genericException, L"a.txt", L"An unknown error occurred while accessing a.txt."},
    };
    for (const Case &c : cases) {
        CFileException e(c.cause, -1, c.name);
        wchar_t text[128];
        // Starts away from zero, so that the check below shows GetErrorMessage wrote it.
        UINT help = 99;
        EXPECT_TRUE(e.GetErrorMessage(text, 128, &help));
        EXPECT_STREQ(c.expected, text);
        EXPECT_EQ(0u, help);
    }
    CFileException e(CFileException::fileNotFound, -1, L"a.txt");
    // Room for five characters and the terminator: the message is cut to "a.txt" and the call
    // still succeeds.
    wchar_t shortText[6];
    EXPECT_TRUE(e.GetErrorMessage(shortText, 6));
    EXPECT_STREQ(L"a.txt", shortText);
}

TEST(CFile, OsErrorsMapToCauses)
{
    EXPECT_EQ(CFileException::none, CFileException::OsErrorToException(NO_ERROR));
    EXPECT_EQ(CFileException::accessDenied, CFileException::OsErrorToException(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CFileException::diskFull, CFileException::OsErrorToException(ERROR_DISK_FULL));
    // An error number without a mapping of its own becomes genericException.
    EXPECT_EQ(CFileException::genericException, CFileException::OsErrorToException(12345));
}

TEST(CFile, ErrnosMapToCauses)
{
    // Zero gives genericException here, whereas OsErrorToException turns NO_ERROR into none.
    const struct
    {
        int nErrno, cause;
    } cases[] = {
        {ENOSPC, CFileException::diskFull},
        {EACCES, CFileException::accessDenied},
        {EBADF, CFileException::invalidFile},
        {ENOENT, CFileException::fileNotFound},
        {EIO, CFileException::hardIO},
        {EILSEQ, CFileException::genericException},
        {0, CFileException::genericException},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.cause, CFileException::ErrnoToException(c.nErrno)) << "errno " << c.nErrno;
}

TEST(CException, SimpleExceptionsAreStaticAndKeepTheirText)
{
    struct Case
    {
        void (*raise)();
        const wchar_t *expected;
    } cases[] = {
        {AfxThrowMemoryException, L"Out of memory."},
        {AfxThrowNotSupportedException, L"An unsupported operation was attempted."},
        {AfxThrowInvalidArgException, L"Encountered an improper argument."},
        {AfxThrowResourceException, L"A required resource was unavailable."},
    };
    for (const Case &c : cases) {
        CException *first = nullptr;
        for (int i = 0; i < 2; ++i) {
            try {
                c.raise();
            } catch (CException *e) {
                wchar_t text[64];
                EXPECT_TRUE(e->GetErrorMessage(text, 64));
                EXPECT_STREQ(c.expected, text);
                if (first) {
                    EXPECT_EQ(first, e);  // Delete left the shared object alone
                first = e;
                }
                e->Delete();
            }
        }
    }
    try {
        AfxThrowUserException();
    } catch (CUserException *e) {
        // A user exception carries no message: the call returns FALSE, and the initial "x" lets
        // the test see that the buffer is emptied too.
        wchar_t text[8] = L"x";
        EXPECT_FALSE(e->GetErrorMessage(text, 8));
        EXPECT_STREQ(L"", text);
        e->Delete();
    }
}

TEST(CException, HeapExceptionsAreDeletedByTheHandler)
{
    try {
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, L"x.bin");
    } catch (CException *e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
        CFileException *fe = static_cast<CFileException *>(e);
        EXPECT_EQ(CFileException::diskFull, fe->m_cause);
        EXPECT_EQ(ERROR_DISK_FULL, fe->m_lOsError);
        // Auto-delete is what makes Delete free this heap object, so nothing may use it after that
        // call.
        EXPECT_TRUE(fe->m_bAutoDelete);
        e->Delete();
    }
    EXPECT_STREQ("CFileException", RUNTIME_CLASS(CFileException)->m_lpszClassName);
}

TEST(CStdioFile, TextModeWritesCrLfAndReadsLines)
{
    TempPath path(L"mfc_stdio.txt");
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString(L"first\n");
        file.WriteString(L"\n");
        file.WriteString(CString(L'y', 300) + L"\n" + CString(L'z', 128) + L"\nlast");
    }
    EXPECT_EQ("first\r\n\r\n" + std::string(300, 'y') + "\r\n" + std::string(128, 'z') + "\r\nlast", readBytes(path));

    CStdioFile file(path, CFile::modeRead | CFile::typeText);
    CString line;
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"first", line);
    EXPECT_TRUE(file.ReadString(line));
    // An empty line gives TRUE with empty text, the end of the file FALSE with empty text, so only
    // the return value tells them apart.
    EXPECT_STREQ(L"", line);
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_TRUE(line == CString(L'y', 300));
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_TRUE(line == CString(L'z', 128));
    // The last line has no line end but still counts as a line.
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"last", line);
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_STREQ(L"", line);
}

TEST(CStdioFile, AppendKeepsContentAndBufferFormKeepsLineEnd)
{
    TempPath path(L"mfc_stdio_append.txt");
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.WriteString(L"one\n");
    }
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        // Opening leaves the position at the start, so without this seek "two" would overwrite
        // "one".
        file.SeekToEnd();
        file.WriteString(L"two\n");
    }
    EXPECT_EQ("one\r\ntwo\r\n", readBytes(path));

    CStdioFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    wchar_t buffer[8];
    // The buffer form keeps the newline, which the CString form drops, and returns the buffer it
    // was given.
    EXPECT_EQ(buffer, file.ReadString(buffer, 8));
    EXPECT_STREQ(L"one\n", buffer);
    // Three places hold two characters and the terminator, so the line is returned in part.
    EXPECT_EQ(buffer, file.ReadString(buffer, 3));
    EXPECT_STREQ(L"tw", buffer);
    file.Close();
    EXPECT_EQ(nullptr, file.m_pStream);
}

TEST(CStdioFile, OpenFailure)
{
    TempPath missing(L"mfc_stdio_missing.txt");
    CStdioFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(missing, CFile::modeRead | CFile::typeText, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(nullptr, file.m_pStream);
}

TEST(CStdioFile, TextConvertsThroughTheRunTimeLocale)
{
    TempPath path(L"mfc_stdio_locale.txt");
    // Stays -1 if the second write raises nothing.
    int cause = -1;
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.WriteString(L"caf\u00e9\n");
        try {
            file.WriteString(L"\u20ac\n");  // no narrow form in the run-time's "C" locale
        } catch (CFileException *e) {
            cause = e->m_cause;
            e->Delete();
        }
    }
    // A character the code page cannot hold is no full disk.
    EXPECT_EQ(CFileException::genericException, cause);
    // U+00E9 becomes the single byte E9 and its line is kept whole; the line that failed must
    // leave nothing behind, not even its line end.
    EXPECT_EQ("caf\xE9\r\n", readBytes(path));
    CStdioFile file(path, CFile::modeRead);
    CString line;
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_STREQ(L"caf\u00e9", line);
}
