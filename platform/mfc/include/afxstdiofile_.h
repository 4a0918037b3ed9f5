// CStdioFile: a CFile read and written through a C run-time stream. In text mode the run-time
// turns CR LF into LF and back, and converts between the file's narrow bytes and wide text with
// its current locale.
#pragma once

#include "afxfile_.h"

#include <stdio.h>

class CStdioFile : public CFile
{
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    // Opens the file; a failure throws CFileException.
    CStdioFile(const wchar_t *lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    // Reads one line without its line end; FALSE at the end of the file.
    virtual BOOL ReadString(CString &rString);
    // Reads at most nMax - 1 characters of a line, keeping its line end; NULL at the end.
    virtual LPWSTR ReadString(LPWSTR lpsz, UINT nMax);
    virtual void WriteString(const wchar_t *lpsz);

    ULONGLONG GetPosition() const override;
    BOOL Open(const wchar_t *lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr) override;
    UINT Read(void *lpBuf, UINT nCount) override;
    void Write(const void *lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void Abort() override;
    void Flush() override;
    void Close() override;
    CFile *Duplicate() const override;
    void LockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
    void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;

    FILE *m_pStream;
};
