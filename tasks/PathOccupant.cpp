#include "PathOccupant.h"
#include "RunJournal.h"
#include <cstddef>
#include <vector>

namespace
{
constexpr int kMaxNumber = 99;

// The name beside the file: the time of the set-aside, and from the second on a number.
CString asideName(const CString &path, const SYSTEMTIME &now, int number)
{
    int name = path.ReverseFind(L'\\') + 1;
    int dot = path.ReverseFind(L'.');
    if (dot <= name)
        dot = path.GetLength();
    CString suffix, aside;
    if (number > 1)
        suffix.Format(L" %d", number);
    aside.Format(L"%s (set aside %04u-%02u-%02u %02u-%02u-%02u UTC%s)%s", path.Left(dot).GetString(), now.wYear,
                 now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, suffix.GetString(),
                 path.Mid(dot).GetString());
    return aside;
}

// Renames the open file; an existing file at the new path is never replaced.
DWORD rename(HANDLE file, const CString &path)
{
    size_t size = offsetof(FILE_RENAME_INFO, FileName) + (path.GetLength() + 1) * sizeof(wchar_t);
    std::vector<BYTE> buffer(size);
    auto *info = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(path.GetLength() * sizeof(wchar_t));
    memcpy(info->FileName, path.GetString(), (path.GetLength() + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)) ? ERROR_SUCCESS
                                                                                          : GetLastError();
}

// Times of zero stay as they are; no attribute at all is written as the normal one.
bool setAttributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}
} // namespace

HRESULT PathOccupant::mlOpen(const wchar_t *path)
{
    m_file.reset();
    m_path = path;
    // Its attributes too: a read-only file is removed only once the flag is cleared.
    HANDLE file = CreateFileW(path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? S_FALSE : HRESULT_FROM_WIN32(error);
    }
    m_file.reset(file, [](HANDLE open) { CloseHandle(open); });
    return S_OK;
}

bool PathOccupant::mbIs(const LocalCopy &copy) const
{
    LocalCopy now;
    return m_file && now.mbRead(m_file.get()) && now == copy;
}

HRESULT PathOccupant::mlSetAside(CString &aside, const std::function<void(const CString &)> &tell)
{
    aside.Empty();
    if (!m_file)
        return E_UNEXPECTED;
    SYSTEMTIME now;
    GetSystemTime(&now);
    for (int number = 1; number <= kMaxNumber; ++number) {
        CString name = asideName(m_path, now, number);
        if (GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return HRESULT_FROM_WIN32(GetLastError());
        tell(name);
        // A name taken since it was found free is never replaced: the rename fails.
        DWORD error = rename(m_file.get(), name);
        if (error == ERROR_SUCCESS)
            aside = name;
        return HRESULT_FROM_WIN32(error);
    }
    return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

HRESULT PathOccupant::mlRemoveIf(const LocalCopy &copy)
{
    if (!m_file)
        return E_UNEXPECTED;
    return mbIs(copy) ? mlRemove() : S_FALSE;
}

HRESULT PathOccupant::mlRemove()
{
    if (!m_file)
        return E_UNEXPECTED;
    HANDLE file = m_file.get();
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return HRESULT_FROM_WIN32(GetLastError());
    // A read-only file cannot be marked for deletion: cleared through the same handle, put back on
    // failure, and noted first, so that the next run puts it back after a kill before the removal.
    const DWORD attributes = information.dwFileAttributes;
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    if (readOnly)
        RunJournal::gvNoteReadOnlyFile(m_path, information);
    FILE_DISPOSITION_INFO disposition = {TRUE};
    HRESULT hr = S_OK;
    if ((!readOnly || setAttributes(file, attributes & ~FILE_ATTRIBUTE_READONLY))
        && SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        m_file.reset();
    } else {
        hr = HRESULT_FROM_WIN32(GetLastError());
        if (readOnly && !setAttributes(file, attributes))
            return hr;
    }
    if (readOnly)
        RunJournal::gvForgetReadOnlyFile(m_path);
    return hr;
}

HRESULT glRemoveIfCopy(const wchar_t *path, const LocalCopy &copy)
{
    PathOccupant occupant;
    HRESULT hr = occupant.mlOpen(path);
    return hr == S_OK ? occupant.mlRemoveIf(copy) : hr;
}
