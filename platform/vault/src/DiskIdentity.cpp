/*
 * Tells whether paths or handles reach one disk item by asking the file system instead of
 * comparing spellings. The path functions open an item for its attributes alone and hand it to the
 * handle reader, which takes the volume serial and the file index. Items not on disk yet are
 * matched by their name and their folder's identity.
 */
#include "DiskIdentity.h"
#include "VaultStore.h"
#include <winternl.h>

DWORD ReadDiskIdentity(const std::wstring &path, DiskIdentity &identity)
{
    // Backup semantics open a folder too; sharing everything keeps the look from disturbing anyone.
    FileHandle item(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return item.Valid() ? ReadDiskIdentity(static_cast<HANDLE>(item), identity) : GetLastError();
}

DWORD ReadDiskIdentity(HANDLE item, DiskIdentity &identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(item, &information))
        return GetLastError();
    identity.volume = information.dwVolumeSerialNumber;
    // Widened before the shift, since a 32-bit value cannot be shifted by 32; high 1 and low 2
    // give 0x100000002.
    identity.index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return ERROR_SUCCESS;
}

DWORD ReadFileIndex(HANDLE item, ULONGLONG &index)
{
    using QueryInformationFile = LONG(NTAPI *)(HANDLE, IO_STATUS_BLOCK *, void *, ULONG, int);
    // Looked up once; ntdll.dll is loaded in every Windows process, so no LoadLibrary is needed.
    static const auto query = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    constexpr int FileInternalInformation = 6;
    IO_STATUS_BLOCK status = {};
    LARGE_INTEGER internal = {};
    if (!query || query(item, &status, &internal, sizeof internal, FileInternalInformation) < 0)
        return ERROR_INVALID_FUNCTION;
    index = static_cast<ULONGLONG>(internal.QuadPart);
    return ERROR_SUCCESS;
}

bool IsSameOpenItem(HANDLE looked, HANDLE opened)
{
    ULONGLONG first = 0, second = 0;
    // Volumes are not compared, so equal indexes mean one item only when both handles are on the
    // same volume.
    return ReadFileIndex(looked, first) == ERROR_SUCCESS && ReadFileIndex(opened, second) == ERROR_SUCCESS && first == second;
}

bool IsSameDiskItem(const std::wstring &first, const std::wstring &second)
{
    DiskIdentity a, b;
    return ReadDiskIdentity(first, a) == ERROR_SUCCESS && ReadDiskIdentity(second, b) == ERROR_SUCCESS && a == b;
}

namespace {

// The full path Windows opens for a path: its folder and its name.
bool SplitFullPath(const std::wstring &path, std::wstring &folder, std::wstring &name)
{
    wchar_t buffer[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
    // The call returns 0 on failure and the needed size when the buffer is too small; both leave
    // an empty string, refused below.
    std::wstring full(buffer, n && n < MAX_PATH ? n : 0);
    size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == full.size())
        return false;
    // The backslash stays: "C:\a.txt" must give "C:\", as "C:" alone means the drive's current
    // folder.
    folder = full.substr(0, slash + 1);
    name = full.substr(slash + 1);
    return true;
}

} // namespace

bool IsSamePlace(const std::wstring &path, const std::wstring &item)
{
    DiskIdentity a, b;
    DWORD reached = ReadDiskIdentity(path, a), held = ReadDiskIdentity(item, b);
    // With just one item on disk the two codes differ, which already makes the answer false.
    if (reached == ERROR_SUCCESS || held == ERROR_SUCCESS)
        return reached == held && a == b;
    std::wstring folder, name, itemFolder, itemName;
    return SplitFullPath(path, folder, name) && SplitFullPath(item, itemFolder, itemName)
        && CompareStringOrdinal(name.c_str(), -1, itemName.c_str(), -1, TRUE) == CSTR_EQUAL
        && IsSameDiskItem(folder, itemFolder);
}

std::wstring DiskName(const std::wstring &path)
{
    WIN32_FIND_DATAW data;
    // A wildcard would make the search return the name of some other item that matches.
    if (path.find_first_of(L"*?") == std::wstring::npos) {
        FindHandle find(FindFirstFileW(path.c_str(), &data));
        if (find.Valid())
            return data.cFileName;
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}
