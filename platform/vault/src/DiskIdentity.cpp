#include "DiskIdentity.h"
#include "VaultStore.h"

DWORD ReadDiskIdentity(const std::wstring &path, DiskIdentity &identity)
{
    // Backup semantics open a folder too; sharing everything keeps the look from disturbing anyone.
    FileHandle item(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!item.Valid() || !GetFileInformationByHandle(item, &information))
        return GetLastError();
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return ERROR_SUCCESS;
}

bool IsSameDiskItem(const std::wstring &first, const std::wstring &second)
{
    DiskIdentity a, b;
    return ReadDiskIdentity(first, a) == ERROR_SUCCESS && ReadDiskIdentity(second, b) == ERROR_SUCCESS && a == b;
}
