/*
 * Wraps a Win32 file handle and turns failed system calls into thrown CFileException objects,
 * while Open reports failure through FALSE and an optional error object. The helpers at the top
 * translate the MFC open flags into the separate arguments of CreateFileW. Open stores the handle,
 * the full path and a mark that the object owns the handle; reading, writing, seeking and locking
 * then work on that handle and use the path for error reports. Close and Abort set the handle back
 * to INVALID_HANDLE_VALUE, which is what keeps the destructor from closing it twice.
 */
#include <afx.h>

#include <shlwapi.h>

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

DWORD desiredAccess(UINT nOpenFlags)
{
    // The access mode is a value in the low two bits, not a set of flags, so it is compared as a
    // whole. A value outside the three modes asks for no access rights.
    switch (nOpenFlags & 3) {
    case CFile::modeRead:
        return GENERIC_READ;
    case CFile::modeWrite:
        return GENERIC_WRITE;
    case CFile::modeReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    default:
        return 0;
    }
}

DWORD shareMode(UINT nOpenFlags)
{
    // The MFC flags name what others are denied, the system flags what they are allowed, so the
    // sense flips: shareDenyWrite leaves others FILE_SHARE_READ.
    switch (nOpenFlags & 0x70) {
    case CFile::shareDenyWrite:
        return FILE_SHARE_READ;
    case CFile::shareDenyRead:
        return FILE_SHARE_WRITE;
    case CFile::shareDenyNone:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:  // shareCompat and shareExclusive
        return 0;
    }
}

DWORD creationDisposition(UINT nOpenFlags)
{
    // modeNoTruncate counts only together with modeCreate. OPEN_ALWAYS then keeps the contents of
    // an existing file, where CREATE_ALWAYS empties it.
    if (!(nOpenFlags & CFile::modeCreate))
        return OPEN_EXISTING;
    return (nOpenFlags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

DWORD flagsAndAttributes(UINT nOpenFlags)
{
    DWORD dwFlags = FILE_ATTRIBUTE_NORMAL;
    // Unbuffered access obliges the caller to use sector-aligned offsets, sizes and buffers in
    // Read and Write.
    if (nOpenFlags & CFile::osNoBuffer)
        dwFlags |= FILE_FLAG_NO_BUFFERING;
    if (nOpenFlags & CFile::osWriteThrough)
        dwFlags |= FILE_FLAG_WRITE_THROUGH;
    if (nOpenFlags & CFile::osRandomAccess)
        dwFlags |= FILE_FLAG_RANDOM_ACCESS;
    if (nOpenFlags & CFile::osSequentialScan)
        dwFlags |= FILE_FLAG_SEQUENTIAL_SCAN;
    return dwFlags;
}

CString fullPath(const wchar_t *lpszFileName)
{
    wchar_t *filePart = nullptr;
    // Asked with no buffer, the call returns the size including the closing NUL; the second call
    // returns the length without it. For "C:\a.txt" cch is 9 and got is 8, so got < cch means
    // success. Otherwise the buffer is released as empty and the name comes back as given.
    DWORD cch = GetFullPathNameW(lpszFileName, 0, nullptr, &filePart);
    if (cch == 0)
        return lpszFileName;
    CString path;
    DWORD got = GetFullPathNameW(lpszFileName, cch, path.GetBuffer(static_cast<int>(cch)), &filePart);
    path.ReleaseBuffer(got < cch ? static_cast<int>(got) : 0);
    return path.IsEmpty() ? CString(lpszFileName) : path;
}

[[noreturn]] void throwLastError(const CString &strFileName)
{
    // Uses the thread's last error code, so call this straight after the system call that failed.
    CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), strFileName);
}

} // namespace

CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE), m_bCloseOnDelete(FALSE)
{
}

// The caller keeps ownership: the destructor leaves this handle open, though an explicit Close or
// Abort does close it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE)
{
}

CFile::CFile(const wchar_t *lpszFileName, UINT nOpenFlags) : CFile()
{
    // The delegated constructor has already completed, so a throw from here runs the destructor; a
    // failed Open leaves it no handle to close.
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// Closing here may fail; a destructor cannot report it, so the failure is dropped.
CFile::~CFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete) {
        try {
            Close();
        } catch (CException *e) {
            e->Delete();
        }
    }
}

CString CFile::GetFileName() const
{
    return PathFindFileNameW(m_strFileName);
}

CString CFile::GetFileTitle() const
{
    CString title = GetFileName();
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty title.
    int iDot = title.ReverseFind(L'.');
    return iDot < 0 ? title : title.Left(iDot);
}

CString CFile::GetFilePath() const
{
    return m_strFileName;
}

void CFile::SetFilePath(const wchar_t *lpszNewName)
{
    // Changes just the stored name; neither the open handle nor the file on disk is touched.
    if (!lpszNewName)
        AfxThrowInvalidArgException();
    m_strFileName = lpszNewName;
}

ULONGLONG CFile::GetPosition() const
{
    // Moving by zero from the current position changes nothing but reports where the pointer is.
    LARGE_INTEGER position = {};
    if (!SetFilePointerEx(m_hFile, position, &position, FILE_CURRENT))
        throwLastError(m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

BOOL CFile::Open(const wchar_t *lpszFileName, UINT nOpenFlags, CFileException *pError)
{
    // Expects an object that holds no open file, because the members are reset here without
    // closing anything.
    m_bCloseOnDelete = FALSE;
    m_hFile = INVALID_HANDLE_VALUE;
    m_strFileName.Empty();
    if (!lpszFileName || !*lpszFileName) {
        if (pError) {
            pError->m_cause = CFileException::badPath;
            pError->m_lOsError = ERROR_INVALID_NAME;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    // Kept as a full path so that the name still fits after the current directory changes. It
    // stays set even if the open below fails.
    m_strFileName = fullPath(lpszFileName);

    // Child processes can inherit the handle unless modeNoInherit is given.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};
    HANDLE hFile = CreateFileW(lpszFileName, desiredAccess(nOpenFlags), shareMode(nOpenFlags), &sa,
                               creationDisposition(nOpenFlags), flagsAndAttributes(nOpenFlags), nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        if (pError) {
            pError->m_lOsError = static_cast<LONG>(GetLastError());
            pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    // Ownership is taken only after success, so a failed open leaves nothing for the destructor to
    // close.
    m_hFile = hFile;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

CFile *CFile::Duplicate() const
{
    HANDLE hFile = INVALID_HANDLE_VALUE;
    // The copy refers to the same open file, so both objects share one file pointer: a Seek or
    // Read on either moves both. The new handle is not inheritable, and the caller must delete the
    // returned object.
    if (!DuplicateHandle(GetCurrentProcess(), m_hFile, GetCurrentProcess(), &hFile, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throwLastError(m_strFileName);
    CFile *pFile = new CFile(hFile);
    pFile->m_bCloseOnDelete = m_bCloseOnDelete;
    pFile->m_strFileName = m_strFileName;
    return pFile;
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    // The origin is passed on unchanged, since begin, current and end have the values of
    // FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (nFrom > end)
        AfxThrowInvalidArgException();
    LARGE_INTEGER distance, position;
    distance.QuadPart = lOff;
    if (!SetFilePointerEx(m_hFile, distance, &position, nFrom))
        throwLastError(m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // SetEndOfFile cuts or extends the file at the current position, hence the Seek first. The
    // pointer is left at the new end.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!SetEndOfFile(m_hFile))
        throwLastError(m_strFileName);
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size))
        throwLastError(m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

UINT CFile::Read(void *lpBuf, UINT nCount)
{
    // Tested before the pointer, so a null buffer is accepted when nothing is to be read.
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    DWORD dwRead = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &dwRead, nullptr))
        throwLastError(m_strFileName);
    // A count below nCount is not an error; 0 means the end of the file.
    return dwRead;
}

// Fewer bytes written than asked means the disk is full.
void CFile::Write(const void *lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    DWORD dwWritten = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &dwWritten, nullptr))
        throwLastError(m_strFileName);
    // WriteFile itself succeeded here, so there is no system code to pass and -1 stands in its
    // place.
    if (dwWritten != nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

void CFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount)
{
    // The system takes each 64-bit number as two halves: position 0x100000010 becomes low 0x10 and
    // high 1.
    if (!LockFile(m_hFile, static_cast<DWORD>(dwPos), static_cast<DWORD>(dwPos >> 32), static_cast<DWORD>(dwCount), static_cast<DWORD>(dwCount >> 32)))
        throwLastError(m_strFileName);
}

void CFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount)
{
    // The range must be exactly one that was locked; part of a locked range cannot be released.
    if (!UnlockFile(m_hFile, static_cast<DWORD>(dwPos), static_cast<DWORD>(dwPos >> 32), static_cast<DWORD>(dwCount), static_cast<DWORD>(dwCount >> 32)))
        throwLastError(m_strFileName);
}

// Closes without reporting a failure, for use after an error.
void CFile::Abort()
{
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    m_strFileName.Empty();
}

void CFile::Flush()
{
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile))
        throwLastError(m_strFileName);
}

void CFile::Close()
{
    BOOL bError = FALSE;
    if (m_hFile != INVALID_HANDLE_VALUE)
        bError = !CloseHandle(m_hFile);
    // The members are reset before any throw, so the object counts as closed even after a failure.
    // The name is copied first because the exception still needs it.
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    CString strFileName = m_strFileName;
    m_strFileName.Empty();
    if (bError)
        throwLastError(strFileName);
}

void PASCAL CFile::Rename(const wchar_t *lpszOldName, const wchar_t *lpszNewName)
{
    if (!MoveFileW(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void PASCAL CFile::Remove(const wchar_t *lpszFileName)
{
    if (!DeleteFileW(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}
