// A CFile that lives in memory and records the writes it is given, for archive tests.
#pragma once

#include <afx.h>

#include <vector>

// Position and contents are kept so that m_position never exceeds m_bytes.size(): Seek rejects
// targets outside the data, Read stops at the end and Write grows the vector first.
class MemoryFile : public CFile
{
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

    const std::vector<BYTE> &Bytes() const { return m_bytes; }
    const std::vector<UINT> &WriteSizes() const { return m_writeSizes; }

    ULONGLONG GetPosition() const override { return m_position; }
    ULONGLONG GetLength() const override { return m_bytes.size(); }
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override
    {
        // Any origin other than begin or current counts from the end. With 10 bytes, Seek(-4, end)
        // gives 6; the end itself is a valid target, 11 throws and leaves the position alone.
        LONGLONG base = nFrom == begin ? 0 : nFrom == current ? static_cast<LONGLONG>(m_position) : static_cast<LONGLONG>(m_bytes.size());
        if (base + lOff < 0 || base + lOff > static_cast<LONGLONG>(m_bytes.size()))
            AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
        m_position = static_cast<size_t>(base + lOff);
        return m_position;
    }
    UINT Read(void *lpBuf, UINT nCount) override
    {
        // The subtraction can't wrap while the position stays within the data. At the end a read
        // returns 0.
        UINT n = static_cast<UINT>(std::min<size_t>(nCount, m_bytes.size() - m_position));
        memcpy(lpBuf, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    void Write(const void *lpBuf, UINT nCount) override
    {
        m_writeSizes.push_back(nCount);
        const BYTE *p = static_cast<const BYTE *>(lpBuf);
        // Only the overrun grows the data: 4 bytes written at position 3 of 5 make it 7 long.
        if (m_position + nCount > m_bytes.size())
            m_bytes.resize(m_position + nCount);
        std::copy(p, p + nCount, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
        m_position += nCount;
    }
    void Close() override {}

private:
    std::vector<BYTE> m_bytes;
    std::vector<UINT> m_writeSizes;
    size_t m_position = 0;
};
