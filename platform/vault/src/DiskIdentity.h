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
// The same of an item open already.
DWORD ReadDiskIdentity(HANDLE item, DiskIdentity &identity);

// The file index alone of an item open already: the volume's serial, which costs Wine a look at
// the mounts (milliseconds), left out.
DWORD ReadFileIndex(HANDLE item, ULONGLONG &index);

// Whether an item opened again is still the one looked at, by their file indexes: Wine opens an
// item by its path, where a link or another item may stand since. False when either cannot be read.
bool IsSameOpenItem(HANDLE looked, HANDLE opened);

// Whether two paths reach one item; false when either cannot be opened.
bool IsSameDiskItem(const std::wstring &first, const std::wstring &second);

// Whether a path from outside reaches an item's place, whatever its spelling (a trailing dot, a "."
// or ".." step, a short name, another drive letter): the same item when either is on disk, else the
// same name in the same folder on disk.
bool IsSamePlace(const std::wstring &path, const std::wstring &item);

// The name a local item has on disk, whatever spelling reached it (its short name, a trailing dot);
// the last step of the path when it is not on disk.
std::wstring DiskName(const std::wstring &path);
