#pragma once
// The file at a replaced output's path, where the vault's former version must go back: held open
// so that nobody writes, replaces or removes it while the run judges it, and, when nothing proves
// it the run's, moved aside through the same handle, so that the file judged is the file moved.
#include "LocalCopy.h"
#include <afxstr.h>
#include <memory>

class PathOccupant
{
public:
    // S_OK with the file open; S_FALSE when the path is free; else why it cannot be opened to be
    // moved (another program holds it with no sharing).
    HRESULT mlOpen(const wchar_t *path);
    // Whether the open file is the copy.
    bool mbIs(const LocalCopy &copy) const;
    // Renames the open file to a free name beside it, "<name> (set aside <date> <time> UTC)<extension>",
    // numbered when that is taken: the file stays whole, where a person looks for it. aside: its new path.
    HRESULT mlSetAside(CString &aside);
    void mvClose() { m_file.reset(); }

private:
    CString m_path;
    std::shared_ptr<void> m_file;
};
