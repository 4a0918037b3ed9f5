// MFC's exception classes. They are thrown as pointers (throw new CFileException(...)) and the
// handler that catches one calls Delete(); the few kept as static objects (memory, invalid
// argument, not supported, resource, user) ignore Delete(), as MFC's do.
#pragma once

#include "afxobject_.h"
#include "afxstr.h"

class CException : public CObject
{
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}

    void Delete();
    // Copies the text, truncated to nMaxError - 1 characters; FALSE when there is none.
    virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;

protected:
    static BOOL CopyErrorMessage(const CString &strMessage, LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext);

public:
    BOOL m_bAutoDelete;
};

// An exception with a fixed text.
class CSimpleException : public CException
{
    DECLARE_DYNAMIC(CSimpleException)
public:
    CSimpleException(const wchar_t *pszMessage, BOOL bAutoDelete) : CException(bAutoDelete), m_pszMessage(pszMessage) {}
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

private:
    const wchar_t *m_pszMessage;
};

class CMemoryException : public CSimpleException
{
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CSimpleException(L"Out of memory.", bAutoDelete) {}
};

class CNotSupportedException : public CSimpleException
{
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE)
        : CSimpleException(L"An unsupported operation was attempted.", bAutoDelete) {}
};

class CInvalidArgException : public CSimpleException
{
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE)
        : CSimpleException(L"Encountered an improper argument.", bAutoDelete) {}
};

class CResourceException : public CSimpleException
{
    DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(BOOL bAutoDelete = TRUE)
        : CSimpleException(L"A required resource was unavailable.", bAutoDelete) {}
};

// Thrown after the user was told of a problem (a failed data exchange): it carries no text.
class CUserException : public CSimpleException
{
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL bAutoDelete = TRUE) : CSimpleException(nullptr, bAutoDelete) {}
};

class CFileException : public CException
{
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, const wchar_t *lpszArchiveName = nullptr);

    // "%1" of the cause's text becomes the file name, or "an unnamed file".
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    static int OsErrorToException(LONG lOsError);
    static int ErrnoToException(int nErrno);
    [[noreturn]] static void ThrowOsError(LONG lOsError, const wchar_t *lpszFileName = nullptr);
    // The cause from the run-time's errno, the OS error from its _doserrno.
    [[noreturn]] static void ThrowErrno(int nErrno, const wchar_t *lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CArchiveException : public CException
{
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        bufferFull
    };

    explicit CArchiveException(int cause = none, const wchar_t *lpszArchiveName = nullptr);

    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const wchar_t *lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, const wchar_t *lpszArchiveName = nullptr);
