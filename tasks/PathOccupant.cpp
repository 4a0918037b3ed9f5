#include "PathOccupant.h"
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
} // namespace

HRESULT PathOccupant::mlOpen(const wchar_t *path)
{
    m_file.reset();
    m_path = path;
    HANDLE file = CreateFileW(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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

HRESULT PathOccupant::mlSetAside(CString &aside)
{
    if (!m_file)
        return E_UNEXPECTED;
    SYSTEMTIME now;
    GetSystemTime(&now);
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int number = 1; number <= kMaxNumber && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS); ++number) {
        aside = asideName(m_path, now, number);
        error = rename(m_file.get(), aside);
    }
    if (error != ERROR_SUCCESS)
        aside.Empty();
    return HRESULT_FROM_WIN32(error);
}
