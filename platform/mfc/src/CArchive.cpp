/*
 * Buffers traffic between a CFile and code that saves or loads values. Three pointers hold the
 * shared state: when loading, the bytes from m_lpBufCur to m_lpBufMax are read ahead but not yet
 * taken; when storing, the bytes from m_lpBufStart to m_lpBufCur wait to be written and m_lpBufMax
 * marks the end of the buffer. Flush settles either state with the file, and Close does so before
 * letting the file go, while Abort only drops the pointer. Strings travel as a length prefix
 * followed by their characters, built on the same Read and Write.
 */
#include <afx.h>

#include <algorithm>
#include <string.h>

namespace {

const UINT nBufSizeMin = 128;
// Long strings are read in chunks of this many bytes, so that a damaged length costs no more
// memory than the data actually present.
const UINT nStringChunk = 64 * 1024;

} // namespace

// The requested size is only a wish: 0 or a negative number gives 128 bytes, 4096 stays 4096.
CArchive::CArchive(CFile *pFile, UINT nMode, int nBufSize, void *lpBuf)
    : m_pFile(pFile), m_nMode(nMode), m_nBufSize(std::max<UINT>(nBufSizeMin, nBufSize > 0 ? nBufSize : 0))
{
    if (!pFile)
        AfxThrowInvalidArgException();
    if (lpBuf) {
        m_lpBufStart = static_cast<BYTE *>(lpBuf);
    } else {
        // The archive owns this buffer; one passed in by the caller is only pointed to and must
        // outlive the archive.
        m_ownBuffer.resize(m_nBufSize);
        m_lpBufStart = m_ownBuffer.data();
    }
    m_lpBufCur = m_lpBufStart;
    // A loading archive starts with an empty window, so the first Read goes to the file. A storing
    // one starts with the whole buffer free.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    m_strFileName = pFile->GetFilePath();
}

// A failure while closing cannot leave a destructor; the data is lost as with Abort.
CArchive::~CArchive()
{
    // After Close or Abort the pointer is null and nothing is flushed here. With bNoFlushOnDelete
    // set, an archive that was not closed loses what is still buffered.
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException *e) {
            e->Delete();
        }
    }
    Abort();
}

void CArchive::CheckStoring() const
{
    if (!IsStoring())
        AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
}

void CArchive::CheckLoading() const
{
    if (!IsLoading())
        AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
}

// Returns fewer bytes than asked for only when the file has no more; it does not throw then, so
// callers that need the full count compare it, as ReadExactly does.
UINT CArchive::Read(void *lpBuf, UINT nMax)
{
    CheckLoading();
    if (nMax == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    BYTE *pOut = static_cast<BYTE *>(lpBuf);
    UINT nRead = 0;
    while (nRead < nMax) {
        if (m_lpBufCur == m_lpBufMax) {
            // Both pointers are reset before the file is read, so a failing or empty read leaves
            // an empty window rather than stale bytes.
            m_lpBufCur = m_lpBufMax = m_lpBufStart;
            UINT nGot = m_pFile->Read(m_lpBufStart, m_nBufSize);
            if (nGot == 0)
                break;
            m_lpBufMax = m_lpBufStart + nGot;
        }
        // Takes the smaller of what is still wanted and what is buffered. With 10 bytes wanted and
        // 4 buffered, the first pass copies 4, then the buffer is refilled and the second copies
        // up to 6.
        UINT nCopy = std::min<UINT>(nMax - nRead, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
        memcpy(pOut + nRead, m_lpBufCur, nCopy);
        m_lpBufCur += nCopy;
        nRead += nCopy;
    }
    return nRead;
}

void CArchive::Write(const void *lpBuf, UINT nMax)
{
    CheckStoring();
    if (nMax == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    const BYTE *pIn = static_cast<const BYTE *>(lpBuf);
    while (nMax > 0) {
        // The buffer is flushed only when another byte needs room, so a buffer that has just
        // become full stays pending until the next Write, Flush or Close.
        if (m_lpBufCur == m_lpBufMax)
            Flush();
        UINT nCopy = std::min<UINT>(nMax, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
        memcpy(m_lpBufCur, pIn, nCopy);
        m_lpBufCur += nCopy;
        pIn += nCopy;
        nMax -= nCopy;
    }
}

// Makes nBytesNeeded bytes available beyond those still unread. With 3 unread and 5 needed, it
// reads until 8 are buffered. The sum must fit in m_nBufSize, because a full buffer leaves a read
// of 0 bytes, which is reported as end of file.
void CArchive::FillBuffer(UINT nBytesNeeded)
{
    UINT nUnused = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    // The unread bytes move to the front to free the space behind them; memmove is needed since
    // both ranges may overlap.
    memmove(m_lpBufStart, m_lpBufCur, nUnused);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + nUnused;
    UINT nTarget = nUnused + nBytesNeeded;
    while (static_cast<UINT>(m_lpBufMax - m_lpBufStart) < nTarget) {
        UINT nGot = m_pFile->Read(m_lpBufMax, m_nBufSize - static_cast<UINT>(m_lpBufMax - m_lpBufStart));
        if (nGot == 0)
            AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        m_lpBufMax += nGot;
    }
}

// Loading: the bytes read ahead are given back to the file, so that it stands right after the
// last byte taken. Storing: the buffer goes to the file.
void CArchive::Flush()
{
    if (IsLoading()) {
        // With 100 bytes read ahead and 30 taken, the file moves back by 70. The cast to a signed
        // 64-bit type comes before the negation's use as an offset.
        if (m_lpBufMax != m_lpBufCur)
            m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax;
    } else {
        if (m_lpBufCur != m_lpBufStart)
            m_pFile->Write(m_lpBufStart, static_cast<UINT>(m_lpBufCur - m_lpBufStart));
        // Reached only if the write did not throw, so after a failure the bytes still count as
        // pending.
        m_lpBufCur = m_lpBufStart;
    }
}

void CArchive::Close()
{
    // Flush comes first because it needs m_pFile; if it throws, the file stays attached.
    Flush();
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
}

CArchive &CArchive::operator>>(bool &b)
{
    BYTE by;
    ReadValue(by);
    // Any nonzero byte counts as true.
    b = by != 0;
    return *this;
}

void CArchive::ReadExactly(std::vector<BYTE> &data, UINT64 nBytes)
{
    data.clear();
    while (data.size() < nBytes) {
        size_t nOld = data.size();
        UINT nChunk = static_cast<UINT>(std::min<UINT64>(nStringChunk, nBytes - nOld));
        // Grows by one chunk at a time and only after the previous one arrived in full. For 150000
        // bytes the chunks are 65536, 65536 and 18928.
        data.resize(nOld + nChunk);
        if (Read(data.data() + nOld, nChunk) != nChunk)
            AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
    }
}

// The length prefix: a byte below FF; else FF and a word below FFFF; else FF FFFF and a double
// word below FFFFFFFF; else that and a quad word. FF FFFE in front marks UTF-16 text.
UINT64 CArchive::ReadStringLength(int &nCharSize)
{
    nCharSize = 1;
    BYTE bLength;
    *this >> bLength;
    if (bLength < 0xff)
        return bLength;
    WORD wLength;
    *this >> wLength;
    // This value is a marker, not a length, so the length is read afresh after it. Byte FF, word
    // FFFE, byte 05 means five characters of two bytes.
    if (wLength == 0xfffe) {
        nCharSize = 2;
        *this >> bLength;
        if (bLength < 0xff)
            return bLength;
        *this >> wLength;
    }
    if (wLength < 0xffff)
        return wLength;
    DWORD dwLength;
    *this >> dwLength;
    if (dwLength < 0xffffffff)
        return dwLength;
    ULONGLONG qwLength;
    *this >> qwLength;
    if (qwLength > INT_MAX)
        AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    return qwLength;
}

// Writes the marker for two-byte characters first, whatever the length. A length of 5 then takes
// one byte; 300 takes FF and a word.
void CArchive::WriteStringLength(UINT64 nLength)
{
    *this << static_cast<BYTE>(0xff) << static_cast<WORD>(0xfffe);
    if (nLength < 0xff) {
        *this << static_cast<BYTE>(nLength);
        return;
    }
    *this << static_cast<BYTE>(0xff);
    // The limit is one lower than the reader's, so FFFE is not written as a word length and goes
    // out as a double word.
    if (nLength < 0xfffe) {
        *this << static_cast<WORD>(nLength);
        return;
    }
    *this << static_cast<WORD>(0xffff);
    if (nLength < 0xffffffff) {
        *this << static_cast<DWORD>(nLength);
        return;
    }
    *this << static_cast<DWORD>(0xffffffff) << static_cast<ULONGLONG>(nLength);
}

CArchive &operator<<(CArchive &ar, const CString &str)
{
    ar.WriteStringLength(static_cast<UINT64>(str.GetLength()));
    // The prefix counts characters while Write takes bytes. An empty string writes the prefix
    // alone.
    ar.Write(str.GetString(), static_cast<UINT>(str.GetLength()) * sizeof(wchar_t));
    return ar;
}

// Narrow text converts through the thread's code page.
CArchive &operator>>(CArchive &ar, CString &str)
{
    // Checked before the prefix is read, so that a storing archive is refused at once.
    ar.CheckLoading();
    int nCharSize;
    UINT64 nLength = ar.ReadStringLength(nCharSize);
    std::vector<BYTE> data;
    ar.ReadExactly(data, nLength * nCharSize);
    // ReadStringLength limits only the quad word form, so a double word length can still exceed
    // what the int length of a CString holds.
    if (nLength > INT_MAX)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    if (nCharSize == 1)
        str = CString(reinterpret_cast<const char *>(data.data()), static_cast<int>(nLength));
    else
        str = CString(reinterpret_cast<const wchar_t *>(data.data()), static_cast<int>(nLength));
    return ar;
}
