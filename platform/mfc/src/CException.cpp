/*
 * Turns failures into thrown exception objects and into texts a user can read. System and run-time
 * error numbers are mapped through tables to a cause, the cause picks a text, and the file name is
 * put into it. Exceptions without details of their own are thrown as one shared object per type,
 * while file and archive exceptions are allocated for the occasion. Handlers receive a pointer in
 * both cases and finish with Delete, which knows which kind it has.
 */
#include <afx.h>

#include <algorithm>
#include <errno.h>
#include <stdlib.h>
#include <wchar.h>

// The second argument names the direct base class, through which run-time type checks climb; it
// must agree with the class declaration.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// MFC's texts for the causes, in the order of the cause numbers; %1 is the file's name.
const wchar_t *const fileCauseTexts[] = {
    L"No error occurred.",
    L"An unknown error occurred while accessing %1.",
    L"%1 was not found.",
    L"%1 contains an incorrect path.",
    L"%1 could not be opened because there are too many open files.",
    L"Access to %1 was denied.",
    L"An incorrect file handle was associated with %1.",
    L"%1 could not be removed because it is the current directory.",
    L"%1 could not be created because the directory is full.",
    L"Seek failed on %1",
    L"A hardware I/O error was reported while accessing %1.",
    L"A sharing violation occurred while accessing %1.",
    L"A locking violation occurred while accessing %1.",
    L"Disk full while accessing %1.",
    L"An attempt was made to access %1 past its end.",
};

// Indexed by the archive cause number, so a new cause needs its text at the matching position.
// Texts without %1 come out unchanged.
const wchar_t *const archiveCauseTexts[] = {
    L"Unexpected file format.",
    L"Unexpected file format.",
    L"Unable to write to %1, it is read-only.",
    L"Unexpected file format.",
    L"Unable to read from %1, it is opened by someone else.",
    L"Unexpected file format.",
    L"Unexpected object was found while reading %1.",
    L"%1 contains an incorrect schema.",
    L"Unexpected file format.",
};

// A cause outside the table falls back to text 1: with the 15 file texts, both -1 and 20 give the
// unknown error message.
CString causeMessage(const wchar_t *const *texts, size_t nTexts, int cause, const CString &strFileName)
{
    CString message = texts[cause >= 0 && static_cast<size_t>(cause) < nTexts ? cause : 1];
    // Without a name the sentence still reads properly, as in "Disk full while accessing an
    // unnamed file."
    message.Replace(L"%1", strFileName.IsEmpty() ? L"an unnamed file" : strFileName.GetString());
    return message;
}

// An error number of the system or of the run-time, and the cause it stands for.
struct ErrorCause
{
    // One type serves both tables, for system errors as well as for errno values.
    LONG error;
    int cause;
};

// The table size is deduced from the array, so entries can be added without changing a count. The
// search takes the first match, and a number not listed becomes genericException.
template <size_t N> int causeOf(const ErrorCause (&causes)[N], LONG error)
{
    for (const ErrorCause &entry : causes) {
        if (entry.error == error)
            return entry.cause;
    }
    return CFileException::genericException;
}

// Several errors share one cause, so the way back from cause to error is lost. CFileException
// keeps the original number next to the cause for that reason.
const ErrorCause osErrorCauses[] = {
    {NO_ERROR, CFileException::none},
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::fileNotFound},
    {ERROR_BAD_FORMAT, CFileException::invalidFile},
    {ERROR_INVALID_ACCESS, CFileException::accessDenied},
    {ERROR_INVALID_DRIVE, CFileException::badPath},
    {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
    {ERROR_NOT_SAME_DEVICE, CFileException::badPath},
    {ERROR_NO_MORE_FILES, CFileException::fileNotFound},
    {ERROR_WRITE_PROTECT, CFileException::accessDenied},
    {ERROR_BAD_UNIT, CFileException::hardIO},
    {ERROR_NOT_READY, CFileException::hardIO},
    {ERROR_BAD_COMMAND, CFileException::hardIO},
    {ERROR_CRC, CFileException::hardIO},
    {ERROR_BAD_LENGTH, CFileException::badSeek},
    {ERROR_SEEK, CFileException::badSeek},
    {ERROR_NOT_DOS_DISK, CFileException::invalidFile},
    {ERROR_SECTOR_NOT_FOUND, CFileException::badSeek},
    {ERROR_WRITE_FAULT, CFileException::accessDenied},
    {ERROR_READ_FAULT, CFileException::badSeek},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
    {ERROR_WRONG_DISK, CFileException::badPath},
    {ERROR_SHARING_BUFFER_EXCEEDED, CFileException::tooManyOpenFiles},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
    {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_NETWORK_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_BAD_NET_NAME, CFileException::badPath},
    {ERROR_FILE_EXISTS, CFileException::accessDenied},
    {ERROR_CANNOT_MAKE, CFileException::accessDenied},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_SEEK_ON_DEVICE, CFileException::badSeek},
    {ERROR_DIR_NOT_EMPTY, CFileException::removeCurrentDir},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_LOCK_FAILED, CFileException::lockViolation},
    {ERROR_BUSY, CFileException::accessDenied},
    {ERROR_ALREADY_EXISTS, CFileException::accessDenied},
    {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
    {ERROR_DIRECTORY, CFileException::badPath},
};

// Anything else, an unconvertible character (EILSEQ) among them, is a generic failure.
const ErrorCause errnoCauses[] = {
    {EPERM, CFileException::accessDenied},
    {EACCES, CFileException::accessDenied},
    {EBADF, CFileException::invalidFile},
    {EDEADLOCK, CFileException::sharingViolation},
    {EMFILE, CFileException::tooManyOpenFiles},
    {ENOENT, CFileException::fileNotFound},
    {ENFILE, CFileException::fileNotFound},
    {ENOSPC, CFileException::diskFull},
    {EINVAL, CFileException::hardIO},
    {EIO, CFileException::hardIO},
};

// The shared instance of a simple exception, made on first use (static initialisation of
// other files may already throw).
template <class EXCEPTION> EXCEPTION *sharedException()
{
    // FALSE turns automatic deletion off, as this object must survive Delete. All throws of one
    // type share it, so it cannot carry details of a single failure.
    static EXCEPTION exception(FALSE);
    return &exception;
}

} // namespace

// Handlers call this instead of using delete, because a shared instance must not be freed. After
// the call the pointer must be regarded as invalid.
void CException::Delete()
{
    if (m_bAutoDelete > 0)
        delete this;
}

// The base class has no text to offer: it clears both outputs that were supplied and reports
// FALSE.
BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError)
        *lpszError = L'\0';
    return FALSE;
}

BOOL CException::CopyErrorMessage(const CString &strMessage, LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    // The size is tested before 1 is subtracted from it; for 0 the unsigned result would wrap to a
    // huge length.
    if (!lpszError || !nMaxError)
        return FALSE;
    // Cuts the text to fit: a buffer of 10 characters gets at most 9 and the terminator. A
    // shortened text still counts as success.
    size_t cch = std::min<size_t>(static_cast<size_t>(strMessage.GetLength()), nMaxError - 1);
    wmemcpy(lpszError, strMessage.GetString(), cch);
    lpszError[cch] = L'\0';
    return TRUE;
}

BOOL CSimpleException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    // An exception made without a text behaves like the base class and returns FALSE.
    if (!m_pszMessage)
        return CException::GetErrorMessage(lpszError, nMaxError, pnHelpContext);
    return CopyErrorMessage(m_pszMessage, lpszError, nMaxError, pnHelpContext);
}

CFileException::CFileException(int cause, LONG lOsError, const wchar_t *lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}

BOOL CFileException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    // The text is composed on request from cause and file name, so throwing needs no formatting.
    CString message = causeMessage(fileCauseTexts, ARRAYSIZE(fileCauseTexts), m_cause, m_strFileName);
    return CopyErrorMessage(message, lpszError, nMaxError, pnHelpContext);
}

int CFileException::OsErrorToException(LONG lOsError)
{
    return causeOf(osErrorCauses, lOsError);
}

int CFileException::ErrnoToException(int nErrno)
{
    return causeOf(errnoCauses, nErrno);
}

void CFileException::ThrowOsError(LONG lOsError, const wchar_t *lpszFileName)
{
    // Passes both the derived cause and the untouched system number. ERROR_DISK_FULL, for
    // instance, arrives as diskFull with the number still available.
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, const wchar_t *lpszFileName)
{
    // _doserrno holds the system error behind the last failed run-time call. It is read only here,
    // so this must be called before another run-time call can change it.
    AfxThrowFileException(ErrnoToException(nErrno), _doserrno, lpszFileName);
}

CArchiveException::CArchiveException(int cause, const wchar_t *lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName)
{
}

BOOL CArchiveException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    CString message = causeMessage(archiveCauseTexts, ARRAYSIZE(archiveCauseTexts), m_cause, m_strFileName);
    return CopyErrorMessage(message, lpszError, nMaxError, pnHelpContext);
}

void AfxThrowMemoryException()
{
    // The shared object lives in static storage, so reporting a lack of memory does not itself
    // need a heap allocation.
    throw sharedException<CMemoryException>();
}

void AfxThrowNotSupportedException()
{
    throw sharedException<CNotSupportedException>();
}

void AfxThrowInvalidArgException()
{
    throw sharedException<CInvalidArgException>();
}

void AfxThrowResourceException()
{
    throw sharedException<CResourceException>();
}

void AfxThrowUserException()
{
    throw sharedException<CUserException>();
}

void AfxThrowFileException(int cause, LONG lOsError, const wchar_t *lpszFileName)
{
    // A new object per throw, as cause, error number and name belong to this one failure. The
    // handler that ends the exception has to call Delete.
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, const wchar_t *lpszArchiveName)
{
    // Allocated in the same way, but without a system error number, since an archive failure
    // concerns the data or the direction of transfer.
    throw new CArchiveException(cause, lpszArchiveName);
}
