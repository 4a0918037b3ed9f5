/*
 * Adds a buffered C runtime stream on top of the handle that CFile::Open obtains. Open wraps the
 * handle in a descriptor and the descriptor in a stream; from then on reading, writing and seeking
 * go through m_pStream, because the stream's buffer makes the handle's own file pointer
 * unreliable. Closing the stream closes all three layers, so Close and Abort merely reset m_hFile.
 */
#include <afx.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <wchar.h>

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

// The stream mode that matches the open flags, as MFC chooses it.
CString streamMode(UINT nOpenFlags)
{
    // Plain modeWrite gives "at" and modeReadWrite gives "r+t"; with modeCreate added they become
    // "wt" and "w+t". In the "a" modes writes go to the end of the file, whatever Seek did before.
    CString mode;
    if (nOpenFlags & CFile::modeCreate)
        mode = (nOpenFlags & CFile::modeNoTruncate) ? L"a" : L"w";
    else if (nOpenFlags & CFile::modeWrite)
        mode = L"a";
    else
        mode = L"r";
    if ((mode[0] == L'r' && (nOpenFlags & CFile::modeReadWrite)) || (mode[0] != L'r' && !(nOpenFlags & CFile::modeWrite)))
        mode += L'+';
    mode += (nOpenFlags & CFile::typeBinary) ? L'b' : L't';
    return mode;
}

int lowLevelFlags(UINT nOpenFlags)
{
    int nFlags = _O_RDONLY | _O_TEXT;
    if (nOpenFlags & (CFile::modeWrite | CFile::modeReadWrite))
        nFlags ^= _O_RDONLY;
    if (nOpenFlags & CFile::typeBinary)
        nFlags ^= _O_TEXT;
    return nFlags;
}

} // namespace

CStdioFile::CStdioFile() : m_pStream(nullptr)
{
}

CStdioFile::CStdioFile(const wchar_t *lpszFileName, UINT nOpenFlags) : m_pStream(nullptr)
{
    // If this constructor throws, only the CFile destructor runs, not the one below, so it matters
    // that a failed Open has already released everything.
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // The stream must be closed here, since a virtual call from the CFile destructor no longer
    // reaches this class. Close invalidates m_hFile, leaving the base nothing to do.
    if (m_pStream && m_bCloseOnDelete) {
        try {
            Close();
        } catch (CException *e) {
            e->Delete();
        }
    }
}

BOOL CStdioFile::Open(const wchar_t *lpszFileName, UINT nOpenFlags, CFileException *pError)
{
    m_pStream = nullptr;
    if (!CFile::Open(lpszFileName, nOpenFlags & ~typeText, pError))
        return FALSE;
    // Ownership moves up with each step: the descriptor takes over the handle, then the stream
    // takes over the descriptor.
    int nHandle = _open_osfhandle(reinterpret_cast<intptr_t>(m_hFile), lowLevelFlags(nOpenFlags));
    if (nHandle != -1)
        m_pStream = _wfdopen(nHandle, streamMode(nOpenFlags));
    if (!m_pStream) {
        if (pError) {
            pError->m_lOsError = _doserrno;
            pError->m_cause = CFileException::OsErrorToException(_doserrno);
            pError->m_strFileName = lpszFileName;
        }
        // Only the topmost layer that exists may be closed: _close also closes the handle, so
        // CloseHandle is right only when no descriptor was made. The error code is read above,
        // before these calls can change it.
        if (nHandle != -1)
            _close(nHandle);
        else
            CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
        m_bCloseOnDelete = FALSE;
        return FALSE;
    }
    return TRUE;
}

BOOL CStdioFile::ReadString(CString &rString)
{
    const int nMaxSize = 128;
    rString.Empty();
    for (;;) {
        int nLen = rString.GetLength();
        // The line is collected in pieces of up to 128 characters, each read directly behind the
        // text so far.
        wchar_t *lpsz = rString.GetBuffer(nLen + nMaxSize) + nLen;
        wchar_t *lpszResult = fgetws(lpsz, nMaxSize + 1, m_pStream);
        // At the end of the file fgetws leaves the buffer untouched, so a terminator is needed for
        // ReleaseBuffer and wcslen.
        if (!lpszResult)
            *lpsz = L'\0';
        rString.ReleaseBuffer();
        if (!lpszResult && !feof(m_pStream)) {
            clearerr(m_pStream);
            AfxThrowFileException(CFileException::genericException, _doserrno, m_strFileName);
        }
        int nRead = static_cast<int>(wcslen(lpsz));
        // A full piece without a newline means that the line goes on. A line of 300 characters
        // arrives as 128, 128 and 45, the last including the newline.
        if (!lpszResult || nRead < nMaxSize || lpsz[nRead - 1] == L'\n')
            break;
    }
    // The length is taken before the newline is removed, so an empty line returns TRUE with an
    // empty string, and FALSE is left for the end of the file.
    int nLen = rString.GetLength();
    if (nLen != 0 && rString[nLen - 1] == L'\n')
        rString.Truncate(nLen - 1);
    return nLen != 0;
}

LPWSTR CStdioFile::ReadString(LPWSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0)
        AfxThrowInvalidArgException();
    // Unlike the CString version, this one keeps the newline. nMax includes the NUL, and null is
    // returned at the end of the file.
    LPWSTR lpszResult = fgetws(lpsz, static_cast<int>(nMax), m_pStream);
    if (!lpszResult && !feof(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, _doserrno, m_strFileName);
    }
    return lpszResult;
}

void CStdioFile::WriteString(const wchar_t *lpsz)
{
    if (!lpsz)
        AfxThrowInvalidArgException();
    if (fputws(lpsz, m_pStream) == WEOF)
        CFileException::ThrowErrno(errno, m_strFileName);
}

ULONGLONG CStdioFile::GetPosition() const
{
    __int64 pos = _ftelli64(m_pStream);
    if (pos == -1)
        AfxThrowFileException(CFileException::invalidFile, _doserrno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

UINT CStdioFile::Read(void *lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    size_t nRead = fread(lpBuf, 1, nCount, m_pStream);
    // Fewer bytes than asked is a normal result near the end of the file; only an error with
    // nothing read throws.
    if (nRead == 0 && !feof(m_pStream) && ferror(m_pStream)) {
        clearerr(m_pStream);
        AfxThrowFileException(CFileException::genericException, _doserrno, m_strFileName);
    }
    return static_cast<UINT>(nRead);
}

void CStdioFile::Write(const void *lpBuf, UINT nCount)
{
    if (!lpBuf && nCount)
        AfxThrowInvalidArgException();
    if (fwrite(lpBuf, 1, nCount, m_pStream) != nCount)
        CFileException::ThrowErrno(errno, m_strFileName);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Must precede the table lookup, which nFrom indexes directly.
    if (nFrom > end)
        AfxThrowInvalidArgException();
    if (_fseeki64(m_pStream, lOff, origins[nFrom]) != 0)
        AfxThrowFileException(CFileException::badSeek, _doserrno, m_strFileName);
    return GetPosition();
}

ULONGLONG CStdioFile::GetLength() const
{
    // Measures by seeking to the end and back, which also counts data still waiting in the buffer.
    // The old position is restored before returning.
    __int64 pos = _ftelli64(m_pStream);
    if (pos == -1 || _fseeki64(m_pStream, 0, SEEK_END) != 0)
        AfxThrowFileException(CFileException::invalidFile, _doserrno, m_strFileName);
    __int64 length = _ftelli64(m_pStream);
    if (length == -1 || _fseeki64(m_pStream, pos, SEEK_SET) != 0)
        AfxThrowFileException(CFileException::invalidFile, _doserrno, m_strFileName);
    return static_cast<ULONGLONG>(length);
}

void CStdioFile::Abort()
{
    // fclose still writes out buffered data, so aborting does not discard earlier writes.
    if (m_pStream && m_bCloseOnDelete)
        fclose(m_pStream);
    m_hFile = INVALID_HANDLE_VALUE;
    m_pStream = nullptr;
    m_bCloseOnDelete = FALSE;
}

void CStdioFile::Flush()
{
    if (m_pStream && fflush(m_pStream) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Close()
{
    int nErr = m_pStream ? fclose(m_pStream) : 0;
    // fclose has already closed the handle. The members are cleared before a possible throw, so
    // the destructor does not close again; unlike in CFile::Close, the file name stays set.
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    m_pStream = nullptr;
    if (nErr != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
}

CFile *CStdioFile::Duplicate() const
{
    // A duplicated handle would carry neither the stream nor its buffered data.
    AfxThrowNotSupportedException();
}

void CStdioFile::LockRange(ULONGLONG, ULONGLONG)
{
    // Buffered data reaches the file in blocks that need not match a locked range.
    AfxThrowNotSupportedException();
}

void CStdioFile::UnlockRange(ULONGLONG, ULONGLONG)
{
    AfxThrowNotSupportedException();
}
