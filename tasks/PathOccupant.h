#pragma once
// The file at an output's path, judged and then moved aside or removed: held open so that nobody
// writes, replaces or removes it while the run judges it, and moved or removed through the same
// handle, so that the file judged is the file moved or removed.
#include "LocalCopy.h"
#include <afxstr.h>
#include <functional>
#include <memory>

class PathOccupant
{
public:
    // S_OK with the file open; S_FALSE when the path is free; else why it cannot be opened to be
    // moved (another program holds it open for writing, deleting or renaming, or without sharing
    // reading and deletion).
    HRESULT mlOpen(const wchar_t *path);
    // Whether the open file is the copy.
    bool mbIs(const LocalCopy &copy) const;
    // Renames the open file to a free name beside it, "<name> (set aside <date> <time> UTC)<extension>",
    // numbered when that is taken: the file stays whole, where a person looks for it. tell gets the
    // new path before the rename, so that a host killed between the two has named it. aside: the
    // new path, empty on failure.
    HRESULT mlSetAside(CString &aside, const std::function<void(const CString &)> &tell);
    // Removes the open file while it is the copy: S_OK removed; S_FALSE it is another file, left. A
    // read-only flag cleared for it is noted in the run journal until the file is gone or the flag
    // is back.
    HRESULT mlRemoveIf(const LocalCopy &copy);
    // Removes the open file, whichever it is, as mlRemoveIf does.
    HRESULT mlRemove();
    void mvClose() { m_file.reset(); }
    bool mbIsOpen() const { return m_file != nullptr; }

private:
    CString m_path;
    std::shared_ptr<void> m_file;
};

// The file at the path removed while it is the copy, as PathOccupant judges and removes it: S_OK
// removed; S_FALSE the path holds another file, or none; else why it could not be removed.
HRESULT glRemoveIfCopy(const wchar_t *path, const LocalCopy &copy);
