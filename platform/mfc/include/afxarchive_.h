// CArchive: MFC's binary serialisation over a CFile, byte for byte MFC's format (little-endian
// integers, IEEE floats, CString as a tagged length and UTF-16LE text). Reads past the end of the
// data throw CArchiveException::endOfFile; a length is never trusted beyond the data present.
#pragma once

#include "afxfile_.h"

#include <vector>

class CArchive
{
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // The buffer has nBufSize bytes (at least 128); lpBuf supplies it, or the archive owns one.
    CArchive(CFile *pFile, UINT nMode, int nBufSize = 4096, void *lpBuf = nullptr);
    // Closes the archive unless bNoFlushOnDelete was given; a failure then is swallowed.
    ~CArchive();

    // Attributes
    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile *GetFile() const { return m_pFile; }

    // Operations
    // Reads up to nMax bytes; fewer only at the end of the data.
    UINT Read(void *lpBuf, UINT nMax);
    void Write(const void *lpBuf, UINT nMax);
    // Writes the buffer to the file (storing) or gives unread bytes back to it (loading).
    void Flush();
    void Close();
    // Lets go of the file without writing the buffer.
    void Abort();

    CArchive &operator<<(BYTE by) { return WriteValue(by); }
    CArchive &operator<<(WORD w) { return WriteValue(w); }
    CArchive &operator<<(LONG l) { return WriteValue(l); }
    CArchive &operator<<(DWORD dw) { return WriteValue(dw); }
    CArchive &operator<<(float f) { return WriteValue(f); }
    CArchive &operator<<(double d) { return WriteValue(d); }
    CArchive &operator<<(LONGLONG dwdw) { return WriteValue(dwdw); }
    CArchive &operator<<(ULONGLONG dwdw) { return WriteValue(dwdw); }
    CArchive &operator<<(int i) { return WriteValue(static_cast<LONG>(i)); }
    CArchive &operator<<(unsigned u) { return WriteValue(static_cast<LONG>(u)); }
    CArchive &operator<<(short w) { return WriteValue(static_cast<WORD>(w)); }
    CArchive &operator<<(char ch) { return WriteValue(static_cast<BYTE>(ch)); }
    CArchive &operator<<(wchar_t ch) { return WriteValue(static_cast<WORD>(ch)); }
    CArchive &operator<<(bool b) { return WriteValue(static_cast<BYTE>(b ? 1 : 0)); }

    CArchive &operator>>(BYTE &by) { return ReadValue(by); }
    CArchive &operator>>(WORD &w) { return ReadValue(w); }
    CArchive &operator>>(LONG &l) { return ReadValue(l); }
    CArchive &operator>>(DWORD &dw) { return ReadValue(dw); }
    CArchive &operator>>(float &f) { return ReadValue(f); }
    CArchive &operator>>(double &d) { return ReadValue(d); }
    CArchive &operator>>(LONGLONG &dwdw) { return ReadValue(dwdw); }
    CArchive &operator>>(ULONGLONG &dwdw) { return ReadValue(dwdw); }
    CArchive &operator>>(int &i) { return ReadAs<LONG>(i); }
    CArchive &operator>>(unsigned &u) { return ReadAs<LONG>(u); }
    CArchive &operator>>(short &w) { return ReadAs<WORD>(w); }
    CArchive &operator>>(char &ch) { return ReadAs<BYTE>(ch); }
    CArchive &operator>>(wchar_t &ch) { return ReadAs<WORD>(ch); }
    CArchive &operator>>(bool &b);

    // Text is written as a CString; a bare pointer would otherwise turn into a bool.
    CArchive &operator<<(const wchar_t *) = delete;
    friend CArchive &operator<<(CArchive &ar, const CString &str);
    friend CArchive &operator>>(CArchive &ar, CString &str);

    // Named in the archive's exceptions.
    CString m_strFileName;

private:
    CArchive(const CArchive &) = delete;
    CArchive &operator=(const CArchive &) = delete;

    template <class T> CArchive &WriteValue(T value)
    {
        CheckStoring();
        if (m_lpBufCur + sizeof(T) > m_lpBufMax)
            Flush();
        memcpy(m_lpBufCur, &value, sizeof(T));
        m_lpBufCur += sizeof(T);
        return *this;
    }
    template <class T> CArchive &ReadValue(T &value)
    {
        CheckLoading();
        if (m_lpBufCur + sizeof(T) > m_lpBufMax)
            FillBuffer(static_cast<UINT>(sizeof(T) - (m_lpBufMax - m_lpBufCur)));
        memcpy(&value, m_lpBufCur, sizeof(T));
        m_lpBufCur += sizeof(T);
        return *this;
    }
    template <class Stored, class T> CArchive &ReadAs(T &value)
    {
        Stored stored;
        ReadValue(stored);
        value = static_cast<T>(stored);
        return *this;
    }
    void CheckStoring() const;
    void CheckLoading() const;
    // Makes at least nBytesNeeded more bytes available in the buffer, or throws endOfFile.
    void FillBuffer(UINT nBytesNeeded);
    // Reads exactly nBytes into the vector, growing it only as data arrives.
    void ReadExactly(std::vector<BYTE> &data, UINT64 nBytes);
    UINT64 ReadStringLength(int &nCharSize);
    void WriteStringLength(UINT64 nLength);

    CFile *m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_ownBuffer;
    BYTE *m_lpBufStart;
    BYTE *m_lpBufMax;
    BYTE *m_lpBufCur;
    UINT m_nBufSize;
};
