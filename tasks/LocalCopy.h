#pragma once
// A local file as a run left it: its size, its last write and a hash of its contents. A file saved
// at the path since, or the same file written again, is another copy. The file's index proves
// nothing: a file saved anew may get the index of the one it replaced back.
#include <windows.h>
#include <array>
#include <vector>

class LocalCopy
{
public:
    // The file at the path as it is now; false when it cannot be read whole.
    bool mbRead(const wchar_t *path);
    // The same of a file open for reading, from its start.
    bool mbRead(HANDLE file);
    // Whether the file at the path is this copy.
    bool mbIsAt(const wchar_t *path) const;
    // Whether the other copy holds the same contents, whenever it was written.
    bool mbHasContentsOf(const LocalCopy &other) const;

    // The copy as the run journal stores it, field by field, so that no padding goes with it.
    std::vector<BYTE> mvToBytes() const;
    // False for bytes that are not a stored copy.
    bool mbFromBytes(const std::vector<BYTE> &bytes);

    bool operator==(const LocalCopy &other) const;

private:
    unsigned long long m_size = 0;
    unsigned long long m_lastWrite = 0;
    std::array<BYTE, 32> m_hash{};
};
