// What tells one file or folder on this machine from every other, whatever path reaches it:
// another drive letter (Wine's Z: reaches what C: does), a link or a short name.
#pragma once
#include <windows.h>
#include <string>

struct DiskIdentity
{
    DWORD volume = 0;     // the volume's serial number
    ULONGLONG index = 0;  // the file index on that volume
    bool operator==(const DiskIdentity &o) const { return volume == o.volume && index == o.index; }
    bool operator!=(const DiskIdentity &o) const { return !(*this == o); }
};

// ERROR_SUCCESS, or the Windows error of opening the item (ERROR_FILE_NOT_FOUND, ...).
DWORD ReadDiskIdentity(const std::wstring &path, DiskIdentity &identity);

// Whether two paths reach one item; false when either cannot be opened.
bool IsSameDiskItem(const std::wstring &first, const std::wstring &second);
