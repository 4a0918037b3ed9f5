// A file that lives in memory, so that an archive can be written into it and read from it, and
// whose content converts to and from a text of hexadecimal digits (two per byte).
#pragma once

#include <afx.h>
#include <vector>

class HexStringFile : public CFile
{
public:
    HexStringFile() = default;

    // Replaces the content with the bytes of the text; false for a null text, an odd number of
    // characters or a pair that is not hexadecimal (what was decoded before it stays). The
    // position is back at 0.
    bool mbLoadHex(const wchar_t *pszText);
    // The content as upper-case hexadecimal digits.
    CString moSaveHex() const;

    // CFile
    void SetFilePath(LPCTSTR lpszNewName) override;
    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr) override;
    CFile *Duplicate() const override;
    // Origins 0 start, 1 position, 2 end; a position below 0 or at or past the length raises
    // the bad-seek exception.
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetLength() const override;
    ULONGLONG GetPosition() const override;
    UINT Read(void *lpBuf, UINT nCount) override;
    void Write(const void *lpBuf, UINT nCount) override;
    void Abort() override {}
    void Flush() override {}
    void Close() override {}

private:
    void mvGrow(size_t nCapacity);

    UINT mnOpenFlags = 0;
    std::vector<BYTE> mBuffer; // its size is the capacity
    int miLength = 0;
    int miPosition = 0;
};
