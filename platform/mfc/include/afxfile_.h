// CFile: a Win32 file handle with MFC's open flags; failures throw CFileException. Derived
// classes (memory files, CStdioFile) replace the virtual operations.
#pragma once

#include "afxexception_.h"

class CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x00000,
        modeWrite = 0x00001,
        modeReadWrite = 0x00002,
        shareCompat = 0x00000,
        shareExclusive = 0x00010,
        shareDenyWrite = 0x00020,
        shareDenyRead = 0x00030,
        shareDenyNone = 0x00040,
        modeNoInherit = 0x00080,
        typeUnicode = 0x00400,
        modeCreate = 0x01000,
        modeNoTruncate = 0x02000,
        typeText = 0x04000,
        typeBinary = 0x08000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    static const HANDLE hFileNull;

    // Constructors
    CFile();
    explicit CFile(HANDLE hFile);
    // Opens the file; a failure throws CFileException.
    CFile(const wchar_t *lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    // Attributes
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual CString GetFilePath() const;
    virtual void SetFilePath(const wchar_t *lpszNewName);
    virtual ULONGLONG GetPosition() const;
    operator HANDLE() const { return m_hFile; }

    // Operations
    // FALSE on failure, with the cause, system error and name in *pError when given.
    virtual BOOL Open(const wchar_t *lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr);
    virtual CFile *Duplicate() const;
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetLength() const;
    virtual UINT Read(void *lpBuf, UINT nCount);
    virtual void Write(const void *lpBuf, UINT nCount);
    virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);
    virtual void Abort();
    virtual void Flush();
    virtual void Close();

    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }

    static void PASCAL Rename(const wchar_t *lpszOldName, const wchar_t *lpszNewName);
    static void PASCAL Remove(const wchar_t *lpszFileName);

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};
